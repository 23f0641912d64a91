// The CC chat end to end: enciphered frames (every third compressed) from
// the fake over loopback, through the page (RC4, inflate, MessagePack), the
// bridge and the receiver's dispatch to records. Beside it, from the same
// run: ChannelOnly, the baseline the end-to-end figure is set against: the
// same texts posted by a page that receives and decodes nothing, through the
// same outbox, posts in flight and web channel bridge to the same receiver,
// timed the same way. Every post waits for a round trip through the channel,
// so that is the ceiling of any chat page here, and it moves with the
// machine's load as the end-to-end figure does. Then the dispatch alone over
// the texts the page posts, and Qt's compact serialisation of the same
// records (the codec benchmarks' baseline). Run by hand:
// build/bin/bench_WyccChat.
#include "LYFakeWyccServer.h"
#include "LYFakeWyccWeb.h"
#include "LYPagePosts.h"
#include "LYRecordBenchmark.h"
#include "LYTempAppData.h"
#include "WyccDM.h"
#include "WyccRecordWriter.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

#include <functional>

namespace {

constexpr int kBurst = 2000;

// What the page posts for the burst: one chat, gift or entry message each.
QVector<QByteArray> postedTexts()
{
    QVector<QByteArray> out;
    for (int i = 0; i < kBurst; ++i) {
        switch (i % 10) {
        case 3:
            out << QStringLiteral("{\"sid\":41016,\"command\":1,\"object\":{\"data\":{\"fromnick\":\"土豪%1\","
                                  "\"saleid\":1001,\"num\":%2}}}")
                       .arg(i)
                       .arg(1 + i % 5)
                       .toUtf8();
            break;
        case 7:
            out << QStringLiteral("{\"sid\":512,\"command\":2,\"object\":{\"data\":{\"msg_list\":[{\"name\":\"贵宾%1\","
                                  "\"noble\":3,\"protect\":1,\"wealth\":2}]}}}")
                       .arg(i)
                       .toUtf8();
            break;
        default:
            out << QStringLiteral("{\"sid\":515,\"command\":32769,\"object\":{\"msg\":[{\"4\":\"主播好厉害 666 第%1条\","
                                  "\"7\":{\"130\":%2,\"197\":\"观众%3\"}}]}}")
                       .arg(i)
                       .arg(100000 + i)
                       .arg(i % 40)
                       .toUtf8();
        }
    }
    return out;
}

LYGiftEntry gift(const QString &id)
{
    return LYGiftEntry::fromObject(id, QJsonObject{{"name", "火箭"}, {"price", 50000}, {"iconUrl", "https://img.test/r.png"}});
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Asia/Shanghai");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    LYTest::LYTempAppData appData;

    LYTest::LYFakeWyccWeb web;
    LYTest::LYFakeWyccServer chat;
    if (!web.listen() || !chat.listen())
        return 1;
    appData.writeServices({{QStringLiteral("wycc.chat"), chat.url()},
                           {QStringLiteral("wycc.login"), web.origin()},
                           {QStringLiteral("giftlist.api"), web.origin()}});
    Rara::WyccDM dm;
    dm.setPageTimings(10, 300, 10);
    // LY_BENCH_INFLIGHT: posts in flight from the page to the host, to compare.
    const int inFlight = qEnvironmentVariableIsSet("LY_BENCH_INFLIGHT") ? qEnvironmentVariableIntValue("LY_BENCH_INFLIGHT")
                                                                       : Rara::WyccDM::kPostsInFlight;
    dm.setPostLimits(inFlight, Rara::WyccDM::kMaxWaitingPosts);
    LYTest::LYRecordCounter endToEnd;
    LYTest::LYRecordArrivals arrivals;
    QObject::connect(&dm, &Rara::WyccDM::receiveMsg, [&endToEnd, &arrivals](const QString &t, int k) {
        const int64_t before = endToEnd.records;
        endToEnd(t, k);
        if (endToEnd.records != before)
            arrivals.arrived();
    });
    // In the room once the page has its key and has asked to enter: each
    // message the fake receives wakes the wait.
    const auto joined = [&chat] { return chat.keyedClients() == 1 && !chat.messagesOf(40962, 3).isEmpty(); };
    {
        QEventLoop joining;
        QObject::connect(&chat, &LYTest::LYFakeWyccServer::messageReceived, &joining, [&] {
            if (joined())
                joining.quit();
        });
        QTimer::singleShot(60000, &joining, &QEventLoop::quit);
        dm.startDanMu(web.url(QStringLiteral("/361433")));
        joining.exec();
    }
    if (!joined())
        return 2;

    // Bursts of kBurst records, each begun by push().
    const auto registerBursts = [&](const char *name, std::function<void()> push) {
        benchmark::RegisterBenchmark(name, [&, push](benchmark::State &state) {
            int64_t records = 0;
            for (auto _ : state) {
                const int64_t before = arrivals.count();
                push();
                if (!arrivals.waitFor(before + kBurst, 120000)) {
                    state.SkipWithError("records missing");
                    break;
                }
                records += kBurst;
            }
            state.counters[LYTest::kRecordsPerSecond] =
                benchmark::Counter(double(records), benchmark::Counter::kIsRate);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    registerBursts("EndToEnd", [&chat] {
        for (int i = 0; i < kBurst; ++i) {
            chat.setCompressed(i % 3 == 0);
            chat.pushChat(i, QStringLiteral("观众"), QStringLiteral("主播好厉害 666 第%1条").arg(i));
        }
    });

    // What the chat page posts for pushChat(n, "观众", "主播好厉害 666 第<n>条").
    const QString postedChat = QStringLiteral(
        "{\"sid\":515,\"command\":32769,\"object\":{\"msg\":[{\"4\":\"主播好厉害 666 第{n}条\","
        "\"7\":{\"130\":{n},\"197\":\"观众\"}}]}}");
    LYTest::LYPagePosts posts([&dm](const QString &text) { dm.resolveDanMu(text); });
    if (!posts.waitReady(60000))
        return 3;
    registerBursts("ChannelOnly", [&posts, &postedChat, inFlight] {
        posts.post(postedChat, 0, kBurst, inFlight, Rara::WyccDM::kMaxWaitingPosts);
    });

    const QVector<QByteArray> posted = postedTexts();
    QVector<QString> kept;
    {
        LYTest::LYRecordCounter keep;
        keep.kept = &kept;
        Rara::WyccRecordWriter writer(QStringLiteral("wycc"), [&keep](const QString &t, int k) { keep(t, k); }, nullptr, gift);
        for (const QByteArray &p : posted)
            writer.write(p);
    }
    QVector<QJsonDocument> docs;
    for (const QString &text : qAsConst(kept))
        docs.append(QJsonDocument::fromJson(text.toUtf8()));

    benchmark::RegisterBenchmark("DispatchOnly", [&](benchmark::State &state) {
        LYTest::LYRecordCounter counter;
        Rara::WyccRecordWriter writer(QStringLiteral("wycc"), [&counter](const QString &t, int k) { counter(t, k); },
                                      nullptr, gift);
        for (auto _ : state) {
            for (const QByteArray &p : posted)
                writer.write(p);
        }
        state.counters[LYTest::kRecordsPerSecond] = benchmark::Counter(double(counter.records), benchmark::Counter::kIsRate);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Baseline", [&](benchmark::State &state) {
        for (auto _ : state) {
            for (const QJsonDocument &doc : docs) {
                const QByteArray json = doc.toJson(QJsonDocument::Compact);
                benchmark::DoNotOptimize(json.constData());
            }
        }
        state.counters[LYTest::kRecordsPerSecond] =
            benchmark::Counter(double(docs.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    })->Unit(benchmark::kMicrosecond);

    const int rc = LYTest::runRecordBenchmarks(argc, argv, "ChannelOnly");
    dm.stopDanMu();
    return rc;
}
