// Records per second end to end: the fake's websocket pushes, the page's
// Tars decoding, the bridge, the receiver and its signal, timed by hand from
// the first push of a burst to its last record, waited for in the event loop.
// Beside it, from the same run: ChannelOnly, the baseline the end-to-end
// figure is set against: the same page records posted by a page that
// receives and decodes nothing, through the same outbox, posts in flight and
// web channel to the same receiver, timed the same way. Every post waits for
// a round trip through the channel, so that is the ceiling of any chat page
// here, and it moves with the machine's load as the end-to-end figure does.
// Then the record writer alone on the same page records, and Qt's compact
// serialisation of the records that arrived (the codec benchmarks'
// baseline). Run by hand: build/bin/bench_HuyaDM.
#include "HuyaRig.h"
#include "HuyaRecordWriter.h"
#include "LYRecordBenchmark.h"
#include "LYPagePosts.h"
#include "LYTestMain.h"

#include <QApplication>
#include <QJsonDocument>

#include <functional>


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
    // Run by hand as it is: offscreen, and the web engine as the tests run it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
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
    // Bursts of kBurst records, each begun by push(first), timed from the
    // push to the burst's last record.
    int sent = 0;
    const auto registerBursts = [&](const char *name, std::function<void(int first)> push) {
        benchmark::RegisterBenchmark(name, [&, push](benchmark::State &state) {
            int64_t records = 0;
            for (auto _ : state) {
                const int64_t before = arrivals.count();
                arrivals.startClock();
                push(sent);
                sent += kBurst;
                if (!arrivals.waitFor(before + kBurst, 120000)) {
                    state.SkipWithError("records were lost");
                    break;
                }
                state.SetIterationTime(arrivals.secondsToReach());
                records += kBurst;
            }
            state.counters[LYTest::kRecordsPerSecond] =
                benchmark::Counter(double(records), benchmark::Counter::kIsRate);
        })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
    };
    registerBursts("EndToEnd", [&rig](int first) {
        for (int i = 0; i < kBurst; ++i)
            rig.chat.pushChat(first + i, QStringLiteral("u"), QString::number(first + i));
    });

    // What the chat page posts for pushChat(n, "u", "<n>").
    const QString pageRecordPattern =
        QStringLiteral("{\"text\":\"u\",\"data\":\"{n}\",\"count\":\"\",\"type\":\"chatmsg\",\"uid\":\"{n}\"}");
    LYTest::LYPagePosts posts([&rig](const QString &text) { rig.dm->reciveDMMsg(text); });
    if (!posts.waitReady(60000)) {
        std::fprintf(stderr, "the posts page did not load\n");
        return 1;
    }
    registerBursts("ChannelOnly", [&](int first) {
        posts.post(pageRecordPattern, first, kBurst, Rara::HuyaDM::kPostsInFlight, Rara::HuyaDM::kMaxWaitingPosts);
    });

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

    LYTest::LYSummaryReporter reporter("ChannelOnly");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    rig.dm->stopDanMu();
    return 0;
}
