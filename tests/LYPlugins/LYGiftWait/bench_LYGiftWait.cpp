// What a flood of chat costs a Douyu receiver in a room's first session while
// its first gift waits for the gift list, beside the same flood with the list
// already loaded (the baseline, same run). The real DouyuDM against the
// loopback fakes, [Limits] giftlist.firstWaitMs = 3000: a gift, then 150,000
// chats at 50,000 a second, written by the fake chat server's thread in
// batches of 100 every 2 ms, taken by a receiveMsg slot on the main thread.
// In the flood's row the gift list stalls; in the baseline it was answered
// before the gift came.
//
// A third row stops the chat in the middle of such a flood (the list
// loaded), with a host that spends 50 us on each record: the stop lets out
// what had been read before it and returns, however the flood goes on.
//
// Figures, each row in a child process of its own so that peaks do not mix:
// the longest the main thread's event loop went without turning (the largest
// gap between ticks of a 1 ms timer, from the flood's start to the last
// record), the growth of resident memory over that time (peak minus what it
// was before), when the last record came (from the flood's first write), how
// long the fake took to write the flood, and how many records came.
#include "DouyuDM.h"
#include "LYBenchChild.h"
#include "LYBenchmarkSummary.h"
#include "LYDanMuRecord.h"
#include "LYDouyuFlood.h"
#include "LYDouyuRoom.h"
#include "LYProcessMemory.h"
#include "LYWaitFor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

using LYTest::LYFakeDouyuServer;
using LYTest::LYHttpAnswer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 50000; // chats a second
constexpr int kSeconds = 3;
constexpr int kChats = kRate * kSeconds;
constexpr int kWaitMs = 3000;
constexpr int kRecords = kChats + 1; // the gift and the chats
constexpr int kGiveUpMs = 60000;

const char *const kFreeze = "freeze ms";
const char *const kGrowth = "growth MB";
const char *const kLastRecord = "last record ms";
const char *const kFlood = "flood ms";
const char *const kCount = "records";
const char *const kStopMs = "stop ms";
const char *const kLetOut = "let out";
const char *const kSentAtStop = "sent at stop";
const char *const kQueuedAtStop = "queued at stop";
const char *const kAfterStop = "after stop";

// The stop's row: the host's cost per record, and when the stop comes.
constexpr int kHostSlotUs = 50;
constexpr int kStopAfterMs = 1000;

const QByteArray kGiftList = R"({"code":0,"data":{"55":{"name":"火箭","price":200,"iconUrl":""}}})";

using Flood = LYTest::LYDouyuFlood;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

enum Row { ListLoaded, FloodDuringTheWait, StopDuringTheFlood };

struct Figures
{
    double freezeMs = 0;
    double growthMb = 0;
    double lastRecordMs = 0;
    double floodMs = 0;
    double records = 0;
    double stopMs = 0;
    double letOut = 0;
    double sentAtStop = 0;
    double queuedAtStop = 0;
    double afterStop = 0;
    char error[120] = {};
};

Figures failed(const char *why)
{
    return LYTest::failedFigures<Figures>(why);
}

Figures runRow(Row row)
{
    Flood flood; // outlives the fake's thread, which calls it
    LYTest::LYDouyuRoom room;
    if (!room.open({{QStringLiteral("giftlist.firstWaitMs"), kWaitMs}}))
        return failed("the fakes do not listen");
    room.http->setDefaultAnswer(row == ListLoaded ? LYHttpAnswer::make(200, kGiftList, "application/json")
                                                  : LYHttpAnswer::stall());
    // Before the receiver: it may still write records as it goes.
    int records = 0;
    Clock::time_point lastRecord;
    Rara::DouyuDM dm;
    QObject::connect(&dm, &Rara::DouyuDM::receiveMsg, &dm, [&](QString, int kind) {
        if (kind == DanMuGift || kind == DanMuBarrage) {
            ++records;
            lastRecord = Clock::now();
        }
    });
    dm.startDanMu(LYTest::LYDouyuRoom::site() + QStringLiteral("/4321"));
    if (!room.chat->waitForRequests(QStringLiteral("joingroup"), 1, 30000))
        return failed("the receiver did not join the room");
    if (row == ListLoaded && !LYTest::waitFor([&] { return !dm.awaitsFirstGiftList(); }, 30000))
        return failed("the gift list did not load");
    if (row == FloodDuringTheWait && !dm.awaitsFirstGiftList())
        return failed("the receiver does not wait for the gift list");
    room.chat->push(LYFakeDouyuServer::giftMessage(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("55"),
                                                   QStringLiteral("3")));
    const bool giftTaken = row == ListLoaded ? LYTest::waitFor([&] { return records == 1; }, 30000)
                                             : LYTest::waitFor([&] { return dm.isHoldingRecords(); }, 30000);
    if (!giftTaken)
        return failed(row == ListLoaded ? "the gift did not come" : "the gift was not held");

    LYTest::resetPeakResident();
    const double beforeKb = LYTest::processStatusKb("VmRSS:");
    double longestMs = 0;
    Clock::time_point lastTick = Clock::now();
    const Clock::time_point giveUp = lastTick + std::chrono::milliseconds(kGiveUpMs);
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    // The tick after the last record also measures the turn that brought it.
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        longestMs = std::max(longestMs, msBetween(lastTick, now));
        lastTick = now;
        if (records >= kRecords || now > giveUp)
            loop.quit();
    });
    ticks.start();
    flood.start(*room.chat, kChats, kRate);
    loop.exec();

    Figures f;
    f.freezeMs = longestMs;
    f.growthMb = (LYTest::processStatusKb("VmHWM:") - beforeKb) / 1024;
    f.lastRecordMs = msBetween(flood.first(), lastRecord);
    f.floodMs = msBetween(flood.first(), flood.last());
    f.records = records;
    return f;
}

