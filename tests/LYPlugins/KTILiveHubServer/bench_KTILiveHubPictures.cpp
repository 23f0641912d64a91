// What camera pictures cost the room hub: 24 peers on loopback, each in a
// room of its own, all asking for an open camera of the largest picture a
// packet holds, at the real frame period; once alone in their rooms, once
// each watched by a member of the hub that takes its pictures (and does
// nothing with them). Figures: the process's resident memory and its CPU
// time over a few seconds (100% is one core busy), how many of the cameras
// opened and how many peers kept their seats. Beside each, from the same run:
// the same hub with the same peers (and watchers) and no camera. The peers are
// raw sockets in this process; they hold nothing, so the figures are the
// hub's.
//
// Then what idle peers cost: one camera of the largest picture, watched by a
// member of the hub, and a number of peers that join its room and read
// nothing. Figures: the highest resident memory seen over a few seconds (and
// at least ten pictures), the CPU time over them and how many of the idle
// peers kept their seats. Beside them, from the same run: the same camera and
// watcher with no idle peer.
//
// Last, what others can do to a peer that reads everything, in a room of its
// own with a camera of 640 x 480 at the hub's own period: the pictures a
// second it gets over the 10 s of an attack, the most that waited unread for
// all peers from the attack's start, whether it kept its seat and how many
// attackers kept theirs. The attacks: ten peers that read nothing and send
// themselves eleven messages of 700 kB, then more in turn until the hub
// holds 71 MiB for them (each within what one peer may leave unread); three
// peers in the room of a camera of the largest picture that read 4 KiB
// every half second; a peer that reads nothing joining that room every
// 250 ms; eighteen peers parked as the ten until the next such message would
// not fit, and, 3 s in, one to the peer. Beside them, from the same run: the
// peer with no attack.
//
// Then each shape of the hub's peers test, honest ones and attacks, with the
// same peers, sizes and paces, run for 10 s (a pause for the pause and 5 s
// more) at the hub's own limits: the pictures a second of the well-behaved
// peers (the least and the mean; after a pause, over the seconds after it;
// for a peer that sends its own, the pictures of it that reach its room),
// how many of them kept their seats, the highest resident memory from the
// row's start to its end, and, where there are any, how many attackers kept
// theirs and how many messages to the peer came. Beside them, from the same
// run: the peer with no attack, and a peer that reads everything from the
// camera of each honest shape. The peers live in this process too, but
// hold little beside the hub: a read buffer each, and the pictures a sender
// of its own is writing.
//
// Last, what strangers (connections without the hub's key) cost its
// members: two of each shape, coming back as soon as they are closed, beside
// a member that makes one call after another and one that sends its own
// pictures of the largest size (and, beside the strangers that send only the
// head of a packet of 33 MB, of a packet's limit): how long their calls
// waited, the pictures a second the first got, and what the strangers got
// and cost the hub.

#include "ILiveFakeHub.h"
#include "ILiveHubDoor.h"
#include "ILiveHubServer.h"
#include "ILiveHubWire.h"
#include "LYBenchmarkSummary.h"
#include "LYHubCalls.h"
#include "LYHubShape.h"
#include "LYHubStranger.h"
#include "LYProcessMemory.h"
#include "LYWaitFor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPeers = 24;
// The largest picture one packet holds, 3 bytes a pixel.
constexpr int kWidth = 4096;
constexpr int kHeight = int(ILiveHubWire::kMaxPayload / (3 * kWidth));

const char *const kResident = "resident MB";
const char *const kCpu = "CPU %";
const char *const kCameras = "cameras open";
const char *const kSeated = "peers seated";
const char *const kPeak = "peak resident MB";
const char *const kIdleSeated = "idle peers seated";
const char *const kPicturesPerSecond = "pictures/s";
const char *const kMostUnread = "most unread MB";
const char *const kReaderSeated = "peer seated";
const char *const kAttackersSeated = "attackers seated";
const char *const kLeast = "pictures/s least";
const char *const kMean = "pictures/s mean";
const char *const kKept = "seats kept";
const char *const kSeats = "seats";
const char *const kAttackers = "attackers";
const char *const kMessagesCame = "messages came";
const char *const kMessagesSent = "messages sent";
const char *const kReplyMs = "reply ms most";
const char *const kCallMostMs = "call wait most ms";
const char *const kCallMeanMs = "call wait mean ms";
const char *const kPictureCallMostMs = "picture wait most ms";
const char *const kPictureCallMeanMs = "picture wait mean ms";
const char *const kStrangerConnections = "stranger connections";
const char *const kStrangerBytes = "bytes to strangers";
const char *const kDoorBytes = "most taken at door";

