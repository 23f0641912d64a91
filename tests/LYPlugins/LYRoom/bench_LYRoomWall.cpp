// The room program's GUI thread at about 1,000 records a second: LYRoom runs
// the simulated Douyu room with one message a millisecond, once without the
// chat wall (the baseline: the same program, room and rate, every record
// printed but shown nowhere) and once with --wall. Each run waits for records
// to flow, lets the wall fill for kWarmUpMs, then reads the GUI (main)
// thread's CPU time, user and system, from /proc/<pid>/task/<pid>/stat at the
// start and the end of a window of kWindowMs; its share is that CPU time over
// the window. Records/s are counted from the program's output in the same
// window. Offscreen; run by hand: build/bin/bench_LYRoomWall
// (--benchmark_repetitions=3 for medians).
#include "LYBenchmarkSummary.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr int kJoinTimeoutMs = 120000;
constexpr int kWarmUpMs = 3000;
constexpr int kWindowMs = 10000;

// Counter names the summary reads.
constexpr const char *kGuiShare = "GUI%";
constexpr const char *kProcessShare = "process%";
constexpr const char *kRecordsPerSecond = "records/s";
constexpr const char *kGuiMicrosPerRecord = "GUIus/rec";

// CPU seconds (user and system) of a /proc stat file; -1 when unreadable.
double cpuSeconds(const QString &statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The name in parentheses may hold spaces: fields count from after it.
    const int end = stat.lastIndexOf(')');
    if (end < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // After the name: state is field 3, utime 14, stime 15.
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Runs the event loop for ms milliseconds.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Window
{
    double guiShare = 0;
    double processShare = 0;
    double recordsPerSecond = 0;
    double seconds = 0;
    QString error;
};

// One run of the room program, measured over the window.
Window measureRoom(bool wall)
{
    Window out;
    QProcess room;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    room.setProcessEnvironment(env);
    room.setProcessChannelMode(QProcess::SeparateChannels);
    room.setStandardErrorFile(QProcess::nullDevice());

    // Records, not status lines, counted from whole lines as they come.
    int64_t records = 0;
    QByteArray partial;
    QEventLoop *joinWait = nullptr;
    QObject::connect(&room, &QProcess::readyReadStandardOutput, [&] {
        partial += room.readAllStandardOutput();
        const int last = partial.lastIndexOf('\n');
        if (last < 0)
            return;
        int from = 0;
        while (from <= last) {
            const int end = partial.indexOf('\n', from);
            const QByteArray line = QByteArray::fromRawData(partial.constData() + from, end - from);
            if (line.startsWith("{\"callback\":\"recvDanMu\"") && line.contains(",\"record\":{"))
                ++records;
            from = end + 1;
        }
        partial.remove(0, last + 1);
        if (joinWait && records > 0)
            joinWait->quit();
    });
    QEventLoop joined;
    QObject::connect(&room, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &joined, &QEventLoop::quit);
    QObject::connect(&room, &QProcess::errorOccurred, &joined, &QEventLoop::quit);
    QStringList arguments{QStringLiteral("--site"), QStringLiteral("douyu"), QStringLiteral("--interval"),
                          QStringLiteral("1")};
    if (wall)
        arguments << QStringLiteral("--wall");
    room.start(QStringLiteral(LY_ROOM_PROGRAM), arguments);
    if (!room.waitForStarted(60000)) {
        out.error = QStringLiteral("the room program did not start");
        return out;
    }
    joinWait = &joined;
    QTimer::singleShot(kJoinTimeoutMs, &joined, &QEventLoop::quit);
    joined.exec();
    joinWait = nullptr;
    if (records == 0 || room.state() != QProcess::Running) {
        out.error = QStringLiteral("no records came");
        room.kill();
        room.waitForFinished(10000);
        return out;
    }

    runFor(kWarmUpMs);
    const QString pid = QString::number(room.processId());
    const QString guiStat = QStringLiteral("/proc/%1/task/%1/stat").arg(pid);
    const QString processStat = QStringLiteral("/proc/%1/stat").arg(pid);
    QElapsedTimer clock;
    const double gui0 = cpuSeconds(guiStat);
    const double process0 = cpuSeconds(processStat);
    const int64_t records0 = records;
    clock.start();
    runFor(kWindowMs);
    const double gui1 = cpuSeconds(guiStat);
    const double process1 = cpuSeconds(processStat);
    out.seconds = double(clock.nsecsElapsed()) / 1e9;
    const int64_t counted = records - records0;

    room.terminate();
    if (!room.waitForFinished(60000)) {
        room.kill();
        room.waitForFinished(10000);
    }
    if (gui0 < 0 || gui1 < 0 || process0 < 0 || process1 < 0) {
        out.error = QStringLiteral("the program's CPU times were not readable");
        return out;
    }
    out.guiShare = (gui1 - gui0) / out.seconds;
    out.processShare = (process1 - process0) / out.seconds;
    out.recordsPerSecond = double(counted) / out.seconds;
    return out;
}

void roomBenchmark(benchmark::State &state, bool wall)
{
    for (auto _ : state) {
        const Window w = measureRoom(wall);
        if (!w.error.isEmpty()) {
            state.SkipWithError(qPrintable(w.error));
            break;
        }
        state.SetIterationTime(w.seconds);
        state.counters[kGuiShare] = 100 * w.guiShare;
        state.counters[kProcessShare] = 100 * w.processShare;
        state.counters[kRecordsPerSecond] = w.recordsPerSecond;
        state.counters[kGuiMicrosPerRecord] = w.recordsPerSecond > 0 ? 1e6 * w.guiShare / w.recordsPerSecond : 0;
    }
}

// Console output as usual, then the two runs side by side (the medians when
// repeated) and the wall's part of the GUI thread.
class RoomSummary : public LYTest::LYCounterSummary
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %12s %12s %12s %14s\n", "side by side", "GUI thread", "process", "records/s",
                    "GUI us/record");
        for (const char *name : {"NoWall", "Wall"}) {
            const auto it = m_figures.find(name);
            if (it == m_figures.end())
                continue;
            std::map<std::string, double> &v = it->second.values;
            std::printf("%-24s %11.1f%% %11.1f%% %12.0f %14.1f\n",
                        name == std::string("NoWall") ? "NoWall (baseline)" : "Wall (--wall)", v[kGuiShare],
                        v[kProcessShare], v[kRecordsPerSecond], v[kGuiMicrosPerRecord]);
        }
        const auto wall = m_figures.find("Wall");
        const auto bare = m_figures.find("NoWall");
        if (wall != m_figures.end() && bare != m_figures.end()) {
            std::printf("the wall's part of the GUI thread: %.1f points (%.1f us a record)\n",
                        wall->second.values[kGuiShare] - bare->second.values[kGuiShare],
                        wall->second.values[kGuiMicrosPerRecord] - bare->second.values[kGuiMicrosPerRecord]);
        }
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("NoWall", roomBenchmark, false)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Wall", roomBenchmark, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    RoomSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    return 0;
}
