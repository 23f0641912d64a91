// Records per second from a captured-style chat stream: mostly chat, some
// gifts and entries, fed in reads of uneven size so frames straddle reads.
#include "LYUnevenReads.h"
#include "DouyuCodec.h"
#include "DouyuRecordWriter.h"
#include "LYFakeDouyuServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QDir>
#include <QTemporaryDir>

namespace {

using LYTest::LYFakeDouyuServer;

QByteArray capturedStream(int messages)
{
    QByteArray stream = LYFakeDouyuServer::loginAnswer();
    for (int i = 0; i < messages; ++i) {
        const QString uid = QString::number(100000 + i);
        const QString name = QStringLiteral("观众%1").arg(i % 97);
        switch (i % 10) {
        case 0:
        case 5:
            stream += LYFakeDouyuServer::giftMessage(uid, name, QString::number(100 + i % 7),
                                                     QString::number(1 + i % 3), QString::number(i % 20),
                                                     QStringLiteral("15"), QStringLiteral("avatar/face/201712/abc"));
            break;
        case 7:
            stream += LYFakeDouyuServer::entryMessage(uid, name, QString::number(i % 9), QStringLiteral("30"),
                                                      QStringLiteral("avatar/face/201712/abc"));
            break;
        default:
            stream += LYFakeDouyuServer::chatMessage(uid, name, QStringLiteral("主播好厉害 666 第%1条 / type @").arg(i),
                                                     QStringLiteral("12"), QStringLiteral("avatar/face/201712/abc"));
        }
    }
    return stream;
}

const QString kGiftEntry = QStringLiteral(
    "{\"name\": \"火箭\", \"id\": \"100\", \"price\": 50000, \"iconUrl\": \"https://icon.test/100.png\"}");

void BM_DecodeOnly(benchmark::State &state)
{
    const QByteArray stream = capturedStream(1000);
    int64_t messages = 0;
    for (auto _ : state) {
        Rara::DouyuCodec codec([&](Rara::DouyuCodec::Event, const Rara::DouyuMessage &m) {
            benchmark::DoNotOptimize(m.pairs().size());
            ++messages;
        });
        LYTest::feedInUnevenReads(stream, [&](const char *d, int n) { codec.feed(d, n); });
    }
    state.counters["messages/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeToRecords(benchmark::State &state)
{
    const QByteArray stream = capturedStream(1000);
    int64_t records = 0;
    const Rara::DouyuRecordWriter writer([](const QString &id) { return LYGiftEntry::fromObject(id, QJsonDocument::fromJson(kGiftEntry.toUtf8()).object()); },
                                         [&](const QString &text, int) {
                                             benchmark::DoNotOptimize(text.size());
                                             ++records;
                                         },
                                         QUrl(QStringLiteral("https://img.test")));
    for (auto _ : state) {
        Rara::DouyuCodec codec([&](Rara::DouyuCodec::Event, const Rara::DouyuMessage &m) { writer.write(m); });
        LYTest::feedInUnevenReads(stream, [&](const char *d, int n) { codec.feed(d, n); });
    }
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_DecodeToRecords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Keep the run away from the user's files and the terminal quiet: entry
    // messages go to the (switched-off) session log and the debug output.
    QTemporaryDir appData;
    qputenv("APPDATA", QDir::toNativeSeparators(appData.path()).toLocal8Bit());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