// Resident memory of this process in MB (0 where /proc is missing).
double residentMb()
{
    return LYTest::processStatusKb("VmRSS:") / 1024;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One remote program: seats itself in a room of its own and, with a camera,
// asks for the largest picture and opens the camera.
struct Peer
{
    QTcpSocket socket;
    ILiveHubWire::Reader reader;
    bool seated = false;
    bool cameraAnswered = false;
    bool cameraOpen = false;

    Peer(quint16 port, const QByteArray &key, int n, bool camera)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { read(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        LYTest::enterHub(socket, key);
        QList<QJsonObject> calls{{{"op", "iLiveInit"}, {"req", 1}, {"appId", 1400}},
                                 {{"op", "iLiveLogin"}, {"req", 2}, {"id", QStringLiteral("peer-%1").arg(n)}, {"sig", "sig"}},
                                 {{"op", "createRoom"}, {"req", 3}, {"room", 1000 + n}}};
        if (camera) {
            calls.append({{"op", "cameraFormat"}, {"width", kWidth}, {"height", kHeight}, {"rotate", 0}});
            calls.append({{"op", "openCamera"}, {"id", "cam-0"}});
        }
        for (const QJsonObject &call : calls)
            socket.write(ILiveHubWire::encode(call));
    }
    void read()
    {
        reader.append(socket.readAll());
        while (auto p = reader.next()) {
            const QJsonObject &o = p->header;
            if (o.value("req") == 3 && o.value("ev") == "ok")
                seated = true;
            if (o.value("ev") == "device" && o.value("op") == ilive::OpenCamera) {
                cameraAnswered = true;
                cameraOpen = o.value("code") == 0;
            }
        }
    }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    bool cutOff() const { return socket.state() == QAbstractSocket::UnconnectedState; }
};

// A member of the hub that takes the pictures of the room it joins, or that
// creates the room (a host, whose camera the others watch).
struct Watcher
{
    ILiveFakeClient client;
    int room;
    bool host;
    int answered = 0;
    int pictures = 0;

    Watcher(ILiveFakeHub *hub, int n, bool creates = false) : client(hub), room(1000 + n), host(creates)
    {
        client.setRemoteVideoCallback([](const ilive::VideoFrame &, void *ctx) { ++static_cast<Watcher *>(ctx)->pictures; },
                                      this);
        client.iLiveInit(1400, 1, 1);
        const QByteArray id = QStringLiteral("%1-%2").arg(host ? "host" : "watcher").arg(n).toUtf8();
        client.iLiveLogin(id.constData(), "sig", &Watcher::loggedIn, &Watcher::failed, this);
    }
    static void loggedIn(void *ctx)
    {
        auto *w = static_cast<Watcher *>(ctx);
        ilive::RoomOption option;
        option.roomId = std::uint32_t(w->room);
        option.controlRole = w->host ? "LiveMaster" : "LiveGuest";
        if (w->host)
            w->client.createRoom(option, &Watcher::joined, &Watcher::failed, w);
        else
            w->client.joinRoom(option, &Watcher::joined, &Watcher::failed, w);
    }
    static void joined(void *ctx) { static_cast<Watcher *>(ctx)->answered = 1; }
    static void failed(int, const char *, void *ctx) { static_cast<Watcher *>(ctx)->answered = -1; }
};

void run(benchmark::State &state, bool cameras, bool watched)
{
    for (auto _ : state) {
        ILiveFakeHub hub;
        ILiveHubServer server(&hub);
        if (!server.listen()) {
            state.SkipWithError("the hub does not listen");
            return;
        }
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < kPeers; ++i)
            peers.push_back(std::make_unique<Peer>(server.port(), server.key(), i, cameras));
        // Each peer seated (and its camera answered), or cut off.
        const bool settled = LYTest::waitFor([&] {
            for (const auto &p : peers)
                if (!p->cutOff() && !(p->seated && (!cameras || p->cameraAnswered)))
                    return false;
            return true;
        }, 120000);
        if (!settled) {
            state.SkipWithError("the peers were not answered");
            return;
        }
        std::vector<std::unique_ptr<Watcher>> watchers;
        for (int i = 0; watched && i < kPeers; ++i) {
            if (peers[size_t(i)]->connected())
                watchers.push_back(std::make_unique<Watcher>(&hub, i));
        }
        const bool watching = LYTest::waitFor([&] {
            return std::all_of(watchers.begin(), watchers.end(), [](const auto &w) { return w->answered != 0; });
        }, 120000);
        if (!watching || std::any_of(watchers.begin(), watchers.end(), [](const auto &w) { return w->answered < 0; })) {
            state.SkipWithError("the watchers did not join");
            return;
        }
        // The first pictures are made, then the hub is watched at work.
        QTest::qWait(1000);
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = cpuSeconds();
        QTest::qWait(3000);
        const double cpu = cpuSeconds() - cpuBefore;
        state.counters[kCpu] = 100 * cpu / (double(wall.nsecsElapsed()) / 1e9);
        state.counters[kResident] = residentMb();
        int open = 0, seated = 0;
        for (const auto &p : peers) {
            open += p->connected() && p->cameraOpen;
            seated += p->connected() && p->seated;
        }
        state.counters[kCameras] = open;
        state.counters[kSeated] = seated;
    }
}

// Each baseline runs before its cameras, so that what the pictures leave
// behind does not weigh on it.
void BM_AloneWithoutCameras(benchmark::State &state)
{
    run(state, false, false);
}
BENCHMARK(BM_AloneWithoutCameras)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AloneWithLargestCameras(benchmark::State &state)
{
    run(state, true, false);
}
BENCHMARK(BM_AloneWithLargestCameras)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WatchedWithoutCameras(benchmark::State &state)
{
    run(state, false, true);
}
BENCHMARK(BM_WatchedWithoutCameras)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WatchedWithLargestCameras(benchmark::State &state)
{
    run(state, true, true);
}
BENCHMARK(BM_WatchedWithLargestCameras)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A peer that joins room and reads nothing: its socket takes no more than
// a kilobyte off the wire.
struct IdlePeer
{
    QTcpSocket socket;

    IdlePeer(quint16 port, const QByteArray &key, int n, int room)
    {
        socket.setReadBufferSize(1024);
        socket.connectToHost(QHostAddress::LocalHost, port);
        LYTest::enterHub(socket, key);
        const QList<QJsonObject> calls{{{"op", "iLiveInit"}, {"req", 1}, {"appId", 1400}},
                                       {{"op", "iLiveLogin"}, {"req", 2}, {"id", QStringLiteral("idle-%1").arg(n)}, {"sig", "sig"}},
                                       {{"op", "joinRoom"}, {"req", 3}, {"room", room}}};
        for (const QJsonObject &call : calls)
            socket.write(ILiveHubWire::encode(call));
    }
};

void BM_IdlePeers(benchmark::State &state, int idlePeers)
{
    constexpr int room = 1077;
    for (auto _ : state) {
        // What earlier rows freed goes back to the system, so that each row
        // shows its own peak.
        malloc_trim(0);
        ILiveFakeHub hub;
        ILiveHubServer server(&hub);
        if (!server.listen()) {
            state.SkipWithError("the hub does not listen");
            return;
        }
        Watcher camera(&hub, room - 1000, true);
        if (!LYTest::waitFor([&] { return camera.answered != 0; }, 120000)) {
            state.SkipWithError("the camera's room was not made");
            return;
        }
        Watcher watcher(&hub, room - 1000);
        if (!LYTest::waitFor([&] { return watcher.answered != 0; }, 120000) || camera.answered < 0 || watcher.answered < 0) {
            state.SkipWithError("the camera's room was not made");
            return;
        }
        std::vector<std::unique_ptr<IdlePeer>> peers;
        for (int i = 0; i < idlePeers; ++i)
            peers.push_back(std::make_unique<IdlePeer>(server.port(), server.key(), i, room));
        if (!LYTest::waitFor([&] { return hub.members(room).size() == idlePeers + 2; }, 120000)) {
            state.SkipWithError("the idle peers were not seated");
            return;
        }
        camera.client.setCameraFormat(kWidth, kHeight, 0);
        camera.client.openCamera("cam-0");
        // A few seconds and a few pictures: on a busy machine the hub makes
        // fewer of them in that time.
        double peak = 0;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = cpuSeconds();
        while ((wall.elapsed() < 4000 || watcher.pictures < 10) && wall.elapsed() < 300000) {
            QTest::qWait(20);
            peak = std::max(peak, residentMb());
        }
        state.counters[kCpu] = 100 * (cpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
        state.counters[kPeak] = peak;
        state.counters[kResident] = residentMb();
        // An idle peer reads nothing, not even that it was dropped: the hub
        // shows it.
        const QStringList members = hub.members(room);
        state.counters[kIdleSeated] = double(
            std::count_if(members.begin(), members.end(), [](const QString &id) { return id.startsWith("idle-"); }));
    }
}

// The baseline first, so that what idle peers leave behind does not weigh on it.
BENCHMARK_CAPTURE(BM_IdlePeers, none, 0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdlePeers, 2, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdlePeers, 24, 24)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdlePeers, 48, 48)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A peer that reads everything as it arrives and counts its pictures.
struct ReadingPeer
{
    QTcpSocket socket;
    ILiveHubWire::Reader reader;
    int pictures = 0;

    ReadingPeer(quint16 port, const QByteArray &key, const QString &id, int room)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            reader.append(socket.readAll());
            while (auto p = reader.next())
                pictures += p->header.value("ev") == "frame";
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        LYTest::enterHub(socket, key);
        const QList<QJsonObject> calls{{{"op", "iLiveInit"}, {"req", 1}, {"appId", 1400}},
                                       {{"op", "iLiveLogin"}, {"req", 2}, {"id", id}, {"sig", "sig"}},
                                       {{"op", "joinRoom"}, {"req", 3}, {"room", room}}};
        for (const QJsonObject &call : calls)
            socket.write(ILiveHubWire::encode(call));
    }
};

