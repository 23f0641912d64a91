// The main job: the simulated room program runs a platform's real plug-in
// and prints the room's traffic as JSON lines.
#include "LYTestMain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <functional>

namespace {

// A machine without a display: no X or Wayland server, and no platform named.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Pixels of the picture that pass the test.
int countPixels(const QImage &image, const std::function<bool(const QColor &)> &test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y)))
                ++n;
    return n;
}

} // namespace

class TestLYRoom : public QObject
{
    Q_OBJECT
    // The room program in a folder of what the main job's build target
    // makes and nothing else: it loads plug-ins from beside itself, so a
    // plug-in the target leaves out fails its room here, where the whole
    // build would hide it.
    QTemporaryDir m_mainJob;
    QString m_program;

private slots:
    void initTestCase()
    {
        QVERIFY(m_mainJob.isValid());
        const QString program = QStringLiteral(LY_ROOM_PROGRAM);
        // The program is copied, not linked: it finds its folder through
        // its own resolved path.
        m_program = m_mainJob.filePath(QFileInfo(program).fileName());
        QVERIFY(QFile::copy(program, m_program));
        for (const QString &file : QStringLiteral(LY_MAIN_JOB_FILES).split(QLatin1Char('|'))) {
            if (file != program)
                QVERIFY2(QFile::link(file, m_mainJob.filePath(QFileInfo(file).fileName())), qPrintable(file));
        }
    }

    // Every platform that has a simulated room.
    void printsStatusChatAndGifts_data()
    {
        QTest::addColumn<QString>("platform");
        QProcess list;
        list.start(m_program, {QStringLiteral("--sites")});
        QVERIFY(list.waitForFinished(60000));
        const QList<QByteArray> words = list.readAllStandardOutput().trimmed().split('\n');
        QVERIFY(words.contains("douyu"));
        for (const QByteArray &word : words)
            QTest::newRow(word.constData()) << QString::fromLatin1(word);
    }
    void printsStatusChatAndGifts()
    {
        QFETCH(QString, platform);
        // The CC chat page waits 2 s before it connects and 2 s more before
        // it asks for the key: its room needs longer to show chat.
        const QSet<QString> slowToJoin = {QStringLiteral("cc"), QStringLiteral("huomao")};
        QProcess room;
        QByteArray errors;
        // Under the leak checker its own tracer now and then crashes as a
        // program with a web page exits: that is no finding, the check did
        // not run, and the room runs once more. Any leak it reports fails
        // the row as ever.
        for (int run = 0; run < 2; ++run) {
            room.start(m_program,
                       {QStringLiteral("--site"), platform, QStringLiteral("--seconds"),
                        slowToJoin.contains(platform) ? QStringLiteral("14") : QStringLiteral("6"),
                        QStringLiteral("--interval"), QStringLiteral("50")});
            QVERIFY(room.waitForFinished(120000));
            errors = room.readAllStandardError();
            if (room.exitStatus() != QProcess::NormalExit || room.exitCode() == 0
                || !errors.contains("LeakSanitizer has encountered a fatal error"))
                break;
            qWarning("the leak checker failed at the room's exit; the room runs again");
        }
        QCOMPARE(room.exitStatus(), QProcess::NormalExit);
        QVERIFY2(room.exitCode() == 0, errors.right(2000).constData());

        QSet<int> kinds;
        QStringList statusLines;
        QString giftName;
        for (const QByteArray &line : room.readAllStandardOutput().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            QVERIFY2(!o.isEmpty(), line.constData());
            if (o.value(QStringLiteral("callback")).toString() != QLatin1String("recvDanMu"))
                continue;
            const int kind = o.value(QStringLiteral("kind")).toInt();
            kinds.insert(kind);
            QCOMPARE(o.value(QStringLiteral("thread")).toString(), QStringLiteral("host"));
            if (kind == 7)
                statusLines << o.value(QStringLiteral("text")).toString();
            if (kind == 9)
                giftName = o.value(QStringLiteral("record")).toObject().value(QStringLiteral("data")).toObject()
                               .value(QStringLiteral("giftName")).toString();
        }
        // Chat, status lines and gifts from every room; entries where the
        // platform has them.
        for (int kind : {4, 7, 9})
            QVERIFY2(kinds.contains(kind), qPrintable(QStringLiteral("no kind %1").arg(kind)));
        // Every receiver says it prepares the chat; those that report a
        // joined room say so too.
        const QSet<QString> withoutJoinedLine = {QStringLiteral("inke")};
        // The CC chat (Huomao's too) starts with lines of its own.
        if (!slowToJoin.contains(platform))
            QVERIFY(statusLines.contains(QStringLiteral("[Deveruv]准备连接弹幕~")));
        if (!withoutJoinedLine.contains(platform))
            QVERIFY(statusLines.contains(QStringLiteral("[Deveruv]房间连接成功!准备开始同步弹幕~")));
        // Gifts are named from the room's gift list (or its messages, for a
        // platform whose gifts carry their names).
        const QHash<QString, QStringList> fromGiftList = {
            {QStringLiteral("douyu"), {QStringLiteral("赞"), QStringLiteral("火箭")}},
            {QStringLiteral("zhanqi"), {QStringLiteral("花"), QStringLiteral("火箭")}},
        };
        QVERIFY(!giftName.isEmpty());
        if (fromGiftList.contains(platform))
            QVERIFY2(fromGiftList.value(platform).contains(giftName), qPrintable(giftName));
        // Stopping at the end reports the leaving lines.
        QCOMPARE(statusLines.last(), QStringLiteral("[Deveruv]退出服务器成功~"));
    }

