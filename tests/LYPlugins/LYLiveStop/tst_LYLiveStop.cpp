// Every platform's plug-in through the stand-in host, against servers that
// hold what they are asked: the host deletes the interface while a blocking
// request, pause, name look-up or socket wait of its chat receiver,
// room-figures worker or live-start worker is under way, and gets its thread
// back while that still stalls.
#include "LYCallWatch.h"
#include "LYFakeDouyuServer.h"
#include "LYFakeHttpServer.h"
#include "LYFakeInkeServer.h"
#include "LYFakeInkeWeb.h"
#include "LYFakeQuanminServer.h"
#include "LYFakeZhanqiServer.h"
#include "LYFakeZhanqiWeb.h"
#include "LYServiceConfig.h"
#include "LYStandInHost.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"
#include "LYWebTestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <atomic>
#include <memory>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;

namespace {

// What the host asks for, ending in a request the server holds.
enum class Operation { Chat, RoomFigures, LiveStart };

// Answered paths (anything else stalls).
using Answers = QHash<QString, QByteArray>;

const QString kGiftListPath = QStringLiteral("/api/v1/platform_gift/info");
// Set in the child that runs a silent-name-server row inside a network
// namespace of its own.
const char kSilentNameServerChild[] = "LY_SILENT_NAME_SERVER_CHILD";
// A name only the silent name server is asked about; its labels, as a
// question carries them, hold "stalled".
const QString kStalledHost = QStringLiteral("chat.stalled.example");

QString pluginFile(const QString &name)
{
    for (const QString &file : QStringLiteral(LY_LIVE_PLUGIN_FILES).split(QLatin1Char('|'))) {
        if (QFileInfo(file).completeBaseName() == name)
            return file;
    }
    return QString();
}

QString pathsOf(const LYFakeHttpServer &server)
{
    QStringList paths;
    for (const LYHttpRequest &request : server.requests())
        paths << request.path;
    return paths.join(QLatin1Char(' '));
}

// Every address the plug-ins loaded so far know, on one base address (a
// plug-in names some only once its receiver or worker is made: a row sets
// those it needs itself).
QList<QPair<QString, QString>> everyAddressAt(const QString &base)
{
    QList<QPair<QString, QString>> addresses;
    for (const QString &key : Rara::LYServiceConfig::knownAddressKeys())
        addresses.append({key, base});
    return addresses;
}

void replace(QList<QPair<QString, QString>> *addresses, const QString &key, const QString &value)
{
    for (auto &address : *addresses) {
        if (address.first == key) {
            address.second = value;
            return;
        }
    }
    addresses->append({key, value});
}

// The interface's delete returns while what it must not wait for still
// stalls (end, when given, ends that should the delete not return; else it
// ends by itself only after LYCallWatch's limit). How long the delete took
// is printed, not judged.
bool deleteReturnsWhileItStalls(LYStandInHost &host, const std::function<void()> &end = nullptr)
{
    QElapsedTimer deleting;
    deleting.start();
    const bool returned = LYTest::LYCallWatch::returnsWhileItGoesOn([&] { host.deleteInterface(); }, end);
    qInfo("the delete took %lld ms", deleting.elapsed());
    return returned;
}

// This process's loopback interface up (a new network namespace has it down).
bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::snprintf(request.ifr_name, IFNAMSIZ, "lo");
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return up;
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestLYLiveStop : public QObject
{
    Q_OBJECT
private slots:
    void deleteDuringAStalledRequestReturnsWhileItStalls_data()
    {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("roomPath"); // on the server, for the chat and the figures
        QTest::addColumn<Answers>("answers");
        // The request the row is about: deleted once one whose path matches
        // has arrived. Empty: any but the gift list's, which the chat
        // receiver's loader asks for beside everything else.
        QTest::addColumn<QString>("held");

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
                    << platform.first << operation.second << platform.second << Answers() << QString();
            }
        }
        // Inke's live start waits after stopping an earlier broadcast.
        QTest::newRow("LYInke, live start's wait after a stop")
            << QStringLiteral("LYInke") << Operation::LiveStart << QString()
            << Answers{{QStringLiteral("/stream/get_stream"), QByteArrayLiteral("{\"data\":{\"live_status\":1}}")},
                       {QStringLiteral("/stream/live_stop"), QByteArrayLiteral("{\"error_code\":0}")}}
            << QStringLiteral("^/stream/live_stop$");
    }
    void deleteDuringAStalledRequestReturnsWhileItStalls()
    {
        QFETCH(QString, plugin);
        QFETCH(Operation, operation);
        QFETCH(QString, roomPath);
        QFETCH(Answers, answers);
        QFETCH(QString, held);

        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([answers](const LYHttpRequest &request) {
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
        // delete did not end would end by itself only after the watch's limit.
        appData.writeServices(everyAddressAt(QStringLiteral("http://127.0.0.1:%1").arg(server.port())),
                              {{QStringLiteral("http.totalTimeoutMs"), LYTest::LYCallWatch::kOutlastsMs}});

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
        const QRegularExpression pattern(held);
        const auto isHeld = [&] {
            for (const LYHttpRequest &request : server.requests()) {
                if (held.isEmpty() ? request.path != kGiftListPath : pattern.match(request.path).hasMatch())
                    return true;
            }
            return false;
        };
        QVERIFY2(LYTest::waitFor(isHeld, 30000), qPrintable(QStringLiteral("asked for: ") + pathsOf(server)));
        qInfo().noquote() << "held:" << pathsOf(server);
        QVERIFY2(deleteReturnsWhileItStalls(host, [&] { server.closeConnections(); }),
                 "the delete waited for the stalled request");
    }

    // A gift that comes while no gift list is held has the list fetched
    // again, never on the socket's receive thread that a stop waits for:
    // the delete returns while the service holds that fetch.
    void deleteWhileTheGiftListIsFetchedAgainReturnsWhileItStalls_data()
    {
        QTest::addColumn<QString>("plugin");
        QTest::newRow("Douyu") << QStringLiteral("LYDouyu");
        QTest::newRow("Zhanqi") << QStringLiteral("LYZhanqi");
        QTest::newRow("Quanmin") << QStringLiteral("LYQuanmin");
    }
    void deleteWhileTheGiftListIsFetchedAgainReturnsWhileItStalls()
    {
        QFETCH(QString, plugin);

        // The gift list fails at once the first time, and stalls after.
        auto asked = std::make_shared<std::atomic<int>>(0);
        LYFakeHttpServer gifts;
        QVERIFY(gifts.listen());
        gifts.setHandler([asked](const LYHttpRequest &) {
            return ++*asked == 1 ? LYHttpAnswer::make(500, "busy", "text/plain") : LYHttpAnswer::stall();
        });
        LYFakeHttpServer web;
        QVERIFY(web.listen());
        LYTest::LYTempAppData appData;
        LYStandInHost host;
        QVERIFY2(host.load(pluginFile(plugin)), qPrintable(host.errorString()));
        QList<QPair<QString, QString>> addresses = everyAddressAt(web.urlText(QString()));
        replace(&addresses, QStringLiteral("giftlist.api"), gifts.urlText(QString()));

        QString room;
        std::function<bool()> loggedIn;
        std::function<void()> pushGift;
        std::unique_ptr<LYTest::LYFakeDouyuServer> douyu;
        std::unique_ptr<LYTest::LYFakeZhanqiServer> zhanqi;
        std::unique_ptr<LYTest::LYFakeQuanminServer> quanmin;
        if (plugin == QLatin1String("LYDouyu")) {
            douyu.reset(new LYTest::LYFakeDouyuServer);
            QVERIFY(douyu->listen());
            replace(&addresses, QStringLiteral("douyu.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(douyu->port()));
            // A room number: no look-up.
            room = web.urlText(QStringLiteral("/5201314"));
            loggedIn = [&] { return douyu->waitForRequests(QStringLiteral("joingroup"), 1, 30000); };
            pushGift = [&] {
                douyu->push(LYTest::LYFakeDouyuServer::giftMessage(QStringLiteral("7"), QStringLiteral("观众"),
                                                                   QStringLiteral("824")));
            };
        } else if (plugin == QLatin1String("LYZhanqi")) {
            zhanqi.reset(new LYTest::LYFakeZhanqiServer);
            QVERIFY(zhanqi->listen());
            replace(&addresses, QStringLiteral("zhanqi.web"), web.urlText(QString()));
            room = web.urlText(QString::fromLatin1(LYTest::LYFakeZhanqiWeb::kRoomPath));
            web.setAnswer(QString::fromLatin1(LYTest::LYFakeZhanqiWeb::kRoomPath),
                          LYHttpAnswer::make(200, LYTest::LYFakeZhanqiWeb::roomPage("123456"), "text/html"));
            const QJsonObject description{
                {"code", 0},
                {"data", QJsonObject{{"id", 123456},
                                     {"nickname", "房主"},
                                     {"flashvars", QJsonObject{{"Servers", LYTest::LYFakeZhanqiServer::serversValue(
                                                                               QStringLiteral("127.0.0.1"),
                                                                               zhanqi->port())}}}}}};
            web.setAnswer(LYTest::LYFakeZhanqiWeb::descriptionPath(QStringLiteral("123456")),
                          LYHttpAnswer::make(200, QJsonDocument(description).toJson(QJsonDocument::Compact),
                                             "application/json"));
            web.setAnswer(QStringLiteral("/api/public/room.viewer"),
                          LYHttpAnswer::make(200, R"({"code":0,"data":{"gid":3,"sid":"s","timestamp":1700000000}})",
                                             "application/json"));
            loggedIn = [&] { return zhanqi->waitForRequests(QStringLiteral("loginreq"), 1, 30000); };
            pushGift = [&] {
                zhanqi->push(LYTest::LYFakeZhanqiServer::giftMessage(123456, 7, QStringLiteral("观众"), 824,
                                                                     QStringLiteral("花")));
            };
        } else {
            quanmin.reset(new LYTest::LYFakeQuanminServer);
            QVERIFY(quanmin->listen());
            replace(&addresses, QStringLiteral("quanmin.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(quanmin->port()));
            replace(&addresses, QStringLiteral("quanmin.mobile"), web.urlText(QString()));
            room = web.urlText(QStringLiteral("/8888"));
            web.setAnswer(QStringLiteral("/json/rooms/8888/noinfo6.json"),
                          LYHttpAnswer::make(200, R"({"uid": 8888})", "application/json"));
            loggedIn = [&] { return quanmin->waitForLogins(1, 30000); };
            pushGift = [&] {
                quanmin->push(LYTest::LYFakeQuanminServer::giftMessage(1, QStringLiteral("7"), QStringLiteral("观众"),
                                                                      QStringLiteral("花"), 2));
            };
        }

        Rara::LYBasicInterface *iface = host.newInterface();
        QVERIFY(iface);
        // No cache; a gift may have the list fetched again at once.
        appData.writeServices(addresses, {{QStringLiteral("http.totalTimeoutMs"), LYTest::LYCallWatch::kOutlastsMs},
                                          {QStringLiteral("giftlist.retryMs"), 0}});

        iface->startDanMu(room);
        QVERIFY(loggedIn());
        QVERIFY2(LYTest::waitFor([&] { return *asked >= 1; }, 30000), "the gift list was never asked");
        // A gift that comes while that first fetch still ends has nothing
        // fetched again: gifts come until one does.
        QElapsedTimer sinceGift;
        const bool fetchedAgain = LYTest::waitFor(
            [&] {
                if (*asked > 1)
                    return true;
                if (!sinceGift.isValid() || sinceGift.elapsed() >= 100) {
                    pushGift();
                    sinceGift.start();
                }
                return false;
            },
            30000);
        QVERIFY2(fetchedAgain, "no gift had the list fetched again");
        QVERIFY2(deleteReturnsWhileItStalls(host, [&] { gifts.closeConnections(); }),
                 "the delete waited for the gift list");
    }

    // Inke's connect wait ends with the delete: the server never answers
    // the websocket's upgrade.
    void deleteDuringInkesConnectWaitReturnsWhileItStalls()
    {
        LYTest::LYFakeInkeWeb web;
        LYTest::LYFakeInkeServer chat;
        QVERIFY(web.listen());
        QVERIFY(chat.listen());
        web.setChatServer(chat.address());
        chat.setUpgrade(LYTest::LYFakeInkeServer::Upgrade::Stall);
        QList<QPair<QString, QString>> addresses;
        for (const char *role : {"web", "webapi", "openapi", "pay"})
            addresses.append({QStringLiteral("inke.") + QLatin1String(role), web.origin()});

        LYTest::LYTempAppData appData;
        LYStandInHost host;
        QVERIFY2(host.load(pluginFile(QStringLiteral("LYInke"))), qPrintable(host.errorString()));
        Rara::LYBasicInterface *iface = host.newInterface();
        QVERIFY(iface);
        // Longer than the watch's limit: a delete that sat it out shows.
        appData.writeServices(addresses, {{QStringLiteral("inke.connectWaitMs"), LYTest::LYCallWatch::kOutlastsMs}});

        iface->startDanMu(web.roomAddress());
        QVERIFY(LYTest::waitFor([&] { return chat.stalledUpgrades() == 1; }, 30000));
        QVERIFY2(deleteReturnsWhileItStalls(host), "the delete waited for the connect");
    }

    // Under a name server that never answers, a delete leaves the look-up
    // behind: of an HTTP request, and of the raw TCP chat's connect. The
    // row runs in a child in a network namespace of its own, whose name
    // server is a silent socket on its loopback.
    void deleteDuringASilentNameServerReturnsWhileItStalls_data()
    {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("addressKey"); // the address that names the stalled host
        QTest::newRow("HTTP") << QStringLiteral("LYDouyu") << Operation::RoomFigures << QStringLiteral("douyu.api");
        QTest::newRow("raw TCP") << QStringLiteral("LYDouyu") << Operation::Chat << QStringLiteral("douyu.chat");
    }
    void deleteDuringASilentNameServerReturnsWhileItStalls()
    {
        QFETCH(QString, plugin);
        QFETCH(Operation, operation);
        QFETCH(QString, addressKey);
        if (qEnvironmentVariableIsEmpty(kSilentNameServerChild)) {
            runInANamespaceOfItsOwn();
            return;
        }
        // In the child: its own loopback, resolv.conf and name server.
        QVERIFY(loopbackUp());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile resolv(dir.filePath(QStringLiteral("resolv.conf")));
        QVERIFY(resolv.open(QIODevice::WriteOnly));
        // A look-up gives up only after the watch's limit.
        resolv.write("nameserver 127.0.0.1\noptions timeout:30 attempts:3\n");
        resolv.close();
        QVERIFY2(mount(QFile::encodeName(resolv.fileName()).constData(), "/etc/resolv.conf", nullptr, MS_BIND,
                       nullptr) == 0,
                 "resolv.conf could not be replaced");
        QUdpSocket nameServer;
        QVERIFY(nameServer.bind(QHostAddress::LocalHost, 53));
        int questions = 0;
        connect(&nameServer, &QUdpSocket::readyRead, this, [&] {
            while (nameServer.hasPendingDatagrams()) {
                if (nameServer.receiveDatagram().data().contains("stalled"))
                    ++questions;
            }
        });

        LYTest::LYTempAppData appData;
        LYStandInHost host;
        QVERIFY2(host.load(pluginFile(plugin)), qPrintable(host.errorString()));
        Rara::LYBasicInterface *iface = host.newInterface();
        QVERIFY(iface);
        // Nothing but the stalled host is asked for: the room is a number,
        // and there is no gift list.
        QList<QPair<QString, QString>> addresses = everyAddressAt(QString());
        replace(&addresses, addressKey,
                (addressKey.endsWith(QLatin1String(".chat")) ? QStringLiteral("tcp://") : QStringLiteral("http://"))
                    + kStalledHost + QStringLiteral(":8601"));
        // Neither the connect's time-outs nor the name server's ends the
        // look-up before the watch's limit: only the delete can.
        const int outlasts = LYTest::LYCallWatch::kOutlastsMs;
        appData.writeServices(addresses, {{QStringLiteral("http.connectTimeoutMs"), outlasts},
                                          {QStringLiteral("http.totalTimeoutMs"), outlasts},
                                          {QStringLiteral("tcp.connectTimeoutMs"), outlasts}});
        const QString room = QStringLiteral("http://127.0.0.1:9/5201314");
        if (operation == Operation::Chat)
            iface->startDanMu(room);
        else
            iface->getRoomInfo(room);
        QVERIFY2(LYTest::waitFor([&] { return questions > 0; }, 30000), "the name server was never asked");
        QVERIFY2(deleteReturnsWhileItStalls(host), "the delete waited for the look-up");
    }

private:
    // Runs the current row again in a child under unshare(1), with network
    // and mount namespaces of its own; skips where the machine refuses them.
    void runInANamespaceOfItsOwn()
    {
        const QString row = QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                                        QString::fromLatin1(QTest::currentDataTag()));
        QString refusal;
        const QList<QStringList> forms = {{QStringLiteral("--net"), QStringLiteral("--mount")},
                                          {QStringLiteral("--map-root-user"), QStringLiteral("--net"),
                                           QStringLiteral("--mount")}};
        for (const QStringList &form : forms) {
            QProcess probe;
            probe.start(QStringLiteral("unshare"), form + QStringList{QStringLiteral("true")});
            if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
                refusal = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
                if (refusal.isEmpty())
                    refusal = probe.errorString();
                continue;
            }
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kSilentNameServerChild), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QStringLiteral("unshare"),
                        form + QStringList{QCoreApplication::applicationFilePath(), row});
            QVERIFY2(child.waitForFinished(120000), "the child did not end");
            const QString output = QString::fromLocal8Bit(child.readAll());
            qInfo().noquote() << output.split(QLatin1Char('\n')).filter(QStringLiteral("the delete took")).join(
                QLatin1Char('\n'));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("PASS   : TestLYLiveStop::") + row.section(QLatin1Char(':'), 0, 0)),
                     qPrintable(output));
            return;
        }
        QSKIP(qPrintable(QStringLiteral("this machine refuses a network namespace: ") + refusal));
    }
};

LY_WEB_TEST_MAIN(TestLYLiveStop)
#include "tst_LYLiveStop.moc"