// The stop's row: the flood runs, the host takes 50 us a record, and the
// stop comes a second into the flood.
Figures runStopRow()
{
    Flood flood;
    LYTest::LYDouyuRoom room;
    if (!room.open())
        return failed("the fakes do not listen");
    room.http->setDefaultAnswer(LYHttpAnswer::make(200, kGiftList, "application/json"));
    int records = 0;
    bool stopping = false;
    bool stopped = false;
    int letOut = 0;
    int afterStop = 0;
    Rara::DouyuDM dm;
    QObject::connect(&dm, &Rara::DouyuDM::receiveMsg, &dm, [&](QString text, int kind) {
        if (kind == DanMuStatus) {
            stopped = stopped || text == LYDanMuStatusText::left();
            return;
        }
        ++records;
        letOut += stopping;
        afterStop += stopped;
        const Clock::time_point until = Clock::now() + std::chrono::microseconds(kHostSlotUs);
        while (Clock::now() < until) {
        }
    });
    dm.startDanMu(LYTest::LYDouyuRoom::site() + QStringLiteral("/4321"));
    if (!room.chat->waitForRequests(QStringLiteral("joingroup"), 1, 30000))
        return failed("the receiver did not join the room");
    if (!LYTest::waitFor([&] { return !dm.awaitsFirstGiftList(); }, 30000))
        return failed("the gift list did not load");
    flood.start(*room.chat, kChats, kRate);
    if (!LYTest::waitFor([&] { return flood.written() > 0 && msBetween(flood.first(), Clock::now()) >= kStopAfterMs; },
                         30000, 1))
        return failed("the flood did not begin");
    Figures f;
    f.sentAtStop = flood.written();
    f.queuedAtStop = dm.queuedRecords();
    const Clock::time_point calledAt = Clock::now();
    stopping = true;
    dm.stopDanMu();
    stopping = false;
    f.stopMs = msBetween(calledAt, Clock::now());
    // The stop closed the connection: the flood goes no further, and
    // anything still on its way comes now.
    flood.stop();
    QTest::qWait(500);
    f.letOut = letOut;
    f.afterStop = afterStop;
    f.records = records;
    f.floodMs = msBetween(flood.first(), flood.last());
    return f;
}

// The row in a child process that starts with nothing of the others.
Figures inChild(Row row)
{
    return LYTest::inChildProcess<Figures>("bench_LYGiftWait", [row] {
        return row == StopDuringTheFlood ? runStopRow() : runRow(row);
    });
}

void measure(benchmark::State &state, Row row)
{
    Figures f;
    for (auto _ : state)
        f = inChild(row);
    if (f.error[0]) {
        state.SkipWithError(f.error);
        return;
    }
    state.counters[kFreeze] = f.freezeMs;
    state.counters[kGrowth] = f.growthMb;
    state.counters[kLastRecord] = f.lastRecordMs;
    state.counters[kFlood] = f.floodMs;
    state.counters[kCount] = f.records;
    if (row == StopDuringTheFlood) {
        state.counters[kStopMs] = f.stopMs;
        state.counters[kLetOut] = f.letOut;
        state.counters[kSentAtStop] = f.sentAtStop;
        state.counters[kQueuedAtStop] = f.queuedAtStop;
        state.counters[kAfterStop] = f.afterStop;
    }
}

void BM_ListAlreadyLoaded(benchmark::State &state)
{
    measure(state, ListLoaded);
}
BENCHMARK(BM_ListAlreadyLoaded)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloodDuringTheWait(benchmark::State &state)
{
    measure(state, FloodDuringTheWait);
}
BENCHMARK(BM_FloodDuringTheWait)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StopDuringTheFlood(benchmark::State &state)
{
    measure(state, StopDuringTheFlood);
}
BENCHMARK(BM_StopDuringTheFlood)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Console output as usual, then the flood's figures beside the baseline's.
class Summary : public LYTest::LYCounterSummary
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nDouyu, first session, giftlist.firstWaitMs %d: a gift, then %d chats of %d bytes at %d a second\n",
                    kWaitMs, kChats, int(Flood::chatTemplate().size()), kRate);
        std::printf("%-26s %20s %22s\n", "", "list already loaded", "flood during the wait");
        const std::pair<const char *, const char *> lines[] = {{kFreeze, "longest freeze, ms"},
                                                               {kGrowth, "memory growth, MB"},
                                                               {kLastRecord, "last record after, ms"},
                                                               {kFlood, "flood written in, ms"},
                                                               {kCount, "records"}};
        for (const auto &line : lines)
            std::printf("%-26s %20s %22s\n", line.second, cell("BM_ListAlreadyLoaded", line.first).c_str(),
                        cell("BM_FloodDuringTheWait", line.first).c_str());
        std::printf("(records: %d sent, the gift and the chats)\n", kRecords);
        std::printf("\nA stop %d ms into the same flood (list loaded), the host taking %d us a record\n", kStopAfterMs,
                    kHostSlotUs);
        const std::pair<const char *, const char *> stopLines[] = {{kSentAtStop, "chats sent at the call"},
                                                                   {kQueuedAtStop, "records queued at the call"},
                                                                   {kLetOut, "records the stop let out"},
                                                                   {kStopMs, "stop took, ms"},
                                                                   {kAfterStop, "records after its lines"},
                                                                   {kFlood, "flood written in, ms"}};
        for (const auto &line : stopLines)
            std::printf("%-30s %12s\n", line.second, cell("BM_StopDuringTheFlood", line.first).c_str());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
