/*
 * Plays whole shows through LYWallMainProgram and checks what comes out at the far ends: the
 * signals, the wall's text and labels, the gift ledger and the requests to a speech server. The
 * helpers at the top write records as text, main.record() hands them in with a kind number, and
 * the tests read the results back from widgets, SQL or HTTP. Each test has its own application
 * data folder, which holds both the settings and the ledger file, so a test must write its
 * settings there before it builds the main program.
 */
#include "LYDanMuRecord.h"
#include "LYDanMuSetting.h"
#include "LYDanMuUI.h"
#include "LYDataBase.h"
#include "LYFakeHttpServer.h"
#include "LYSilentMp3.h"
#include "LYSpeechService.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "LYWallFixtures.h"
#include "LYWallMainProgram.h"
#include "LYWallTimings.h"

#include <LYConfig.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <memory>

using LYTest::LYWallMainProgram;
using Seen = QList<LYWallMainProgram::Signal>;

namespace {

// The tests give Douyu as the first room. Records sent for Huya, the second one, are expected not
// to show on the wall.
const QString Douyu = QStringLiteral("https://www.douyu.com/9");
const QString Huya = QStringLiteral("https://www.huya.com/2");

// The type is written into the record and is separate from the kind number given to main.record():
// the live show sends type "1" under kinds 2 to 5, and an empty type under kind 11.
QString chat(const QString &name, const QString &message, const QString &type = QStringLiteral("1"))
{
    LYDanMuData d = LYDanMuRecord::newData(type, QStringLiteral("douyu"));
    d.name = name;
    d.message = message;
    return LYDanMuRecord::write(LYDanMuRecord::barrage(), d);
}

// Count and price travel as text. The default price "1" makes an ordinary gift; the tests pass
// "100" for a dear one.
QString gift(const QString &user, const QString &name, const QString &count, const QString &price = "1")
{
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("4"), QStringLiteral("douyu"));
    d.name = user;
    d.giftName = name;
    d.giftCount = count;
    d.giftPrice = price;
    return LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d);
}

QString entry(const QString &noble)
{
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("3"), QStringLiteral("douyu"));
    d.name = QStringLiteral("vip");
    d.noble = noble;
    d.hasNobleSymbol = true;
    d.nobleSymbol = QStringLiteral("子爵");
    return LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d);
}

// Drops the markup from a label's text, so that "<b>345</b>" would compare as "345". The label
// must exist, as the result of findChild() is used at once.
QString plainLabel(QWidget *w, const char *name)
{
    return w->findChild<QLabel *>(QLatin1String(name))->text().remove(QRegularExpression(QStringLiteral("<[^>]*>")));
}

// Asks over the default connection, since the query names none. -1 means that the query gave no
// row, which keeps a failure apart from an empty ledger.
int ledgerRows()
{
    QSqlQuery q(QStringLiteral("select count(*) from Gifts_Census"));
    return q.next() ? q.value(0).toInt() : -1;
}

// The ledger's rows as another reader of its file sees them: committed ones.
int rowsInFile(const QString &path)
{
    // Stays -1 when the file cannot be opened or has no such table, so a caller expecting 0 rows
    // fails instead of passing by accident.
    int rows = -1;
    {
        // A connection of its own does not see what another connection has written but not yet
        // committed. The inner block ends the life of db and q before the connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select count(*) from Gifts_Census")) && q.next())
                rows = q.value(0).toInt();
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed; the name
    // "reader" is then free for the next call.
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return rows;
}

LYWallMainProgram::Signal sig(const char *name, QVariantList args = {})
{
    return {QLatin1String(name), args};
}

} // namespace

class TestLYWallMainProgram : public QObject
{
    Q_OBJECT

    LYTest::LYTestCa m_ca;
    // Made anew for each test function and each data row, so ledger rows and settings of one run
    // never count in the next. m_ca is shared by the whole class.
    QScopedPointer<LYTest::LYTempAppData> m_appData;

    // Usable only between init() and cleanup(), as the path comes from the current folder.
    Rara::LYConfig config() const { return Rara::LYConfig(m_appData->file("Deveruv/config.ini")); }

private slots:
    void init() { m_appData.reset(new LYTest::LYTempAppData); }
    // Runs after the test function has returned, so a main program living there is gone before its
    // folder is. It also drops the old folder before init() builds the next.
    void cleanup() { m_appData.reset(); }

