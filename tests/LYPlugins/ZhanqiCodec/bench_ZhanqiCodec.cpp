// Records per second from a captured-style chat stream: mostly chat, some
// gifts (of this room and others), fan notices, car entries and keep-alive
// prompts, fed in reads of uneven size so frames straddle reads.
#include "LYUnevenReads.h"
#include "LYFakeZhanqiServer.h"
#include "ZhanqiCodec.h"
#include "ZhanqiRecordWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QDir>
#include <QTemporaryDir>

namespace {

using LYTest::LYFakeZhanqiServer;

QByteArray capturedStream(int messages)
{
    QByteArray stream = LYFakeZhanqiServer::serverCheckAnswer() + LYFakeZhanqiServer::loginAnswer();
    for (int i = 0; i < messages; ++i) {
        const int uid = 100000 + i;
        const QString name = QStringLiteral("观众%1").arg(i % 97);
        switch (i % 20) {
        case 0:
        case 10:
            stream += LYFakeZhanqiServer::giftMessage(123456, uid, name, 100 + i % 7, QStringLiteral("鲜花"), 1 + i % 3);
            break;
        case 5:
            stream += LYFakeZhanqiServer::giftMessage(777, uid, name, 100, QStringLiteral("鲜花"), 1);
            break;
        case 7:
            stream += LYFakeZhanqiServer::fansLevelNotice(name);
            break;
        case 13:
            stream += LYFakeZhanqiServer::carShow(name, QStringLiteral("开着跑车进入了房间"));
            break;
        case 17:
            stream += LYFakeZhanqiServer::userOnline();
            break;
        case 19:
            stream += LYFakeZhanqiServer::chatMessage(uid, name, QStringLiteral("注意发言"), 30, 1);
            break;
        default:
            stream += LYFakeZhanqiServer::chatMessage(uid, name, QStringLiteral("主播好厉害 666 第%1条 \"引号\"").arg(i),
                                                      i % 40);
        }
    }
    return stream;
}

const QString kGiftEntry = QStringLiteral("{\"name\": \"鲜花\", \"id\": \"100\", \"price\": 15, \"iconUrl\": \"\"}");

void BM_DecodeOnly(benchmark::State &state)
{
    const QByteArray stream = capturedStream(1000);
    int64_t messages = 0;
    for (auto _ : state) {
        Rara::ZhanqiCodec codec([&](Rara::ZhanqiCodec::Event, const Rara::ZhanqiMessage &m) {
            benchmark::DoNotOptimize(m.object().size());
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
    const Rara::ZhanqiRecordWriter writer(QStringLiteral("123456"), [](const QString &id) { return LYGiftEntry::fromObject(id, QJsonDocument::fromJson(kGiftEntry.toUtf8()).object()); },
                                          [&](const QString &text, int) {
                                              benchmark::DoNotOptimize(text.size());
                                              ++records;
                                          });
    for (auto _ : state) {
        Rara::ZhanqiCodec codec([&](Rara::ZhanqiCodec::Event, const Rara::ZhanqiMessage &m) { writer.write(m); });
        LYTest::feedInUnevenReads(stream, [&](const char *d, int n) { codec.feed(d, n); });
    }
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_DecodeToRecords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Keep the run away from the user's files and the terminal quiet.
    QTemporaryDir appData;
    qputenv("APPDATA", QDir::toNativeSeparators(appData.path()).toLocal8Bit());
    qputenv("TZ", "Asia/Shanghai");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