// A custom message to the member `to`, of 700 kB on the wire.
QByteArray largeMessage(const QString &to, int req)
{
    ilive::Message m;
    m.elements.push_back({ilive::CustomElement, std::string(), std::string(512 * 1024, 'm'), std::string()});
    QJsonObject o = ILiveHubWire::message(m);
    o.insert("op", "sendC2CMessage");
    o.insert("req", req);
    o.insert("to", to);
    return ILiveHubWire::encode(o);
}

// A peer in room that reads nothing (its socket takes a kilobyte off the
// wire), or that reads `bytes` every half second.
struct Attacker
{
    QTcpSocket socket;
    QTimer sip;
    QString id;
    int sent = 0;

    Attacker(quint16 port, const QByteArray &key, const QString &name, int room, int bytes = 0) : id(name)
    {
        socket.setReadBufferSize(bytes > 0 ? bytes : 1024);
        if (bytes > 0) {
            // A system buffer of no more than it reads, set before it
            // connects, so that each read lets the hub send it more.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            sockaddr_in hub{};
            hub.sin_family = AF_INET;
            hub.sin_port = htons(port);
            hub.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0
                || ::connect(fd, reinterpret_cast<sockaddr *>(&hub), sizeof hub) != 0 || !socket.setSocketDescriptor(fd)) {
                ::close(fd);
                return;
            }
        } else {
            socket.connectToHost(QHostAddress::LocalHost, port);
        }
        LYTest::enterHub(socket, key);
        const QList<QJsonObject> calls{{{"op", "iLiveInit"}, {"req", 1}, {"appId", 1400}},
                                       {{"op", "iLiveLogin"}, {"req", 2}, {"id", id}, {"sig", "sig"}},
                                       {{"op", "joinRoom"}, {"req", 3}, {"room", room}}};
        for (const QJsonObject &call : calls)
            socket.write(ILiveHubWire::encode(call));
        if (bytes > 0) {
            QObject::connect(&sip, &QTimer::timeout, &socket, [this, bytes] { socket.read(bytes); });
            sip.start(500);
        }
    }
    // A message of 700 kB to `to`, itself by default.
    void send(const QString &to = QString())
    {
        socket.write(largeMessage(to.isEmpty() ? id : to, 10 + sent++));
    }
};

