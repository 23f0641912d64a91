// One JSON object of 10,000 and of 100,000 distinct keys, and one of
// 100,000 keys chosen to collide in an unseeded hash (argument -100000), read
// by the view and by LYJsonText::parseObject, beside Qt's parser on the same
// text in the same run (the baseline). Both readers check every object for a
// key named twice; the table at the end gives each one's time as a multiple
// of Qt's. Beside them, LYJsonView::withObject on each text with its first
// key named again at its end ("refused"), as a multiple of the view's time
// on the text it takes.
//
// Then 1,000 chat messages of about 340 bytes whose 17 keys are all plain
// ASCII, 2 to 19 bytes long (what the platforms send), read one by one by
// the view and by parseObject beside Qt's parser on the same messages
// (the baseline): the table gives each reader's time per message and its
// multiple of Qt's. Every key of these goes through the readers' key checks,
// which are meant to cost next to nothing on such keys.
//
// Then the peak resident memory of a process through 300,000 chat messages
// whose keys differ only after a raw NUL byte (Qt's parser takes them for
// one key and loses the memory of the dropped array), read by parseObject
// and by LYJsonView::withObject, beside the same count of ordinary messages
// (the baseline). Each count runs in a child process of its own.
//
// Last, the same through LYJsonText::read for 10,000 texts of about 7.8 KB,
// each with two keys Qt takes for one over two arrays of 1,000 members: a
// lone surrogate escape beside a raw U+FFFD, and a backslash before a byte
// beyond ASCII beside the two surrogates Qt makes of it; beside the same
// count of such texts with ordinary keys (the baseline).
#include "LYBenchmarkSummary.h"
#include "LYJsonText.h"
#include "LYJsonTexts.h"
#include "LYJsonView.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Argument: a number of keys; negative for as many keys chosen so that an
// unseeded hash puts them into one run of slots.
const QByteArray &objectOfKeys(int count)
{
    static std::map<int, QByteArray> texts;
    QByteArray &text = texts[count];
    if (text.isEmpty())
        text = count < 0 ? LYTest::jsonObjectOfCollidingKeys(-count) : LYTest::jsonObjectOfKeys(count);
    return text;
}

