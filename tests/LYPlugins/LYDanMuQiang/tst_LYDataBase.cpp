/*
 * Tests the gift ledger, an SQLite table named Gifts_Census, through its own calls and by looking
 * at the file behind it. init() gives each test its own data directory and a newly initialised
 * ledger. Rows go in by two paths: storeLikeWall() writes a record, reads it back and stores it,
 * while insertGift() calls the ledger directly. Inserts gather in a frame, an open transaction, so
 * rowCount() on the ledger's connection can be ahead of rowsInFile(), which reads through a second
 * connection. The data-driven tests take their cases from the _data slot of the same name.
 */
#include "LYDataBase.h"
#include "LYDanMuRecord.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWallFixtures.h"
#include "LYWallRecords.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <memory>

namespace {

// All four fields are text, which lets a test hand in a price such as "nan" or "1e999" unchanged.
struct Gift
{
    QString user, gift, count, price;
};
using Gifts = QList<Gift>;

// One gift as a plug-in writes it, read and stored the way the walls do.
bool storeLikeWall(const Gift &g, const QString &platformWord = QStringLiteral("douyu"))
{
    // The platform given here differs from platformWord, so a test can tell which of the two
    // reaches the row.
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("4"), QStringLiteral("some-platform"));
    d.name = g.user;
    d.giftName = g.gift;
    d.giftCount = g.count;
    d.giftPrice = g.price;
    const QString record = LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d);
    return LYWallRecords::recordGift(LYDataBase::wallLedger(), LYWallRecords::gift(record), platformWord);
}

// Runs on the default connection, the one the ledger writes through, so rows of an open frame are
// counted too. A failed query gives -1, which cannot be mistaken for an empty table.
int rowCount()
{
    QSqlQuery q(QSqlDatabase::database());
    return q.exec(QStringLiteral("select count(*) from Gifts_Census")) && q.next() ? q.value(0).toInt() : -1;
}

// A rose from user, straight into the ledger.
bool insertGift(const QString &user)
{
    // Everything but the name is fixed, so the length of the name alone decides whether a refusing
    // trigger lets the row in.
    return LYDataBase::wallLedger().insertDataBase(QStringLiteral("2024-01-01_12-00-00"), user,
                                                   QStringLiteral("rose"), QStringLiteral("1"),
                                                   QStringLiteral("1"), QStringLiteral("douyu"));
}

// The rows another reader of the file sees: the committed ones.
int rowsInFile()
{
    // Stays -1 when the file cannot be opened or queried, so a failure differs from 0 committed
    // rows.
    int rows = -1;
    {
        // Needs a connection name of its own: without one it would replace the default connection
        // that the ledger uses.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(LYDataBase::filePath());
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("select count(*) from Gifts_Census")) && q.next())
            rows = q.value(0).toInt();
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed; the inner
    // block has ended both by now.
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return rows;
}

// Text that is no JSON object gives an empty object, whose fields then read as empty strings, so a
// bad entry shows up as a failed comparison.
QJsonObject object(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// "name=amount" per entry.
QStringList entries(const QStringList &list, const char *nameKey)
{
    // Keeps the order of the list, because the rankings are tested for order as well as content.
    // An amount stored as a JSON number would read as empty here, so "rose=7" also proves that it
    // is a string.
    QStringList out;
    for (const QString &e : list) {
        const QJsonObject o = object(e);
        out << o.value(QLatin1String(nameKey)).toString() + QLatin1Char('=') + o.value(QLatin1String("amount")).toString();
    }
    return out;
}

} // namespace

// QTest needs the list as a metatype to use it as a data column and fetch it again; the macro has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Gifts)

class TestLYDataBase : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYTempAppData> m_appData;
    // Declared after m_appData, so it is destroyed before it and the ledger ends while its
    // directory is still in place.
    std::unique_ptr<LYDataBase> m_ledger;

