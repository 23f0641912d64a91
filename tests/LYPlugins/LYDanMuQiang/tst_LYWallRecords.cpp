/*
 * Checks how LYWallRecords reads a record's text into GiftInfo and NoblesInfo. The records are
 * written by LYDanMuRecord, so writer and reader are tested against each other, and a changed key
 * on one side alone would show here. Bad numbers cost only their own field, while text that is no
 * record at all gives an empty result.
 */
#include "GiftInfo.h"
#include "LYDanMuRecord.h"
#include "LYTestMain.h"
#include "LYWallRecords.h"

namespace {

// A gift record as the plug-ins write it.
QString giftRecord(const QString &price, const QString &count)
{
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("4"), QStringLiteral("douyu"));
    // The quote marks have to be escaped in the JSON and come back unchanged.
    d.name = QStringLiteral("观众\"甲\"");
    d.giftName = QStringLiteral("火箭");
    d.giftIcon = QStringLiteral("https://icon.test/rocket.png");
    d.giftPrice = price;
    d.giftCount = count;
    return LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d);
}

} // namespace

class TestLYWallRecords : public QObject
{
    Q_OBJECT
private slots:
    void defaultRecordsAreEmpty()
    {
        // Without an initialiser here, the numbers are zero only because GiftInfo sets them
        // itself.
        const GiftInfo g;
        QVERIFY(g.userName.isEmpty() && g.giftName.isEmpty() && g.giftIcon.isEmpty() && g.platformName.isEmpty());
        QCOMPARE(g.price, 0.0);
        QCOMPARE(g.count, 0);
        QCOMPARE(g.bigGift, false);
    }

    void giftFromRecord_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("count");
        QTest::addColumn<double>("expectedPrice");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<bool>("big");
        // The price alone decides what is big, from 10 up: three at 9.99 come to 29.97 and are
        // still not big.
        QTest::newRow("just under ten") << "9.99" << "3" << 9.99 << 3 << false;
        QTest::newRow("ten") << "10" << "1" << 10.0 << 1 << true;
        QTest::newRow("exponent") << "1e3" << "2" << 1000.0 << 2 << true;
        QTest::newRow("price not a number") << "abc" << "1" << 0.0 << 1 << false;
        QTest::newRow("price empty") << "" << "1" << 0.0 << 1 << false;
        // The next three would parse as, or run over to, something that is not finite. They count
        // as price 0, like plain words, and so never as big.
        QTest::newRow("price infinite") << "inf" << "1" << 0.0 << 1 << false;
        QTest::newRow("price nan") << "nan" << "1" << 0.0 << 1 << false;
        QTest::newRow("price overflows") << "1e999" << "1" << 0.0 << 1 << false;
        // A count must be a whole decimal number: "3.5" is not cut to 3 and "0x10" is not 16; both
        // give 0.
        QTest::newRow("count with fraction") << "1" << "3.5" << 1.0 << 0 << false;
        QTest::newRow("count in hex") << "1" << "0x10" << 1.0 << 0 << false;
        QTest::newRow("count not a number") << "1" << "many" << 1.0 << 0 << false;
        // A negative count is passed on as it is, not raised to 0, so code using it must expect
        // one.
        QTest::newRow("negative count") << "1" << "-2" << 1.0 << -2 << false;
    }
    void giftFromRecord()
    {
        QFETCH(QString, price);
        QFETCH(QString, count);
        const GiftInfo g = LYWallRecords::gift(giftRecord(price, count));
        QFETCH(double, expectedPrice);
        QCOMPARE(g.price, expectedPrice);
        QTEST(g.count, "expectedCount");
        QTEST(g.bigGift, "big");
        // Checked for every row: a bad price or count leaves the other fields intact.
        QCOMPARE(g.userName, QStringLiteral("观众\"甲\""));
        QCOMPARE(g.giftName, QStringLiteral("火箭"));
        QCOMPARE(g.giftIcon, QStringLiteral("https://icon.test/rocket.png"));
        QCOMPARE(g.platformName, QStringLiteral("douyu"));
    }

    void noblesFromRecord()
    {
        // The platform given here comes back in n.platform, and the noble level stays text.
        LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("5"), QStringLiteral("huya"));
        d.name = QStringLiteral("贵族");
        d.noble = QStringLiteral("3");
        d.hasNobleSymbol = true;
        d.nobleSymbol = QStringLiteral("https://icon.test/n3.png");
        d.avatar = QStringLiteral("https://icon.test/a.png");
        const NoblesInfo n = LYWallRecords::nobles(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d));
        QCOMPARE(n.name, d.name);
        QCOMPARE(n.noble, QStringLiteral("3"));
        QCOMPARE(n.nobleSymbol, d.nobleSymbol);
        QCOMPARE(n.avatar, d.avatar);
        QCOMPARE(n.platform, QStringLiteral("huya"));
    }

    void textThatIsNoRecordGivesEmptyRecords()
    {
        // The main program hands records over; one naming a key twice is refused.
        const QString twice = QStringLiteral(
            R"({"data":[1,2],"data":{"name":"a","giftName":"g","giftCount":"1","noble":"3","nobleSymbol":"s"}})");
        // In turn: no text, no JSON, an array at the top, data that is no object, and the doubled
        // key. A reader keeping the last of two equal keys would find a full gift from "a" in that
        // one, so an empty result proves the refusal.
        for (const QString &text : {QString(), QStringLiteral("not json"), QStringLiteral("[1,2]"),
                                    QStringLiteral("{\"data\": \"x\"}"), twice}) {
            const GiftInfo g = LYWallRecords::gift(text);
            QVERIFY(g.userName.isEmpty() && g.giftName.isEmpty());
            QCOMPARE(g.count, 0);
            QCOMPARE(g.price, 0.0);
            QVERIFY(LYWallRecords::nobles(text).name.isEmpty());
        }
    }
};

LY_TEST_MAIN_CORE(TestLYWallRecords)
#include "tst_LYWallRecords.moc"