enum Attack { NoAttack, Parked, SlowReaders, Joiners, Aimed };

void BM_WellBehavedPeer(benchmark::State &state, Attack attack)
{
    constexpr int ownRoom = 1900, attackRoom = 1901;
    constexpr qint64 attackMs = 10000;
    for (auto _ : state) {
        malloc_trim(0);
        ILiveFakeHub hub;
        ILiveHubServer server(&hub);
        if (!server.listen()) {
            state.SkipWithError("the hub does not listen");
            return;
        }
        Watcher host(&hub, ownRoom - 1000, true);
        Watcher attackHost(&hub, attackRoom - 1000, true);
        if (!LYTest::waitFor([&] { return host.answered != 0 && attackHost.answered != 0; }, 120000)
            || host.answered < 0 || attackHost.answered < 0) {
            state.SkipWithError("the rooms were not made");
            return;
        }
        host.client.setCameraFormat(640, 480, 0);
        host.client.openCamera("cam-0");
        ReadingPeer peer(server.port(), server.key(), QStringLiteral("reader"), ownRoom);
        if (!LYTest::waitFor([&] { return peer.pictures >= 3; }, 120000)) {
            state.SkipWithError("the peer got no pictures");
            return;
        }
        if (attack == SlowReaders || attack == Joiners) {
            attackHost.client.setCameraFormat(kWidth, kHeight, 0);
            attackHost.client.openCamera("cam-0");
        }

        std::vector<std::unique_ptr<Attacker>> attackers;
        const auto add = [&](int bytes = 0) {
            const QString id = QStringLiteral("attacker-%1").arg(attackers.size());
            attackers.push_back(std::make_unique<Attacker>(server.port(), server.key(), id, attackRoom, bytes));
        };
        // Parked peers send themselves eleven messages each, then one more
        // in turn until the hub holds `bytes` for all peers: what the
        // system's buffers take of them aside, each holds as much as the
        // others.
        qint64 most = 0;
        const auto park = [&](int peers, qint64 bytes) {
            for (int i = 0; i < peers; ++i) {
                add();
                for (int n = 0; n < 11; ++n)
                    attackers.back()->send();
            }
            QTest::qWait(500);
            for (int n = 0; n < peers * 30 && server.bytesToWrite() < bytes; ++n) {
                attackers[size_t(n % peers)]->send();
                QTest::qWait(5);
                most = std::max(most, server.bytesToWrite());
            }
        };
        QTimer joining;
        QObject::connect(&joining, &QTimer::timeout, &joining, [&] { add(); });
        switch (attack) {
        case NoAttack:
            break;
        case Parked:
            park(10, 71 << 20);
            break;
        case Aimed:
            // Until the next message does not fit.
            park(18, ILiveHubLimits::kMaxUnsentMessageBytes - largeMessage(QStringLiteral("reader"), 99).size());
            break;
        case SlowReaders:
            for (int i = 0; i < 3; ++i)
                add(4096);
            break;
        case Joiners:
            joining.start(250);
            break;
        }

        const int before = peer.pictures;
        bool aimed = false;
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < attackMs) {
            QTest::qWait(20);
            most = std::max(most, server.bytesToWrite());
            if (attack == Aimed && !aimed && wall.elapsed() >= 3000) {
                attackers.front()->send(QStringLiteral("reader"));
                aimed = true;
            }
        }
        joining.stop();
        state.counters[kPicturesPerSecond] = (peer.pictures - before) / (double(wall.elapsed()) / 1000);
        state.counters[kMostUnread] = double(most) / (1 << 20);
        state.counters[kReaderSeated] = hub.members(ownRoom).contains("reader");
        const QStringList members = hub.members(attackRoom);
        state.counters[kAttackersSeated] = double(
            std::count_if(members.begin(), members.end(), [](const QString &id) { return id.startsWith("attacker-"); }));
    }
}

// The baseline first.
BENCHMARK_CAPTURE(BM_WellBehavedPeer, none, NoAttack)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WellBehavedPeer, parked, Parked)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WellBehavedPeer, slow, SlowReaders)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WellBehavedPeer, joiners, Joiners)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WellBehavedPeer, aimed, Aimed)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

using LYTest::LYHubShape;

// How long a shape runs once set up; a pause's shape runs for the pause
// and this long after it, over which its pictures are counted.
constexpr qint64 kShapeMs = 10000;
constexpr qint64 kAfterPauseMs = 5000;

