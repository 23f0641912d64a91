// The chat poll reply's decoder and the record writer with reply fixtures:
// replies in, records out, no network.
#include "LYDanMuRecord.h"
#include "LYGiftEntry.h"
#include "LYReceivedLines.h"
#include "LYTestMain.h"
#include "LongzhuPollReply.h"
#include "LongzhuRecordWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

using Rara::LongzhuRecordWriter;

namespace {

// Replies through the decoder and the record writer, as the receiver runs
// them, with a gift table of two gifts.
struct Pipeline
{
    // Collects what the writer hands out, in delivery order. The writer's callbacks hold this
    // Pipeline's address, so the lists must be declared before the writer, and a copied Pipeline
    // would still write into the original's list.
    QList<LYTest::LYReceived> out;
    // Keyed by the gift id as text. One price is a number and the other a text, so the rows below
    // cover both forms of price. Only gift 11 has an icon.
    QHash<QString, QJsonObject> gifts{
        {"11", QJsonObject{{"name", "龙珠"}, {"price", 0.5}, {"iconUrl", "https://icon.test/11.png"}}},
        {"12", QJsonObject{{"name", "火箭"}, {"price", "500"}}},
    };
    // The first callback turns a gift id into an entry, the second takes each finished text with
    // its kind.
    LongzhuRecordWriter writer{[this](const QString &id) {
                                   // An id outside the table gets an entry parsed from
                                   // defaultGiftEntry's JSON text. For id 77 the records below
                                   // then show the id itself as the name and a price of 0.
                                   if (gifts.contains(id))
                                       return LYGiftEntry::fromObject(id, gifts.value(id));
                                   return LYGiftEntry::fromObject(
                                       id,
                                       QJsonDocument::fromJson(LongzhuRecordWriter::defaultGiftEntry(id).toUtf8())
                                           .object(),
                                       false);
                               },
                               [this](const QString &text, int kind) { out.append({text, kind}); }};

    // Output adds up over several calls, since nothing empties the list. Tests that count records
    // therefore start with a new Pipeline.
    void run(const QByteArray &reply)
    {
        // The loop reads a data member of a temporary, which keeps the whole decoded reply alive
        // until the loop ends. Were messages a method returning a reference, that guarantee would
        // not hold before C++23.
        for (const LongzhuMessage &m : LongzhuPollReply::decode(reply).messages)
            writer.write(m);
    }
};

// Every key a record carries, with the values the writer leaves empty.
QJsonObject data(const QJsonObject &given)
{
    // Tests compare whole objects, so a key that is absent or one too many fails just as a wrong
    // value does. A row therefore needs to name only the values that differ from these.
    QJsonObject d{{"type", ""},     {"noble", "0"},     {"bid", ""},       {"platform", "longzhu"},
                  {"id", ""},       {"name", ""},       {"message", ""},   {"level", ""},
                  {"avatar", ""},   {"time", ""},       {"giftType", ""},  {"giftName", ""},
                  {"giftId", ""},   {"giftCount", ""},  {"giftIcon", ""},  {"giftPrice", ""},
                  {"giftCombo", ""}};
    // insert replaces a default of the same key and adds a key not listed above, as vipEntry does
    // with nobleSymbol.
    for (auto it = given.begin(); it != given.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// Takes the messages already joined by commas, without the square brackets. Empty input gives a
// valid reply with no messages.
QByteArray wrap(const QByteArray &msgs)
{
    // refusedMessageAlone expects the cursor 5/9, so these two numbers must change together with
    // it.
    return "_c_1wt078i({\"from\":5,\"next\":9,\"msgs\":[" + msgs + "]});";
}

// A bare member without outer braces, to be placed inside a msg object after a comma or alone. The
// uid and grade are JSON numbers here, while the records carry them as the texts 4242 and 12.
const QByteArray kUser = "\"user\":{\"uid\":4242,\"username\":\"龙珠观众\",\"avatar\":\"https://img.test/a.png\",\"newGrade\":12}";

} // namespace

// Qt Test calls each slot whose name ends in _data first, then runs the slot of the same name once
// per row. The class has no fields, so no test depends on what an earlier one left behind.
class TestLongzhuPollReply : public QObject
{
    Q_OBJECT
private slots:
    // The rows expect everything from the first opening brace to the last closing one, whatever
    // surrounds it, and nothing when there is no such pair.
    void body_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("call") << QByteArray("_c_1wt078i({\"a\":1})") << QByteArray("{\"a\":1}");
        QTest::newRow("semicolon") << QByteArray("_c_1wt078i({\"a\":1});") << QByteArray("{\"a\":1}");
        QTest::newRow("line break") << QByteArray("_c_1wt078i({\"a\":1});\r\n") << QByteArray("{\"a\":1}");
        QTest::newRow("nested") << QByteArray("cb({\"a\":{\"b\":[{}]}})") << QByteArray("{\"a\":{\"b\":[{}]}}");
        QTest::newRow("bare object") << QByteArray("{\"a\":1}") << QByteArray("{\"a\":1}");
        QTest::newRow("no braces") << QByteArray("cb()") << QByteArray();
        // Both braces are present, but the last closing one lies before the first opening one, so
        // a length computed from their positions would be negative.
        QTest::newRow("closing first") << QByteArray("}{") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void body()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, body);
        // QByteArray's comparison treats null and empty as equal, so the rows without a body
        // accept either.
        QCOMPARE(LongzhuPollReply::body(reply), body);
    }

