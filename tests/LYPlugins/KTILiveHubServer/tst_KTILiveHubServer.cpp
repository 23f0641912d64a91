#include "ILiveBackend.h"
#include "ILiveFakeHub.h"
#include "ILiveHubDoor.h"
#include "ILiveHubKey.h"
#include "ILiveHubServer.h"
#include "LYCallWatch.h"
#include "ILiveHubWire.h"
#include "ILiveRemoteClient.h"
#include "LiveCustomMessage.h"
#include "LotteryServices.h"
#include "VideoRender.h"
#include "LYTempAppData.h"
#include "LYHubCalls.h"
#include "LYHubMember.h"
#include "LYHubPeer.h"
#include "LYHubStranger.h"
#include "LYRoomOption.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <limits>

using namespace ilive;
using LYTest::enterHub;
using LYTest::freePort;
using LYTest::packets;
using LYTest::seatIn;
using LYTest::waitFor;

namespace {

// What one member heard through the room service's callbacks, whatever
// stands behind the interface.
struct Member
{
    ILiveSdk *sdk;
    int ok = 0;
    QList<QPair<int, QString>> errors;
    QList<QPair<QString, QByteArray>> custom; // sender, element data as received
    QList<QPair<int, QStringList>> status;
    QList<QPair<int, int>> deviceOps;
    QList<QPair<int, QString>> disconnects;
    int frames = 0;
    VideoRender render;
    bool onGuiThread = true;

    explicit Member(ILiveSdk *s) : sdk(s)
    {
        render.resize(640, 640);
        sdk->setMessageCallback(&Member::onMessage, this);
        sdk->setDeviceOperationCallback(&Member::onDevice, this);
        sdk->setRemoteVideoCallback(
            [](const VideoFrame &f, void *ctx) {
                auto *m = static_cast<Member *>(ctx);
                ++m->frames;
                m->render.doRender(&f);
            },
            this);
    }
    static Member *self(void *ctx)
    {
        auto *m = static_cast<Member *>(ctx);
        m->onGuiThread = m->onGuiThread && QThread::currentThread() == qApp->thread();
        return m;
    }
    static void onOk(void *ctx) { ++self(ctx)->ok; }
    static void onErr(int code, const char *text, void *ctx) { self(ctx)->errors.append({code, QString::fromUtf8(text)}); }
    static void onMessage(const Message &m, void *ctx)
    {
        for (const MessageElement &e : m.elements)
            if (e.type == CustomElement)
                self(ctx)->custom.append({QString::fromStdString(m.sender), QByteArray::fromStdString(e.data)});
    }
    static void onDevice(int op, int code, void *ctx) { self(ctx)->deviceOps.append({op, code}); }
    static void onStatus(int event, const std::vector<std::string> &ids, void *ctx)
    {
        QStringList list;
        for (const auto &id : ids)
            list.append(QString::fromStdString(id));
        self(ctx)->status.append({event, list});
    }
    static void onDisconnect(int code, const char *text, void *ctx)
    {
        self(ctx)->disconnects.append({code, QString::fromUtf8(text)});
    }
    RoomOption option(std::uint32_t room, const char *role) { return LYTest::roomOption(room, role, this); }
    bool call(const std::function<void()> &fn)
    {
        const int before = ok, failed = errors.size();
        fn();
        return waitFor([&] { return ok > before || errors.size() > failed; }, 20000) && ok > before;
    }
    bool login(const char *id)
    {
        return sdk->iLiveInit(1400, 1, 1) == 0 && call([&] { sdk->iLiveLogin(id, "sig", &onOk, &onErr, this); });
    }
    bool create(std::uint32_t room)
    {
        return call([&] { sdk->createRoom(option(room, "LiveMaster"), &onOk, &onErr, this); });
    }
    bool join(std::uint32_t room)
    {
        return call([&] { sdk->joinRoom(option(room, "LiveGuest"), &onOk, &onErr, this); });
    }
};

// One packet of the given header text as it stands, with no payload.
QByteArray rawPacket(const QByteArray &header)
{
    QByteArray bytes(8, '\0');
    qToBigEndian<quint32>(quint32(header.size()), bytes.data());
    return bytes + header;
}

// Lowers this process's descriptor limit so that only `free` more
// descriptors can be opened, and restores it when it goes.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(int free)
    {
        if (getrlimit(RLIMIT_NOFILE, &m_old) != 0)
            return;
        QSet<int> open;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            open.insert(name.toInt());
        // Descriptors are numbered from the lowest free one up to the limit.
        rlim_t limit = 0;
        for (int left = free; left > 0; ++limit)
            left -= !open.contains(int(limit));
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        m_set = limit <= m_old.rlim_cur && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_NOFILE, &m_old);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

// The largest camera picture one packet holds, 3 bytes a pixel.
constexpr int kLargestWidth = 4096;
int largestHeight()
{
    return int(ILiveHubWire::kMaxPayload / (3 * kLargestWidth));
}
qint64 largestPicture()
{
    return qint64(kLargestWidth) * largestHeight() * 3;
}

// A custom message of `bytes` bytes of data to the member `to`, as a remote
// program sends it.
QJsonObject customMessageTo(const char *to, int req, int bytes)
{
    Message m;
    m.elements.push_back({CustomElement, std::string(), std::string(size_t(bytes), 'm'), std::string()});
    QJsonObject o = ILiveHubWire::message(m);
    o.insert("op", "sendC2CMessage");
    o.insert("req", req);
    o.insert("to", to);
    return o;
}

// Two peers, each seated nowhere, that show the key and then send the head
// of a packet of half of what packets not yet whole may hold and stop there,
// or then send a byte of it every 500 ms (trickle).
class Stallers
{
public:
    // Once the hub holds room for both; standing() false if it never does.
    Stallers(const ILiveHubServer &server, bool trickle)
    {
        for (int i = 0; i < 2; ++i)
            m_peers.push_back(std::make_unique<LYTest::LYHubStranger>(
                server.port(), trickle ? LYTest::LYHubStranger::TrickledHalf : LYTest::LYHubStranger::HalfTheHeldRoom,
                false, server.key()));
        m_standing = waitFor([&] { return server.heldBytes() == ILiveHubLimits::kMaxHeldBytes; }, 20000);
    }
    bool standing() const { return m_standing; }
    int connected() const
    {
        return int(std::count_if(m_peers.begin(), m_peers.end(), [](const auto &p) { return p->connected(); }));
    }

private:
    std::vector<std::unique_ptr<LYTest::LYHubStranger>> m_peers;
    bool m_standing = false;
};

// A picture of a member's own, width x height, its bytes in pixels.
VideoFrame ownPicture(const QByteArray &pixels, int width, int height)
{
    VideoFrame f;
    f.width = width;
    f.height = height;
    f.dataSize = pixels.size();
    f.data = reinterpret_cast<const std::uint8_t *>(pixels.constData());
    return f;
}

// A remote client against a bare TCP server standing in for the hub, so that
// a test can send the client whatever it likes.
struct HubStandIn
{
    QTcpServer server;
    ILiveRemoteClient client;
    QTcpSocket *hubSide = nullptr; // the hub's end of the connection

    // Listens, lets the client in through a door of the hub's own, and takes
    // the hub's end with the client's hello and proof read off it.
    bool open()
    {
        const QByteArray key = ILiveHubKey::make();
        auto totals = std::make_shared<ILiveHubDoor::Totals>();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, key, totals] {
            new ILiveHubDoor(server.nextPendingConnection(), key, [this](QTcpSocket *s) {
                s->setParent(&server);
                hubSide = s;
            }, totals, &server);
        });
        return server.listen(QHostAddress::LocalHost) && client.connectToHub(server.serverPort(), key)
               && waitFor([&] { return hubSide != nullptr; }, 20000);
    }
};

// The program kt_hub_host, serving the hub of the test's app-data folder,
// driven line by line.
class HubHost
{
public:
    struct Stats
    {
        int fds = -1;
        int failedAccepts = -1;
        int failedOpens = -1;
        int triedOpens = -1;
    };

    // descriptorLimit: the program's, from its start; 0: this process's.
    explicit HubHost(int descriptorLimit = 0)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_log += m_process.readAllStandardError(); });
        m_process.start(QStringLiteral(KT_HUB_HOST),
                        descriptorLimit > 0 ? QStringList{QString::number(descriptorLimit)} : QStringList());
        // A loaded machine starts a sanitized program slowly.
        const QList<QByteArray> serving = ask(QByteArray(), 60000).split(' ');
        m_port = serving.size() == 2 && serving[0] == "serving" ? quint16(serving[1].toUInt()) : 0;
    }
    ~HubHost()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(20000))
            m_process.kill();
    }
    // 0 when the program does not serve.
    quint16 port() const { return m_port; }
    // The program's answer to one command; empty when none came.
    QByteArray ask(const QByteArray &command, int waitMs = 20000)
    {
        if (!command.isEmpty())
            m_process.write(command + '\n');
        if (!waitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, waitMs))
            return {};
        return m_process.readLine().trimmed();
    }
    Stats stats()
    {
        const QList<QByteArray> words = ask("stats").split(' ');
        Stats s;
        if (words.size() != 6 || words[0] != "fds" || words[2] != "failedAccepts" || words[4] != "failedOpens")
            return s;
        const QList<QByteArray> opens = words[5].split('/');
        s.fds = words[1].toInt();
        s.failedAccepts = words[3].toInt();
        s.failedOpens = opens.value(0).toInt();
        s.triedOpens = opens.value(1).toInt();
        return s;
    }
    // What the program logged so far.
    const QByteArray &log() const { return m_log; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_log;
    quint16 m_port = 0;
};