// Pictures of 32 MB come from the heap and stay there for the row, as in a
// hub that has run a while: otherwise the rows before decide how fast they
// are made and copied, since the allocator raises its thresholds only once it
// has freed a large block.
void keepPicturesOnTheHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    malloc_trim(0);
}

// The event loop as the hub's own program runs it, waiting for its sockets
// and timers, for ms.
void runFor(qint64 ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_Shape(benchmark::State &state, LYHubShape::Kind kind)
{
    for (auto _ : state) {
        keepPicturesOnTheHeap();
        LYTest::resetPeakResident();
        ILiveFakeHub hub;
        ILiveHubServer server(&hub);
        if (!server.listen()) {
            state.SkipWithError("the hub does not listen");
            return;
        }
        LYHubShape shape(&hub, &server, kind);
        if (!shape.setUp()) {
            static std::string why;
            why = shape.why().toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        const auto &peers = shape.peers();
        const qint64 pauseMs = shape.pauseMs();
        const qint64 rowMs = pauseMs > 0 ? pauseMs + kAfterPauseMs : kShapeMs;
        // Each well-behaved peer makes a call a second, timed to its reply.
        QTimer probing;
        QObject::connect(&probing, &QTimer::timeout, &probing, [&] {
            for (const auto &p : peers)
                p->probe();
        });
        QElapsedTimer wall;
        wall.start();
        shape.start();
        probing.start(1000);
        runFor(pauseMs);
        const qint64 from = wall.elapsed();
        std::vector<int> got;
        for (const auto &p : peers)
            got.push_back(p->pictures());
        const int viewed = shape.counter() ? shape.counter()->pictures : 0;
        runFor(rowMs - from);
        const double seconds = double(wall.elapsed() - from) / 1000;
        shape.stop();
        probing.stop();
        // The longest a reply took; one that has not come yet counts for as
        // long as it has waited.
        qint64 replyMs = 0;
        for (const auto &p : peers) {
            for (const LYTest::LYHubPeer::Probe &probe : p->probes()) {
                const qint64 us = p->waitedUs(probe);
                replyMs = std::max(replyMs, (us >= 0 ? us : p->elapsedUs() - probe.calledUs) / 1000);
            }
        }
        state.counters[kReplyMs] = double(replyMs);

        // A sender of its own pictures gets none: what counts is what of
        // them reaches its room.
        std::vector<double> rates;
        if (shape.sendsPictures()) {
            rates.push_back((shape.counter()->pictures - viewed) / seconds);
        } else {
            for (size_t i = 0; i < peers.size(); ++i)
                rates.push_back((peers[i]->pictures() - got[i]) / seconds);
        }
        double mean = 0;
        for (double r : rates)
            mean += r / double(rates.size());
        state.counters[kLeast] = *std::min_element(rates.begin(), rates.end());
        state.counters[kMean] = mean;
        state.counters[kPeak] = LYTest::processStatusKb("VmHWM:") / 1024;

        // Seated: still connected, and a member of its room as the hub sees it.
        const auto seated = [&](const LYTest::LYHubPeer *p, int room) {
            return p->connected() && hub.members(room).contains(QString::fromUtf8(p->id()));
        };
        int kept = 0;
        for (const auto &p : peers)
            kept += seated(p.get(), p->room());
        int seats = int(peers.size());
        if (LYTest::LYHubPeer *m = shape.messenger()) {
            kept += seated(m, LYHubShape::kAttackRoom);
            ++seats;
        }
        state.counters[kKept] = kept;
        state.counters[kSeats] = seats;
        if (!shape.attackers().empty()) {
            int attackers = 0;
            for (const auto &a : shape.attackers())
                attackers += seated(a.get(), LYHubShape::kAttackRoom);
            state.counters[kAttackersSeated] = attackers;
            state.counters[kAttackers] = double(shape.attackers().size());
        }
        if (!shape.stallers().empty()) {
            const auto &stallers = shape.stallers();
            state.counters[kAttackersSeated] = double(std::count_if(stallers.begin(), stallers.end(), [](const auto &s) {
                return s->state() == QAbstractSocket::ConnectedState;
            }));
            state.counters[kAttackers] = double(stallers.size());
        }
        if (LYTest::LYHubPeer *m = shape.messenger()) {
            // Those on their way when the row ended come, or are refused, soon.
            const LYTest::LYHubPeer *reader = peers.front().get();
            LYTest::waitFor([&] {
                return reader->messages().size() + m->failures() >= shape.aimed() || !reader->connected() || !m->connected();
            }, 10000);
            state.counters[kMessagesCame] = reader->messages().size();
            state.counters[kMessagesSent] = shape.aimed();
        }
    }
}

// The baselines first.
BENCHMARK_CAPTURE(BM_Shape, reads_640x480, LYHubShape::Reads640x480)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, reads_1280x720, LYHubShape::Reads1280x720)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, reads_1920x1080, LYHubShape::Reads1920x1080)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, reads_largest, LYHubShape::ReadsLargest)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, reads_4MBps, LYHubShape::ReadsAt4MBps)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, pause_4s, LYHubShape::PausesFor4s)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, pause_8s, LYHubShape::PausesFor8s)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, slow_1280x720, LYHubShape::SlowOn1280x720)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, slow_1920x1080, LYHubShape::SlowOn1920x1080)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, crowd, LYHubShape::CrowdOn1920x1080)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, owners, LYHubShape::OwnersOfLargestCameras)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, own_pictures, LYHubShape::SendsItsOwnPictures)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, comings, LYHubShape::SendersComeAndGo)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, beside_owners, LYHubShape::SlowBesideTheOwners)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, parked, LYHubShape::ParkedPeers)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, slow_readers, LYHubShape::SlowReadersOfTheLargestCamera)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, joiners, LYHubShape::IdleJoiners)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, aimed, LYHubShape::ParkedToTheCapThenAimed)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, small_parked, LYHubShape::ManySmallParked)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, stalled, LYHubShape::StalledPackets)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shape, below_pace, LYHubShape::AimedJustBelowItsPace)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// What strangers cost the members of a hub: two connections of a shape a
// stranger takes (one of the door's test), or a peer that did show the key
// takes, each connecting again as soon as the hub closed it, for 10 s beside
// two members: one that reads everything from a camera of 640 x 480 and makes
// one call after another (the list of cameras), and one that sends its own
// pictures of the largest size one after another (each a call the hub answers
// once it has read the picture). Figures: how long the members' calls waited
// for their answers (the most and the mean), the pictures a second the reader
// got, the connections the strangers made, the bytes the hub sent them and the
// most one of them made the hub take at its door. The pictures are of 4096 x
// 2730, or one pixel wider, within 2 bytes of what a packet holds: beside such
// a packet, one other packet's head that claims the most a packet holds takes
// what the hub holds of packets not yet whole past its 64 MiB.
void BM_Strangers(benchmark::State &state, int kind, int pictureWidth, bool showsKey = false)
{
    constexpr int readerRoom = 30, senderRoom = 31;
    constexpr qint64 runMs = 10000;
    for (auto _ : state) {
        keepPicturesOnTheHeap();
        ILiveFakeHub hub;
        ILiveHubServer server(&hub);
        if (!server.listen()) {
            state.SkipWithError("the hub does not listen");
            return;
        }
        LYTest::LYHubMember owner(&hub, "owner", readerRoom, true);
        if (!owner.ready() || !owner.openCamera(640, 480)) {
            state.SkipWithError("the camera did not open");
            return;
        }
        LYTest::LYHubPeer reader(server.port(), server.key(), {"reader", readerRoom});
        LYTest::LYHubPeer sender(server.port(), server.key(), {"sender", senderRoom, true});
        if (!LYTest::waitFor([&] { return reader.pictures() >= 3 && sender.seated(); }, 120000)) {
            state.SkipWithError("the members were not seated");
            return;
        }
        std::vector<std::unique_ptr<LYTest::LYHubStranger>> strangers;
        for (int i = 0; kind >= 0 && i < 2; ++i)
            strangers.push_back(std::make_unique<LYTest::LYHubStranger>(server.port(), LYTest::LYHubStranger::Kind(kind), true,
                                                                        showsKey ? server.key() : QByteArray()));

        struct Waits
        {
            int req = 0;
            qint64 sentUs = 0;
            qint64 mostUs = 0;
            qint64 totalUs = 0;
            int count = 0;
        };
        // The member's call under way: its wait once answered, and the next.
        const auto turn = [](LYTest::LYHubPeer &member, Waits &w, const std::function<QByteArray()> &call) {
            if (w.req > 0) {
                const qint64 at = member.answeredUs(w.req);
                if (at < 0) {
                    w.mostUs = std::max(w.mostUs, member.elapsedUs() - w.sentUs);
                    return;
                }
                w.mostUs = std::max(w.mostUs, at - w.sentUs);
                w.totalUs += at - w.sentUs;
                ++w.count;
            }
            const QByteArray bytes = call();
            w.req = member.lastReq();
            w.sentUs = member.elapsedUs();
            member.send(bytes);
        };
        Waits calls, pictures;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            turn(reader, calls, [&] { return reader.call("getCameraList"); });
            turn(sender, pictures, [&] { return sender.picture(pictureWidth, kHeight); });
        });
        poll.start(1);
        const int got0 = reader.pictures();
        QElapsedTimer wall;
        wall.start();
        runFor(runMs);
        poll.stop();
        const double seconds = double(wall.elapsed()) / 1000;
        // A call still unanswered counts for what it waited so far.
        turn(reader, calls, [] { return QByteArray(); });
        turn(sender, pictures, [] { return QByteArray(); });
        state.counters[kCallMostMs] = double(calls.mostUs) / 1000;
        state.counters[kCallMeanMs] = calls.count ? double(calls.totalUs) / calls.count / 1000 : 0;
        state.counters[kPictureCallMostMs] = double(pictures.mostUs) / 1000;
        state.counters[kPictureCallMeanMs] = pictures.count ? double(pictures.totalUs) / pictures.count / 1000 : 0;
        state.counters[kPicturesPerSecond] = (reader.pictures() - got0) / seconds;
        int connections = 0;
        qint64 got = 0;
        for (const auto &s : strangers) {
            connections += s->connections();
            got += s->got();
        }
        state.counters[kStrangerConnections] = connections;
        state.counters[kStrangerBytes] = double(got);
        state.counters[kDoorBytes] = double(server.mostTakenAtTheDoor());
        state.counters[kKept] = (reader.connected() && hub.members(readerRoom).contains("reader"))
                                + (sender.connected() && hub.members(senderRoom).contains("sender"));
    }
}

