// Every platform's plug-in through the stand-in host, with every address of
// services.ini on one loopback server that reads requests and never answers
// them: the host deletes the interface while a blocking request (or a pause
// between requests) of its chat receiver, room-figures worker or live-start
// worker is under way, and gets its thread back at once.
#include "LYFakeHttpServer.h"
#include "LYServiceConfig.h"
#include "LYStandInHost.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"
#include "LYWebTestMain.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using LYTest::LYStandInHost;

namespace {

// What the host asks for, ending in a request the server holds.
enum class Operation { Chat, RoomFigures, LiveStart };

// Answered paths (anything else stalls).
using Answers = QHash<QString, QByteArray>;

QString pluginFile(const QString &name)
{
    for (const QString &file : QStringLiteral(LY_LIVE_PLUGIN_FILES).split(QLatin1Char('|'))) {
        if (QFileInfo(file).completeBaseName() == name)
            return file;
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestLYLiveStop : public QObject
{
    Q_OBJECT
private slots:
    void deleteDuringAStalledRequestReturnsWithinASecond_data()
    {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("roomPath"); // on the server, for the chat and the figures
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<int>("requests"); // held when this many have arrived

        // The room as each platform's address form has it.
        const QList<QPair<QString, QString>> platforms = {
            {QStringLiteral("LYDouyu"), QStringLiteral("/someroom")},
            {QStringLiteral("LYZhanqi"), QStringLiteral("/1234")},
            {QStringLiteral("LYBilibili"), QStringLiteral("/1234")},
            {QStringLiteral("LYHuya"), QStringLiteral("/1234")},
            {QStringLiteral("LYPanda"), QStringLiteral("/1234")},
            {QStringLiteral("LYQuanmin"), QStringLiteral("/1234")},
            {QStringLiteral("LYInke"), QStringLiteral("/live?uid=1234&id=5678")},
            {QStringLiteral("LYLongzhu"), QStringLiteral("/1234")},
            {QStringLiteral("LYHuomao"), QStringLiteral("/1234")},
            {QStringLiteral("LYChushou"), QStringLiteral("/room/1234.htm")},
            {QStringLiteral("LYWycc"), QStringLiteral("/1234")},
        };
        const QList<QPair<const char *, Operation>> operations = {
            {"chat", Operation::Chat}, {"room figures", Operation::RoomFigures}, {"live start", Operation::LiveStart}};
        for (const auto &platform : platforms) {
            for (const auto &operation : operations) {
                // CC has no room figures.
                if (platform.first == QLatin1String("LYWycc") && operation.second == Operation::RoomFigures)
                    continue;
                QTest::addRow("%s, %s", qPrintable(platform.first), operation.first)
                    << platform.first << operation.second << platform.second << Answers() << 1;
            }
        }
        // Inke's live start waits after stopping an earlier broadcast.
        QTest::newRow("LYInke, live start's wait after a stop")
            << QStringLiteral("LYInke") << Operation::LiveStart << QString()
            << Answers{{QStringLiteral("/stream/get_stream"), QByteArrayLiteral("{\"data\":{\"live_status\":1}}")},
                       {QStringLiteral("/stream/live_stop"), QByteArrayLiteral("{\"error_code\":0}")}}
            << 2;
    }
    void deleteDuringAStalledRequestReturnsWithinASecond()
    {
        QFETCH(QString, plugin);
        QFETCH(Operation, operation);
        QFETCH(QString, roomPath);
        QFETCH(Answers, answers);
        QFETCH(int, requests);

        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([answers](const LYTest::LYHttpRequest &request) {
            const auto answer = answers.constFind(request.path);
            return answer == answers.constEnd() ? LYHttpAnswer::stall()
                                                : LYHttpAnswer::make(200, *answer, "application/json");
        });
        LYTest::LYTempAppData appData;
        LYStandInHost host;
        const QString file = pluginFile(plugin);
        QVERIFY2(!file.isEmpty(), qPrintable(plugin));
        QVERIFY2(host.load(file), qPrintable(host.errorString()));
        Rara::LYBasicInterface *iface = host.newInterface();
        QVERIFY(iface);
        // Every address the plug-in knows leads to the server; a request the
        // mend would not end ends by itself after a few seconds.
        QList<QPair<QString, QString>> addresses;
        for (const QString &key : Rara::LYServiceConfig::knownAddressKeys())
            addresses.append({key, QStringLiteral("http://127.0.0.1:%1").arg(server.port())});
        appData.writeServices(addresses, {{QStringLiteral("http.totalTimeoutMs"), 3000}});

        const QString room = server.urlText(roomPath);
        switch (operation) {
        case Operation::Chat:
            iface->startDanMu(room);
            break;
        case Operation::RoomFigures:
            iface->getRoomInfo(room);
            break;
        case Operation::LiveStart:
            iface->startLive(QStringLiteral("uid=1; token=2"),
                             QStringLiteral("{\"roomName\": \"title\", \"rtmpType\": \"1\", \"categoryId\": \"1\"}"));
            break;
        }
        QVERIFY2(LYTest::waitFor([&] { return server.requestCount() >= requests; }, 30000),
                 qPrintable(QStringLiteral("%1 requests").arg(server.requestCount())));

        QElapsedTimer deleting;
        deleting.start();
        host.deleteInterface();
        const qint64 took = deleting.elapsed();
        QVERIFY2(took < 1000, qPrintable(QStringLiteral("the delete took %1 ms").arg(took)));
    }
};

LY_WEB_TEST_MAIN(TestLYLiveStop)
#include "tst_LYLiveStop.moc"
