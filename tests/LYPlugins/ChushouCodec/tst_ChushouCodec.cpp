/*
 * Checks the way from a poll reply's bytes to finished records, first the decoding alone and then
 * decoder and writer together. Replies are built as JSON, decoded, and handed to a writer whose
 * callback collects text and kind in the order they come. The tests then compare whole records
 * with expected ones that start from an empty set of keys. An unreadable reply and an item of
 * another type both end in no record, so the decoding rows check readability separately.
 */
#include "ChushouPoll.h"
#include "ChushouRecordWriter.h"
#include "LYChatRecordCheck.h"
#include "LYDanMuRecord.h"
#include "LYFakeChushouChat.h"
#include "LYTestMain.h"

#include <QJsonObject>

using LYTest::LYFakeChushouChat;
using Rara::ChushouItem;
using Rara::ChushouPoll;
using Rara::ChushouRecordWriter;

namespace {

struct Written
{
    QString text;
    int kind;
};

// Decodes the reply and writes it in one go. The callback fills out by reference, so out is
// declared first and outlives the writer; the list is returned as soon as write is done, which
// relies on the records being handed over inside that call.
QList<Written> written(const QByteArray &reply)
{
    QList<Written> out;
    const ChushouRecordWriter writer([&out](const QString &text, int kind) { out.append({text, kind}); });
    writer.write(ChushouPoll::decode(reply));
    return out;
}

// The record's data: every key, empty but the platform's and those filled.
QJsonObject expectedData(const QJsonObject &filled)
{
    QJsonObject data = LYTest::emptyRecordData(QString(), QStringLiteral("chushou"));
    // Inserting replaces the empty value under a key, so a row names just the keys it expects
    // filled and the rest are still compared as empty.
    for (auto it = filled.begin(); it != filled.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

QByteArray one(const QJsonObject &item)
{
    return LYFakeChushouChat::reply(QStringLiteral("B1"), {item});
}

} // namespace

class TestChushouCodec : public QObject
{
    Q_OBJECT
private slots:
    // The cursor and the items of a reply; nothing at all from a reply that
    // is not one object with a "data" object. Items without a cursor still
    // count.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("breakpoint");
        QTest::addColumn<int>("items");
        const QJsonObject chat = LYFakeChushouChat::chatItem(QStringLiteral("a"), QStringLiteral("hi"));
        QTest::newRow("items and cursor") << LYFakeChushouChat::reply(QStringLiteral("B7"), {chat, chat}) << true
                                          << QStringLiteral("B7") << 2;
        // Missing items do not make a reply unreadable: the cursor B8 is kept with a count of 0.
        QTest::newRow("cursor without items")
            << QByteArray("{\"data\":{\"breakpoint\":\"B8\"}}") << true << QStringLiteral("B8") << 0;
        QTest::newRow("items not an array")
            << QByteArray("{\"data\":{\"breakpoint\":\"B8\",\"items\":{}}}") << true << QStringLiteral("B8") << 0;
        QTest::newRow("empty body") << QByteArray() << false << QString() << 0;
        QTest::newRow("error page") << QByteArray("<html>busy</html>") << false << QString() << 0;
        QTest::newRow("no data") << QByteArray("{\"code\":1}") << false << QString() << 0;
        QTest::newRow("data not an object")
            << QByteArray("{\"data\":[{\"breakpoint\":\"B\"}]}") << false << QString() << 0;
        QTest::newRow("items without a cursor")
            << LYFakeChushouChat::reply(QString(), {chat}) << true << QString() << 1;
        // An empty cursor counts as none. The item has neither user nor content and is still
        // counted, as decoding does not ask for them.
        QTest::newRow("empty cursor")
            << QByteArray("{\"data\":{\"breakpoint\":\"\",\"items\":[{\"type\":1}]}}") << true << QString() << 1;
        QTest::newRow("cursor as a number")
            << QByteArray("{\"data\":{\"breakpoint\":17,\"items\":[{\"type\":1}]}}") << true << QString() << 1;
        QTest::newRow("trailing text") << LYFakeChushouChat::reply(QStringLiteral("B7"), {chat}) + "x" << false
                                       << QString() << 0;
        QTest::newRow("an array") << QByteArray("[{\"data\":{\"breakpoint\":\"B\"}}]") << false << QString() << 0;
        // One doubled key deep inside an item spoils the whole reply, so even the cursor B is
        // given up with it.
        QTest::newRow("an item repeats a key")
            << QByteArray("{\"data\":{\"breakpoint\":\"B\",\"items\":[{\"type\":1,\"user\":{},\"user\":{}}]}}") << false
            << QString() << 0;
    }
    void replies()
    {
        QFETCH(QByteArray, reply);
        const ChushouPoll poll = ChushouPoll::decode(reply);
        QTEST(poll.readable, "readable");
        QTEST(poll.breakpoint, "breakpoint");
        QTEST(int(poll.items.size()), "items");
    }

    // Each item type as its record, with every data key.
    void records_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QJsonObject>("data");
        const QString avatar = QStringLiteral("https://img.test/u.png");
        // The quotes and the line break have to survive being escaped into the record's JSON and
        // read back.
        QTest::newRow("chat") << LYFakeChushouChat::chatItem(QStringLiteral("小明"), QStringLiteral("主播好 \"6\"\n"), avatar)
                              << int(DanMuBarrage) << QStringLiteral("Barrage")
                              << QJsonObject{{"name", QStringLiteral("小明")},
                                             {"message", QStringLiteral("主播好 \"6\"\n")},
                                             {"avatar", avatar}};
        // Special items share the event Barrage with chat; the kind tells the two apart.
        QTest::newRow("special item")
            << LYFakeChushouChat::specialItem(QStringLiteral("小红"), QStringLiteral("点亮了"), avatar)
            << int(DanMuSpecial) << QStringLiteral("Barrage")
            << QJsonObject{{"name", QStringLiteral("小红")}, {"message", QStringLiteral("点亮了")}, {"avatar", avatar}};
        // The price is the point value divided by 1000, so 100000 gives 100. No count is passed to
        // the item, and the record says 1.
        QTest::newRow("gift")
            << LYFakeChushouChat::giftItem(QStringLiteral("土豪"), QStringLiteral("火箭"), 59, 100000,
                                           QStringLiteral("https://img.test/g.png"), avatar)
            << int(DanMuGift) << QStringLiteral("GiftBarrage")
            << QJsonObject{{"name", QStringLiteral("土豪")}, {"avatar", avatar},
                           {"giftName", QStringLiteral("火箭")}, {"giftId", "59"}, {"giftCount", "1"},
                           {"giftIcon", "https://img.test/g.png"}, {"giftPrice", "100"}};
        QTest::newRow("gift of 500 points without an icon")
            << LYFakeChushouChat::giftItem(QStringLiteral("a"), QStringLiteral("花"), 7, 500) << int(DanMuGift)
            << QStringLiteral("GiftBarrage")
            << QJsonObject{{"name", "a"}, {"giftName", QStringLiteral("花")}, {"giftId", "7"}, {"giftCount", "1"},
                           {"giftPrice", "0.5"}};
        // An absent id and an absent point both count as -1, which shows as the id -1 and, after
        // the division by 1000, as the price -0.001.
        QTest::newRow("gift without point or id")
            << LYFakeChushouChat::giftItem(QStringLiteral("a"), QStringLiteral("花"), QJsonValue::Undefined,
                                           QJsonValue::Undefined)
            << int(DanMuGift) << QStringLiteral("GiftBarrage")
            << QJsonObject{{"name", "a"}, {"giftName", QStringLiteral("花")}, {"giftId", "-1"}, {"giftCount", "1"},
                           {"giftPrice", "-0.001"}};
        // A text id passes through unchanged. The text 1234567 is read as a number and gives
        // 1234.567, which is shown with six significant digits as 1234.57.
        QTest::newRow("gift id and point as texts")
            << LYFakeChushouChat::giftItem(QStringLiteral("a"), QStringLiteral("花"), QStringLiteral("g-9"),
                                           QStringLiteral("1234567"))
            << int(DanMuGift) << QStringLiteral("GiftBarrage")
            << QJsonObject{{"name", "a"}, {"giftName", QStringLiteral("花")}, {"giftId", "g-9"}, {"giftCount", "1"},
                           {"giftPrice", "1234.57"}};
        QTest::newRow("gift of 1000 points")
            << LYFakeChushouChat::giftItem(QStringLiteral("a"), QStringLiteral("花"), 7, 1000) << int(DanMuGift)
            << QStringLiteral("GiftBarrage")
            << QJsonObject{{"name", "a"}, {"giftName", QStringLiteral("花")}, {"giftId", "7"}, {"giftCount", "1"},
                           {"giftPrice", "1"}};
        // Missing parts leave their keys empty but do not suppress the record; the empty object
        // here means that only the platform is filled.
        QTest::newRow("chat without user or content") << QJsonObject{{"type", 1}} << int(DanMuBarrage)
                                                      << QStringLiteral("Barrage") << QJsonObject();
    }
    void records()
    {
        QFETCH(QJsonObject, item);
        QFETCH(int, kind);
        const QList<Written> out = written(one(item));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).kind, kind);
        QFETCH(QString, event);
        QFETCH(QJsonObject, data);
        QCOMPARE(LYTest::stampedRecord(out.at(0).text), LYTest::expectedRecord(event, expectedData(data)));
    }

    // Types are compared exactly: anything but the numbers 1, 3 and 4 gives
    // no record.
    void otherTypesGiveNothing_data()
    {
        QTest::addColumn<QJsonValue>("type");
        QTest::newRow("2") << QJsonValue(2);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("text \"1\"") << QJsonValue(QStringLiteral("1"));
        // Cut to a whole number, 1.5 would pass for the chat type 1.
        QTest::newRow("1.5") << QJsonValue(1.5);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        // 4294967297 is 2^32 + 1, so its low 32 bits are 1 and a cut to 32 bits would pass for
        // chat.
        QTest::newRow("huge") << QJsonValue(4294967297.0);
    }
    void otherTypesGiveNothing()
    {
        QFETCH(QJsonValue, type);
        QVERIFY(written(one(LYFakeChushouChat::item(type, QStringLiteral("a"), QStringLiteral("b")))).isEmpty());
    }

    // Items keep the reply's order, whatever their kinds.
    void orderIsKept()
    {
        QList<QJsonObject> items;
        // Thirty items go round in threes: gift, chat, and type 2, which gives no record. Each
        // carries its index as its name, so a record shows which item it came from.
        for (int i = 0; i < 30; ++i) {
            const QString n = QString::number(i);
            items << (i % 3 == 0   ? LYFakeChushouChat::giftItem(n, n, i, 1000)
                      : i % 3 == 1 ? LYFakeChushouChat::chatItem(n, n)
                                   : LYFakeChushouChat::item(2, n, n));
        }
        const QList<Written> out = written(LYFakeChushouChat::reply(QStringLiteral("B"), items));
        // 10 gifts and 10 chats; the 10 items of type 2 leave no trace.
        QCOMPARE(out.size(), 20);
        int expected = 0;
        for (const Written &w : out) {
            // Steps over the indexes with no record: after the records of 0 and 1, expected is 2
            // and moves on to 3 before the next comparison.
            while (expected % 3 == 2)
                ++expected;
            const QJsonObject data = LYTest::recordObject(w.text).value(QStringLiteral("data")).toObject();
            QCOMPARE(data.value(QStringLiteral("name")).toString(), QString::number(expected));
            QCOMPARE(w.kind, expected % 3 == 0 ? int(DanMuGift) : int(DanMuBarrage));
            ++expected;
        }
    }
};

LY_TEST_MAIN_CORE(TestChushouCodec)
#include "tst_ChushouCodec.moc"