// A serving program of its own under a limit of 64 descriptors, in an
// app-data folder of the test's, with three programs of the user seated
// there, as a running hub has.
struct ServingProgram
{
    // The hub's address, written before the program starts.
    struct AppData : LYTest::LYTempAppData
    {
        AppData()
        {
            writeServices({{LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(LYTest::freePort())}});
        }
    };

    ServingProgram()
    {
        if (!host.port())
            return;
        key = ILiveHubKey::read(host.port());
        if (!key.isEmpty())
            seat("first", true);
    }
    // Empty once the program serves and the three are seated (a minute at
    // most for each step, the pace being a loaded machine's); else what is
    // missing. The others join only once the first has made the room: each
    // connection finds its own way through the door, and a join the hub
    // takes before the room is made is refused.
    QString ready()
    {
        if (!host.port())
            return QStringLiteral("the program does not serve; its log: %1").arg(QString::fromUtf8(host.log().right(2000)));
        if (key.isEmpty())
            return QStringLiteral("the program wrote no key for port %1").arg(host.port());
        if (waitFor([&] { return allSeated(); }, 60000)) {
            seat("second", false);
            seat("third", false);
            if (waitFor([&] { return allSeated(); }, 60000))
                return QString();
        }
        QStringList missing;
        for (const auto &p : seated) {
            if (!p->seated() || !p->connected())
                missing << QStringLiteral("%1 (%2, %3, %4 calls refused)")
                               .arg(QString::fromUtf8(p->id()),
                                    p->connected() ? QStringLiteral("connected") : QStringLiteral("not connected"),
                                    p->welcomed() ? QStringLiteral("welcomed") : QStringLiteral("not welcomed"))
                               .arg(p->failures());
        }
        return QStringLiteral("not seated in a minute: %1; the program's log: %2")
            .arg(missing.join(QStringLiteral(", ")), QString::fromUtf8(host.log().right(2000)));
    }
    bool allSeated() const
    {
        return std::all_of(seated.begin(), seated.end(), [](const auto &p) { return p->seated() && p->connected(); });
    }
    void seat(const char *id, bool creates)
    {
        seated.push_back(std::make_unique<LYTest::LYHubPeer>(host.port(), key, LYTest::LYHubPeer::Options{id, 7, creates}));
    }

    // Empty when the program, out of descriptors, tried the connections
    // waiting only now and then and said so in its log: a program that spins
    // fails thousands of accepts while one that pauses fails a couple each
    // time it tries again, however few turns a loaded machine gives it.
    QString triesOnlyAfterPauses()
    {
        constexpr int kRetries = 10;
        const HubHost::Stats before = host.stats();
        QTest::qWait(kRetries * ILiveHubServer::kAcceptRetryMs);
        const HubHost::Stats after = host.stats();
        if (before.failedAccepts < 1 || after.failedAccepts < before.failedAccepts)
            return QStringLiteral("failed accepts %1, then %2; the program's log: %3")
                .arg(before.failedAccepts)
                .arg(after.failedAccepts)
                .arg(QString::fromUtf8(host.log().right(2000)));
        if (after.failedAccepts - before.failedAccepts > 2 * (kRetries + 1))
            return QStringLiteral("%1 failed accepts during the pause").arg(after.failedAccepts - before.failedAccepts);
        if (!waitFor([&] { return host.log().contains("room hub: out of descriptors"); }, 20000))
            return QStringLiteral("nothing in the log: %1").arg(QString::fromUtf8(host.log().right(2000)));
        return QString();
    }

    AppData appData;
    HubHost host{64};
    QByteArray key;
    std::vector<std::unique_ptr<LYTest::LYHubPeer>> seated;
};

} // namespace

class TestKTILiveHubServer : public QObject, private LYTest::LYHubOnLoopback
{
    Q_OBJECT
    enum Attack { Parked, SlowReaders, Aimed, Joiners };

private slots:
    void init() { QVERIFY(open(30)); }
    void cleanup() { close(); }

    // Two programs reach the hub over loopback, meet in one room, talk to the
    // room and to each other, see each other's camera and see each other leave.
    void remoteMembersMeet()
    {
        ILiveRemoteClient hostClient, guestClient;
        QVERIFY(hostClient.connectToHub(server->port(), server->key())
                && guestClient.connectToHub(server->port(), server->key()));
        Member host(&hostClient), guest(&guestClient);
        QVERIFY(host.login("anchor") && guest.login("clerk"));
        QVERIFY(host.create(5151));
        QVERIFY(guest.join(5151));
        QVERIFY(waitFor([&] { return host.status.size() == 1; }, 20000));
        QCOMPARE(host.status.at(0), (QPair<int, QStringList>{MembersEntered, {"clerk"}}));
        QCOMPARE(hub->role(5151, QStringLiteral("clerk")), QStringLiteral("LiveGuest"));

        LiveCustomMessage::sendGroupCustomMessage(&guestClient, 1, QString(), &Member::onOk, &Member::onErr, &guest);
        LiveCustomMessage::sendC2CCustomMessage(&hostClient, QStringLiteral("clerk"), 0x803, QStringLiteral("成员 \"x\""),
                                                &Member::onOk, &Member::onErr, &host);
        QVERIFY(waitFor([&] { return host.custom.size() == 1 && guest.custom.size() == 1; }, 20000));
        QCOMPARE(host.custom.at(0), (QPair<QString, QByteArray>{"clerk", LiveCustomMessage::dataText(1, QString())}));
        QCOMPARE(guest.custom.at(0),
                 (QPair<QString, QByteArray>{"anchor", LiveCustomMessage::dataText(0x803, QStringLiteral("成员 \"x\""))}));

        guestClient.setCameraFormat(640, 480, 1);
        guestClient.openCamera("cam-0");
        QVERIFY(waitFor([&] { return host.render.identifier() == "clerk"; }, 20000));
        QCOMPARE(guest.deviceOps.value(0), (QPair<int, int>{OpenCamera, 0}));
        const QImage shown = host.render.grab().toImage();
        QCOMPARE(host.render.picture().upright().size(), QSize(480, 640));
        QCOMPARE(qRed(shown.pixel(320, 320)), int(ILiveFakeHub::senderShade(QStringLiteral("clerk"))));
        QCOMPARE(shown.pixel(40, 320), qRgb(0, 0, 0));
        QCOMPARE(shown.pixel(551, 8), qRgb(255, 255, 255));

        QVERIFY(guest.call([&] { guestClient.quitRoom(&Member::onOk, &Member::onErr, &guest); }));
        QVERIFY(waitFor([&] { return host.status.size() == 2; }, 20000));
        QCOMPARE(host.status.at(1), (QPair<int, QStringList>{MembersLeft, {"clerk"}}));
        QVERIFY(host.onGuiThread && guest.onGuiThread);
    }

    // The hub's scripted failures, device lists and device results reach a
    // remote program unchanged.
    void failuresAndDevices()
    {
        ILiveRemoteClient client;
        QVERIFY(client.connectToHub(server->port(), server->key()));
        Member m(&client);
        hub->failNext(QStringLiteral("iLiveInit"), 77, QString());
        QCOMPARE(client.iLiveInit(1400, 1, 1), 77);
        QVERIFY(m.login("anchor"));
        hub->failNext(QStringLiteral("createRoom"), 10021, QStringLiteral("房间已存在"));
        QVERIFY(!m.create(1));
        QCOMPARE(m.errors.value(0), (QPair<int, QString>{10021, QStringLiteral("房间已存在")}));

        std::vector<Device> cameras;
        QCOMPARE(client.getCameraList(cameras), 0);
        QCOMPARE(int(cameras.size()), 2);
        QCOMPARE(cameras[1].name, std::string("Deveruv"));
        hub->failNext(QStringLiteral("getMicList"), 5, QString());
        std::vector<Device> mics;
        QCOMPARE(client.getMicList(mics), 5);

        client.openCamera("no-such-camera");
        client.openMic("mic-0");
        QVERIFY(waitFor([&] { return m.deviceOps.size() == 2; }, 20000));
        QCOMPARE(m.deviceOps.at(0), (QPair<int, int>{OpenCamera, int(ILiveFakeHub::DeviceMissing)}));
        QCOMPARE(m.deviceOps.at(1), (QPair<int, int>{OpenMic, 0}));
    }

    void offlineAndRoomLoss()
    {
        ILiveRemoteClient client;
        QVERIFY(client.connectToHub(server->port(), server->key()));
        Member m(&client);
        static int offline = 0;
        offline = 0;
        client.setForceOfflineCallback([] { ++offline; });
        QVERIFY(m.login("anchor"));
        QVERIFY(m.create(7));
        hub->disconnectRoom(7, 1004, QStringLiteral("gone"));
        QVERIFY(waitFor([&] { return m.disconnects.size() == 1; }, 20000));
        QCOMPARE(m.disconnects.at(0), (QPair<int, QString>{1004, QStringLiteral("gone")}));
        hub->forceOffline(QStringLiteral("anchor"));
        QVERIFY(waitFor([&] { return offline == 1; }, 20000));
    }

