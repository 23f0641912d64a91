// The chat wall under a flood, offscreen: records rendered per second of
// elapsed time with speech, gift animation and ledger on, beside a baseline —
// a plain text view (500 blocks, no undo) that adds the same formatted
// paragraphs once per 16 ms frame, as the wall does, and does nothing else:
// the ceiling the wall is held against — and the process's resident memory
// before and after 100,000 records.

#include "LYDanMuRecord.h"
#include "LYDanMuUI.h"
#include "LYDataBase.h"
#include "LYProcessMemory.h"
#include "LYTempAppData.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFormat>
#include <QTimer>
#include <QVector>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// A piece of a paragraph in one colour, as the wall shows it.
struct Piece
{
    QRgb colour;
    QString text;
};

struct Record
{
    QString text;
    int kind;
    QVector<Piece> paragraph; // what the wall shows for it, empty for none
};

const QRgb Cyan = 0xff62fff5;
const QRgb Ghost = 0xfff8f8ff;
const QRgb Red = 0xffff3e3d;

// Mixed as a busy room is: chat, gifts (repeats among them), VIP entries, notices.
QVector<Record> stream()
{
    QVector<Record> out;
    for (int i = 0; i < 1000; ++i) {
        const QString user = QStringLiteral("观众%1").arg(i % 97);
        switch (i % 10) {
        case 1:
        case 5: {
            LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("4"), QStringLiteral("douyu"));
            d.name = user;
            d.giftName = QStringLiteral("礼物%1").arg(i % 7);
            d.giftCount = QStringLiteral("1");
            d.giftPrice = i % 50 == 1 ? QStringLiteral("100") : QStringLiteral("1");
            out.append({LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), 9,
                        {{Cyan, user}, {Ghost, QStringLiteral(" 送出了 ")}, {Red, d.giftName + QStringLiteral(" * 1")}}});
            break;
        }
        case 7: {
            LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("3"), QStringLiteral("douyu"));
            d.name = user;
            d.noble = QStringLiteral("3");
            d.hasNobleSymbol = true;
            d.nobleSymbol = QStringLiteral("子爵");
            out.append({LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), 10, {}});
            break;
        }
        case 9:
            out.append({QStringLiteral("欢迎来到直播间"), 1, {{Cyan, QStringLiteral("欢迎来到直播间")}}});
            break;
        default: {
            LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("1"), QStringLiteral("douyu"));
            d.name = user;
            d.message = QStringLiteral("主播好 %1 <b>&").arg(i);
            out.append({LYDanMuRecord::write(LYDanMuRecord::barrage(), d), 4,
                        {{Cyan, user + QLatin1Char(' ')}, {Ghost, QStringLiteral(": ") + d.message}}});
        }
        }
    }
    return out;
}

const QVector<Record> &records()
{
    static const QVector<Record> r = stream();
    return r;
}

// Resident memory of this process in kB (0 where /proc is missing).
double residentKb()
{
    return LYTest::processStatusKb("VmRSS:");
}

// Left empty by a benchmark that was filtered out.
struct Figures
{
    std::optional<double> before;
    std::optional<double> after;
    std::optional<double> growthBaseline;
} g_figures;

// Feeds n records, letting the event loop run (paint, queued starts) every 50.
template <typename Feed>
void feed(int64_t n, Feed feedOne)
{
    const QVector<Record> &all = records();
    for (int64_t i = 0; i < n; ++i) {
        const Record &r = all.at(int(i % all.size()));
        feedOne(r);
        if (i % 50 == 49)
            QCoreApplication::processEvents();
    }
}

struct Wall
{
    LYTest::LYTempAppData appData;
    LYDataBase ledger;
    LYDanMuUI wall;

    Wall()
    {
        ledger.initDataBase();
        wall.setDanMuUrl(QStringLiteral("https://www.douyu.com/1"));
        wall.setIsStartUFO(true);
        wall.setIsStartBroadcastGift(true);
        wall.setIsStartBroadcastBarrage(true);
        wall.setIsStartNoblesWelcome(true);
        wall.show();
    }
    void operator()(const Record &r) { wall.showDanmuText(r.text, r.kind); }
};

// The records' paragraphs gathered for a 16 ms frame (or until 500 wait)
// and added as one edit, formatted as the wall formats them.
struct Baseline
{
    QTextEdit view;
    QTimer frame;
    QVector<const Record *> waiting;
    QTextBlockFormat block;

