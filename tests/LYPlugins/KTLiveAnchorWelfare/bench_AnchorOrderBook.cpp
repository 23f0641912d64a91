/*
 * Times an order book's work with Google Benchmark on a shared book of 2,500 purchases with four
 * tickets each. The benchmarks that change a book work on their own copy and renew it from the
 * shared one, while the two refresh benchmarks only read it, so both sum the same purchases.
 */
#include "AnchorOrderBook.h"
#include "LotteryWsProtocol.h"
#include "LYResolveJson.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

// Order handling with 10,000 waiting tickets: a purchase queued, a ticket
// handed out, the list of heads refreshed. The baseline refresh re-reads the
// heads' fields from the tickets' JSON texts, as a book without its cached
// fields would on every refresh.
namespace {

// The order numbers carry n, so purchases with different n never share one: n = 7 and count = 4
// give 7-1 to 7-4.
QString purchaseFrame(int n, int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{"order_no", QStringLiteral("%1-%2").arg(n).arg(i)}, {"lottery_no", QStringLiteral("L%1").arg(i)}});
    const QJsonObject data{{"order_list", list}, {"lottery_money", QStringLiteral("1000")},
                           {"lottery_count", QString::number(count)}, {"purchaser_nick_name", QStringLiteral("buyer %1").arg(n)},
                           {"purchaser_avatar", QStringLiteral("http://img/%1").arg(n)}, {"channel_purchaser_id", QString::number(n)}};
    return LotteryWsProtocol::frame(QStringLiteral("lotteryOrders"), QString::fromUtf8(QJsonDocument(data).toJson()));
}

// Built on the first call and kept until the process ends. Callers get the shared object itself,
// so they must copy it before changing anything.
AnchorOrderBook &bookOf10000()
{
    static AnchorOrderBook book = [] {
        AnchorOrderBook b;
        for (int n = 0; n < 2500; ++n)
            b.addPurchase(purchaseFrame(n, 4));
        return b;
    }();
    return book;
}

// Each purchase is new to the book; the book starts again from its 10,000
// tickets, outside the timing, once a thousand purchases have gone in.
void BM_QueuePurchase(benchmark::State &state)
{
    QVector<QString> frames;
    // Numbers from 1000000 up stay clear of the 0 to 2499 already in the book.
    for (int n = 0; n < 1000; ++n)
        frames.append(purchaseFrame(1000000 + n, 4));
    AnchorOrderBook book = bookOf10000();
    int next = 0;
    for (auto _ : state) {
        // Without the fresh copy, the first frame would come round again with order numbers
        // already queued.
        if (next == frames.size()) {
            state.PauseTiming();
            book = bookOf10000();
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(book.addPurchase(frames.at(next++)));
    }
}
BENCHMARK(BM_QueuePurchase)->Unit(benchmark::kMicrosecond);

void BM_HandOutAndResult(benchmark::State &state)
{
    AnchorOrderBook book = bookOf10000();
    book.addCoHost(QStringLiteral("s"), QStringLiteral("p"));
    for (auto _ : state) {
        // first() needs a non-empty list, so a co-host and a waiting ticket must be there before
        // each round.
        const auto h = book.handOut();
        bool found = false;
        const QString orderNo = AnchorOrderBook::readTicket(h.first().frame).orderNo;
        benchmark::DoNotOptimize(book.retire(QStringLiteral("s"), orderNo, &found));
        // The shared book has no co-host, so each new copy needs one added again.
        if (book.waiting() == 0)
            book = bookOf10000(), book.addCoHost(QStringLiteral("s"), QStringLiteral("p"));
    }
}
BENCHMARK(BM_HandOutAndResult)->Unit(benchmark::kMicrosecond);

void BM_RefreshHeads(benchmark::State &state)
{
    const AnchorOrderBook &book = bookOf10000();
    for (auto _ : state) {
        int total = 0;
        for (const AnchorOrderBook::Ticket *t : book.heads())
            total += AnchorOrderBook::remaining(*t) + t->money + t->name.size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RefreshHeads)->Unit(benchmark::kMicrosecond);

void BM_RefreshHeadsFromJsonBaseline(benchmark::State &state)
{
    const QStringList frames = bookOf10000().pendingFrames();
    LYResolveJson &json = *LYResolveJson::instance();
    for (auto _ : state) {
        int total = 0;
        bool start = true;
        for (const QString &f : frames) {
            const QString data = json.getObject(f, QStringLiteral("data"));
            const QString index = json.getString(data, QStringLiteral("index"));
            const QString maxIndex = json.getString(data, QStringLiteral("maxIndex"));
            // Only a purchase's first ticket counts. With indexes 1 to 4 of 4, ticket 1 adds 4 - 1
            // + 1 = 4 remaining, plus the money and the name's length; ticket 4 then sets start
            // for the next purchase.
            if (start)
                total += maxIndex.toInt() - index.toInt() + 1 + json.getString(data, QStringLiteral("lottery_money")).toInt()
                    + json.getString(data, QStringLiteral("purchaser_nick_name")).size();
            start = index == maxIndex;
        }
        benchmark::DoNotOptimize(total);
    }
}
// Reported in milliseconds, the others in microseconds; convert before comparing.
BENCHMARK(BM_RefreshHeadsFromJsonBaseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
