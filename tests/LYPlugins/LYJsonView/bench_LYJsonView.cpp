// One JSON object of 10,000 and of 100,000 distinct keys, read by the view
// and by LYJsonText::parseObject, beside Qt's parser on the same text in the
// same run (the baseline). Both readers check every object for a key named
// twice; the table at the end gives each one's time as a multiple of Qt's.
#include "LYBenchmarkSummary.h"
#include "LYJsonText.h"
#include "LYJsonTexts.h"
#include "LYJsonView.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <map>
#include <string>

namespace {

const QByteArray &objectOfKeys(int count)
{
    static std::map<int, QByteArray> texts;
    QByteArray &text = texts[count];
    if (text.isEmpty())
        text = LYTest::jsonObjectOfKeys(count);
    return text;
}

void textBytes(benchmark::State &state, const QByteArray &json)
{
    state.SetBytesProcessed(qint64(state.iterations()) * json.size());
}

void Baseline_QtParser(benchmark::State &state)
{
    const QByteArray &json = objectOfKeys(int(state.range(0)));
    for (auto _ : state) {
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        benchmark::DoNotOptimize(object.size());
    }
    textBytes(state, json);
}

void ViewRead(benchmark::State &state)
{
    const QByteArray &json = objectOfKeys(int(state.range(0)));
    for (auto _ : state) {
        LYJsonView view;
        if (!view.read(json.constData(), json.size()))
            state.SkipWithError("the view refused the text");
        benchmark::DoNotOptimize(view.object().size());
    }
    textBytes(state, json);
}

void ParseObject(benchmark::State &state)
{
    const QByteArray &json = objectOfKeys(int(state.range(0)));
    for (auto _ : state) {
        QJsonObject object;
        if (!LYJsonText::parseObject(json.constData(), json.size(), &object))
            state.SkipWithError("parseObject refused the text");
        benchmark::DoNotOptimize(object.size());
    }
    textBytes(state, json);
}

BENCHMARK(Baseline_QtParser)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseObject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Console output as usual, then per number of keys each reader's time beside
// Qt's (medians when repeated).
class SideBySide : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            Figure &f = m_figures[run.run_name.args][run.run_name.function_name];
            if (!LYTest::standsForItsBenchmark(run, &f.fromMedian))
                continue;
            f.milliseconds = run.GetAdjustedRealTime(); // the benchmarks' unit
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-8s %12s %12s %8s %14s %8s\n", "keys", "Qt ms", "view ms", "vs Qt", "parseObject ms",
                    "vs Qt");
        for (auto &[keys, figures] : m_figures) {
            const double qt = figures["Baseline_QtParser"].milliseconds;
            const double view = figures["ViewRead"].milliseconds;
            const double parse = figures["ParseObject"].milliseconds;
            std::printf("%-8s %12.2f %12.2f %7.2fx %14.2f %7.2fx\n", keys.c_str(), qt, view, qt > 0 ? view / qt : 0,
                        parse, qt > 0 ? parse / qt : 0);
        }
        std::fflush(stdout);
    }

private:
    struct Figure
    {
        double milliseconds = 0;
        bool fromMedian = false;
    };
    std::map<std::string, std::map<std::string, Figure>> m_figures;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
