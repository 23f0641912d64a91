// What camera pictures cost the room hub: 24 peers on loopback, each alone in
// a room of its own, all asking for an open camera of the largest picture a
// packet holds, at the real frame period. Figures: the process's resident
// memory and its CPU time over a few seconds (100% is one core busy), and how
// many of the cameras opened. Beside them, from the same run: the same hub
// with the same 24 peers seated and no camera. The peers are raw sockets in
// this process; they read little and hold nothing, so the figures are the
// hub's.

#include "ILiveFakeHub.h"
#include "ILiveHubServer.h"
#include "ILiveHubWire.h"
#include "LYBenchmarkSummary.h"
#include "LYWaitFor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>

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

// Resident memory of this process in MB (0 where /proc is missing).
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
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
};

void run(benchmark::State &state, bool cameras)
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
                if (p->connected() && !(p->seated && (!cameras || p->cameraAnswered)))
                    return false;
            return true;
        }, 120000);
        if (!settled) {
            state.SkipWithError("the peers were not answered");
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

// The baseline runs first, so that what the pictures leave behind does not
// weigh on it.
void BM_PeersWithoutCameras(benchmark::State &state)
{
    run(state, false);
}
BENCHMARK(BM_PeersWithoutCameras)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeersWithLargestCameras(benchmark::State &state)
{
    run(state, true);
}
BENCHMARK(BM_PeersWithLargestCameras)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Console output as usual, then the figures side by side.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            Figures &f = m_figures[run.run_name.function_name];
            if (!LYTest::standsForItsBenchmark(run, &f.fromMedian))
                continue;
            for (const auto &counter : run.counters)
                f.values[counter.first] = counter.second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto cameras = m_figures.find("BM_PeersWithLargestCameras");
        const auto bare = m_figures.find("BM_PeersWithoutCameras");
        if (cameras == m_figures.end() && bare == m_figures.end())
            return;
        std::printf("\n%d peers, %d x %d cameras  %18s %18s\n", kPeers, kWidth, kHeight, "largest cameras",
                    "no camera (base)");
        for (const char *name : {kResident, kCpu, kCameras, kSeated}) {
            std::printf("%-35s %18s %18s\n", name, cell(cameras, name).c_str(), cell(bare, name).c_str());
        }
        std::fflush(stdout);
    }

private:
    struct Figures
    {
        bool fromMedian = false;
        std::map<std::string, double> values;
    };
    using Table = std::map<std::string, Figures>;

    std::string cell(Table::const_iterator it, const char *name) const
    {
        if (it == m_figures.end() || !it->second.values.count(name))
            return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", it->second.values.at(name));
        return text;
    }

    Table m_figures;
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