// The same object with its first key named again at its end.
const QByteArray &objectOfKeysWithOneAgain(int count)
{
    static std::map<int, QByteArray> texts;
    QByteArray &text = texts[count];
    if (text.isEmpty()) {
        const QByteArray &object = objectOfKeys(count);
        const QByteArray firstKey = object.mid(1, object.indexOf(':') - 1);
        text = object.chopped(1) + ',' + firstKey + ":0}";
    }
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

// LYJsonView::withObject on the text with one key again, which it refuses.
void RefusedWithObject(benchmark::State &state)
{
    const QByteArray &json = objectOfKeysWithOneAgain(int(state.range(0)));
    for (auto _ : state) {
        if (LYJsonView::withObject(json.constData(), json.size(), [](const auto &) {}))
            state.SkipWithError("withObject took the text");
    }
    textBytes(state, json);
}

BENCHMARK(Baseline_QtParser)->Arg(10000)->Arg(100000)->Arg(-100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewRead)->Arg(10000)->Arg(100000)->Arg(-100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseObject)->Arg(10000)->Arg(100000)->Arg(-100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RefusedWithObject)->Arg(10000)->Arg(100000)->Arg(-100000)->Unit(benchmark::kMillisecond);

constexpr int kChatMessages = 1000;
constexpr const char *kMessagesCounter = "messages/s";

// Chat messages as the platforms send them: plain keys, numbers, texts
// beyond ASCII, a nested object and a short list.
const QVector<QByteArray> &chatMessagesOfPlainKeys()
{
    static QVector<QByteArray> messages;
    if (messages.isEmpty()) {
        for (int i = 0; i < kChatMessages; ++i) {
            const QByteArray n = QByteArray::number(i);
            messages.append("{\"cmdid\":\"chatmessage\",\"roomid\":123456,\"fromuid\":" + QByteArray::number(100000 + i)
                            + ",\"fromname\":\"" + QStringLiteral("观众%1").arg(i % 97).toUtf8() + "\",\"content\":\""
                            + QStringLiteral("主播好厉害 666 第%1条").arg(i).toUtf8()
                            + "\",\"level\":" + QByteArray::number(i % 40) + ",\"ip\":\"10.0.0." + QByteArray::number(i % 250)
                            + "\",\"time\":" + QByteArray::number(1700000000 + i)
                            + ",\"permission\":{\"isAdmin\":false,\"fansLevel\":" + QByteArray::number(i % 30)
                            + ",\"guardLevel\":0,\"medalBackground\":\"#ff" + n.rightJustified(4, '0')
                            + "\",\"anchorFansLevelName\":\"fans\"},\"giftIds\":[" + n + "," + n
                            + "],\"messageSequenceNo\":" + n + ",\"showStyle\":1}");
        }
    }
    return messages;
}

template <typename Read>
void readChatMessages(benchmark::State &state, Read read)
{
    const QVector<QByteArray> &messages = chatMessagesOfPlainKeys();
    for (auto _ : state) {
        for (const QByteArray &message : messages) {
            if (!read(message)) {
                state.SkipWithError("the message was refused");
                return;
            }
        }
    }
    state.counters[kMessagesCounter] =
        benchmark::Counter(double(messages.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void PlainKeys_QtParser(benchmark::State &state)
{
    readChatMessages(state, [](const QByteArray &message) {
        const QJsonObject object = QJsonDocument::fromJson(message).object();
        benchmark::DoNotOptimize(object.size());
        return !object.isEmpty();
    });
}

void PlainKeys_ViewRead(benchmark::State &state)
{
    readChatMessages(state, [](const QByteArray &message) {
        LYJsonView view;
        const bool read = view.read(message.constData(), message.size());
        benchmark::DoNotOptimize(view.object().size());
        return read;
    });
}

void PlainKeys_ParseObject(benchmark::State &state)
{
    readChatMessages(state, [](const QByteArray &message) {
        QJsonObject object;
        const bool read = LYJsonText::parseObject(message.constData(), message.size(), &object);
        benchmark::DoNotOptimize(object.size());
        return read;
    });
}

BENCHMARK(PlainKeys_QtParser)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainKeys_ViewRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainKeys_ParseObject)->Unit(benchmark::kMicrosecond);

constexpr int kMessages = 300000;
constexpr const char *kPeakCounter = "peak_rss_kB";

// A chat message of about 150 bytes with two lists of 20 numbers; with
// rawNul their keys differ only after a raw NUL byte.
QByteArray chatMessage(bool rawNul)
{
    QByteArray list = "[";
    for (int i = 1; i <= 20; ++i)
        list += QByteArray::number(i) + (i < 20 ? "," : "]");
    const QByteArray a = rawNul ? QByteArray("l\0a", 3) : QByteArray("la");
    const QByteArray b = rawNul ? QByteArray("l\0b", 3) : QByteArray("lb");
    return "{\"cmdid\":\"chatmessage\",\"content\":\"666\",\"" + a + "\":" + list + ",\"" + b + "\":" + list + '}';
}

// Runs read on the message count times in a child process; its peak
// resident size in kB, 0 when the child failed.
template <typename Read>
long peakResidentKb(const QByteArray &message, int count, Read read)
{
    const pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < count; ++i)
            read(message);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return usage.ru_maxrss;
}

template <typename Read>
void reportPeak(benchmark::State &state, const QByteArray &message, int count, Read read)
{
    long peak = 0;
    for (auto _ : state)
        peak = peakResidentKb(message, count, read);
    if (!peak)
        state.SkipWithError("the child process failed");
    state.counters[kPeakCounter] = double(peak);
}

void PeakRss_ParseObject(benchmark::State &state)
{
    reportPeak(state, chatMessage(state.range(0) != 0), kMessages, [](const QByteArray &message) {
        QJsonObject object;
        benchmark::DoNotOptimize(LYJsonText::parseObject(message.constData(), message.size(), &object));
    });
}

void PeakRss_WithObject(benchmark::State &state)
{
    reportPeak(state, chatMessage(state.range(0) != 0), kMessages, [](const QByteArray &message) {
        benchmark::DoNotOptimize(
            LYJsonView::withObject(message.constData(), message.size(), [](const auto &object) {
                benchmark::DoNotOptimize(object.size());
            }));
    });
}

// Argument 0: ordinary messages (the baseline), 1: raw NUL keys.
BENCHMARK(PeakRss_ParseObject)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakRss_WithObject)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kTexts = 10000;
enum KeyPair { OrdinaryKeys, LoneSurrogateAndFffd, BackslashAndSurrogates, KeyPairs };
const char *const kKeyPairNames[KeyPairs] = {"ordinary", "lone surrogate", "backslash+byte"};

// About 7.8 KB: two arrays of the numbers 0 to 999 under the pair's keys.
QByteArray textOfTwoArrays(int pair)
{
    static const QByteArray keys[KeyPairs][2] = {
        {"la", "lb"},
        {"\\ud800", "\xef\xbf\xbd"},
        {"\\\xc3", "\\ud7bf\\udfc3"},
    };
    QByteArray list = "[";
    for (int i = 0; i < 1000; ++i)
        list += QByteArray::number(i) + (i < 999 ? "," : "]");
    return "{\"" + keys[pair][0] + "\":" + list + ",\"" + keys[pair][1] + "\":" + list + '}';
}

void PeakRss_Read(benchmark::State &state)
{
    reportPeak(state, textOfTwoArrays(int(state.range(0))), kTexts, [](const QByteArray &text) {
        benchmark::DoNotOptimize(LYJsonText::read(text).isNull());
    });
}

// Argument: a KeyPair.
BENCHMARK(PeakRss_Read)->DenseRange(OrdinaryKeys, KeyPairs - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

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
            const auto peak = run.counters.find(kPeakCounter);
            if (peak != run.counters.end())
                f.peakKb = peak->second.value;
            const auto messages = run.counters.find(kMessagesCounter);
            if (messages != run.counters.end())
                f.messagesPerSecond = messages->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-14s %10s %10s %8s %14s %8s %12s %8s\n", "keys", "Qt ms", "view ms", "vs Qt",
                    "parseObject ms", "vs Qt", "refused ms", "vs view");
        for (auto &[keys, figures] : m_figures) {
            if (figures.count("Baseline_QtParser") == 0)
                continue;
            const double qt = figures["Baseline_QtParser"].milliseconds;
            const double view = figures["ViewRead"].milliseconds;
            const double parse = figures["ParseObject"].milliseconds;
            const double refused = figures["RefusedWithObject"].milliseconds;
            const std::string label = keys[0] == '-' ? keys.substr(1) + " chosen" : keys;
            std::printf("%-14s %10.2f %10.2f %7.2fx %14.2f %7.2fx %12.2f %7.2fx\n", label.c_str(), qt, view,
                        qt > 0 ? view / qt : 0, parse, qt > 0 ? parse / qt : 0, refused,
                        view > 0 ? refused / view : 0);
        }
        std::map<std::string, Figure> &plain = m_figures[""];
        const double qtRate = plain["PlainKeys_QtParser"].messagesPerSecond;
        if (qtRate > 0) {
            // Nanoseconds per message, from the rates.
            const auto perMessage = [](double rate) { return rate > 0 ? 1e9 / rate : 0; };
            const double qt = perMessage(qtRate);
            const double view = perMessage(plain["PlainKeys_ViewRead"].messagesPerSecond);
            const double parse = perMessage(plain["PlainKeys_ParseObject"].messagesPerSecond);
            std::printf("\n%-34s %10s %10s %8s %14s %8s\n", "chat messages of plain keys", "Qt ns", "view ns", "vs Qt",
                        "parseObject ns", "vs Qt");
            std::printf("%-34s %10.0f %10.0f %7.2fx %14.0f %7.2fx\n", "per message", qt, view, view / qt, parse,
                        parse / qt);
        }
        bool peakHeader = false;
        for (const char *name : {"PeakRss_ParseObject", "PeakRss_WithObject"}) {
            const double ordinary = m_figures["0"][name].peakKb;
            const double rawNul = m_figures["1"][name].peakKb;
            if (ordinary <= 0 && rawNul <= 0)
                continue;
            if (!peakHeader) {
                std::printf("\npeak resident kB, %d messages  %14s %14s %12s\n", kMessages, "ordinary",
                            "raw NUL keys", "difference");
                peakHeader = true;
            }
            std::printf("%-32s %14.0f %14.0f %12.0f\n", name + 8, ordinary, rawNul, rawNul - ordinary);
        }
        const double ordinaryText = m_figures["0"]["PeakRss_Read"].peakKb;
        if (ordinaryText > 0) {
            std::printf("\npeak resident kB, %d texts of %d bytes, through read  %14s %12s\n", kTexts,
                        int(textOfTwoArrays(OrdinaryKeys).size()), "peak", "difference");
            for (int pair = OrdinaryKeys; pair < KeyPairs; ++pair) {
                const double peak = m_figures[std::to_string(pair)]["PeakRss_Read"].peakKb;
                std::printf("%-32s %14.0f %12.0f\n", kKeyPairNames[pair], peak, peak - ordinaryText);
            }
        }
        std::fflush(stdout);
    }

private:
    struct Figure
    {
        double milliseconds = 0;
        double peakKb = 0;
        double messagesPerSecond = 0;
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
