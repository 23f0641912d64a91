#pragma once

// What the codec benchmarks share: a gift table of a realistic size in the
// real gift table's cache, a sink that counts records, the baseline (Qt's
// compact serialisation of the same records) and a run that prints the
// three figures side by side at the end. Include from benchmark sources only.

#include "LYBenchmarkSummary.h"
#include "LYTempAppData.h"
#include "LYUnevenReads.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVector>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace LYTest {

// Counter names the summary reads.
constexpr const char *kMessagesPerSecond = "messages/s";
constexpr const char *kRecordsPerSecond = "records/s";

// Writes <app-data>/Deveruv/DanMuGiftJson/<fileName>: count gifts with the
// ids firstId, firstId + 1, ..., each with a name, a price and an icon.
inline void writeGiftCache(const LYTempAppData &appData, const QString &fileName, int firstId, int count,
                           int price)
{
    QJsonObject table;
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(firstId + i);
        table.insert(id, QJsonObject{{QStringLiteral("name"), QStringLiteral("礼物%1").arg(id)},
                                     {QStringLiteral("id"), id},
                                     {QStringLiteral("price"), price + i % 10},
                                     {QStringLiteral("iconUrl"), QStringLiteral("https://icon.test/%1.png").arg(id)}});
    }
    QFile file(appData.file(QStringLiteral("Deveruv/DanMuGiftJson/") + fileName));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(table).toJson());
}

// Counts a record writer's output: records (JSON) apart from plain lines,
// and keeps the records when asked.
struct LYRecordCounter
{
    int64_t records = 0;
    int64_t lines = 0;
    QVector<QString> *kept = nullptr;

    void operator()(const QString &text, int kind)
    {
        benchmark::DoNotOptimize(text.constData());
        // Kinds 1 (text) and 7 (status) are plain lines.
        if (kind == 1 || kind == 7) {
            ++lines;
            return;
        }
        ++records;
        if (kept)
            kept->append(text);
    }
};

// Counts records as they arrive and waits for a number of them in the event
// loop, woken by the record that reaches it rather than by polling; notes
// when that record came, on a clock the caller starts before its first push.
class LYRecordArrivals
{
public:
    // Call for every record.
    void arrived()
    {
        ++m_count;
        if (m_loop && m_count >= m_target) {
            m_reachedNs = m_clock.nsecsElapsed();
            m_loop->quit();
        }
    }
    int64_t count() const { return m_count; }
    void startClock() { m_clock.start(); }
    // Runs the event loop until count() reaches n; false when timeoutMs passed first.
    bool waitFor(int64_t n, int timeoutMs)
    {
        if (m_count >= n) {
            m_reachedNs = m_clock.nsecsElapsed();
            return true;
        }
        QEventLoop loop;
        m_target = n;
        m_loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
        return m_count >= n;
    }
    // Seconds from startClock() to the record that ended the last wait.
    double secondsToReach() const { return double(m_reachedNs) / 1e9; }

private:
    int64_t m_count = 0;
    int64_t m_target = 0;
    qint64 m_reachedNs = 0;
    QEventLoop *m_loop = nullptr;
    QElapsedTimer m_clock;
};

// One pass of a codec over the stream, in uneven reads; every message it
// delivers goes to onMessage.
template <typename Codec, typename OnMessage>
void decodeStream(const QByteArray &stream, OnMessage onMessage)
{
    Codec codec([&](typename Codec::Event, const auto &message) { onMessage(message); });
    feedInUnevenReads(stream, [&](const char *data, int size) { codec.feed(data, size); });
}