    Baseline()
    {
        view.setReadOnly(true);
        view.setUndoRedoEnabled(false);
        view.document()->setMaximumBlockCount(500);
        view.resize(280, 700);
        view.show();
        block.setTopMargin(10);
        frame.setSingleShot(true);
        frame.setInterval(16);
        QObject::connect(&frame, &QTimer::timeout, [this] { flush(); });
    }
    void operator()(const Record &r)
    {
        if (r.paragraph.isEmpty())
            return;
        waiting.append(&r);
        if (waiting.size() >= 500)
            flush();
        else if (!frame.isActive())
            frame.start();
    }
    void flush()
    {
        frame.stop();
        if (waiting.isEmpty())
            return;
        QTextCursor c(view.document());
        c.movePosition(QTextCursor::End);
        c.beginEditBlock();
        for (const Record *r : qAsConst(waiting)) {
            c.setBlockFormat(block);
            for (const Piece &piece : r->paragraph) {
                QTextCharFormat f;
                f.setForeground(QColor(piece.colour));
                f.setProperty(QTextFormat::FontPixelSize, 12);
                c.insertText(piece.text, f);
            }
            c.insertBlock();
        }
        c.endEditBlock();
        waiting.clear();
        view.setTextCursor(c);
    }
};

void BM_Wall(benchmark::State &state)
{
    Wall wall;
    int64_t n = 0;
    for (auto _ : state) {
        feed(1000, [&wall](const Record &r) { wall(r); });
        // The paragraphs still waiting for their frame go in within the time.
        benchmark::DoNotOptimize(wall.wall.lineCount());
        n += 1000;
    }
    state.counters["records/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
// On elapsed time: the animation thread and the ledger's waits count too.
BENCHMARK(BM_Wall)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Baseline(benchmark::State &state)
{
    Baseline view;
    int64_t n = 0;
    for (auto _ : state) {
        feed(1000, [&view](const Record &r) { view(r); });
        view.flush();
        n += 1000;
    }
    state.counters["records/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);

// Memory: one wall through 100,000 records; a bounded wall ends near where
// it started once its 500 paragraphs and queues are full.
void BM_Wall100k(benchmark::State &state)
{
    for (auto _ : state) {
        Wall wall;
        feed(2000, [&wall](const Record &r) { wall(r); }); // warm: paragraphs and queues full
        QCoreApplication::processEvents();
        g_figures.before = residentKb();
        feed(100000, [&wall](const Record &r) { wall(r); });
        QCoreApplication::processEvents();
        g_figures.after = residentKb();
    }
    state.counters["rss_before_kB"] = g_figures.before.value_or(0);
    state.counters["rss_after_kB"] = g_figures.after.value_or(0);
}
BENCHMARK(BM_Wall100k)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Baseline100k(benchmark::State &state)
{
    for (auto _ : state) {
        Baseline view;
        feed(2000, [&view](const Record &r) { view(r); });
        QCoreApplication::processEvents();
        const double before = residentKb();
        feed(100000, [&view](const Record &r) { view(r); });
        view.flush();
        QCoreApplication::processEvents();
        g_figures.growthBaseline = residentKb() - before;
    }
    state.counters["rss_growth_kB"] = g_figures.growthBaseline.value_or(0);
}
BENCHMARK(BM_Baseline100k)->Iterations(1)->Unit(benchmark::kMillisecond);

// A figure in its column, or "-" where its benchmark did not run.
std::string cell(const std::optional<double> &figure)
{
    char text[32];
    if (figure)
        std::snprintf(text, sizeof text, "%12.0f", *figure);
    else
        std::snprintf(text, sizeof text, "%12s", "-");
    return text;
}

// Console output as usual, then the figures side by side; a row whose
// benchmarks were all filtered out is left out.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto it = run.counters.find("records/s");
            if (run.error_occurred || it == run.counters.end())
                continue;
            // With repetitions, the median stands for the benchmark (it is
            // reported after the single runs, so it has the last word).
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            if (run.run_name.function_name == "BM_Wall")
                m_wall = it->second.value;
            else if (run.run_name.function_name == "BM_Baseline")
                m_baseline = it->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const bool rates = m_wall || m_baseline;
        const bool memory = g_figures.after || g_figures.growthBaseline;
        if (!rates && !memory)
            return;
        std::printf("\n%-34s %12s %12s\n", "side by side", "wall", "baseline");
        if (rates)
            row("records/s, elapsed", m_wall, m_baseline);
        if (memory) {
            std::optional<double> growth;
            if (g_figures.before && g_figures.after)
                growth = *g_figures.after - *g_figures.before;
            if (g_figures.after) {
                row("resident kB before 100,000", g_figures.before, std::nullopt);
                row("resident kB after 100,000", g_figures.after, std::nullopt);
            }
            row("growth kB over 100,000", growth, g_figures.growthBaseline);
        }
        std::printf("(baseline: a plain text view adding the same formatted paragraphs once per 16 ms frame)\n");
        std::fflush(stdout);
    }

private:
    static void row(const char *name, const std::optional<double> &wall, const std::optional<double> &baseline)
    {
        std::printf("%-34s %s %s\n", name, cell(wall).c_str(), cell(baseline).c_str());
    }

    std::optional<double> m_wall;
    std::optional<double> m_baseline;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Banners and dropped entries are logged one by one; the flood would drown the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