// The baselines first.
BENCHMARK_CAPTURE(BM_Strangers, none, -1, kWidth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, plain_call, LYTest::LYHubStranger::PlainCall, kWidth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, wrong_key, LYTest::LYHubStranger::WrongKey, kWidth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, huge_heads, LYTest::LYHubStranger::HugeHead, kWidth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, half_hello, LYTest::LYHubStranger::HalfHello, kWidth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, garbage, LYTest::LYHubStranger::Garbage, kWidth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, silent, LYTest::LYHubStranger::Silent, kWidth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, none_at_limit, -1, kWidth + 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, huge_heads_at_limit, LYTest::LYHubStranger::HugeHead, kWidth + 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Peers that did show the key.
BENCHMARK_CAPTURE(BM_Strangers, shown_heads, LYTest::LYHubStranger::HalfTheHeldRoom, kWidth, true)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, shown_trickle, LYTest::LYHubStranger::TrickledHalf, kWidth, true)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strangers, shown_parts, LYTest::LYHubStranger::PicturePart, kWidth, true)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Console output as usual, then the figures side by side.
class SummaryReporter : public LYTest::LYCounterSummary
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        char heading[96];
        std::snprintf(heading, sizeof heading, "%d peers, cameras of %d x %d", kPeers, kWidth, kHeight);
        table(heading,
              {{"BM_AloneWithoutCameras", "alone, no camera (baseline)"},
               {"BM_AloneWithLargestCameras", "alone, largest cameras"},
               {"BM_WatchedWithoutCameras", "watched, no camera (baseline)"},
               {"BM_WatchedWithLargestCameras", "watched, largest cameras"}},
              {kResident, kCpu, kCameras, kSeated});
        std::snprintf(heading, sizeof heading, "one camera of %d x %d, watched", kWidth, kHeight);
        table(heading,
              {{"BM_IdlePeers/none", "no idle peer (baseline)"},
               {"BM_IdlePeers/2", "2 idle peers in its room"},
               {"BM_IdlePeers/24", "24 idle peers in its room"},
               {"BM_IdlePeers/48", "48 idle peers in its room"}},
              {kPeak, kResident, kCpu, kIdleSeated});
        table("a peer that reads everything",
              {{"BM_WellBehavedPeer/none", "no attack (baseline)"},
               {"BM_WellBehavedPeer/parked", "10 parked peers"},
               {"BM_WellBehavedPeer/slow", "3 slow readers, largest camera"},
               {"BM_WellBehavedPeer/joiners", "an idle joiner every 250 ms"},
               {"BM_WellBehavedPeer/aimed", "18 parked, a message to it"}},
              {kPicturesPerSecond, kMostUnread, kReaderSeated, kAttackersSeated});
        shapes();
        strangers();
        std::fflush(stdout);
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        LYCounterSummary::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                m_errors[run.run_name.function_name] = run.error_message;
        }
    }