// Registers the three benchmarks over one captured stream:
//   DecodeOnly       the codec alone
//   DecodeToRecords  the codec and the record writer that makeWriter(counter)
//                    returns, writing to counter
//   Baseline         one QJsonDocument::toJson(Compact) of each record that
//                    DecodeToRecords writes, parsed beforehand
// MB/s is of the stream in all three, so they read side by side.
template <typename Codec, typename MakeWriter>
void registerRecordBenchmarks(const QByteArray &stream, MakeWriter makeWriter)
{
    const auto toRecords = [makeWriter](const QByteArray &stream, LYRecordCounter &counter) {
        const auto writer = makeWriter(counter);
        decodeStream<Codec>(stream, [&writer](const auto &message) { writer.write(message); });
    };
    QVector<QString> records;
    LYRecordCounter keep;
    keep.kept = &records;
    toRecords(stream, keep);
    QVector<QJsonDocument> docs;
    for (const QString &text : qAsConst(records))
        docs.append(QJsonDocument::fromJson(text.toUtf8()));

    const int64_t size = stream.size();
    const auto streamBytes = [size](benchmark::State &state) { state.SetBytesProcessed(state.iterations() * size); };
    benchmark::RegisterBenchmark("DecodeOnly", [=](benchmark::State &state) {
        int64_t messages = 0;
        for (auto _ : state) {
            decodeStream<Codec>(stream, [&messages](const auto &message) {
                benchmark::DoNotOptimize(&message);
                ++messages;
            });
        }
        state.counters[kMessagesPerSecond] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
        streamBytes(state);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DecodeToRecords", [=](benchmark::State &state) {
        LYRecordCounter counter;
        for (auto _ : state)
            toRecords(stream, counter);
        state.counters[kRecordsPerSecond] = benchmark::Counter(double(counter.records), benchmark::Counter::kIsRate);
        streamBytes(state);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Baseline", [=](benchmark::State &state) {
        for (auto _ : state) {
            for (const QJsonDocument &doc : docs) {
                const QByteArray json = doc.toJson(QJsonDocument::Compact);
                benchmark::DoNotOptimize(json.constData());
            }
        }
        state.counters[kRecordsPerSecond] =
            benchmark::Counter(double(docs.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
        streamBytes(state);
    })->Unit(benchmark::kMicrosecond);
}

// Console output as usual, then one line per benchmark with its rate, its
// MB/s and the rate against the baseline's (the benchmark named "Baseline"),
// and against a second benchmark's when one is named.
class LYSummaryReporter : public benchmark::ConsoleReporter
{
public:
    LYSummaryReporter() = default;
    explicit LYSummaryReporter(std::string reference)
        : m_reference(std::move(reference))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            Figure &f = figure(run.run_name.function_name);
            if (!standsForItsBenchmark(run, &f.fromMedian))
                continue;
            f.rate = 0;
            f.unit.clear();
            for (const char *name : {kRecordsPerSecond, kMessagesPerSecond}) {
                const auto it = run.counters.find(name);
                if (it != run.counters.end()) {
                    f.rate = it->second.value;
                    f.unit = name;
                    break;
                }
            }
            const auto bytes = run.counters.find("bytes_per_second");
            f.megabytes = bytes != run.counters.end() ? bytes->second.value / 1e6 : 0;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double base = figure("Baseline").rate;
        const double reference = m_reference.empty() ? 0 : figure(m_reference).rate;
        std::printf("\n%-28s %14s %12s %10s  ", "side by side", "rate", "unit", "MB/s");
        if (m_reference.empty())
            std::printf("vs toJson(Compact)\n");
        else
            std::printf("%-18s  vs %s\n", "vs toJson(Compact)", m_reference.c_str());
        const auto ratio = [](const Figure &f, double against) {
            std::string text = "-";
            if (against > 0 && f.unit == kRecordsPerSecond) {
                char number[32];
                std::snprintf(number, sizeof number, "%.2fx", f.rate / against);
                text = number;
            }
            return text;
        };
        for (const Figure &f : m_figures) {
            if (f.unit.empty())
                continue;
            std::printf("%-28s %14.0f %12s %10.1f  ", f.name.c_str(), f.rate, f.unit.c_str(), f.megabytes);
            if (m_reference.empty())
                std::printf("%s\n", ratio(f, base).c_str());
            else
                std::printf("%-18s  %s\n", ratio(f, base).c_str(), ratio(f, reference).c_str());
        }
        std::fflush(stdout);
    }

private:
    struct Figure
    {
        std::string name;
        double rate = 0;
        std::string unit;
        double megabytes = 0;
        bool fromMedian = false;
    };
    // In the order the benchmarks ran.
    Figure &figure(const std::string &name)
    {
        for (Figure &f : m_figures) {
            if (f.name == name)
                return f;
        }
        m_figures.push_back(Figure());
        m_figures.back().name = name;
        return m_figures.back();
    }

    std::vector<Figure> m_figures;
    std::string m_reference;
};

// The benchmark program's main after its set-up: runs what the command line
// asks for with the summary at the end.
// reference: a second benchmark to set every rate against, if any.
inline int runRecordBenchmarks(int argc, char **argv, const std::string &reference = std::string())
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    LYSummaryReporter reporter(reference);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace LYTest
