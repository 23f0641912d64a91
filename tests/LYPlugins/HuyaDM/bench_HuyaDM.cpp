// Records per second end to end: the fake's websocket pushes, the page's
// Tars decoding, the bridge, the receiver and its signal, timed by hand from
// the first push of a burst to its last record, waited for in the event loop. Beside it, from the same run:
// the record writer alone on the page records of the same chat, and Qt's
// compact serialisation of the records that arrived (the codec benchmarks'
// baseline). Run by hand: build/bin/bench_HuyaDM.
#include "HuyaRig.h"
#include "HuyaRecordWriter.h"
#include "LYRecordBenchmark.h"
#include "LYTestMain.h"

#include <QApplication>
#include <QJsonDocument>


namespace {

constexpr int kBurst = 1000;

QByteArray pageRecord(int i)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("chatmsg")},
                                     {QStringLiteral("text"), QStringLiteral("u")},
                                     {QStringLiteral("data"), QString::number(i)},
                                     {QStringLiteral("uid"), QString::number(i)}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char *argv[])
{
    LYTest::prepareAppData();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    HuyaRig rig;
    if (!rig.setUp() || !rig.startChat()) {
        std::fprintf(stderr, "the chat did not start against the fakes\n");
        return 1;
    }

    // Counted as they come, without copying what came before.
    LYTest::LYRecordArrivals arrivals;
    QObject::connect(rig.dm.get(), &Rara::HuyaDM::receiveMsg, [&arrivals](const QString &, int kind) {
        if (kind != DanMuStatus)
            arrivals.arrived();
    });
    int sent = 0;
    benchmark::RegisterBenchmark("EndToEnd", [&](benchmark::State &state) {
        int64_t records = 0;
        for (auto _ : state) {
            const int64_t before = arrivals.count();
            arrivals.startClock();
            for (int i = 0; i < kBurst; ++i)
                rig.chat.pushChat(sent + i, QStringLiteral("u"), QString::number(sent + i));
            sent += kBurst;
            if (!arrivals.waitFor(before + kBurst, 120000)) {
                state.SkipWithError("records were lost");
                break;
            }
            state.SetIterationTime(arrivals.secondsToReach());
            records += kBurst;
        }
        state.counters[LYTest::kRecordsPerSecond] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

    QVector<QByteArray> pageRecords;
    for (int i = 0; i < kBurst; ++i)
        pageRecords.append(pageRecord(i));
    benchmark::RegisterBenchmark("RecordWriterOnly", [=](benchmark::State &state) {
        LYTest::LYRecordCounter counter;
        const Rara::HuyaRecordWriter writer([&counter](const QString &text, int kind) { counter(text, kind); });
        for (auto _ : state) {
            for (const QByteArray &record : pageRecords)
                writer.write(record);
        }
        state.counters[LYTest::kRecordsPerSecond] = benchmark::Counter(double(counter.records), benchmark::Counter::kIsRate);
    })->Unit(benchmark::kMicrosecond);

    // Registered last so that it serialises records the end-to-end run got.
    benchmark::RegisterBenchmark("Baseline", [&](benchmark::State &state) {
        QVector<QJsonDocument> docs;
        for (const LYTest::LYReceived &r : rig.lines.records()) {
            docs.append(QJsonDocument::fromJson(r.text.toUtf8()));
            if (docs.size() == kBurst)
                break;
        }
        for (auto _ : state) {
            for (const QJsonDocument &doc : qAsConst(docs)) {
                const QByteArray json = doc.toJson(QJsonDocument::Compact);
                benchmark::DoNotOptimize(json.constData());
            }
        }
        state.counters[LYTest::kRecordsPerSecond] =
            benchmark::Counter(double(docs.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    })->Unit(benchmark::kMicrosecond);

    LYTest::LYSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    rig.dm->stopDanMu();
    return 0;
}