    // A hub that goes away fails what was asked of it, drops the room, and
    // every later call fails at once instead of waiting.
    void hubGoesAway()
    {
        ILiveRemoteClient client;
        // Longer than the watch's limit: a call that waited for its reply
        // rather than failing at once shows.
        client.setReplyTimeoutMs(LYTest::LYCallWatch::kOutlastsMs);
        QVERIFY(client.connectToHub(server->port(), server->key()));
        Member m(&client);
        QVERIFY(m.login("anchor"));
        QVERIFY(m.create(9));
        client.changeRole("LiveGuest", &Member::onOk, &Member::onErr, &m);
        server.reset();
        QVERIFY(waitFor([&] { return !m.disconnects.isEmpty(); }, 20000));
        QCOMPARE(m.disconnects.at(0).first, int(ILiveRemoteClient::HubGone));
        // The role change either made it before the hub went or failed: never both, never neither.
        QVERIFY(waitFor([&] { return m.ok + m.errors.size() == 3; }, 20000));

        int init = 0;
        int cameras = 0;
        std::vector<Device> list;
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] {
                     init = client.iLiveInit(1400, 1, 1);
                     cameras = client.getCameraList(list);
                 }),
                 "a call waited for a reply from the hub that went");
        QCOMPARE(init, int(ILiveRemoteClient::HubUnreachable));
        QCOMPARE(cameras, int(ILiveRemoteClient::HubUnreachable));
        const int failed = m.errors.size();
        client.quitRoom(&Member::onOk, &Member::onErr, &m);
        QCOMPARE(m.errors.size(), failed); // after the call returned
        QVERIFY(waitFor([&] { return m.errors.size() == failed + 1; }, 20000));
        QCOMPARE(m.errors.last().first, int(ILiveRemoteClient::HubUnreachable));
        client.openCamera("cam-0");
        QVERIFY(waitFor([&] { return !m.deviceOps.isEmpty(); }, 20000));
        QCOMPARE(m.deviceOps.last(), (QPair<int, int>{OpenCamera, int(ILiveRemoteClient::HubUnreachable)}));
    }

    // A peer that sends what no client sends is cut off; the hub serves on.
    void brokenPeerIsCutOff_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray huge(8, '\0');
        huge[0] = char(0x7f);
        QTest::newRow("header too long") << huge;
        QTest::newRow("header no JSON") << ILiveHubWire::encode({}).left(8).replace(3, 1, "\x03") + QByteArray("abc");
        QByteArray array = QByteArray::fromHex("0000000200000000") + "[]";
        QTest::newRow("header an array") << array;
        // Qt's parser would keep one of the two and lose the other's memory.
        QTest::newRow("header names a key twice")
            << rawPacket(R"({"op":"getCameraList","req":1,"pad":[1,2,3],"pad":0})");
        QTest::newRow("header names a key twice, deep inside")
            << rawPacket(R"({"op":"iLiveInit","req":1,"appId":1400,"x":[{"k":{},"k":[0]}]})");
        // Qt reads the lone surrogate escape as the raw U+FFFD beside it.
        QTest::newRow("header holds a lone surrogate escape and a raw U+FFFD as keys")
            << rawPacket("{\"op\":\"getCameraList\",\"req\":1,\"\\udc00\":[1,2,3],\"\xef\xbf\xbd\":0}");

        // Calls whose answers could not find their way back, and pictures the
        // hub could not make.
        const QJsonObject logout{{"op", "iLiveLogout"}};
        QTest::newRow("no request number, twice") << packets({logout, logout});
        const QJsonObject numbered{{"op", "iLiveLogout"}, {"req", 5}};
        QTest::newRow("request number already pending") << packets({numbered, numbered});
        QTest::newRow("request number not whole") << packets({{{"op", "getCameraList"}, {"req", 1.5}}});
        QTest::newRow("request number a text") << packets({{{"op", "iLiveInit"}, {"req", "7"}, {"appId", 1400}}});
        QTest::newRow("room number negative") << packets({{{"op", "joinRoom"}, {"req", 1}, {"room", -1}}});
        QTest::newRow("room number too large") << packets({{{"op", "createRoom"}, {"req", 1}, {"room", 1e12}}});
        const auto camera = [](int width, int height, int rotate) {
            return packets(seatIn("hostile", "createRoom", 31)
                           + QList<QJsonObject>{{{"op", "cameraFormat"}, {"req", 4}, {"width", width},
                                                 {"height", height}, {"rotate", rotate}},
                                                {{"op", "openCamera"}, {"req", 5}, {"id", "cam-0"}}});
        };
        QTest::newRow("camera picture of negative width") << camera(-1, 480, 0);
        QTest::newRow("camera picture larger than a packet") << camera(8192, 8192, 0);
        QTest::newRow("camera turned past three quarters") << camera(64, 48, 100000000);
        // Only the hub sends a picture in parts; one a peer sent would be
        // put together outside what packets not yet whole may hold.
        QByteArray part = ILiveHubWire::partHead(ILiveHubWire::partPrefix({{"ev", "frame"}, {"size", 1 << 20}}), 0, 4096);
        QTest::newRow("a picture's part") << part + QByteArray(4096, 'p');
        QTest::newRow("a picture's part, once seated")
            << packets(seatIn("hostile", "createRoom", 31)) + part + QByteArray(4096, 'p');
    }
    void brokenPeerIsCutOff()
    {
        QFETCH(QByteArray, bytes);
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(raw.waitForConnected(20000));
        QVERIFY(enterHub(raw, server->key()));
        raw.write(bytes);
        QVERIFY(waitFor([&] { return raw.state() == QAbstractSocket::UnconnectedState; }, 20000));
        // What the peer held in the hub goes with it.
        QVERIFY(waitFor([&] { return hub->rooms().isEmpty(); }, 20000));

        ILiveRemoteClient client;
        QVERIFY(client.connectToHub(server->port(), server->key()));
        Member m(&client);
        QVERIFY(m.login("anchor"));
    }

    // A member's identifier is bounded in bytes: the longest is seated, a
    // longer one cuts the peer off before anything of it is kept.
    void identifierIsBounded_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("seated");
        const int most = ILiveHubWire::kMaxIdentifier;
        QTest::newRow("longest") << QString(most, QLatin1Char('i')) << true;
        QTest::newRow("one byte longer") << QString(most + 1, QLatin1Char('i')) << false;
        QTest::newRow("longer in UTF-8 than in characters") << QString(most / 2, QChar(0x6210)) << false;
        QTest::newRow("100,000 characters") << QString(100000, QLatin1Char('i')) << false;
    }
    void identifierIsBounded()
    {
        QFETCH(QString, id);
        QFETCH(bool, seated);
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(raw.waitForConnected(20000));
        QVERIFY(enterHub(raw, server->key()));
        raw.write(packets(seatIn(id.toUtf8().constData(), "createRoom", 35)));
        if (seated) {
            QVERIFY(waitFor([&] { return hub->members(35).contains(id); }, 20000));
            QCOMPARE(raw.state(), QAbstractSocket::ConnectedState);
        } else {
            QVERIFY(waitFor([&] { return raw.state() == QAbstractSocket::UnconnectedState; }, 20000));
            QVERIFY(hub->rooms().isEmpty());
        }
    }

    // A peer that leaves what it is sent unread is dropped once a few MiB
    // wait for it, and what it held in the hub goes with it.
    void peerLeavingRepliesUnreadIsDropped()
    {
        hub->setCameras({{"cam-0", std::string(256 * 1024, 'x')}});
        QTcpSocket deaf;
        QVERIFY(connectReadingLittle(deaf));
        deaf.write(packets(seatIn("deaf", "createRoom", 33)));
        QVERIFY(waitFor([&] { return hub->rooms().contains(33); }, 20000));
        QList<QJsonObject> lists;
        for (int req = 10; req < 200; ++req)
            lists.append({{"op", "getCameraList"}, {"req", req}});
        deaf.write(packets(lists));
        QVERIFY(waitFor([&] { return hub->rooms().isEmpty(); }, 20000));
    }

    // A peer that joins a camera's room and reads nothing is dropped once it
    // has taken nothing for the idle time while pictures waited for it; a
    // peer beside it that reads keeps its seat and its pictures. The idle
    // peer reads nothing, not even that it was dropped: the hub shows it.
    void idlePeerIsDroppedPicturesCounted()
    {
        const int width = 4096, height = 1366;
        server->setIdleMs(2000);
        ILiveFakeClient hostClient(hub.get());
        Member host(&hostClient);
        QVERIFY(host.login("anchor") && host.create(36));
        QTcpSocket idle;
        QVERIFY(connectReadingLittle(idle));
        idle.write(packets(seatIn("idle", "joinRoom", 36)));
        QTcpSocket reading;
        reading.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(reading.waitForConnected(20000));
        QVERIFY(enterHub(reading, server->key()));
        ILiveHubWire::Reader reader;
        int pictures = 0;
        connect(&reading, &QTcpSocket::readyRead, &reading, [&] {
            reader.append(reading.readAll());
            while (auto p = reader.next())
                pictures += p->header.value("ev") == "frame";
        });
        reading.write(packets(seatIn("reading", "joinRoom", 36)));
        QVERIFY(waitFor([&] { return hub->members(36).size() == 3; }, 20000));

        QVERIFY(hostClient.setCameraFormat(width, height, 0));
        hostClient.openCamera("cam-0");
        QVERIFY(waitFor([&] { return !hub->members(36).contains("idle"); }, 30000));
        const int before = pictures;
        QVERIFY(waitFor([&] { return pictures >= before + 3 || !hub->members(36).contains("reading"); }, 60000));
        QVERIFY(hub->members(36).contains("reading"));
        QCOMPARE(reading.state(), QAbstractSocket::ConnectedState);
    }

    // What waits unread for all peers together is capped, however many
    // idle peers there are, each within its own limit: camera pictures do
    // not wait for them, and of replies they leave unread, the peers that
    // hold the most are dropped to make room. A cap of 16 MiB in place of
    // the hub's own keeps the test small; the pictures benchmark shows the
    // hub's own with 48 idle peers.
    void unreadBytesOfAllPeersAreCapped_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::newRow("camera pictures") << true;
        QTest::newRow("replies") << false;
    }
    void unreadBytesOfAllPeersAreCapped()
    {
        QFETCH(bool, pictures);
        constexpr qint64 cap = 16 << 20;
        server->setMaxUnsentMessageBytes(cap);
        // Together past the cap: of a peer's replies (20 of a camera's name of
        // 256 KiB, 6.8 MiB, within what one peer may leave unread) the
        // system's buffers take up to about 4 MiB.
        const int peers = int(cap / (4 << 20)) + 4;
        hub->setCameras({{"cam-0", std::string(256 * 1024, 'x')}});
        QList<QJsonObject> lists;
        for (int req = 10; req < 30; ++req)
            lists.append({{"op", "getCameraList"}, {"req", req}});
        ILiveFakeClient hostClient(hub.get());
        Member host(&hostClient);
        QVERIFY(host.login("anchor") && host.create(37));
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < peers; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            QVERIFY(connectReadingLittle(*idle.back()));
            idle.back()->write(packets(seatIn(qPrintable(QStringLiteral("idle-%1").arg(i)), "joinRoom", 37)));
        }
        QVERIFY(waitFor([&] { return hub->members(37).size() == peers + 1; }, 60000));
        // Idle peers read nothing, not even that they were dropped: the hub
        // shows it.
        const auto seated = [&] {
            const QStringList members = hub->members(37);
            return int(std::count_if(members.begin(), members.end(), [](const QString &id) { return id.startsWith("idle-"); }));
        };

        qint64 most = 0;
        const auto unread = [&] {
            most = std::max(most, server->bytesToWrite());
            return most;
        };
        if (pictures) {
            ILiveFakeClient watcherClient(hub.get());
            Member watcher(&watcherClient);
            QVERIFY(watcher.login("watcher") && watcher.join(37));
            hostClient.setCameraFormat(640, 480, 0);
            hostClient.openCamera("cam-0");
            // Far more pictures than it takes to fill every idle peer's part.
            waitFor([&] { return unread() > cap || watcher.frames >= 20; }, 120000);
            QVERIFY2(most <= cap, qPrintable(QString::number(most)));
            QCOMPARE(watcher.frames >= 20, true);
        } else {
            for (const auto &peer : idle)
                peer->write(packets(lists));
            // Every call answered, or its peer dropped.
            waitFor([&] { return unread() > cap || seated() < peers; }, 60000);
            QVERIFY2(most <= cap, qPrintable(QString::number(most)));
            QVERIFY(seated() < peers);
        }
        QVERIFY(unread() <= cap);
    }

    // A peer that reads everything keeps its seat and gets its pictures
    // however other peers fill what may wait for all peers together, or
    // what the pictures being sent may hold: those limits are charged to the
    // peers that hold the most, and to the pictures furthest from done. The
    // hub holds a few MiB for all peers here in place of its own, so that a
    // few peers fill it; the peers' test and the pictures benchmark show the
    // hub's own under the same attacks.
    void wellBehavedPeerKeepsItsPicturesUnderAttack_data()
    {
        QTest::addColumn<int>("attack");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("parked peers hold more than half of it") << int(Parked) << qint64(32 << 20);
        QTest::newRow("slow readers in a camera's room") << int(SlowReaders) << qint64(32 << 20);
        QTest::newRow("a large message for it while parked peers hold it all") << int(Aimed) << qint64(32 << 20);
        QTest::newRow("idle peers keep joining a camera's room") << int(Joiners) << qint64(16 << 20);
    }
    void wellBehavedPeerKeepsItsPicturesUnderAttack()
    {
        QFETCH(int, attack);
        QFETCH(qint64, cap);
        server->setMaxUnsentMessageBytes(cap);
        server->setMaxFlightBytes(cap);
        // Parked peers stay for the whole attack: parking them may take a
        // sanitized hub on a loaded machine longer than the idle time, which
        // would drop the first before the last came.
        if (attack == Parked || attack == Aimed)
            server->setIdleMs(10 * 60 * 1000);
        // What the cap bounds: the replies, events and messages in the
        // sockets' buffers; the picture parts the hub writes between them for
        // the peers of a camera have their own bound.
        qint64 most = 0;
        const auto unread = [&] {
            const qint64 bytes = server->unsentMessageBytes();
            most = std::max(most, bytes);
            return bytes;
        };

        // Its room: a camera of the programs' picture, and a member of the
        // hub that counts the pictures made there.
        ILiveFakeClient hostClient(hub.get());
        Member host(&hostClient);
        QVERIFY(host.login("anchor") && host.create(40));
        LYTest::LYHubMember made(hub.get(), "counter", 40, false);
        QVERIFY(made.ready());
        LYTest::LYHubPeer reader(server->port(), server->key(), {"reader", 40});
        QVERIFY(waitFor([&] { return hub->members(40).contains("reader"); }, 20000));
        QVERIFY(hostClient.setCameraFormat(640, 480, 0));
        // Opened once peers are parked, so that what the hub holds for them
        // is seen alone; before the other attacks, and seen at work.
        const auto openItsCamera = [&] { hostClient.openCamera("cam-0"); };
        if (attack == SlowReaders || attack == Joiners) {
            openItsCamera();
            QVERIFY(waitFor([&] { return reader.pictures() >= 3; }, 20000));
        }

        // The attackers' room.
        ILiveFakeClient attackHostClient(hub.get());
        Member attackHost(&attackHostClient);
        QVERIFY(attackHost.login("attack") && attackHost.create(41));
        std::vector<std::unique_ptr<QTcpSocket>> attackers;
        const auto seated = [&] {
            const QStringList members = hub->members(41);
            return int(std::count_if(members.begin(), members.end(), [](const QString &id) { return id.startsWith("a-"); }));
        };
        // What the hub holds once the system's buffers take no more of it.
        const auto settled = [&] {
            qint64 last = -1;
            LYTest::waitForSteady(unread, last, 300, 60000);
            return last;
        };
        // Peers that read nothing and send themselves eight messages of
        // 700 kB each (within what one peer may leave unread), added until
        // the hub holds more than half of what it may hold for all: as many
        // at a time as it takes if each holds 3 MiB of them.
        const auto park = [&] {
            const qint64 bytes = cap / 2 + (1 << 20);
            for (qint64 held = settled(); held <= bytes && attackers.size() < 16; held = settled()) {
                for (qint64 more = bytes - held; more >= 0; more -= 3 << 20) {
                    attackers.push_back(std::make_unique<QTcpSocket>());
                    QTcpSocket &socket = *attackers.back();
                    if (!connectReadingLittle(socket))
                        return false;
                    const QByteArray id = "a-parked-" + QByteArray::number(int(attackers.size()));
                    QList<QJsonObject> calls = seatIn(id.constData(), "joinRoom", 41);
                    for (int n = 0; n < 8; ++n)
                        calls.append(customMessageTo(id.constData(), 10 + n, 700000));
                    socket.write(packets(calls));
                }
            }
            return settled() > bytes;
        };

        QTimer joining;
        switch (attack) {
        case Parked:
            QVERIFY(park());
            openItsCamera();
            break;
        case SlowReaders:
            // Three peers that read 4 KiB every half second, in the room of a
            // camera of 2048 x 1536: each holds a picture it takes minutes to
            // read.
            for (int i = 0; i < 3; ++i) {
                attackers.push_back(std::make_unique<QTcpSocket>());
                QTcpSocket &socket = *attackers.back();
                QVERIFY(connectReadingSlowly(socket, 4096));
                socket.write(packets(seatIn(qPrintable(QStringLiteral("a-slow-%1").arg(i)), "joinRoom", 41)));
                auto *sip = new QTimer(&socket);
                connect(sip, &QTimer::timeout, &socket, [&socket] { socket.read(4096); });
                sip->start(500);
            }
            QVERIFY(waitFor([&] { return seated() == 3; }, 20000));
            QVERIFY(attackHostClient.setCameraFormat(2048, 1536, 0));
            attackHostClient.openCamera("cam-0");
            QVERIFY(waitFor([&] { return server->flightBytes() >= 2048 * 1536 * 3; }, 20000));
            break;
        case Aimed: {
            // From a peer that holds nothing itself.
            LYTest::LYHubPeer sender(server->port(), server->key(), {"sender", 41});
            QVERIFY(waitFor([&] { return hub->members(41).contains("sender"); }, 20000));
            QVERIFY(park());
            // Just above what they hold: the message does not fit beside it.
            cap = unread() + (256 << 10);
            server->setMaxUnsentMessageBytes(cap);
            most = 0;
            sender.send(packets({customMessageTo("reader", 99, 700000)}));
            QVERIFY(waitFor([&] { return !reader.messages().isEmpty() || !hub->members(40).contains("reader"); }, 20000));
            QVERIFY2(hub->members(40).contains("reader"), "the peer the message is for was dropped");
            QCOMPARE(reader.messages(), QList<int>{700000});
            openItsCamera();
            break;
        }
        case Joiners:
            // A peer that reads nothing joins the room of a camera of
            // 2048 x 1536 (past what one peer may leave unread) every
            // 100 ms.
            QVERIFY(attackHostClient.setCameraFormat(2048, 1536, 0));
            attackHostClient.openCamera("cam-0");
            connect(&joining, &QTimer::timeout, this, [&] {
                if (attackers.size() >= 60) {
                    joining.stop();
                    return;
                }
                attackers.push_back(std::make_unique<QTcpSocket>());
                QTcpSocket &socket = *attackers.back();
                socket.setReadBufferSize(1024);
                socket.connectToHost(QHostAddress::LocalHost, server->port());
                const QByteArray id = "a-joiner-" + QByteArray::number(int(attackers.size()));
                enterHub(socket, server->key());
                socket.write(packets(seatIn(id.constData(), "joinRoom", 41)));
            });
            joining.start(100);
            QVERIFY(waitFor([&] { return server->flightBytes() > cap / 2; }, 20000));
            break;
        }

        // While the attack goes on: at least half of the next 30 pictures
        // of its room, on however loaded a machine, since the hub and the
        // peer share this thread.
        const int made0 = made.pictures, got0 = reader.pictures();
        qint64 least = unread();
        QVERIFY(waitFor([&] {
            least = std::min(least, unread());
            return made.pictures >= made0 + 30;
        }, 60000));
        QVERIFY2(reader.pictures() - got0 >= 15,
                 qPrintable(QStringLiteral("%1 of %2 pictures while %3 to %4 bytes waited")
                                .arg(reader.pictures() - got0)
                                .arg(made.pictures - made0)
                                .arg(least)
                                .arg(most)));
        QVERIFY(reader.connected());
        QVERIFY(hub->members(40).contains("reader"));
        // The slow readers keep their seats: they read. Of the parked peers,
        // those that held the most of their own are dropped, to make room for
        // the message.
        if (attack == SlowReaders)
            QCOMPARE(seated(), 3);
        if (attack == Aimed)
            QVERIFY(seated() < int(attackers.size()));
        joining.stop();
        unread();
        QVERIFY2(most <= cap, qPrintable(QString::number(most)));
    }

    // A hub out of descriptors refuses the peers it cannot take, rather than
    // stop taking any, and takes peers again once descriptors are free.
    void hubOutOfDescriptorsRefusesThenServesAgain()
    {
        // The undefined-behaviour sanitizer checks a type it meets the first
        // time through a pipe of its own: the hub's warning is met before
        // descriptors run out.
        QTest::ignoreMessage(QtWarningMsg, "room hub");
        qWarning() << "room hub";
        DescriptorLimit limit(40);
        QVERIFY(limit.isSet());
        // Each peer costs this process two descriptors: its own and the hub's.
        std::vector<std::unique_ptr<LYTest::LYHubPeer>> peers;
        // They prove the key: only the hub out of descriptors closes them.
        for (int i = 0; i < 30; ++i) {
            peers.push_back(std::make_unique<LYTest::LYHubPeer>(
                server->port(), server->key(), LYTest::LYHubPeer::Options{"peer-" + QByteArray::number(i), 100 + i, true}));
        }
        // Closed by the hub, not those this process had no descriptor for.
        const auto refused = [&] {
            return std::count_if(peers.begin(), peers.end(), [](const std::unique_ptr<LYTest::LYHubPeer> &p) {
                return p->socket().state() == QAbstractSocket::UnconnectedState
                       && p->socket().error() == QAbstractSocket::RemoteHostClosedError;
            });
        };
        QVERIFY(waitFor([&] { return refused() > 0; }, 20000));
        peers.clear();

        ILiveRemoteClient fresh;
        fresh.setReplyTimeoutMs(20000);
        QVERIFY(fresh.connectToHub(server->port(), server->key()));
        QCOMPARE(fresh.iLiveInit(1400, 1, 1), 0);
    }

    // Packets not yet whole are held for all peers together up to a bound:
    // of three peers each 30 MiB into a packet, two are taken on and the
    // third waits until one of them, under way for longer than a packet
    // takes, is cut off to make room; the other two are served once their
    // packets are whole.
    void unfinishedPacketsAreHeldUpToABound()
    {
        constexpr int size = 30 << 20;
        QVERIFY(2 * qint64(size) < ILiveHubLimits::kMaxHeldBytes && 3 * qint64(size) > ILiveHubLimits::kMaxHeldBytes);
        const QByteArray packet = ILiveHubWire::encode({{"op", "getCameraList"}, {"req", 1}}, QByteArray(size, 'p'));
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < 3; ++i) {
            peers.push_back(std::make_unique<QTcpSocket>());
            peers.back()->connectToHost(QHostAddress::LocalHost, server->port());
            QVERIFY(peers.back()->waitForConnected(20000));
            QVERIFY(enterHub(*peers.back(), server->key()));
            peers.back()->write(packet.left(packet.size() - 1));
        }
        const auto connected = [&] {
            return std::count_if(peers.begin(), peers.end(), [](const std::unique_ptr<QTcpSocket> &p) {
                return p->state() == QAbstractSocket::ConnectedState;
            });
        };
        QVERIFY(waitFor([&] { return connected() == 2; }, 60000));

        for (const auto &peer : peers) {
            if (peer->state() != QAbstractSocket::ConnectedState)
                continue;
            peer->write(packet.right(1));
            ILiveHubWire::Reader reader;
            bool answered = false;
            QVERIFY(waitFor([&] {
                reader.append(peer->readAll());
                while (const auto reply = reader.next())
                    answered = answered || (reply->header.value("re") == 1 && reply->header.value("code") == 0);
                return answered;
            }, 60000));
        }
        QCOMPARE(connected(), 2);
    }

    // Two peers that each send the head of a packet whose declared lengths
    // together fill what packets not yet whole may hold, then nothing more
    // (or a byte now and then), hold up no one's calls or messages: a packet
    // of a call is read whatever others hold, whether it comes in one read
    // or its head comes first and its rest later, and a member is seated,
    // its calls are answered and its message arrives while the two stay.
    void callsOfOthersAreNotHeldUpByUnfinishedPackets_data()
    {
        QTest::addColumn<bool>("trickle");
        QTest::addColumn<bool>("split");
        QTest::newRow("the heads of two packets, 16 bytes in all") << false << false;
        QTest::newRow("the heads, then a byte every 500 ms") << true << false;
        QTest::newRow("the heads; a call's head, its rest 300 ms later") << false << true;
    }
    void callsOfOthersAreNotHeldUpByUnfinishedPackets()
    {
        QFETCH(bool, trickle);
        QFETCH(bool, split);
        ILiveRemoteClient seated;
        seated.setReplyTimeoutMs(20000);
        QVERIFY(seated.connectToHub(server->port(), server->key()));
        Member a(&seated);
        QVERIFY(a.login("anchor") && a.create(37));
        // A member that sends its calls as it likes, seated before the heads.
        QTcpSocket raw;
        if (split) {
            raw.connectToHost(QHostAddress::LocalHost, server->port());
            QVERIFY(raw.waitForConnected(20000));
            QVERIFY(enterHub(raw, server->key()));
            raw.write(packets(seatIn("raw", "joinRoom", 37)));
            QVERIFY(waitFor([&] { return hub->members(37).contains("raw"); }, 20000));
        }

        Stallers stallers(*server, trickle);
        QVERIFY(stallers.standing());
        const auto attackStands = [&] {
            return server->heldBytes() == ILiveHubLimits::kMaxHeldBytes && stallers.connected() == 2;
        };
        QVERIFY(attackStands());

        // A call of a seated member.
        std::vector<Device> cameras;
        QCOMPARE(seated.getCameraList(cameras), 0);
        QVERIFY(attackStands());
        if (split) {
            // Its head alone is read first: the rest is no longer the start
            // of a packet, and must still find room of the peer's own.
            const QByteArray call = ILiveHubWire::encode({{"op", "getCameraList"}, {"req", 4}});
            raw.write(call.left(8));
            QVERIFY(raw.waitForBytesWritten(20000));
            QTest::qWait(300);
            raw.write(call.mid(8));
            ILiveHubWire::Reader reader;
            bool answered = false;
            QVERIFY2(waitFor([&] {
                reader.append(raw.readAll());
                while (const auto reply = reader.next())
                    answered = answered || (reply->header.value("re") == 4 && reply->header.value("code") == 0);
                return answered || raw.state() != QAbstractSocket::ConnectedState;
            }, 20000) && answered,
                     "the call sent in two reads was not answered");
            QVERIFY(attackStands());
        }
        // A newcomer is seated, and its message reaches the member.
        ILiveRemoteClient newcomer;
        newcomer.setReplyTimeoutMs(20000);
        QVERIFY(newcomer.connectToHub(server->port(), server->key()));
        Member b(&newcomer);
        QVERIFY(b.login("guest") && b.join(37));
        QVERIFY(attackStands());
        QVERIFY(b.call([&] {
            LiveCustomMessage::sendC2CCustomMessage(&newcomer, QStringLiteral("anchor"), 7, QStringLiteral("hello"),
                                                    &Member::onOk, &Member::onErr, &b);
        }));
        QVERIFY(waitFor([&] { return !a.custom.isEmpty(); }, 20000));
        QVERIFY(attackStands());
    }

    // A packet too large for what packets not yet whole have left gets room
    // from those whose peers began them longer ago than the stall time,
    // however slowly their bytes still come.
    void largePacketGetsRoomFromPacketsStalledSinceTheyBegan_data()
    {
        QTest::addColumn<bool>("trickle");
        QTest::newRow("stopped after their heads") << false;
        QTest::newRow("a byte every 500 ms") << true;
    }
    void largePacketGetsRoomFromPacketsStalledSinceTheyBegan()
    {
        QFETCH(bool, trickle);
        ILiveRemoteClient sender;
        sender.setReplyTimeoutMs(60000);
        QVERIFY(sender.connectToHub(server->port(), server->key()));
        Member a(&sender);
        QVERIFY(a.login("anchor") && a.create(38));

        Stallers stallers(*server, trickle);
        QVERIFY(stallers.standing());

        // The sender's own picture of 1920 x 1080 needs the room of one of them.
        const QByteArray pixels(1920 * 1080 * 3, 'p');
        QCOMPARE(sender.fillExternalCaptureFrame(ownPicture(pixels, 1920, 1080)), 0);
        QCOMPARE(stallers.connected(), 1);
    }

    // A packet that waited for room did not stall meanwhile: the time it
    // may be under way counts from when it was taken on. Here it waits the
    // stall time for two peers stalled half-way and is taken on in the room
    // of one; two peers that come to stall in their turn meanwhile cut off
    // the other staller, and the second of them waits, rather than cut off
    // the packet, which is finished and answered. The stall time is long
    // beside the steps from its taking on to its end, so that a loaded
    // machine's slowness cannot make it stall in truth.
    void packetThatWaitedForRoomIsNotTakenForStalled()
    {
        server->setStallMs(10000);
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(sender.waitForConnected(20000));
        QVERIFY(enterHub(sender, server->key()));
        sender.write(packets(seatIn("sender", "createRoom", 39)));
        QVERIFY(waitFor([&] { return hub->members(39).contains("sender"); }, 20000));
        Stallers stallers(*server, false);
        QVERIFY(stallers.standing());

        // A picture of its own that needs the room of one of them: its head
        // and a little of it, then the rest once it was taken on.
        const QByteArray pixels(1920 * 1080 * 3, 'p');
        const QByteArray picture = ILiveHubWire::encode({{"op", "fillExternalCaptureFrame"}, {"req", 4}, {"width", 1920},
                                                         {"height", 1080}, {"size", pixels.size()}},
                                                        pixels);
        sender.write(picture.left(1024));
        QVERIFY(waitFor([&] { return stallers.connected() == 1; }, 60000));
        LYTest::LYHubStranger third(server->port(), LYTest::LYHubStranger::HalfTheHeldRoom, false, server->key());
        QVERIFY(waitFor([&] { return third.sent() && stallers.connected() == 0; }, 20000));
        LYTest::LYHubStranger fourth(server->port(), LYTest::LYHubStranger::HalfTheHeldRoom, false, server->key());
        QVERIFY(waitFor([&] { return fourth.sent(); }, 20000));
        // The fourth waits for room well within the packet's own stall time.
        QTest::qWait(1000);
        sender.write(picture.mid(1024));
        ILiveHubWire::Reader reader;
        QVERIFY(waitFor([&] {
            reader.append(sender.readAll());
            while (auto p = reader.next()) {
                if (p->header.value("re") == 4)
                    return true;
            }
            return sender.state() != QAbstractSocket::ConnectedState;
        }, 60000));
        QCOMPARE(sender.state(), QAbstractSocket::ConnectedState);
        QVERIFY(third.connected() && fourth.connected());
    }

    // Camera pictures are held for all peers together up to a bound: beside
    // the peers that hold the largest pictures, a newcomer's picture that
    // fits in what they leave is taken, and one past it cuts the newcomer
    // off.
    void cameraPicturesAreHeldUpToABound_data()
    {
        QTest::addColumn<int>("holders");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("taken");
        const int fit = int(ILiveHubLimits::kMaxPictureBytes / largestPicture());
        QTest::newRow("largest beside one holder fewer than fit") << fit - 1 << kLargestWidth << largestHeight() << true;
        QTest::newRow("largest beside as many holders as fit") << fit << kLargestWidth << largestHeight() << false;
        QTest::newRow("small picture in what the holders leave") << fit << 64 << 48 << true;
        QTest::newRow("the programs' picture past what the holders leave") << fit << 640 << 480 << false;
    }
    void cameraPicturesAreHeldUpToABound()
    {
        QFETCH(int, holders);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, taken);
        // A few of the largest pictures fit.
        QVERIFY(ILiveHubLimits::kMaxPictureBytes / largestPicture() >= 3);
        // The pictures are held, not made: the cameras' frames never come.
        hub->setFramePeriodMs(24 * 3600 * 1000);
        struct Holder
        {
            ILiveRemoteClient client;
            Member member{&client};
        };
        std::vector<std::unique_ptr<Holder>> held;
        for (int i = 0; i < holders; ++i) {
            held.push_back(std::make_unique<Holder>());
            Holder &h = *held.back();
            QVERIFY(h.client.connectToHub(server->port(), server->key()));
            QVERIFY(h.member.login(qPrintable(QStringLiteral("holder-%1").arg(i))) && h.member.create(100 + i));
            h.client.setCameraFormat(kLargestWidth, largestHeight(), 0);
            h.client.openCamera("cam-0");
            QVERIFY(waitFor([&] { return !h.member.deviceOps.isEmpty(); }, 20000));
            QCOMPARE(h.member.deviceOps.at(0), (QPair<int, int>{OpenCamera, 0}));
        }

        QTcpSocket newcomer;
        newcomer.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(newcomer.waitForConnected(20000));
        QVERIFY(enterHub(newcomer, server->key()));
        newcomer.write(packets(seatIn("newcomer", "createRoom", 99)
                               + QList<QJsonObject>{{{"op", "cameraFormat"}, {"req", 4}, {"width", width},
                                                     {"height", height}, {"rotate", 0}},
                                                    {{"op", "openCamera"}, {"req", 5}, {"id", "cam-0"}}}));
        if (taken) {
            ILiveHubWire::Reader reader;
            int opened = -1;
            QVERIFY(waitFor([&] {
                reader.append(newcomer.readAll());
                while (auto p = reader.next())
                    if (p->header.value("ev") == "device" && p->header.value("op") == OpenCamera)
                        opened = p->header.value("code").toInt();
                return opened >= 0;
            }, 20000));
            QCOMPARE(opened, 0);
            QCOMPARE(newcomer.state(), QAbstractSocket::ConnectedState);
        } else {
            QVERIFY(waitFor([&] { return newcomer.state() == QAbstractSocket::UnconnectedState; }, 20000));
            QVERIFY(waitFor([&] { return !hub->rooms().contains(99); }, 20000));
        }
        // The holders keep their seats either way.
        QCOMPARE(hub->rooms().size(), holders + (taken ? 1 : 0));
    }

    // A sender's pictures offered to a peer that has not begun them go with
    // the sender's camera or its seat, and all a peer was offered goes when
    // it leaves the room itself: the hub holds none of them for it after.
    void whatASenderOfferedGoesWithIt_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("the camera closes") << "close";
        QTest::newRow("the sender quits the room") << "quit";
        QTest::newRow("the sender leaves the hub") << "leave";
        QTest::newRow("the reader quits the room") << "reader quits";
    }
    void whatASenderOfferedGoesWithIt()
    {
        QFETCH(QString, end);
        auto senderClient = std::make_unique<ILiveFakeClient>(hub.get());
        auto sender = std::make_unique<Member>(senderClient.get());
        QVERIFY(sender->login("anchor") && sender->create(40));
        QTcpSocket reader;
        QVERIFY(connectReadingLittle(reader));
        reader.write(packets(seatIn("reader", "joinRoom", 40)));
        QVERIFY(waitFor([&] { return hub->members(40).contains("reader"); }, 20000));
        senderClient->openCamera("cam-0");
        // One picture under way to the reader, which reads nothing, and the
        // camera's newest offered behind it.
        QVERIFY(waitFor([&] { return server->offeredBytes() == 640 * 480 * 3; }, 20000));
        if (end == "close") {
            senderClient->closeCamera();
        } else if (end == "quit") {
            QVERIFY(sender->call([&] { senderClient->quitRoom(&Member::onOk, &Member::onErr, sender.get()); }));
        } else if (end == "leave") {
            sender.reset();
            senderClient.reset();
        } else {
            reader.write(ILiveHubWire::encode({{"op", "quitRoom"}, {"req", 4}}));
            QVERIFY(waitFor([&] { return !hub->members(40).contains("reader"); }, 20000));
        }
        QVERIFY(waitFor([&] { return server->offeredBytes() == 0; }, 20000));
        QCOMPARE(reader.state(), QAbstractSocket::ConnectedState);
    }

    // The newest picture each member sent of its own counts beside the
    // pictures of open cameras: past what the hub holds, a member's picture
    // is refused (the hub's error 3), and it fits again once a holder has
    // left its room.
    void ownPicturesCountWithTheCameras()
    {
        hub->setFramePeriodMs(24 * 3600 * 1000);
        const int fit = int(ILiveHubLimits::kMaxPictureBytes / largestPicture());
        std::vector<std::unique_ptr<LYTest::LYHubMember>> holders;
        for (int i = 0; i + 1 < fit; ++i) {
            holders.push_back(std::make_unique<LYTest::LYHubMember>(hub.get(), qPrintable(QStringLiteral("holder-%1").arg(i)),
                                                                    110 + i, true));
            QVERIFY(holders.back()->ready() && holders.back()->openCamera(kLargestWidth, largestHeight()));
        }
        const QByteArray pixels(int(largestPicture()), 'p');
        const VideoFrame f = ownPicture(pixels, kLargestWidth, largestHeight());
        ILiveRemoteClient first, second;
        QVERIFY(first.connectToHub(server->port(), server->key()) && second.connectToHub(server->port(), server->key()));
        // The hub takes each picture in at a loaded machine's pace.
        first.setReplyTimeoutMs(60000);
        second.setReplyTimeoutMs(60000);
        Member a(&first), b(&second);
        QVERIFY(a.login("first") && a.create(120) && b.login("second") && b.create(121));
        QCOMPARE(first.fillExternalCaptureFrame(f), 0);
        // Its next picture takes the place of the last.
        QCOMPARE(first.fillExternalCaptureFrame(f), 0);
        QCOMPARE(second.fillExternalCaptureFrame(f), int(ILiveFakeHub::PicturesFull));
        QVERIFY(a.call([&] { first.quitRoom(&Member::onOk, &Member::onErr, &a); }));
        QCOMPARE(second.fillExternalCaptureFrame(f), 0);
    }

    // Camera pictures for a peer that is slow to read are skipped rather
    // than heaped up: it keeps its seat however many it missed, and gets
    // pictures again once it reads.
    void slowReaderMissesPicturesButKeepsItsSeat()
    {
        ILiveFakeClient hostClient(hub.get()), watcherClient(hub.get());
        Member host(&hostClient), watcher(&watcherClient);
        QVERIFY(host.login("anchor") && host.create(34));
        QTcpSocket slow;
        QVERIFY(connectReadingLittle(slow));
        slow.write(packets(seatIn("slow", "joinRoom", 34)));
        QVERIFY(waitFor([&] { return hub->members(34).contains("slow"); }, 20000));
        QVERIFY(watcher.login("watcher") && watcher.join(34));

        // 640 x 480 pictures: 40 of them are far beyond what may wait for a peer.
        hostClient.setCameraFormat(640, 480, 0);
        hostClient.openCamera("cam-0");
        QVERIFY(waitFor([&] { return watcher.frames >= 40; }, 60000));
        QVERIFY(hub->members(34).contains("slow"));

        slow.setReadBufferSize(0);
        ILiveHubWire::Reader reader;
        int pictures = 0;
        QVERIFY(waitFor([&] {
            reader.append(slow.readAll());
            while (auto p = reader.next())
                pictures += p->header.value("ev") == "frame";
            return pictures >= 3;
        }, 60000));
        QVERIFY(hub->members(34).contains("slow"));
    }

    // Replies to calls never made are not kept, nor taken for the answer to a
    // later call of that number.
    void strayRepliesAreDropped()
    {
        HubStandIn standIn;
        QVERIFY(standIn.open());
        ILiveRemoteClient &client = standIn.client;
        QTcpSocket *hubSide = standIn.hubSide;
        Member m(&client);
        QList<QJsonObject> stray;
        for (int req = 1; req <= 3; ++req)
            stray.append({{"re", req}, {"code", 55}});
        // Read after the replies: its callback shows they arrived.
        stray.append({{"ev", "device"}, {"op", OpenMic}, {"code", 0}});
        hubSide->write(packets(stray));
        QVERIFY(waitFor([&] { return m.deviceOps.size() == 1; }, 20000));

        ILiveHubWire::Reader asked;
        connect(hubSide, &QTcpSocket::readyRead, hubSide, [&] {
            asked.append(hubSide->readAll());
            while (auto p = asked.next())
                hubSide->write(ILiveHubWire::encode({{"re", p->header.value("req")}, {"code", 0}}));
        });
        QCOMPARE(client.iLiveInit(1400, 1, 1), 0);
    }

    // A hub that sends what no hub sends is left, as the hub cuts off such a
    // peer: neither that packet nor what follows it is delivered.
    void brokenHubIsLeft_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray op = QByteArray::number(OpenMic);
        QTest::newRow("header no JSON") << rawPacket("{\"ev\":\"device\",");
        QTest::newRow("header an array") << rawPacket("[{\"ev\":\"device\"}]");
        QTest::newRow("header names a key twice")
            << rawPacket("{\"ev\":\"device\",\"op\":" + op + ",\"code\":[1,2],\"code\":0}");
    }
    void brokenHubIsLeft()
    {
        QFETCH(QByteArray, bytes);
        HubStandIn standIn;
        QVERIFY(standIn.open());
        ILiveRemoteClient &client = standIn.client;
        QTcpSocket *hubSide = standIn.hubSide;
        Member m(&client);
        hubSide->write(bytes + ILiveHubWire::encode({{"ev", "device"}, {"op", OpenMic}, {"code", 0}}));
        QVERIFY(waitFor([&] { return hubSide->state() == QAbstractSocket::UnconnectedState; }, 20000));
        QVERIFY(!client.isConnected());
        QVERIFY(m.deviceOps.isEmpty());
    }

    // Packets come out whole and in order however the reads cut the stream.
    void readerYieldsPacketsHoweverTheReadsCut_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("cut inside the lengths") << 5;
        QTest::newRow("cut inside header and payload") << 13;
        QTest::newRow("one read") << 0;
    }
    void readerYieldsPacketsHoweverTheReadsCut()
    {
        QFETCH(int, chunk);
        QByteArray stream;
        for (int i = 0; i < 20; ++i)
            stream += ILiveHubWire::encode({{"n", i}}, QByteArray(i * 3, char('a' + i)));
        if (chunk == 0)
            chunk = stream.size();
        ILiveHubWire::Reader reader;
        int n = 0;
        for (int at = 0; at < stream.size(); at += chunk) {
            reader.append(stream.mid(at, chunk));
            while (auto p = reader.next()) {
                QCOMPARE(p->header.value("n").toInt(), n);
                QCOMPARE(p->payload, QByteArray(n * 3, char('a' + n)));
                ++n;
            }
        }
        QCOMPARE(n, 20);
        QVERIFY(!reader.broken());
        QCOMPARE(reader.buffered(), 0);
    }

    // A read of many tiny packets costs in proportion to its size: taking
    // 200,000 packets of 10 bytes out of one read takes no longer than
    // writing them one by one, give or take a margin that a machine's other
    // work cannot bridge (a reader that moved what is left after each packet
    // would take thousands of times as long). Each figure is the best of
    // three runs in this one, so a loaded machine slows both alike.
    void readerTakesABurstOfTinyPacketsInLinearTime()
    {
        constexpr int count = 200000;
        constexpr qint64 kTimesWriting = 20;
        const auto bestNs = [](const std::function<void()> &run) {
            qint64 best = std::numeric_limits<qint64>::max();
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer t;
                t.start();
                run();
                best = std::min(best, t.nsecsElapsed());
            }
            return best;
        };
        QByteArray burst;
        const qint64 writing = bestNs([&] {
            burst.clear();
            for (int i = 0; i < count; ++i)
                burst += ILiveHubWire::encode({});
        });
        QCOMPARE(burst.size(), 10 * count);
        burst += ILiveHubWire::encode({{"last", true}});
        int read = 0;
        bool last = false;
        const qint64 reading = bestNs([&] {
            ILiveHubWire::Reader reader;
            reader.append(burst);
            read = 0;
            last = false;
            while (auto p = reader.next()) {
                if (p->header.value("last").toBool())
                    last = true;
                else
                    ++read;
            }
        });
        QCOMPARE(read, count);
        QVERIFY(last);
        QVERIFY2(reading < kTimesWriting * writing,
                 qPrintable(QStringLiteral("reading %1 ms, writing %2 ms").arg(reading / 1e6).arg(writing / 1e6)));
    }

    // While a call waits for its reply, the events the hub sends wait too,
    // bounded in bytes: camera pictures past a few MiB are skipped, and a hub
    // that heaps up more of anything else is given up.
    void eventsWaitingForACallAreBounded_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::newRow("camera pictures") << true;
        QTest::newRow("messages") << false;
    }
    void eventsWaitingForACallAreBounded()
    {
        QFETCH(bool, pictures);
        HubStandIn standIn;
        standIn.client.setReplyTimeoutMs(20000);
        QVERIFY(standIn.open());
        ILiveRemoteClient &client = standIn.client;
        QTcpSocket *hubSide = standIn.hubSide;
        Member m(&client);

        // 40 events of about 0.75 MiB each, a device result, then the reply.
        constexpr int count = 40;
        std::vector<std::uint8_t> pixels(512 * 512 * 3, 0x80);
        VideoFrame frame;
        frame.identifier = "anchor";
        frame.width = frame.height = 512;
        frame.dataSize = int(pixels.size());
        frame.data = pixels.data();
        QJsonObject frameHeader = ILiveHubWire::frameHeader(frame);
        frameHeader.insert("ev", "frame");
        Message message;
        message.sender = "anchor";
        message.elements.push_back({CustomElement, std::string(), std::string(512 * 1024, 'm'), std::string()});
        QJsonObject messageHeader = ILiveHubWire::message(message);
        messageHeader.insert("ev", "message");
        const QByteArray event = pictures ? ILiveHubWire::encode(frameHeader, QByteArray::fromRawData(
                                                reinterpret_cast<const char *>(frame.data), frame.dataSize))
                                          : ILiveHubWire::encode(messageHeader);
        ILiveHubWire::Reader asked;
        connect(hubSide, &QTcpSocket::readyRead, hubSide, [&] {
            asked.append(hubSide->readAll());
            while (auto p = asked.next()) {
                for (int i = 0; i < count; ++i)
                    hubSide->write(event);
                hubSide->write(ILiveHubWire::encode({{"ev", "device"}, {"op", OpenMic}, {"code", 0}}));
                hubSide->write(ILiveHubWire::encode({{"re", p->header.value("req")}, {"code", 0}}));
            }
        });
        const int code = client.iLiveInit(1400, 1, 1);

        if (pictures) {
            QCOMPARE(code, 0);
            QVERIFY(waitFor([&] { return m.deviceOps.size() == 1; }, 20000));
            const int most = int(ILiveHubWire::Backlog::kFrameBacklog / event.size()) + 1;
            QVERIFY2(m.frames >= 1 && m.frames <= most, qPrintable(QString::number(m.frames)));
        } else {
            QCOMPARE(code, int(ILiveRemoteClient::HubUnreachable));
            QVERIFY(waitFor([&] { return hubSide->state() == QAbstractSocket::UnconnectedState; }, 20000));
            QVERIFY(waitFor([&] { return !m.custom.isEmpty(); }, 20000));
            const int most = int(ILiveHubWire::Backlog::kMaxWaiting / event.size()) + 2;
            QVERIFY2(m.custom.size() <= most, qPrintable(QString::number(m.custom.size())));
            QVERIFY(m.deviceOps.isEmpty());
        }
    }

    void backendSetting_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("no port") << QStringLiteral("tcp://127.0.0.1");
        QTest::newRow("another host") << QStringLiteral("tcp://192.0.2.1:4000");
        QTest::newRow("another scheme") << QStringLiteral("http://127.0.0.1:4000");
        QTest::newRow("garbage") << QStringLiteral("::");
    }
    void backendSetting()
    {
        QFETCH(QString, address);
        LYTest::LYTempAppData appData;
        appData.writeServices({{LotteryServices::hubKey(), address}});
        QString error;
        QVERIFY(!ILiveBackend::open(&error));
        QVERIFY2(error.contains(QStringLiteral("ilive.hub")), qPrintable(error));
    }

    // Two programs as processes: this one serves the hub (nobody did yet) and
    // hosts the room; the guest program joins it, talks, shows its camera
    // and leaves when told to.
    void twoProcessesMeetInOneRoom()
    {
        LYTest::LYTempAppData appData;
        const quint16 port = freePort();
        appData.writeServices({{LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(port)}});
        QString error;
        std::unique_ptr<ILiveSdk> sdk = ILiveBackend::open(&error);
        QVERIFY2(sdk, qPrintable(error));
        QVERIFY(ILiveBackend::servesHub());
        ILiveFakeHub::processHub()->setFramePeriodMs(30);
        Member host(sdk.get());
        QVERIFY(host.login("anchor"));
        QVERIFY(host.create(4242));

        QProcess guest;
        guest.setProcessChannelMode(QProcess::ForwardedChannels);
        guest.start(QStringLiteral(KT_HUB_GUEST), {QStringLiteral("4242")});
        QVERIFY(guest.waitForStarted(20000));
        QVERIFY(waitFor([&] { return host.custom.size() == 2 || guest.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(host.status.value(0), (QPair<int, QStringList>{MembersEntered, {"clerk"}}));
        QVERIFY(host.custom.contains({QStringLiteral("clerk"), LiveCustomMessage::dataText(1, QString())}));
        QVERIFY(host.custom.contains({QStringLiteral("clerk"), LiveCustomMessage::dataText(0x803, QStringLiteral("成员"))}));

        QVERIFY(waitFor([&] { return host.render.identifier() == "clerk"; }, 60000));
        const QImage shown = host.render.grab().toImage();
        QCOMPARE(host.render.picture().upright().size(), QSize(480, 640));
        QCOMPARE(qRed(shown.pixel(320, 320)), int(ILiveFakeHub::senderShade(QStringLiteral("clerk"))));
        QCOMPARE(shown.pixel(40, 320), qRgb(0, 0, 0));

        LiveCustomMessage::sendC2CCustomMessage(sdk.get(), QStringLiteral("clerk"), 2, QString(), &Member::onOk,
                                                &Member::onErr, &host);
        QVERIFY(waitFor([&] { return guest.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(guest.exitStatus(), QProcess::NormalExit);
        QCOMPARE(guest.exitCode(), 0);
        QVERIFY(waitFor([&] { return host.status.size() == 2; }, 20000));
        QCOMPARE(host.status.at(1), (QPair<int, QStringList>{MembersLeft, {"clerk"}}));

        // A second program of this process is in the same hub, not a client of itself.
        std::unique_ptr<ILiveSdk> again = ILiveBackend::open(&error);
        QVERIFY(dynamic_cast<ILiveFakeClient *>(again.get()));
    }

    // The serving program out of descriptors refuses (closes) the peers that
    // come meanwhile rather than leave them waiting, does not spin on the
    // connections it cannot take, says so in its log, and lets programs in
    // again once descriptors are free, beside the programs it seated.
    void servingProgramOutOfDescriptorsRefusesWithoutSpinning()
    {
        ServingProgram serving;
        const QString notReady = serving.ready();
        QVERIFY2(notReady.isEmpty(), qPrintable(notReady));
        HubHost &host = serving.host;
        const QByteArray key = serving.key;

        QVERIFY(host.ask("fill").startsWith("filled "));
        const HubHost::Stats filled = host.stats();
        QVERIFY(filled.triedOpens > 0);
        QCOMPARE(filled.failedOpens, filled.triedOpens);

        constexpr int kPeers = 8;
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < kPeers; ++i) {
            peers.push_back(std::make_unique<QTcpSocket>());
            peers.back()->connectToHost(QHostAddress::LocalHost, host.port());
            peers.back()->write(ILiveHubDoor::Knock(key).hello());
        }
        const auto refused = [&] {
            return int(std::count_if(peers.begin(), peers.end(), [](const std::unique_ptr<QTcpSocket> &p) {
                return p->state() == QAbstractSocket::UnconnectedState;
            }));
        };
        QVERIFY2(waitFor([&] { return refused() == kPeers; }, 20000),
                 qPrintable(QStringLiteral("%1 of %2 peers refused").arg(refused()).arg(kPeers)));

        // Here nothing is left waiting.
        const QString spun = serving.triesOnlyAfterPauses();
        QVERIFY2(spun.isEmpty(), qPrintable(spun));

        QVERIFY(host.ask("free").startsWith("freed "));
        QCOMPARE(host.stats().failedOpens, 0);
        LYTest::LYHubPeer late(host.port(), key, {"late", 7, false});
        QVERIFY(waitFor([&] { return late.seated(); }, 20000));
        QVERIFY(serving.allSeated());
        QCOMPARE(host.ask("quit"), QByteArray("bye"));
        QVERIFY(waitFor([&] { return host.process().state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(host.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.process().exitCode(), 0);
    }

    // When even the spare descriptor takes no waiting connection (here the
    // limit is lowered below it once the rest are taken), the serving program
    // leaves the connection waiting and tries again only after a pause rather
    // than spin on it; it takes the connection once descriptors can be had,
    // and has its spare again to refuse with the next time.
    void servingProgramThatCannotRefuseTriesAgainAfterAPause()
    {
        ServingProgram serving;
        const QString notReady = serving.ready();
        QVERIFY2(notReady.isEmpty(), qPrintable(notReady));
        HubHost &host = serving.host;
        const QByteArray key = serving.key;

        // The limit goes below the listener's spare, not below what the
        // program's event loop polls: the seated programs' sockets too.
        QVERIFY(host.ask("starve").startsWith("starved "));
        const HubHost::Stats starved = host.stats();
        QVERIFY2(starved.triedOpens > 0,
                 qPrintable("the program no longer answers; its log ends: " + QString::fromUtf8(host.log().right(300))));
        QCOMPARE(starved.failedOpens, starved.triedOpens);

        LYTest::LYHubPeer late(host.port(), key, {"late", 7, false});
        QVERIFY(waitFor([&] { return host.stats().failedAccepts >= 1; }, 20000));
        // The connection waits all through the pause.
        const QString spun = serving.triesOnlyAfterPauses();
        QVERIFY2(spun.isEmpty(), qPrintable(spun));
        QVERIFY(late.connected());
        QVERIFY(!late.welcomed());

        QVERIFY(host.ask("free").startsWith("freed "));
        QCOMPARE(host.ask("limit 64"), QByteArray("limit 64"));
        QVERIFY(waitFor([&] { return late.seated(); }, 20000));

        QVERIFY(host.ask("fill").startsWith("filled "));
        QTcpSocket refused;
        refused.connectToHost(QHostAddress::LocalHost, host.port());
        refused.write(ILiveHubDoor::Knock(key).hello());
        QVERIFY2(waitFor([&] { return refused.state() == QAbstractSocket::UnconnectedState; }, 20000),
                 "a peer that came once descriptors ran out again was left waiting");
        QVERIFY(serving.allSeated());
        QVERIFY(late.connected());
    }

private:
    // A peer that takes at most 1 KiB off the wire until told otherwise, let
    // in by the hub.
    bool connectReadingLittle(QTcpSocket &socket)
    {
        socket.setReadBufferSize(1024);
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        return socket.waitForConnected(20000) && enterHub(socket, server->key());
    }
    // A peer whose system buffer, set before it connects, holds no more than
    // it reads at a time, so that each read lets the hub send it more.
    bool connectReadingSlowly(QTcpSocket &socket, int bytes)
    {
        socket.setReadBufferSize(bytes);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in hubAddress{};
        hubAddress.sin_family = AF_INET;
        hubAddress.sin_port = htons(server->port());
        hubAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0
            || ::connect(fd, reinterpret_cast<sockaddr *>(&hubAddress), sizeof hubAddress) != 0
            || !socket.setSocketDescriptor(fd)) {
            ::close(fd);
            return false;
        }
        return enterHub(socket, server->key());
    }
};

LY_TEST_MAIN(TestKTILiveHubServer)
#include "tst_KTILiveHubServer.moc"
