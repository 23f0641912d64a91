// The gift ledger's figures: inserts per second as the ledger makes them
// (no event loop turns here, so rows share a transaction up to 500 at a
// time) with the write-ahead journal and normal synchronisation (what the
// ledger uses) and with SQLite's defaults (rollback journal, full
// synchronisation) as the baseline; and the chart summary over 100,000 rows
// from 1,000 givers.

#include "LYDataBase.h"
#include "LYTempAppData.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {

void insertRows(benchmark::State &state, bool ledgerJournal)
{
    LYTest::LYTempAppData appData;
    LYDataBase ledger;
    if (!ledger.initDataBase()) {
        state.SkipWithError("ledger not made");
        return;
    }
    if (!ledgerJournal) {
        QSqlQuery q(QSqlDatabase::database());
        q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ledger.insertDataBase(QStringLiteral("2024-01-01_12-00-00"),
                                                       QStringLiteral("giver%1").arg(i % 1000),
                                                       QStringLiteral("gift%1").arg(i % 40), QStringLiteral("1"),
                                                       QStringLiteral("0.5"), QStringLiteral("douyu")));
        ++i;
    }
    state.counters["inserts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_InsertLedgerJournal(benchmark::State &state)
{
    insertRows(state, true);
}
BENCHMARK(BM_InsertLedgerJournal)->Unit(benchmark::kMicrosecond);

void BM_InsertSqliteDefaults(benchmark::State &state)
{
    insertRows(state, false);
}
BENCHMARK(BM_InsertSqliteDefaults)->Unit(benchmark::kMicrosecond);

void BM_LivingData100k(benchmark::State &state)
{
    LYTest::LYTempAppData appData;
    LYDataBase ledger;
    if (!ledger.initDataBase()) {
        state.SkipWithError("ledger not made");
        return;
    }
    {
        // Filled in one transaction: the figure is the summary's, not the fill's.
        QSqlDatabase db = QSqlDatabase::database();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into Gifts_Census (date_time, user_name, gift_name, gift_count, gift_price, "
                                 "platform) values (?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < 100000; ++i) {
            q.addBindValue(QStringLiteral("2024-01-01_12-00-00"));
            q.addBindValue(QStringLiteral("giver%1").arg(i % 1000));
            q.addBindValue(QStringLiteral("gift%1").arg(i % 40));
            q.addBindValue(QString::number(1 + i % 5));
            q.addBindValue(QString::number(0.1 * (i % 100)));
            q.addBindValue(QStringLiteral("douyu"));
            q.exec();
        }
        db.commit();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ledger.getLivingData());
}
BENCHMARK(BM_LivingData100k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
