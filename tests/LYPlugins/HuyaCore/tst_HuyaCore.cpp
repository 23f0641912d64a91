/*
 * Feeds fixed texts to the record writer, the gift price table and the room page reader and
 * compares what comes out, with no web page or server involved. A page record enters the writer as
 * JSON bytes and leaves through a callback as a text and a kind, which the tests collect in order.
 * Prices take a separate path: a table is parsed first and then handed to the writer, which uses
 * it for the gifts written afterwards. Most cases are data rows, so a new one usually needs just
 * another row.
 */
#include "HuyaGiftPrices.h"
#include "HuyaRecordWriter.h"
#include "HuyaRoomPage.h"
#include "LYReceivedLines.h"
#include "LYTestMain.h"

using Rara::HuyaRecordWriter;

class TestHuyaCore : public QObject
{
    Q_OBJECT
private slots:
    // The value is price times count divided by 100, as text: 150 x 1 gives "1.5". An unpriced
    // gift or an unreadable count gives "0". Six significant digits are kept, so 100 x 1234567
    // gives "1.23457e+06" and not 1234567.
    void giftValue_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 100.0 << "3" << "3";
        QTest::newRow("fraction") << 150.0 << "1" << "1.5";
        QTest::newRow("unpriced") << 0.0 << "5" << "0";
        QTest::newRow("count not a number") << 100.0 << "x" << "0";
        QTest::newRow("empty count") << 100.0 << "" << "0";
        QTest::newRow("six digits") << 100.0 << "1234567" << "1.23457e+06";
    }
    void giftValue()
    {
        QFETCH(double, price);
        QFETCH(QString, count);
        QFETCH(QString, expected);
        QCOMPARE(HuyaRecordWriter::giftValue(price, count), expected);
    }

    // Prices are looked up by gift name, but the id decides which entry counts. "A" stands under
    // two ids and gets 100 from "10", although "20114" with 900 comes earlier in the text. "B"
    // under "99" gets nothing, and neither does a price that is a string or negative; all of these
    // read as 0.
    void pricesOnlyUnderThePlatformsIdsFirstIdWins()
    {
        const HuyaGiftPrices prices = HuyaGiftPrices::fromTable(QStringLiteral(
            "{\"20114\":{\"name\":\"A\",\"price\":900},\"10\":{\"name\":\"A\",\"price\":100},"
            "\"99\":{\"name\":\"B\",\"price\":500},\"12\":{\"name\":\"C\",\"price\":\"300\"},"
            "\"4\":{\"name\":\"D\",\"price\":-5},\"20020\":{\"price\":7}}"));
        QCOMPARE(prices.price(QStringLiteral("A")), 100.0);
        QCOMPARE(prices.price(QStringLiteral("B")), 0.0);
        QCOMPARE(prices.price(QStringLiteral("C")), 0.0);
        QCOMPARE(prices.price(QStringLiteral("D")), 0.0);
        QVERIFY(HuyaGiftPrices::fromTable(QStringLiteral("not json")).isEmpty());
        // A repeated id empties the whole table, although its first entry would be usable by
        // itself.
        QVERIFY(HuyaGiftPrices::fromTable(QStringLiteral("{\"10\":{\"name\":\"A\",\"price\":1},\"10\":{}}")).isEmpty());
    }

    void pageRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("chatOpen");
        QTest::addColumn<QList<int>>("kinds");
        QTest::newRow("connect") << QByteArray("{\"type\":\"connectServermsg\"}") << true << QList<int>{DanMuStatus};
        QTest::newRow("failed") << QByteArray("{\"type\":\"connectFailmsg\"}") << true << QList<int>{DanMuStatus};
        QTest::newRow("chat") << QByteArray("{\"type\":\"chatmsg\",\"text\":\"a\",\"data\":\"b\",\"uid\":\"1\"}") << true << QList<int>{DanMuBarrage};
        // One record can give several lines, and their order is part of the check: the text comes
        // before the join.
        QTest::newRow("entry") << QByteArray("{\"type\":\"inmsg\",\"text\":\"a\",\"data\":\"b\"}") << true << QList<int>{DanMuText, DanMuJoin};
        // With the chat closed, a chat line is dropped while the disconnect in the next row still
        // gets through, so the end of a connection can be reported after the stop.
        QTest::newRow("chat after the stop") << QByteArray("{\"type\":\"chatmsg\",\"text\":\"a\"}") << false << QList<int>{};
        QTest::newRow("left after the stop") << QByteArray("{\"type\":\"disconnectServermsg\"}") << false << QList<int>{DanMuStatus};
        QTest::newRow("type in another case") << QByteArray("{\"type\":\"ChatMsg\"}") << true << QList<int>{};
        QTest::newRow("type as a number") << QByteArray("{\"type\":4}") << true << QList<int>{};
        QTest::newRow("no object") << QByteArray("[\"chatmsg\"]") << true << QList<int>{};
        // A repeated key makes the whole record count for nothing; neither of the two types is
        // picked.
        QTest::newRow("key twice") << QByteArray("{\"type\":\"chatmsg\",\"type\":\"giftmsg\"}") << true << QList<int>{};
    }
    void pageRecords()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, chatOpen);
        QFETCH(QList<int>, kinds);
        LYTest::LYReceivedLines lines;
        HuyaRecordWriter writer([&](const QString &t, int k) { lines.add(t, k); });
        writer.write(record, chatOpen);
        QList<int> got;
        for (const auto &r : lines.all())
            got << r.kind;
        QCOMPARE(got, kinds);
    }

    // The second callback is the writer's request for prices. The gift is not held back for them:
    // it goes out at once with the value 0.
    void aGiftWithoutPricesAsksForThemAndCountsZero()
    {
        LYTest::LYReceivedLines lines;
        int asked = 0;
        HuyaRecordWriter writer([&](const QString &t, int k) { lines.add(t, k); }, [&] { ++asked; });
        writer.write("{\"type\":\"giftmsg\",\"text\":\"a\",\"data\":\"Flower\",\"count\":\"3\",\"uid\":\"1\"}");
        QCOMPARE(asked, 1);
        QCOMPARE(lines.all().at(0).data().value("giftPrice").toString(), QStringLiteral("0"));
        writer.setPrices(HuyaGiftPrices::fromTable(QStringLiteral("{\"20206\":{\"name\":\"Flower\",\"price\":100}}")));
        writer.write("{\"type\":\"giftmsg\",\"text\":\"a\",\"data\":\"Flower\",\"count\":\"3\",\"uid\":\"1\"}");
        // With prices set, the same record asks for nothing more and is worth 100 x 3 / 100 = 3.
        // The first line is not sent again.
        QCOMPARE(asked, 1);
        QCOMPARE(lines.all().at(1).data().value("giftPrice").toString(), QStringLiteral("3"));
        QCOMPARE(lines.all().at(1).data().value("giftType").toString(), QStringLiteral("1"));
    }

    void roomNumbers_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sid");
        QTest::newRow("numbers") << "x{\"id\":12,\"sid\":34,\"channel\":12}" << "12" << "34";
        // The reader returns the value as it is written, quotes included; whether it is a usable
        // number is left to isRoomNumber().
        QTest::newRow("quoted") << "{\"id\":\"12\",\"sid\":\"34\",\"channel\":1}" << "\"12\"" << "\"34\"";
        QTest::newRow("absent") << "<html></html>" << "" << "";
    }
    void roomNumbers()
    {
        QFETCH(QString, page);
        QFETCH(QString, id);
        QFETCH(QString, sid);
        const auto n = HuyaRoomPage::numbers(page);
        QCOMPARE(n.id, id);
        QCOMPARE(n.sid, sid);
        // The largest signed 64-bit number passes and the next one up does not. Zero and a leading
        // plus sign are refused too, so text that merely converts to a number is not enough.
        QCOMPARE(HuyaRoomPage::isRoomNumber(QStringLiteral("9223372036854775807")), true);
        QCOMPARE(HuyaRoomPage::isRoomNumber(QStringLiteral("9223372036854775808")), false);
        QCOMPARE(HuyaRoomPage::isRoomNumber(QStringLiteral("0")), false);
        QCOMPARE(HuyaRoomPage::isRoomNumber(QStringLiteral("+5")), false);
    }
};

LY_TEST_MAIN(TestHuyaCore)
#include "tst_HuyaCore.moc"