    // A live show from start to end as the main program runs it.
    void liveShowThroughTheMainProgram()
    {
        LYWallMainProgram main({Douyu, Huya});
        QVERIFY(main.statisticsConnected());
        main.setting()->show();
        LYDanMuUI *wall = main.wall();
        QVERIFY(wall);
        QVERIFY(wall->isVisible());

        main.startLiving();
        // With fresh application data three switches are on and music is off. The stop at the end
        // turns the same three off and sends no musicChecked.
        QCOMPARE(main.signalsSeen(), (Seen{sig("danmuToTVChecked", {true}), sig("userInChecked", {true}),
                                           sig("giftThanksChecked", {true}), sig("musicChecked", {false, QString()})}));
        main.clearSignals();

        // Every kind the receivers hand over, unknown ones too; the entry
        // and the empty gift make no paragraph.
        main.record(QStringLiteral("进入房间"), 1);
        main.record(chat("anchor", "hello"), 2);
        main.record(chat("x", "kind three"), 3);
        main.record(chat("<img src=x>", "a:b & c"), 4);
        main.record(chat("mod", "rules"), 5);
        main.record(QStringLiteral("line six"), 6);
        main.record(LYDanMuStatusText::connected(), 7);
        main.record(gift("bob", "car", "1", "100"), 8);
        main.record(gift("ann", "rose", "3"), 9);
        main.record(gift("", "", "0"), 9);
        main.record(entry("3"), 10);
        main.record(chat("sp", "special", QString()), 11);
        main.record(QStringLiteral("raw"), 12);
        // Thirteen records went in; without the empty gift and the entry, 11 paragraphs remain.
        QCOMPARE(wall->lineCount(), 11);
        const QString text = wall->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
        // A name taken as HTML would have turned into an image and be missing from the plain text.
        QVERIFY2(text.contains(QStringLiteral("<img src=x> : a:b & c")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("ann 送出了 rose * 3")));
        // The empty gift leaves no row, and ann's three roses are one row with a count, not three.
        QCOMPARE(ledgerRows(), 2); // one row per gift, the wall's platform word on it
        QSqlQuery q(QStringLiteral("select count(*) from Gifts_Census where platform = 'douyu'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);

        // Only the exact address of the first room reaches the wall.
        main.recordFor(Douyu + "/", chat("a", "slash"), 4);
        main.recordFor(QStringLiteral("https://www.Douyu.com/9"), chat("a", "case"), 4);
        main.recordFor(Huya, chat("a", "second room"), 4);
        QCOMPARE(wall->lineCount(), 11);

        main.roomFigures(LYDanMuRecord::writeRoomInfo("12", "345", "0", "1"));
        // The second figure, 345, is the head count and the first, 12, the subscriptions.
        QCOMPARE(plainLabel(wall, "headCount_label"), QStringLiteral("345"));
        QCOMPARE(plainLabel(wall, "subscriptionNum_label"), QStringLiteral("12"));
        // The labels are read with no event loop in between, so the wall has to handle these
        // signals directly, not queued.
        emit main.encoderStatistics(QStringLiteral("12.5"), QStringLiteral("30"));
        emit main.encoderDropped(QStringLiteral("4"), QStringLiteral("0.5"));
        QCOMPARE(plainLabel(wall, "label_CPUInfo"), QStringLiteral("CPU: 12.5%"));
        QCOMPARE(plainLabel(wall, "label_FPSInfo"), QStringLiteral("丢帧: 4 (0.5%)"));

        // The picture of the wall after the stream, kept beside the test's output.
        QVERIFY(main.saveWallPicture(QDir::current().filePath(QStringLiteral("wall-after-stream.png"))));

        main.setting()->findChild<QPushButton *>(QStringLiteral("pushButton_fontAdd"))->click();
        main.setting()->findChild<QPushButton *>(QStringLiteral("pushButton_fontMul"))->click();
        main.setting()->findChild<QPushButton *>(QStringLiteral("pushButton_retry"))->click();
        main.stopLiving();
        QCOMPARE(main.signalsSeen(),
                 (Seen{sig("danmuFontAdd"), sig("danmuFontMul"), sig("reConnectDanmu", {QString()}),
                       sig("danmuToTVChecked", {false}), sig("userInChecked", {false}),
                       sig("giftThanksChecked", {false})}));
    }

    // The gift rows of a frame reach the file together. Whatever ends the
    // show's recording leaves every gift received before it in the file.
    void giftsReceivedBeforeAnEndAreInTheFile_data()
    {
        QTest::addColumn<QString>("end");
        // Each name picks a branch in the test below. A new name needs a branch too, or nothing
        // ends the recording before the file is read.
        for (const char *end : {"stop", "wall closed", "dialog deleted", "ledger closed", "main program ends",
                                "application quits"})
            QTest::newRow(end) << QString::fromLatin1(end);
    }
    void giftsReceivedBeforeAnEndAreInTheFile()
    {
        QFETCH(QString, end);
        const QString file = m_appData->file("Deveruv/DeveruvGift.db");
        // Only the end may commit: the frame's own clock outlasts the test,
        // and the gifts come further apart than the system's frame, so a
        // frame clock that kept the system's time would commit before it.
        LYWallTimings longFrame;
        longFrame.ledgerFrameMs = 10 * 60 * 1000;
        // Declared before main, so it exists when the main program is built and outlives it.
        LYWallTest::Timings timings(longFrame);
        // Held by pointer so that one row can destroy it in the middle of the test.
        auto main = std::make_unique<LYWallMainProgram>(QStringList{Douyu});
        main->startLiving();
        int before = -1;
        const auto receive = [&] {
            for (const char *user : {"ann", "bob", "cid"}) {
                main->record(gift(QLatin1String(user), "rose", "1"), 9);
                // Kept from the event loop past the system's frame, as a
                // busy main program keeps it.
                QElapsedTimer kept;
                kept.start();
                while (!kept.hasExpired(LYWallTimings().ledgerFrameMs))
                    QThread::msleep(1);
            }
            // Counted in the same call as the last gift, before any end, so the rise from 0 to 3
            // can only come from the end under test.
            before = rowsInFile(file);
        };
        // quit() does nothing without a running event loop, so the gifts are received inside
        // exec(). The main program still lives when the file is read, so its destructor cannot be
        // what commits.
        if (end == QLatin1String("application quits")) {
            QTimer::singleShot(0, main.get(), [&] {
                receive();
                QCoreApplication::quit();
            });
            QCoreApplication::exec();
        } else {
            receive();
            if (end == QLatin1String("stop"))
                main->stopLiving();
            else if (end == QLatin1String("wall closed"))
                main->wall()->close();
            else if (end == QLatin1String("dialog deleted"))
                main->deleteSetting();
            else if (end == QLatin1String("ledger closed"))
                QVERIFY(main->ledger()->closeDataBase());
            else if (end == QLatin1String("main program ends"))
                main.reset();
        }
        // Compared out here because a failing QCOMPARE inside receive would return from the lambda
        // only.
        QCOMPARE(before, 0); // the frame had not ended
        QCOMPARE(rowsInFile(file), 3);
    }

    // Gift speech on: the speech service is asked for the thanks in the
    // order the gifts came, a streak of one gift thanked once.
    void giftThanksReachTheSpeechServiceInOrder()
    {
        QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorString()));
        LYTest::LYFakeHttpServer speech;
        QVERIFY(speech.listenTls(m_ca.serverCertificate(), m_ca.serverKey()));
        // The token is good for 2592000 seconds, 30 days, so it does not run out during the test.
        speech.setAnswer("POST", QStringLiteral("/oauth/2.0/token"),
                         LYTest::LYHttpAnswer::make(200, "{\"access_token\": \"t\", \"expires_in\": 2592000}",
                                                    "application/json"));
        speech.setAnswer("GET", QStringLiteral("/text2audio"),
                         LYTest::LYHttpAnswer::make(200, LYTest::silentMp3(8), "audio/mp3"));
        LYWallTest::useSpeechService(speech, m_ca.caCertPath());
        config().setConfigStr("DanMu", "enableTTS", "true");

        LYWallMainProgram main({Douyu});
        main.setting()->show();
        main.startLiving();
        main.record(gift("ann", "rose", "2"), 9);
        main.record(gift("ann", "rose", "5"), 9); // the same streak
        main.record(gift("bob", "kiss", "1"), 9); // ends ann's streak
        main.record(gift("cid", "car", "1", "100"), 8);

        // Four records give three thanks: ann's 2 and 5 roses are one streak. The texts carry no
        // count, and the space at the end belongs to them.
        const QStringList expected{QStringLiteral("感谢 ann 送出的 rose "), QStringLiteral("感谢 bob 送出的 kiss "),
                                   QStringLiteral("感谢 cid 送出的 car ")};
        // Leaves the token requests out and decodes the query, so the texts compare as plain
        // Chinese.
        const auto spoken = [&] {
            QStringList texts;
            for (const LYTest::LYHttpRequest &r : speech.requests())
                if (r.path == QLatin1String("/text2audio"))
                    texts << r.queryItems().queryItemValue(QStringLiteral("tex"), QUrl::FullyDecoded);
            return texts;
        };
        // Waits for at least three, so a surplus request shows up in the exact comparison below
        // instead of as a timeout.
        QVERIFY2(LYTest::waitFor([&] { return spoken().size() >= expected.size(); }),
                 qPrintable(spoken().join(QLatin1Char('|'))));
        QCOMPARE(spoken(), expected);
        main.stopLiving();
    }
};

LY_TEST_MAIN(TestLYWallMainProgram)
#include "tst_LYWallMainProgram.moc"