private slots:
    void init()
    {
        // The data directory has to be set up first, because the ledger creates its file below it.
        m_appData.reset(new LYTest::LYTempAppData);
        m_ledger.reset(new LYDataBase);
        QVERIFY(m_ledger->initDataBase());
    }
    void cleanup()
    {
        // Reverse order of init(): the ledger ends before the directory that holds its file.
        m_ledger.reset();
        m_appData.reset();
    }

    void emptyLedger()
    {
        QVERIFY(QFile::exists(m_appData->path() + QStringLiteral("/Deveruv/DeveruvGift.db")));
        QVERIFY(m_ledger->isTableExist());
        // Over no rows the sums and the platform are empty text, while the number of people is
        // "0". QCOMPARE takes a null and an empty QString as equal.
        QCOMPARE(m_ledger->getAmount(), QString());
        QCOMPARE(m_ledger->getTotalPrice(), QString());
        QCOMPARE(m_ledger->getPlatform(), QString());
        QCOMPARE(m_ledger->getPeopleNum(), QStringLiteral("0"));
        QCOMPARE(m_ledger->getLivingData(), QString());
        QVERIFY(m_ledger->getGiftRange().isEmpty());
        QVERIFY(m_ledger->getUserRange().isEmpty());
        QVERIFY(m_ledger->getSomeOneUser(QStringLiteral("nobody")).isEmpty());
    }

    void wallRowHoldsTheRecord()
    {
        QVERIFY(storeLikeWall({QStringLiteral("甲"), QStringLiteral("火箭"), QStringLiteral("2"),
                               QStringLiteral("1234567.5")}, QStringLiteral("huomao")));
        QSqlQuery q(QSqlDatabase::database());
        QVERIFY(q.exec(QStringLiteral("select date_time, user_name, gift_name, gift_count, gift_price, platform "
                                      "from Gifts_Census")));
        QVERIFY(q.next());
        // Only the form of the time is checked, since its value depends on when the test runs.
        QVERIFY(QDateTime::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd_hh-mm-ss")).isValid());
        QCOMPARE(q.value(1).toString(), QStringLiteral("甲"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("火箭"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("2"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("1.23457e+06")); // six significant digits
        QCOMPARE(q.value(5).toString(), QStringLiteral("huomao"));      // the wall's word, not the record's
    }

    void figures_data()
    {
        QTest::addColumn<Gifts>("gifts");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("totalPrice");
        QTest::addColumn<QString>("people");
        QTest::addColumn<QStringList>("giftRange");
        QTest::addColumn<QStringList>("userRange");

        // The counts add up, 3 + 4 = 7, but the total adds one price per record, 1 + 1 = 2.000,
        // without multiplying by the count.
        QTest::newRow("counts of one gift add up")
            << Gifts{{"a", "rose", "3", "1"}, {"a", "rose", "4", "1"}} << "7" << "2.000" << "1"
            << QStringList{"rose=7"} << QStringList{"a=7"};
        // 0.4995 + 0.5 = 0.9995 lies on the edge between 0.999 and 1.000; with 0.0001 added it is
        // 0.9996, which rounds to 1.000. The givers also show that counts do not weigh in: b with
        // 0.5 precedes a with 0.4995, although 2 x 0.4995 would be more.
        QTest::newRow("0.0001 added before rounding")
            << Gifts{{"a", "x", "2", "0.4995"}, {"b", "y", "1", "0.5"}} << "3" << "1.000" << "2"
            << QStringList{"x=2", "y=1"} << QStringList{"b=1", "a=2"};
        // Gifts rank by count, 5 + 1 = 6 before 1, and givers by their prices, 100, 1, 0.5. The
        // number beside a giver is still the count, hence "a=5" in second place.
        QTest::newRow("most given gift first, richest giver first")
            << Gifts{{"a", "cheap", "5", "1"}, {"b", "dear", "1", "100"}, {"c", "cheap", "1", "0.5"}}
            << "7" << "101.500" << "3" << QStringList{"cheap=6", "dear=1"} << QStringList{"b=1", "a=5", "c=1"};
        // 1e999 overflows a double to infinity, and either infinity or nan would spoil the whole
        // sum. Such a record loses its price only: its count still makes the amount 3.
        QTest::newRow("price that is no finite number counts as 0")
            << Gifts{{"a", "x", "1", "1e999"}, {"a", "x", "1", "nan"}, {"a", "x", "1", "2"}} << "3" << "2.000"
            << "1" << QStringList{"x=3"} << QStringList{"a=3"};
        // The empty name forms a group of its own, which gives 2 people and the entry "=1".
        QTest::newRow("empty and quoted names are givers too")
            << Gifts{{"", "x", "1", "1"}, {"O'Brien", "x", "2", "3"}} << "3" << "4.000" << "2"
            << QStringList{"x=3"} << QStringList{"O'Brien=2", "=1"};
    }
    void figures()
    {
        QFETCH(Gifts, gifts);
        for (const Gift &g : gifts)
            QVERIFY(storeLikeWall(g));
        QTEST(m_ledger->getAmount(), "amount");
        QTEST(m_ledger->getTotalPrice(), "totalPrice");
        QTEST(m_ledger->getPeopleNum(), "people");
        QTEST(entries(m_ledger->getGiftRange(), "giftName"), "giftRange");
        QTEST(entries(m_ledger->getUserRange(), "nickName"), "userRange");
        QCOMPARE(m_ledger->getPlatform(), QStringLiteral("douyu"));
    }

    void giverWithQuoteIsFound()
    {
        // The single quote delimits SQL strings and the double quote SQL identifiers, so the name
        // has to pass as a plain value both when stored and when looked up.
        QVERIFY(storeLikeWall({"O'Brien\"", "x", "2", "3"}));
        QCOMPARE(entries(m_ledger->getSomeOneUser(QStringLiteral("O'Brien\"")), "giftName"), QStringList{"x=2"});
    }

    void giversGiftsOrderedByPriceText()
    {
        // Compared as text, "9" is above "10", because the first characters decide; in descending
        // order nine precedes ten. The two nine records merge into one entry, 1 + 2 = 3.
        QVERIFY(storeLikeWall({"a", "ten", "1", "10"}));
        QVERIFY(storeLikeWall({"a", "nine", "1", "9"}));
        QVERIFY(storeLikeWall({"a", "nine", "2", "9"}));
        QCOMPARE(entries(m_ledger->getSomeOneUser(QStringLiteral("a")), "giftName"),
                 (QStringList{"nine=3", "ten=1"}));
    }

    void rankingsAreBounded()
    {
        // One giver more than the 30 that are returned. Prices fall from 100 for u0 to 70 for u30,
        // so u30 is the one cut off.
        for (int i = 0; i < 31; ++i)
            QVERIFY(storeLikeWall({QStringLiteral("u%1").arg(i), QStringLiteral("g%1").arg(i), "1",
                                   QString::number(100 - i)}));
        const QStringList givers = entries(m_ledger->getUserRange(), "nickName");
        QCOMPARE(givers.size(), 30);
        QCOMPARE(givers.first(), QStringLiteral("u0=1"));
        QVERIFY(!givers.contains(QStringLiteral("u30=1")));
        // The 31 different gifts are cut at 20, a lower bound than that for givers.
        QCOMPARE(m_ledger->getGiftRange().size(), 20);
    }

    void chartSummary()
    {
        QVERIFY(storeLikeWall({"a", "rose", "2", "1.5"}, QStringLiteral("huomao")));
        QVERIFY(storeLikeWall({"b", "ship", "1", "100"}, QStringLiteral("wycc")));
        const QString text = m_ledger->getLivingData();
        // Keys sorted, four-space indentation, as the JSON setters write it.
        QVERIFY2(text.startsWith(QStringLiteral("{\n    \"echart\": [\n")), qPrintable(text));
        const QJsonObject summary = object(text);
        const QJsonObject total = summary.value(QStringLiteral("total")).toObject();
        QCOMPARE(total.value(QStringLiteral("peopleNum")).toString(), QStringLiteral("2"));
        QCOMPARE(total.value(QStringLiteral("amount")).toString(), QStringLiteral("3"));
        QCOMPARE(total.value(QStringLiteral("totalPrice")).toString(), QStringLiteral("101.500")); // prices of records, not times counts
        // The records name two platforms, and the summary gives a single one, here that of the
        // later record.
        QCOMPARE(total.value(QStringLiteral("platform")).toString(), QStringLiteral("wycc"));
        const QJsonArray echart = summary.value(QStringLiteral("echart")).toArray();
        QCOMPARE(echart.size(), 2);
        // The chart ranks by count: rose with 2 precedes ship with 1, although ship is far dearer.
        QCOMPARE(echart.at(0).toObject().value(QStringLiteral("giftName")).toString(), QStringLiteral("rose"));
        const QJsonArray top = summary.value(QStringLiteral("top")).toArray();
        QCOMPARE(top.size(), 2);
        // The top list ranks by price instead, so b with 100 precedes a with 1.5, and the gift
        // list inside holds b's gifts only.
        const QJsonObject first = top.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("nickName")).toString(), QStringLiteral("b"));
        QCOMPARE(first.value(QStringLiteral("totalPrice")).toString(), QStringLiteral("100.000"));
        const QJsonArray list = first.value(QStringLiteral("giftList")).toArray();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("giftName")).toString(), QStringLiteral("ship"));
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("amount")).toString(), QStringLiteral("1"));
    }

    void delValues_data()
    {
        // The accepted cases compare a column with a literal, alone or joined by AND. "accepted"
        // is the return value of delValues(), which is also true when the condition matches no
        // row; a refused condition must leave all 3 rows.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("rowsLeft");
        // Rows: (a, rose, 1, 1) (b, rose, 2, 10) (O'Brien, ship, 3, 100)
        QTest::newRow("text equal") << "user_name = 'a'" << true << 2;
        QTest::newRow("quote doubled") << "user_name='O''Brien'" << true << 2;
        // Both roses match the first comparison but only b's count of 2 matches the second, so one
        // row goes and 2 stay.
        QTest::newRow("two comparisons") << "gift_name = 'rose' AND gift_count >= 2" << true << 2;
        // The ids follow the order of insertion from 1, so ids 2 and 3 go.
        QTest::newRow("number") << "id > 1" << true << 1;
        QTest::newRow("not equal") << "gift_name <> 'rose'" << true << 2;
        QTest::newRow("bang equal") << "gift_name != 'rose'" << true << 2;
        QTest::newRow("selects nothing") << "user_name = 'nobody'" << true << 3;
        // A delete without a condition would clear the table, so empty and blank text must be
        // refused, not taken as "no restriction".
        QTest::newRow("empty") << "" << false << 3;
        QTest::newRow("blanks") << "   " << false << 3;
        // Here the left side is a literal, not a column; run as it stands, the condition would
        // match every row.
        QTest::newRow("always true") << "1=1" << false << 3;
        QTest::newRow("or injected") << "user_name = 'x' or 1=1" << false << 3;
        QTest::newRow("quote broken out") << "user_name = 'x' or 'a'='a'" << false << 3;
        QTest::newRow("second statement") << "id = 1; drop table Gifts_Census" << false << 3;
        QTest::newRow("comment") << "id = 1 --" << false << 3;
        QTest::newRow("unclosed quote") << "user_name = 'a" << false << 3;
        QTest::newRow("unknown column") << "password = 'a'" << false << 3;
        QTest::newRow("column against column") << "user_name = gift_name" << false << 3;
        QTest::newRow("like") << "user_name like 'a'" << false << 3;
        QTest::newRow("sub-select") << "id = (select 1)" << false << 3;
        QTest::newRow("number glued to text") << "id = 1and" << false << 3;
        QTest::newRow("dangling and") << "id = 1 and" << false << 3;
    }
    void delValues()
    {
        QFETCH(QString, condition);
        // The order of these inserts matters, as the condition on id relies on it.
        QVERIFY(storeLikeWall({"a", "rose", "1", "1"}));
        QVERIFY(storeLikeWall({"b", "rose", "2", "10"}));
        QVERIFY(storeLikeWall({"O'Brien", "ship", "3", "100"}));
        QTEST(m_ledger->delValues(condition), "accepted");
        QTEST(rowCount(), "rowsLeft");
        QVERIFY(m_ledger->isTableExist());
    }

    void initStartsAgainEmpty()
    {
        QVERIFY(storeLikeWall({"a", "rose", "1", "1"}));
        // Opened while the first ledger is still alive and has just taken a row.
        LYDataBase other;
        QVERIFY(other.initDataBase());
        QCOMPARE(rowCount(), 0);
        // SQLite keeps a rollback journal beside the file during a write transaction; one left
        // here would mean that such a transaction outlived the new start.
        QVERIFY(!QFile::exists(LYDataBase::filePath() + QStringLiteral("-journal")));
        // The first object's end leaves the second's connection alone.
        m_ledger.reset();
        QVERIFY(storeLikeWall({"b", "rose", "1", "1"}));
        QCOMPARE(rowCount(), 1);
    }

    void closedLedgerRecordsNothing()
    {
        QVERIFY(m_ledger->closeDataBase());
        QVERIFY(!storeLikeWall({"a", "rose", "1", "1"}));
        // The single character U+FFFF marks a failed query, distinct from the empty text that an
        // empty table gives.
        QCOMPARE(m_ledger->getTotalPrice(), QString(QChar(0xFFFF)));
        QCOMPARE(m_ledger->getPlatform(), QString(QChar(0xFFFF)));
        // A closed ledger can be initialised again and then takes rows as before.
        QVERIFY(m_ledger->initDataBase());
        QVERIFY(storeLikeWall({"a", "rose", "1", "1"}));
        QVERIFY(m_ledger->deleteDataBase());
        QVERIFY(!QFile::exists(LYDataBase::filePath()));
        QVERIFY(!storeLikeWall({"a", "rose", "1", "1"}));
    }

    void lockedLedgerIsWaitedForBriefly()
    {
        {
            QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            locker.setDatabaseName(LYDataBase::filePath());
            QVERIFY(locker.open());
            QSqlQuery hold(locker);
            // Takes the lock at once, not at the first write. Nothing has been stored yet, so the
            // ledger has no open frame that could stand in the way.
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QElapsedTimer t;
            t.start();
            QVERIFY(!storeLikeWall({"a", "rose", "1", "1"}));
            // Only the lower bound is checked: a refusal that came at once would fail here.
            QVERIFY2(t.elapsed() >= 1500, "the lock should be waited for");
            QVERIFY(hold.exec(QStringLiteral("COMMIT")));
            locker.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        // The failed attempt must leave the ledger usable, so the same gift goes in once the lock
        // is gone.
        QVERIFY(storeLikeWall({"a", "rose", "1", "1"}));
    }

    // A row that SQLite refuses in the middle of a frame ends the frame:
    // the rows before it are in the file at once, or, when SQLite has rolled
    // the frame back, the log says how many were lost. The rows after it
    // make a frame of their own, and nothing more is said to be lost.
    void failedRowEndsItsFrame_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("earlierKept");
        QTest::addColumn<int>("lost");
        // Only the long name is refused; short rows still fit a full file.
        QTest::newRow("frame rolled back") << "CREATE TRIGGER refuse BEFORE INSERT ON Gifts_Census WHEN "
                                              "length(NEW.user_name) > 1000 BEGIN SELECT RAISE(ROLLBACK, 'no'); END"
                                           << false << 2;
        // RAISE(FAIL) stops the statement but leaves the transaction open, so ann and bob can
        // still be committed; RAISE(ROLLBACK) in the case above undoes both, hence its 2 lost
        // rows.
        QTest::newRow("row failed") << "CREATE TRIGGER refuse BEFORE INSERT ON Gifts_Census WHEN "
                                       "length(NEW.user_name) > 1000 BEGIN SELECT RAISE(FAIL, 'no'); END"
                                    << true << 0;
        // SQLite gives the whole frame up when the row finds no room.
        QTest::newRow("file full") << "PRAGMA max_page_count = 1" << false << 2;
    }
    void failedRowEndsItsFrame()
    {
        QFETCH(QString, refusal);
        QFETCH(bool, earlierKept);
        QFETCH(int, lost);
        // Has to run on the ledger's own connection, because max_page_count holds only for the
        // connection that sets it. SQLite does not go below the file's present size, so a limit of
        // 1 means that the file cannot grow.
        QSqlQuery setup(QSqlDatabase::database());
        QVERIFY2(setup.exec(refusal), qPrintable(setup.lastError().text()));
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        // The frames end where the test says, however slow the machine.
        LYWallTimings longFrame;
        longFrame.ledgerFrameMs = 10 * 60 * 1000;
        LYWallTest::Timings timings(longFrame);
        QVERIFY(insertGift(QStringLiteral("ann")));
        QVERIFY(insertGift(QStringLiteral("bob")));
        // 100000 characters are over the triggers' limit of 1000 and also exceed SQLite's largest
        // page of 65536 bytes, so the row cannot fit without new pages.
        QVERIFY(!insertGift(QString(100000, QLatin1Char('x'))));
        const int kept = earlierKept ? 2 : 0;
        // Read before any commit is asked for: the failing insert itself must have settled the
        // earlier rows.
        QCOMPARE(rowsInFile(), kept);
        // Kept for the end of the test, where the same lines must still be the only ones.
        const QStringList lostLines = log.lines().filter(QStringLiteral("gift rows"));
        if (lost) {
            QCOMPARE(lostLines.size(), 1);
            QVERIFY2(lostLines.first().contains(QStringLiteral(" %1 gift rows ").arg(lost))
                         && lostLines.first().contains(QStringLiteral("lost")),
                     qPrintable(lostLines.first()));
        } else {
            QVERIFY2(lostLines.isEmpty(), qPrintable(lostLines.join(QLatin1Char('\n'))));
        }

        QVERIFY(insertGift(QStringLiteral("cid")));
        QVERIFY(insertGift(QStringLiteral("dan")));
        QCOMPARE(rowsInFile(), kept); // a frame of their own
        QVERIFY(LYDataBase::commitGifts()); // its end, as the event loop's turn gives it
        QCOMPARE(rowsInFile(), kept + 2);
        // Both connections now agree, so no row is left waiting in an open frame.
        QCOMPARE(rowCount(), kept + 2);
        QCOMPARE(log.lines().filter(QStringLiteral("gift rows")), lostLines);
    }

    // A thread kept from its event loop past a frame's time still ends the
    // frame: the next row commits the rows before it.
    void frameOutlivingItsTimeEndsWithTheNextRow()
    {
        QVERIFY(insertGift(QStringLiteral("ann")));
        QElapsedTimer blocked;
        // Started after ann's insert, so once this timer has expired the frame is past its time as
        // well. Sleeping does not run the event loop, which therefore cannot end the frame.
        blocked.start();
        while (!blocked.hasExpired(LYWallTimings::current().ledgerFrameMs))
            QThread::msleep(1);
        QCOMPARE(rowsInFile(), 0); // no event loop turned: the frame is still open
        QVERIFY(insertGift(QStringLiteral("bob")));
        QCOMPARE(rowsInFile(), 1); // bob opened the next frame
        // The ledger's own connection also sees bob, whose frame is still open.
        QCOMPARE(rowCount(), 2);
    }

    void fiveThousandWallInserts()
    {
        for (int i = 0; i < 5000; ++i)
            QVERIFY(storeLikeWall({QStringLiteral("u%1").arg(i % 50), QStringLiteral("g%1").arg(i % 7), "2", "0.5"}));
        // 5000 records of count 2 give 10000, and 5000 prices of 0.5 give 2500.000. The value 0.5
        // is exact in binary, so no rounding error builds up over the long sum. The names repeat
        // after 50, which leaves 50 people.
        QCOMPARE(rowCount(), 5000);
        QCOMPARE(m_ledger->getAmount(), QStringLiteral("10000"));
        QCOMPARE(m_ledger->getTotalPrice(), QStringLiteral("2500.000"));
        QCOMPARE(m_ledger->getPeopleNum(), QStringLiteral("50"));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
LY_TEST_MAIN_CORE(TestLYDataBase)
#include "tst_LYDataBase.moc"