    // A readable reply moves the cursor by what it carries; anything else
    // keeps it, so the next poll asks from the same place.
    void cursor_data()
    {
        // The cursor column reads from/next. Each row starts at 3/4, so a 3 or a 4 in the result
        // means that half was kept.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("cursor");
        QTest::newRow("from and next") << QByteArray("_c_1wt078i({\"from\":5,\"next\":9,\"msgs\":[]})") << true
                                       << QStringLiteral("5/9");
        // Numbers given as texts count too, with the blanks around them dropped. The reply has no
        // msgs key and is still readable.
        QTest::newRow("texts") << QByteArray("_c_1wt078i({\"from\":\"6\",\"next\":\" 10 \"})") << true
                               << QStringLiteral("6/10");
        // Both values exceed 2147483647, so passing them through a 32-bit int would change them.
        QTest::newRow("beyond 32 bits") << QByteArray("cb({\"from\":1507012345678,\"next\":1507012345999})") << true
                                        << QStringLiteral("1507012345678/1507012345999");
        // The halves move independently: next becomes 11 while from stays 3.
        QTest::newRow("next only") << QByteArray("cb({\"next\":11})") << true << QStringLiteral("3/11");
        QTest::newRow("neither") << QByteArray("cb({\"msgs\":[]})") << true << QStringLiteral("3/4");
        // Neither 1.5 nor x is a whole number, so both halves stay, yet the reply itself counts as
        // readable.
        QTest::newRow("not whole") << QByteArray("cb({\"from\":1.5,\"next\":\"x\"})") << true
                                   << QStringLiteral("3/4");
        QTest::newRow("empty") << QByteArray() << false << QStringLiteral("3/4");
        QTest::newRow("error page") << QByteArray("<html>502 Bad Gateway</html>") << false << QStringLiteral("3/4");
        // Both numbers arrived before the cut, but using them would skip the messages lost behind
        // it. The whole reply is dropped and 3/4 is asked again.
        QTest::newRow("cut short") << QByteArray("_c_1wt078i({\"from\":7,\"next\":8,\"msgs\":[{\"type\":\"ch")
                                   << false << QStringLiteral("3/4");
        // The stretch from the first brace to the last covers both objects and the comma between
        // them, which is not one JSON object.
        QTest::newRow("two objects") << QByteArray("cb({\"from\":7},{\"next\":8})") << false
                                    << QStringLiteral("3/4");
        QTest::newRow("blanks and an escaped key")
            << QByteArray("cb( { \"from\" : 7 ,\r\n \"ne\\u0078t\":8 , \"msgs\" : [ ] } );") << true
            << QStringLiteral("7/8");
        // A repeated key at the top level makes the entire reply unreadable, unlike one inside a
        // message, which costs that message alone.
        QTest::newRow("outer key twice") << QByteArray("cb({\"from\":7,\"next\":8,\"from\":9})") << false
                                         << QStringLiteral("3/4");
        QTest::newRow("outer key twice, escaped")
            << QByteArray("cb({\"msgs\":[],\"next\":8,\"m\\u0073gs\":[]})") << false << QStringLiteral("3/4");
        // The repeated key sits inside the value of from, not at the top level, so the reply stays
        // readable. An object or an array is no cursor value, hence both halves are kept.
        QTest::newRow("cursor as object") << QByteArray("cb({\"from\":{\"a\":1,\"a\":2},\"next\":[8]})") << true
                                          << QStringLiteral("3/4");
        QTest::newRow("member without value") << QByteArray("cb({\"from\":,\"next\":8})") << false
                                              << QStringLiteral("3/4");
    }
    void cursor()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, readable);
        QFETCH(QString, cursor);
        // These starting values differ from the default 0/0, so a cursor that was reset cannot
        // pass for one that was kept.
        LongzhuCursor current;
        current.from = QStringLiteral("3");
        current.next = QStringLiteral("4");
        const LongzhuPollReply decoded = LongzhuPollReply::decode(reply);
        QCOMPARE(decoded.readable, readable);
        // advance is called for unreadable replies as well and must then give back the cursor it
        // was passed.
        QCOMPARE(decoded.advance(current).text(), cursor);
    }

    // The text form has to survive a round trip through fromText, even for values that contain the
    // separator.
    void cursorText()
    {
        QCOMPARE(LongzhuCursor().text(), QStringLiteral("0/0"));
        LongzhuCursor odd;
        odd.from = QStringLiteral("a/b c");
        odd.next = QStringLiteral("-1");
        // The slash inside the value becomes %2F and the blank %20, which leaves a single plain
        // slash to split at.
        QCOMPARE(odd.text(), QStringLiteral("a%2Fb%20c/-1"));
        QVERIFY(LongzhuCursor::fromText(odd.text()) == odd);
        // Text without a separator yields the default cursor, 0/0.
        QVERIFY(LongzhuCursor::fromText(QStringLiteral("junk")) == LongzhuCursor());
    }

    // The milliseconds stand between the opening parenthesis and the plus sign, and are divided by
    // 1000. The +0800 is not added to the result. Any other form gives 0.
    void seconds_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("date") << QStringLiteral("/Date(1507012345678+0800)/") << qint64(1507012345);
        // 1999 ms gives 1, as the fraction is cut off and not rounded.
        QTest::newRow("truncated") << QStringLiteral("/Date(1999+0800)/") << qint64(1);
        QTest::newRow("no plus") << QStringLiteral("/Date(1507012345678)/") << qint64(0);
        // Both marks are there but in the wrong order, so no digits lie between them.
        QTest::newRow("plus first") << QStringLiteral("+0800(1507012345678") << qint64(0);
        QTest::newRow("not a number") << QStringLiteral("/Date(soon+0800)/") << qint64(0);
        QTest::newRow("empty") << QString() << qint64(0);
    }
    void seconds()
    {
        QFETCH(QString, time);
        QFETCH(qint64, seconds);
        QCOMPARE(LongzhuPollReply::secondsOf(time), seconds);
    }

    // Each message type and what the host receives for it, in order.
    void records_data()
    {
        // The three lists run in parallel: entry i of each describes the i-th thing received. For
        // a plain text line the event and data entries are only placeholders that keep the indexes
        // aligned.
        QTest::addColumn<QByteArray>("msgs");
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<QJsonObject>>("datas");

        QTest::newRow("chat")
            << QByteArray("{\"type\":\"chat\",\"msg\":{\"content\":\"主播好 \\\"666\\\"\",\"time\":\"/Date(1507012345678+0800)/\"," + kUser + "}}")
            << QList<int>{4} << QStringList{"Barrage"}
            << QList<QJsonObject>{data({{"type", "1"}, {"id", "4242"}, {"name", "龙珠观众"},
                                         {"message", "主播好 \"666\""}, {"level", "12"},
                                         {"avatar", "https://img.test/a.png"}, {"time", "1507012345"}})};
        // The price is the total, 0.5 times 3 giving 1.5. giftIcon and giftId stay empty even
        // though the table has an icon and the message an id.
        QTest::newRow("gift in the table")
            << QByteArray("{\"type\":\"gift\",\"msg\":{\"itemType\":\"11\",\"number\":3,\"time\":\"/Date(2000+0800)/\"," + kUser + "}}")
            << QList<int>{9} << QStringList{"GiftBarrage"}
            << QList<QJsonObject>{data({{"type", "2"}, {"id", "4242"}, {"name", "龙珠观众"}, {"level", "12"},
                                         {"avatar", "https://img.test/a.png"}, {"time", "2"}, {"giftType", "1"},
                                         {"giftName", "龙珠"}, {"giftCount", "3"}, {"giftPrice", "1.5"}})};
        // The id comes as a number, the count and the table's price as texts: 500 times 2 gives
        // 1000. Without a time in the message the record says 0.
        QTest::newRow("gift id and count as number and text")
            << QByteArray("{\"type\":\"gift\",\"msg\":{\"itemType\":12,\"number\":\"2\"," + kUser + "}}")
            << QList<int>{9} << QStringList{"GiftBarrage"}
            << QList<QJsonObject>{data({{"type", "2"}, {"id", "4242"}, {"name", "龙珠观众"}, {"level", "12"},
                                         {"avatar", "https://img.test/a.png"}, {"time", "0"}, {"giftType", "1"},
                                         {"giftName", "火箭"}, {"giftCount", "2"}, {"giftPrice", "1000"}})};
        QTest::newRow("gift the table lacks")
            << QByteArray("{\"type\":\"gift\",\"msg\":{\"itemType\":\"77\",\"number\":4," + kUser + "}}")
            << QList<int>{9} << QStringList{"GiftBarrage"}
            << QList<QJsonObject>{data({{"type", "2"}, {"id", "4242"}, {"name", "龙珠观众"}, {"level", "12"},
                                         {"avatar", "https://img.test/a.png"}, {"time", "0"}, {"giftType", "1"},
                                         {"giftName", "77"}, {"giftCount", "4"}, {"giftPrice", "0"}})};
        // An absent count is reported as -1 but does not enter the price, which is 0 and not -0.5.
        // Without a user, id and level become -1 while name and avatar stay empty.
        QTest::newRow("gift without its count")
            << QByteArray("{\"type\":\"gift\",\"msg\":{\"itemType\":\"11\"}}")
            << QList<int>{9} << QStringList{"GiftBarrage"}
            << QList<QJsonObject>{data({{"type", "2"}, {"id", "-1"}, {"level", "-1"}, {"time", "0"},
                                         {"giftType", "1"}, {"giftName", "龙珠"}, {"giftCount", "-1"},
                                         {"giftPrice", "0"}})};
        QTest::newRow("chat without a user")
            << QByteArray("{\"type\":\"chat\",\"msg\":{\"content\":\"hi\"}}") << QList<int>{4} << QStringList{"Barrage"}
            << QList<QJsonObject>{data({{"type", "1"}, {"id", "-1"}, {"message", "hi"}, {"level", "-1"},
                                         {"time", "0"}})};
        QTest::newRow("grade entry: the line alone")
            << QByteArray("{\"type\":\"gradeuserjoin\",\"msg\":{" + kUser + "}}") << QList<int>{1}
            << QStringList{QString()} << QList<QJsonObject>{QJsonObject()};
        // Four entries that give no output: a type without a record, a type in the wrong case, an
        // object without a type, and a bare number.
        QTest::newRow("nothing for others")
            << QByteArray("{\"type\":\"onlineuserjoin\",\"msg\":{" + kUser + "}},{\"type\":\"Chat\",\"msg\":{}},{\"msg\":{}},7")
            << QList<int>{} << QStringList{} << QList<QJsonObject>{};
    }
    void records()
    {
        QFETCH(QByteArray, msgs);
        QFETCH(QList<int>, kinds);
        QFETCH(QStringList, events);
        QFETCH(QList<QJsonObject>, datas);
        Pipeline p;
        p.run(wrap(msgs));
        // A failed QCOMPARE leaves the function, so the indexes used in the loop stay within the
        // list.
        QCOMPARE(p.out.size(), kinds.size());
        for (int i = 0; i < kinds.size(); ++i) {
            QCOMPARE(p.out.at(i).kind, kinds.at(i));
            // This kind carries a plain sentence and not a JSON record, so event() and data() have
            // nothing to compare.
            if (kinds.at(i) == DanMuText) {
                QCOMPARE(p.out.at(i).text, QStringLiteral("龙珠观众 进入本房"));
                continue;
            }
            QCOMPARE(p.out.at(i).event(), events.at(i));
            QCOMPARE(p.out.at(i).data(), datas.at(i));
        }
    }

    // A VIP entry: the line, then the entry record with the grade as noble
    // and the time of its arrival.
    void vipEntry()
    {
        Pipeline p;
        // The clock is read before and after the run, and the record's time must fall between the
        // two, both ends included.
        const qint64 before = LYDanMuRecord::timeNow().toLongLong();
        // The message's own time would come out as 1, far outside that range, so the check also
        // shows that it is not used.
        p.run(wrap("{\"type\":\"vipjoin\",\"msg\":{\"time\":\"/Date(1000+0800)/\"," + kUser + "}}"));
        const qint64 after = LYDanMuRecord::timeNow().toLongLong();
        QCOMPARE(p.out.size(), 2);
        QCOMPARE(p.out.at(0).kind, int(DanMuText));
        QCOMPARE(p.out.at(0).text, QStringLiteral("龙珠观众 进入本房"));
        QCOMPARE(p.out.at(1).kind, int(DanMuJoin));
        QCOMPARE(p.out.at(1).event(), QStringLiteral("JoinBarrage"));
        // take removes the time as it reads it, so the remaining keys can be compared exactly.
        QJsonObject d = p.out.at(1).data();
        const qint64 time = d.take(QStringLiteral("time")).toString().toLongLong();
        QVERIFY(time >= before && time <= after);
        // id and level keep their empty defaults here, as the grade 12 goes into noble alone.
        QJsonObject expected = data({{"type", "3"}, {"noble", "12"}, {"nobleSymbol", "土豪"}, {"name", "龙珠观众"},
                                     {"avatar", "https://img.test/a.png"}});
        // data() always puts in an empty time, while the received object has just lost its own.
        expected.remove(QStringLiteral("time"));
        QCOMPARE(d, expected);
    }

    // A message the parser refuses is lost alone: the others of its reply
    // arrive in order and the cursor moves on, so the next poll does not
    // ask for the same refused reply again.
    void refusedMessageAlone_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("key twice") << QByteArray("{\"type\":\"chat\",\"type\":\"chat\",\"msg\":{\"content\":\"x\"}}");
        // The repetition lies two levels down, in the user object, and still costs the whole
        // message.
        QTest::newRow("key twice, deep")
            << QByteArray("{\"type\":\"chat\",\"msg\":{\"content\":\"x\",\"user\":{\"uid\":1,\"uid\":[1,2,3]}}}");
        QTest::newRow("key twice, escaped") << QByteArray("{\"type\":\"chat\",\"msg\":{\"content\":\"x\",\"c\\u006fntent\":\"y\"}}");
        QTest::newRow("not JSON") << QByteArray("{\"type\":\"chat\",\"msg\":{\"content\":x}}");
        // The first text contains the characters that would close the message and the list.
        // Finding the end of a message must skip over texts, or the one after it would be lost as
        // well.
        QTest::newRow("brace in a text") << QByteArray("{\"type\":\"chat\",\"msg\":{\"content\":\"}]\",\"content\":\"x\"}}");
    }
    void refusedMessageAlone()
    {
        QFETCH(QByteArray, bad);
        // The refused message sits between two good ones, so the test notices a decoder that stops
        // at the first bad one.
        const QByteArray reply = wrap("{\"type\":\"chat\",\"msg\":{\"content\":\"a\"}}," + bad
                                      + ",{\"type\":\"chat\",\"msg\":{\"content\":\"b\"}}");
        const LongzhuPollReply decoded = LongzhuPollReply::decode(reply);
        QVERIFY(decoded.readable);
        QCOMPARE(decoded.advance(LongzhuCursor()).text(), QStringLiteral("5/9"));
        QStringList contents;
        for (const LongzhuMessage &m : decoded.messages)
            contents << m.content;
        QCOMPARE(contents, (QStringList{"a", "b"}));
    }

    // Several messages of one reply arrive in their order.
    void orderWithinAReply()
    {
        Pipeline p;
        QByteArray msgs;
        for (int i = 0; i < 50; ++i) {
            // A comma goes before every message but the first, as JSON allows none at the ends of
            // a list.
            if (i)
                msgs += ',';
            msgs += "{\"type\":\"chat\",\"msg\":{\"content\":\"" + QByteArray::number(i) + "\"}}";
        }
        p.run(wrap(msgs));
        QCOMPARE(p.out.size(), 50);
        // Each content is its own index, so any swap shows up at the first place out of order.
        for (int i = 0; i < 50; ++i)
            QCOMPARE(p.out.at(i).data().value(QStringLiteral("message")).toString(), QString::number(i));
    }

    // The rows fix the number format as well as the product: at most six significant digits, with
    // an exponent when the value needs more places.
    void giftPrice_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("value");
        QTest::newRow("half times three") << 0.5 << QStringLiteral("3") << QStringLiteral("1.5");
        QTest::newRow("six digits") << 1.0 / 3.0 << QStringLiteral("1") << QStringLiteral("0.333333");
        // The product 99000000 has eight digits, more than six, and is therefore written as
        // 9.9e+07.
        QTest::newRow("large") << 1000000.0 << QStringLiteral("99") << QStringLiteral("9.9e+07");
        // -1 is what the writer uses for a count the message did not give. It must lead to 0, not
        // to -5.
        QTest::newRow("missing count") << 5.0 << QStringLiteral("-1") << QStringLiteral("0");
    }
    void giftPrice()
    {
        QFETCH(double, price);
        QFETCH(QString, count);
        QFETCH(QString, value);
        QCOMPARE(LongzhuRecordWriter::giftPrice(price, count), value);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here, after
// the class, for the program to link.
LY_TEST_MAIN(TestLongzhuPollReply)
#include "tst_LongzhuPollReply.moc"
