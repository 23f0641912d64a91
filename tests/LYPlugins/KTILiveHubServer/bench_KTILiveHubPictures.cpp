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

#include "ILiveFakeHub.h"
#include "ILiveHubServer.h"
#include "ILiveHubWire.h"
#include "LYBenchmarkSummary.h"
#include "LYProcessMemory.h"
#include "LYWaitFor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <malloc.h>

#include <algorithm>
#include <ctime>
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

    Peer(quint16 port, int n, bool camera)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { read(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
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
            peers.push_back(std::make_unique<Peer>(server.port(), i, cameras));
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

    IdlePeer(quint16 port, int n, int room)
    {
        socket.setReadBufferSize(1024);
        socket.connectToHost(QHostAddress::LocalHost, port);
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
            peers.push_back(std::make_unique<IdlePeer>(server.port(), i, room));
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
        std::fflush(stdout);
    }

private:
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
                std::printf(" %17s", cell(row.first, column).c_str());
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
