// The chat wall under a flood, offscreen: records rendered per second with
// speech, gift animation and ledger on, beside a baseline — a bare text view
// (500 blocks, no undo) taking the same records as the same paragraphs — and
// the process's resident memory before and after 100,000 records.

#include "LYDanMuRecord.h"
#include "LYDanMuUI.h"
#include "LYDataBase.h"
#include "LYTempAppData.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVector>

#include <cstdio>

namespace {

struct Record
{
    QString text;
    int kind;
    QString paragraph; // what the baseline appends for it
};

QString paragraph(const QString &colour, const QString &content)
{
    return QStringLiteral("<p style=\" margin-top:10px; margin-bottom:0px; font-size:12px;\"><span style=\"color:") +
           colour + QStringLiteral(";\">") + content.toHtmlEscaped() + QStringLiteral("</span></p>");
}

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
                        paragraph(QStringLiteral("#ff3e3d"), user + QStringLiteral(" 送出了 ") + d.giftName)});
            break;
        }
        case 7: {
            LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("3"), QStringLiteral("douyu"));
            d.name = user;
            d.noble = QStringLiteral("3");
            d.hasNobleSymbol = true;
            d.nobleSymbol = QStringLiteral("子爵");
            out.append({LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), 10, QString()});
            break;
        }
        case 9:
            out.append({QStringLiteral("欢迎来到直播间"), 1, paragraph(QStringLiteral("#62fff5"), "欢迎来到直播间")});
            break;
        default: {
            LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("1"), QStringLiteral("douyu"));
            d.name = user;
            d.message = QStringLiteral("主播好 %1 <b>&").arg(i);
            out.append({LYDanMuRecord::write(LYDanMuRecord::barrage(), d), 4,
                        paragraph(QStringLiteral("#f8f8ff"), user + QStringLiteral(" : ") + d.message)});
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
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

struct Figures
{
    double before = 0;
    double after = 0;
    double afterBaseline = 0;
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

struct Baseline
{
    QTextEdit view;

    Baseline()
    {
        view.setReadOnly(true);
        view.setUndoRedoEnabled(false);
        view.document()->setMaximumBlockCount(500);
        view.resize(280, 700);
        view.show();
    }
    void operator()(const Record &r)
    {
        if (r.paragraph.isEmpty())
            return;
        QTextCursor c(view.document());
        c.movePosition(QTextCursor::End);
        c.insertHtml(r.paragraph);
        c.insertBlock();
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
BENCHMARK(BM_Wall)->Unit(benchmark::kMillisecond);

void BM_Baseline(benchmark::State &state)
{
    Baseline view;
    int64_t n = 0;
    for (auto _ : state) {
        feed(1000, [&view](const Record &r) { view(r); });
        n += 1000;
    }
    state.counters["records/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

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
    state.counters["rss_before_kB"] = g_figures.before;
    state.counters["rss_after_kB"] = g_figures.after;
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
        QCoreApplication::processEvents();
        g_figures.afterBaseline = residentKb() - before;
    }
    state.counters["rss_growth_kB"] = g_figures.afterBaseline;
}
BENCHMARK(BM_Baseline100k)->Iterations(1)->Unit(benchmark::kMillisecond);

// Console output as usual, then the figures side by side.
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
        std::printf("\n%-34s %12s %12s\n", "side by side", "wall", "baseline");
        std::printf("%-34s %12.0f %12.0f\n", "records/s", m_wall, m_baseline);
        std::printf("%-34s %12.0f %12s\n", "resident kB before 100,000", g_figures.before, "-");
        std::printf("%-34s %12.0f %12s\n", "resident kB after 100,000", g_figures.after, "-");
        std::printf("%-34s %12.0f %12.0f\n", "growth kB over 100,000", g_figures.after - g_figures.before,
                    g_figures.afterBaseline);
        std::fflush(stdout);
    }

private:
    double m_wall = 0;
    double m_baseline = 0;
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