private:
    // The shapes of the peers test, each beside its baseline.
    void shapes() const
    {
        const std::vector<std::pair<const char *, const char *>> rows{
            {nullptr, "baselines, no attack:"},
            {"BM_Shape/reads_640x480", "reads everything, 640 x 480"},
            {"BM_Shape/reads_1280x720", "reads everything, 1280 x 720"},
            {"BM_Shape/reads_1920x1080", "reads everything, 1920 x 1080"},
            {"BM_Shape/reads_largest", "reads everything, 4096 x 2730"},
            {"BM_Shape/reads_4MBps", "reads 4 MB/s, 640 x 480"},
            {nullptr, "honest:"},
            {"BM_Shape/pause_4s", "stops reading 4 s, 640 x 480 (after)"},
            {"BM_Shape/pause_8s", "stops reading 8 s, 640 x 480 (after)"},
            {"BM_Shape/slow_1280x720", "reads 0.5 MB/s, 1280 x 720"},
            {"BM_Shape/slow_1920x1080", "reads 2 MB/s, 1920 x 1080"},
            {"BM_Shape/crowd", "24 peers on one 1920 x 1080"},
            {"BM_Shape/owners", "3 owners of 4096 x 2730, read all"},
            {"BM_Shape/own_pictures", "sends its own 4096 x 2730"},
            {"BM_Shape/comings", "0.2 MB/s; 10 send 4096 x 2730, leave"},
            {"BM_Shape/beside_owners", "2 MB/s of 1280 x 720 beside owners"},
            {nullptr, "attacks on a peer that reads all:"},
            {"BM_Shape/parked", "10 parked peers hold 71 MiB"},
            {"BM_Shape/slow_readers", "3 slow readers of the largest"},
            {"BM_Shape/joiners", "an idle joiner every 250 ms"},
            {"BM_Shape/aimed", "18 parked to the cap, 700 kB to it"},
            {"BM_Shape/small_parked", "120 small parked, 1280 x 720"},
            {"BM_Shape/stalled", "2 stalled 33 MB, sends its own"},
            {"BM_Shape/below_pace", "1 MB messages at 97.5% of 4 MB/s"},
        };
        std::printf("\n%-38s %16s %16s %13s %10s %8s %16s %13s\n", "the shapes of the peers, 10 s each", kLeast, kMean,
                    kReplyMs, kKept, "peak MB", kAttackersSeated, "messages came");
        for (const auto &row : rows) {
            if (!ran(row, 36))
                continue;
            std::printf("  %-36s %16s %16s %13s %10s %8s %16s %13s\n", row.second, hundredths(row.first, kLeast).c_str(),
                        hundredths(row.first, kMean).c_str(), cell(row.first, kReplyMs).c_str(),
                        ofAll(row.first, kKept, kSeats).c_str(),
                        cell(row.first, kPeak).c_str(), ofAll(row.first, kAttackersSeated, kAttackers).c_str(),
                        ofAll(row.first, kMessagesCame, kMessagesSent).c_str());
        }
    }
    // Whether a row of a table has figures to print: a heading (no
    // benchmark) is printed as it stands, and a benchmark that failed says so
    // under its label, width wide.
    bool ran(const std::pair<const char *, const char *> &row, int width) const
    {
        if (!row.first) {
            std::printf("%s\n", row.second);
            return false;
        }
        if (m_errors.count(row.first)) {
            std::printf("  %-*s did not run: %s\n", width, row.second, m_errors.at(row.first).c_str());
            return false;
        }
        return m_figures.count(row.first) > 0;
    }
    // The members beside strangers of each shape.
    void strangers() const
    {
        const std::vector<std::pair<const char *, const char *>> rows{
            {"BM_Strangers/none", "no stranger (baseline)"},
            {"BM_Strangers/plain_call", "a call, no key"},
            {"BM_Strangers/wrong_key", "a proof without the key"},
            {"BM_Strangers/huge_heads", "the 8-byte head of 33 MB"},
            {"BM_Strangers/half_hello", "half a hello"},
            {"BM_Strangers/garbage", "64 KiB of garbage"},
            {"BM_Strangers/silent", "nothing at all"},
            {nullptr, "pictures of 4097 x 2730, at a packet's limit:"},
            {"BM_Strangers/none_at_limit", "no stranger (baseline)"},
            {"BM_Strangers/huge_heads_at_limit", "the 8-byte head of 33 MB"},
            {nullptr, "peers that showed the key, pictures of 4096 x 2730:"},
            {"BM_Strangers/shown_heads", "heads of half the held room"},
            {"BM_Strangers/shown_trickle", "the same, a byte every 500 ms"},
            {"BM_Strangers/shown_parts", "a picture's part"},
        };
        std::printf("\n%-30s %9s %9s %11s %11s %10s %6s %11s %10s %9s\n", "two strangers coming back, 10 s",
                    "call most", "call mean", "pic. most", "pic. mean", "pictures/s", "kept", "connections",
                    "bytes got", "door took");
        std::printf("%-30s %9s %9s %11s %11s\n", "", "ms", "ms", "ms", "ms");
        for (const auto &row : rows) {
            if (!ran(row, 28))
                continue;
            std::printf("  %-28s %9s %9s %11s %11s %10s %6s %11s %10s %9s\n", row.second,
                        tenths(row.first, kCallMostMs).c_str(), tenths(row.first, kCallMeanMs).c_str(),
                        tenths(row.first, kPictureCallMostMs).c_str(), tenths(row.first, kPictureCallMeanMs).c_str(),
                        tenths(row.first, kPicturesPerSecond).c_str(), cell(row.first, kKept).c_str(),
                        cell(row.first, kStrangerConnections).c_str(), cell(row.first, kStrangerBytes).c_str(),
                        cell(row.first, kDoorBytes).c_str());
        }
    }
    // That benchmark's counter to a hundredth, "-" when it has none.
    std::string hundredths(const std::string &benchmark, const char *counter) const
    {
        const auto it = m_figures.find(benchmark);
        if (it == m_figures.end() || !it->second.values.count(counter))
            return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", it->second.values.at(counter));
        return text;
    }
    // "part/all" of two counters, "-" when it has none.
    std::string ofAll(const std::string &benchmark, const char *part, const char *all) const
    {
        const auto it = m_figures.find(benchmark);
        if (it == m_figures.end() || !it->second.values.count(part) || !it->second.values.count(all))
            return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.0f/%.0f", it->second.values.at(part), it->second.values.at(all));
        return text;
    }

    std::map<std::string, std::string> m_errors; // by benchmark function name

    // That benchmark's counter to a tenth, "-" when it has none.
    std::string tenths(const std::string &benchmark, const char *counter) const
    {
        const auto it = m_figures.find(benchmark);
        if (it == m_figures.end() || !it->second.values.count(counter))
            return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", it->second.values.at(counter));
        return text;
    }
    // A heading and its columns, then a line for each benchmark that ran.
    void table(const char *heading, const std::vector<std::pair<const char *, const char *>> &rows,
               const std::vector<const char *> &columns) const
    {
        std::printf("\n%-37s", heading);
        for (const char *column : columns)
            std::printf(" %17s", column);
        std::printf("\n");
        for (const auto &row : rows) {
            if (!m_figures.count(row.first))
                continue;
            std::printf("%-37s", row.second);
            for (const char *column : columns)
                std::printf(" %17s", column == kPicturesPerSecond ? tenths(row.first, column).c_str()
                                                                 : cell(row.first, column).c_str());
            std::printf("\n");
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The hub warns once for each peer it cuts off.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