    // The help and the platform list need no display.
    void printsWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("help") << "--help" << QByteArray("--wall-picture");
        QTest::newRow("sites") << "--sites" << QByteArray("douyu\n");
    }
    void printsWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, printed);
        QProcess room;
        room.setProcessEnvironment(withoutDisplay());
        room.start(m_program, {option});
        QVERIFY(room.waitForFinished(60000));
        QCOMPARE(room.exitStatus(), QProcess::NormalExit);
        QCOMPARE(room.exitCode(), 0);
        QVERIFY2(room.readAllStandardOutput().contains(printed), room.readAllStandardError().constData());
    }

    // The chat wall option on a machine without a display: the room's
    // records reach the wall as the main program would hand them over, with
    // gift effects on, and its picture is saved at the end.
    void douyuRoomOnTheWall()
    {
        const QString picture = QDir::current().filePath(QStringLiteral("douyu-wall.png"));
        QFile::remove(picture);
        QProcess room;
        room.setProcessEnvironment(withoutDisplay());
        room.start(m_program,
                   {QStringLiteral("--site"), QStringLiteral("douyu"), QStringLiteral("--seconds"), QStringLiteral("6"),
                    QStringLiteral("--interval"), QStringLiteral("50"), QStringLiteral("--wall"),
                    QStringLiteral("--gift-effects"), QStringLiteral("--wall-picture"), picture});
        QVERIFY(room.waitForFinished(120000));
        QCOMPARE(room.exitCode(), 0);
        const QImage image(picture);
        QVERIFY2(!image.isNull(), room.readAllStandardError().right(2000).constData());
        // Chat names are drawn in #62fff5.
        QVERIFY(countPixels(image, [](const QColor &c) { return c.red() < 160 && c.green() > 220 && c.blue() > 200; })
                > 20);
        // A gift bubble: a light, tinted ground (not the white of the text).
        QVERIFY(countPixels(image, [](const QColor &c) {
                    const int low = qMin(c.red(), qMin(c.green(), c.blue()));
                    const int high = qMax(c.red(), qMax(c.green(), c.blue()));
                    return low > 180 && high - low > 20;
                })
                > 2000);
        // The entry banner: its orange middle.
        QVERIFY(countPixels(image, [](const QColor &c) {
                    return c.red() > 200 && c.green() > 70 && c.green() < 150 && c.blue() < 90;
                })
                > 300);
    }

    void unknownPlatformIsRefused()
    {
        QProcess room;
        room.start(m_program, {QStringLiteral("--site"), QStringLiteral("nowhere")});
        QVERIFY(room.waitForFinished(60000));
        QCOMPARE(room.exitCode(), 2);
        QVERIFY(room.readAllStandardError().contains("douyu"));
    }
};

LY_TEST_MAIN_CORE(TestLYRoom)
#include "tst_LYRoom.moc"
