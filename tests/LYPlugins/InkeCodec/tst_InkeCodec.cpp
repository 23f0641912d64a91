/*
 * Runs hand-made socket.io text frames through the Inke decoder and the record writer, and
 * compares what comes out by text, kind and order. Chat, gift and entry records are compared as
 * whole JSON objects wherever possible, so a key filled by mistake fails a test as surely as a
 * missing one. The functions that cut up a handshake reply or a room address, or build the server
 * URLs, are called directly, with no network. Each decoding test builds its own decoder and
 * writer, so tests don't depend on the order they run in.
 */
#include "InkeCodec.h"
#include "InkeRecordWriter.h"
#include "LYChatRecordCheck.h"
#include "LYChatServerAddress.h"
#include "LYDanMuRecord.h"
#include "LYFakeInkeServer.h"
#include "LYTestMain.h"
#include "LYTranslation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using LYTest::LYFakeInkeServer;
using Rara::InkeCodec;
using Rara::InkeMessage;
using Rara::InkeRecordWriter;

namespace {

// One call of the record writer's sink. For DanMuText the text is the plain line itself; for the
// barrage, gift and join kinds it is a JSON record.
struct Output
{
    QString text;
    int kind;
};

// Frames through the decoder and the record writer, as the receiver joins them.
QList<Output> decode(const QStringList &frames)
{
    QList<Output> out;
    // The lambdas here and below hold references to locals, so the order of declaration matters:
    // the list outlives the writer, and the writer outlives the codec that calls it.
    const InkeRecordWriter writer([&out](const QString &text, int kind) { out.append({text, kind}); });
    // The event is ignored: the writer is handed the message alone and has to tell chat, gift,
    // entry and line apart from that.
    const InkeCodec codec([&writer](InkeCodec::Event, const InkeMessage &m) { writer.write(m); });
    // One codec takes all the frames in turn, so a value left over from one frame would show up in
    // the next one's output.
    for (const QString &frame : frames)
        codec.decode(frame);
    return out;
}

// A record's data ("time" checked to be now and replaced by "T").
QJsonObject dataOf(const QString &text)
{
    return LYTest::stampedRecord(text).value(QStringLiteral("data")).toObject();
}

// The whole record a test expects: every key empty but what is filled.
QJsonObject expectedRecord(const char *event, const char *type, const QJsonObject &filled)
{
    QJsonObject data = LYTest::emptyRecordData(QLatin1String(type), QStringLiteral("inke"));
    // insert() replaces the empty value of a known key but adds an unknown one, so a misspelt key
    // in a test's list makes the comparison fail instead of going unnoticed.
    for (auto it = filled.begin(); it != filled.end(); ++it)
        data.insert(it.key(), it.value());
    return LYTest::expectedRecord(QLatin1String(event), data);
}

// For JSON records only. A message that is missing or is no string reads as an empty string here,
// so an expected empty text would not tell these cases apart.
QString messageOf(const Output &o)
{
    return dataOf(o.text).value(QStringLiteral("message")).toString();
}

QString frame(const QJsonObject &message, const QJsonValue &userId = QJsonValue::Undefined)
{
    return LYFakeInkeServer::messageFrame(message, userId);
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first for its rows. The values of a row must follow the order and types of the addColumn calls,
// and each QFETCH must use a column's exact name and type.
class TestInkeCodec : public QObject
{
    Q_OBJECT
private slots:
    // Frames that are no message frame, or carry no message, give nothing.
    void framesWithoutMessages_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("connect") << QStringLiteral("1::");
        QTest::newRow("heartbeat") << QStringLiteral("2::");
        QTest::newRow("disconnect") << QStringLiteral("0::");
        QTest::newRow("marker alone") << QStringLiteral("3:::");
        QTest::newRow("empty") << QString();
        QTest::newRow("event frame") << QStringLiteral("5:::{\"name\":\"x\",\"args\":[]}");
        // The helper's frame brings its own marker, so the text starts with 5:::3::: and holds a
        // complete chat. A decoder that searched for the marker instead of testing the start would
        // report it.
        QTest::newRow("marker not leading")
            << QStringLiteral("5:::") + frame(LYFakeInkeServer::chat(QStringLiteral("a"), 1, QStringLiteral("b")));
        QTest::newRow("not JSON") << QStringLiteral("3:::{\"ms\":[");
        QTest::newRow("array payload") << QStringLiteral("3:::[{\"tp\":\"pub\"}]");
        QTest::newRow("no ms") << QStringLiteral("3:::{\"userid\":1}");
        QTest::newRow("empty ms") << QStringLiteral("3:::{\"ms\":[]}");
        // The object would pass as a message if it stood in a list, so this row shows that a lone
        // object is not taken for a list of one.
        QTest::newRow("ms not a list") << QStringLiteral("3:::{\"ms\":{\"tp\":\"pub\",\"c\":\"x\"}}");
        QTest::newRow("unknown tp") << frame({{"tp", "like"}, {"c", "x"}});
        // The type is matched with regard to case: "pub" is a chat or a gift, "PUB" is nothing.
        QTest::newRow("tp in capitals") << frame({{"tp", "PUB"}, {"c", "x"}});
        QTest::newRow("tp a number") << frame({{"tp", 1}, {"c", "x"}});
        // Three kinds of non-object in one list. The string "pub" is itself a known type name and
        // still must not count as a message.
        QTest::newRow("element not an object") << QStringLiteral("3:::{\"ms\":[\"pub\",7,null]}");
        // A repeated key, at any depth, refuses the whole frame.
        QTest::newRow("ms twice")
            << QStringLiteral("3:::{\"ms\":[{\"tp\":\"cv\",\"c\":\"a\"}],\"ms\":[{\"tp\":\"cv\",\"c\":\"b\"}]}");
        QTest::newRow("key twice in a message")
            << QStringLiteral("3:::{\"ms\":[{\"tp\":\"cv\",\"c\":\"a\",\"c\":\"b\"}]}");
        // The outer levels have no repeated key; only the gift object inside the message does, and
        // its second value is itself nested.
        QTest::newRow("key twice in a gift") << QStringLiteral(
            "3:::{\"ms\":[{\"tp\":\"pub\",\"gift\":{\"id\":1,\"id\":{\"x\":[1,2]}}}]}");
    }
    void framesWithoutMessages()
    {
        // This local hides the frame() helper for the rest of the function, which is why the
        // column's text goes to decode() as it stands.
        QFETCH(QString, frame);
        QCOMPARE(decode({frame}).size(), 0);
    }

    // Only the frame's own marker goes: the same characters in a text stay.
    void markerInsideTextStays()
    {
        // Removing every marker would leave only the middle of this text, and removing leading
        // markers repeatedly would lose the first one.
        const QString text = QStringLiteral("3:::看我 3:::");
        const QList<Output> out = decode({frame(LYFakeInkeServer::chat(QStringLiteral("a"), 1, text))});
        QCOMPARE(out.size(), 1);
        QCOMPARE(messageOf(out.at(0)), text);
    }

    // Every element of "ms" is decoded, in order, each with the payload's
    // user id.
    void everyMessageOfAFrame()
    {
        const QJsonArray ms{LYFakeInkeServer::chat(QStringLiteral("甲"), 1, QStringLiteral("一")),
                            LYFakeInkeServer::line(QStringLiteral("乙"), QStringLiteral("二")),
                            LYFakeInkeServer::chat(QStringLiteral("丙"), 3, QStringLiteral("三"))};
        // The first frame holds three messages under user id 42, the second a single message and
        // no user id: 3 + 1 = 4 outputs.
        const QList<Output> out = decode({LYFakeInkeServer::messageFrame(ms, 42),
                                          frame(LYFakeInkeServer::chat(QStringLiteral("丁"), 4, QStringLiteral("四")))});
        QCOMPARE(out.size(), 4);
        QCOMPARE(messageOf(out.at(0)), QStringLiteral("一"));
        QCOMPARE(out.at(1).text, QStringLiteral("乙 : 二"));
        QCOMPARE(out.at(1).kind, int(DanMuText));
        QCOMPARE(messageOf(out.at(2)), QStringLiteral("三"));
        QCOMPARE(messageOf(out.at(3)), QStringLiteral("四"));
        QCOMPARE(dataOf(out.at(2).text).value(QStringLiteral("id")).toString(), QStringLiteral("42"));
        // The second frame has no user id, so its record falls back to -1; a 42 here would mean
        // the id was carried over from the frame before.
        QCOMPARE(dataOf(out.at(3).text).value(QStringLiteral("id")).toString(), QStringLiteral("-1"));
    }

    void chatRecord_data()
    {
        // The inputs are JSON values, not strings, because the same field may come as a number or
        // as text and both must give the same record.
        QTest::addColumn<QJsonValue>("userId");
        QTest::addColumn<QJsonValue>("level");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("levelText");
        QTest::newRow("numbers") << QJsonValue(31337) << QJsonValue(12) << "31337" << "12";
        QTest::newRow("texts") << QJsonValue("31337") << QJsonValue("12") << "31337" << "12";
        QTest::newRow("no user id") << QJsonValue(QJsonValue::Undefined) << QJsonValue("7") << "-1" << "7";
        // The two fallbacks differ: an unusable user id becomes -1, while a null level becomes an
        // empty text.
        QTest::newRow("user id not a number") << QJsonValue("abc") << QJsonValue() << "-1" << "";
        // Above 2^53 a double no longer holds every whole number, so such an id is not converted
        // but treated like a missing one and gives -1.
        QTest::newRow("user id beyond 2^53") << QJsonValue(1e300) << QJsonValue(1) << "-1" << "1";
    }
    void chatRecord()
    {
        QFETCH(QJsonValue, userId);
        QFETCH(QJsonValue, level);
        QFETCH(QString, id);
        QFETCH(QString, levelText);
        // The quotation marks in the message have to survive being escaped in the frame, decoded,
        // and escaped again in the record.
        const QList<Output> out =
            decode({frame(LYFakeInkeServer::chat(QStringLiteral("小明"), level, QStringLiteral("主播好 \"引号\"")), userId)});
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).kind, int(DanMuBarrage));
        QCOMPARE(LYTest::stampedRecord(out.at(0).text),
                 expectedRecord("Barrage", "1", {{"id", id}, {"name", QStringLiteral("小明")},
                               {"message", QStringLiteral("主播好 \"引号\"")}, {"level", levelText}}));
    }

    // A "pub" counts as a gift exactly when its "gift" is an object.
    void giftOrChat_data()
    {
        QTest::addColumn<QJsonValue>("gift");
        QTest::addColumn<int>("kind");
        QTest::newRow("object") << QJsonValue(QJsonObject{{"name", "x"}}) << int(DanMuGift);
        QTest::newRow("empty object") << QJsonValue(QJsonObject()) << int(DanMuGift);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << int(DanMuBarrage);
        QTest::newRow("text") << QJsonValue("rose") << int(DanMuBarrage);
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << int(DanMuBarrage);
    }
    void giftOrChat()
    {
        QFETCH(QJsonValue, gift);
        QFETCH(int, kind);
        // Starts from a complete chat, so a "gift" that is no object still leaves a name and a
        // text to report as an ordinary barrage.
        QJsonObject m = LYFakeInkeServer::chat(QStringLiteral("a"), 1, QStringLiteral("hi"));
        if (!gift.isUndefined())
            m.insert(QStringLiteral("gift"), gift);
        const QList<Output> out = decode({frame(m)});
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).kind, kind);
    }

    // The price is exp times repeat divided by 100: 300 x 3 / 100 = 9, and 1 x 1 / 100 = 0.01.
    void giftRecord_data()
    {
        QTest::addColumn<QJsonValue>("giftId");
        QTest::addColumn<QJsonValue>("repeat");
        QTest::addColumn<QJsonValue>("exp");
        QTest::addColumn<QString>("idText");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("price");
        QTest::newRow("300 x 3") << QJsonValue(55) << QJsonValue(3) << QJsonValue(300) << "55" << "3" << "9";
        QTest::newRow("1 x 1") << QJsonValue(55) << QJsonValue(1) << QJsonValue(1) << "55" << "1" << "0.01";
        // 123456789 / 100 is 1234567.89, which the record gives with six significant digits, hence
        // the exponent form.
        QTest::newRow("six digits") << QJsonValue(55) << QJsonValue(1) << QJsonValue(123456789) << "55" << "1"
                                    << "1.23457e+06";
        QTest::newRow("texts") << QJsonValue("55") << QJsonValue("3") << QJsonValue("300") << "55" << "3" << "9";
        // The fraction must be kept until the price is worked out: 0.5 x 2 / 100 = 0.01. Cutting
        // exp to a whole number first would give 0.
        QTest::newRow("fractional exp") << QJsonValue(55) << QJsonValue(2) << QJsonValue(0.5) << "55" << "2" << "0.01";
        // Each missing number counts as -1, and the two signs cancel in the price: -1 x -1 / 100 =
        // 0.01.
        QTest::newRow("nothing known") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined)
                                       << QJsonValue(QJsonValue::Undefined) << "-1" << "-1" << "0.01";
    }
    void giftRecord()
    {
        QFETCH(QJsonValue, giftId);
        QFETCH(QJsonValue, repeat);
        QFETCH(QJsonValue, exp);
        QFETCH(QString, idText);
        QFETCH(QString, count);
        QFETCH(QString, price);
        // An undefined value leaves its key out.
        const QJsonObject m = LYFakeInkeServer::gift(QStringLiteral("土豪"), 30, QStringLiteral("玫瑰"), giftId, repeat,
                                                     exp, QStringLiteral("送了玫瑰"));
        const QList<Output> out = decode({frame(m, 9)});
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).kind, int(DanMuGift));
        QCOMPARE(LYTest::stampedRecord(out.at(0).text),
                 expectedRecord("GiftBarrage", "2", {{"id", "9"}, {"name", QStringLiteral("土豪")},
                               {"message", QStringLiteral("送了玫瑰")}, {"level", "30"}, {"giftType", "1"},
                               {"giftName", QStringLiteral("玫瑰")}, {"giftId", idText}, {"giftCount", count},
                               {"giftPrice", price}}));
    }

    // "gift": {} prices -1 x -1 / 100 and names nothing.
    void emptyGiftObject()
    {
        QJsonObject m = LYFakeInkeServer::chat(QStringLiteral("a"), 1, QStringLiteral("hi"));
        m.insert(QStringLiteral("gift"), QJsonObject());
        const QList<Output> out = decode({frame(m)});
        // value(0) gives an empty Output if nothing was decoded, where at(0) would read outside
        // the list; no size check comes before it.
        const QJsonObject data = dataOf(out.value(0).text);
        QCOMPARE(data.value(QStringLiteral("giftName")).toString(), QString());
        QCOMPARE(data.value(QStringLiteral("giftId")).toString(), QStringLiteral("-1"));
        QCOMPARE(data.value(QStringLiteral("giftCount")).toString(), QStringLiteral("-1"));
        QCOMPARE(data.value(QStringLiteral("giftPrice")).toString(), QStringLiteral("0.01"));
        QCOMPARE(data.value(QStringLiteral("id")).toString(), QStringLiteral("-1"));
    }

    // An entry notice: the notice as a line, then an entry record named by
    // the notice without its last five characters.
    void entry_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("name");
        // With seven characters, 7 - 5 = 2 remain as the name. With exactly five nothing remains,
        // but a notice shorter than five is kept whole rather than emptied.
        QTest::newRow("name and tail") << QStringLiteral("小红进入直播间") << QStringLiteral("小红");
        QTest::newRow("five characters") << QStringLiteral("进入直播间") << QString();
        QTest::newRow("four characters") << QStringLiteral("来了来了") << QStringLiteral("来了来了");
        QTest::newRow("empty") << QString() << QString();
    }
    void entry()
    {
        QFETCH(QString, notice);
        QFETCH(QString, name);
        // The frame carries user id 5, yet the expected join record below does not fill "id": an
        // entry does not take over the frame's user id.
        const QList<Output> out = decode({frame(LYFakeInkeServer::entry(notice), 5)});
        QCOMPARE(out.size(), 2);
        // The line comes out even for an empty notice, so an entry gives two outputs in every row.
        QCOMPARE(out.at(0).text, notice);
        QCOMPARE(out.at(0).kind, int(DanMuText));
        QCOMPARE(out.at(1).kind, int(DanMuJoin));
        // The symbol is looked up through the translation instead of being written out, so the
        // test follows whatever text is loaded for that key.
        const QJsonObject expected = expectedRecord(
            "JoinBarrage", "3",
            {{"name", name},
             {"nobleSymbol",
              LYTranslation::instance()->getTranlation(QStringLiteral("LYDanMuNorblesLocalTycoon"))}});
        QCOMPARE(LYTest::stampedRecord(out.at(1).text), expected);
    }

    void textLine()
    {
        const QList<Output> out = decode({frame(LYFakeInkeServer::line(QStringLiteral("Ann"), QStringLiteral("hi")))});
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).text, QStringLiteral("Ann : hi"));
        QCOMPARE(out.at(0).kind, int(DanMuText));
    }

    // The session id is what stands before the first colon of the reply, or the whole reply if it
    // has none. An empty reply and one starting with a colon both give an empty id.
    void sessionId_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sessionId");
        QTest::newRow("full reply") << "Xd9-kq_1:60:60:websocket,xhr-polling" << "Xd9-kq_1";
        QTest::newRow("no colon") << "abc" << "abc";
        QTest::newRow("empty id") << ":60:60:websocket" << "";
        QTest::newRow("empty reply") << "" << "";
    }
    void sessionId()
    {
        QFETCH(QString, reply);
        QFETCH(QString, sessionId);
        QCOMPARE(InkeCodec::sessionIdOf(reply), sessionId);
    }

    void roomParts_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QString>("query");
        // "uid=7" also contains "id=7", so a plain search for the first "id=" would give 7 here
        // instead of 9.
        QTest::newRow("room page") << "https://www.example.test/live.html?uid=7&id=9" << "9" << "uid=7&id=9";
        // Without a question mark the whole text serves as both the room id and the query.
        QTest::newRow("no query") << "1500123" << "1500123" << "1500123";
        QTest::newRow("empty") << "" << "" << "";
    }
    void roomParts()
    {
        QFETCH(QString, room);
        QFETCH(QString, roomId);
        QFETCH(QString, query);
        QCOMPARE(InkeCodec::roomIdOf(room), roomId);
        QCOMPARE(InkeCodec::roomQueryOf(room), query);
    }

    // The handshake and the websocket carry the room's access values, each
    // encoded; the session id stays one path segment.
    void serverUrls()
    {
        const Rara::LYChatServerAddress server = Rara::LYChatServerAddress::fromHostPort(QStringLiteral("10.0.0.5:81"));
        QVERIFY(server.isValid());
        // In the order of the fields: room id, time, nonce and sec, as the URLs below show. The
        // last two hold characters that would split or change a query if they were not encoded.
        const InkeCodec::Access access{QStringLiteral("9"), QStringLiteral("-1"), QStringLiteral("n o&x"),
                                       QStringLiteral("s/+=")};
        QCOMPARE(InkeCodec::handshakeUrl(server, access, QStringLiteral("1500000000000")).toString(QUrl::FullyEncoded),
                 QStringLiteral("http://10.0.0.5:81/socket.io/1/?uid=&place=room&sid=1&roomid=9&token=&time=-1"
                                "&nonce=n%20o%26x&sec=s%2F%2B%3D&t=1500000000000"));
        // The slash and the question mark of the session id become %2F and %3F; left as they are,
        // they would add a path segment and start the query early. Unlike the handshake, this
        // address has no "t".
        QCOMPARE(InkeCodec::websocketUrl(server, QStringLiteral("ab/c?d"), access).toString(QUrl::FullyEncoded),
                 QStringLiteral("ws://10.0.0.5:81/socket.io/1/websocket/ab%2Fc%3Fd?uid=&place=room&sid=1&roomid=9"
                                "&token=&time=-1&nonce=n%20o%26x&sec=s%2F%2B%3D"));
        // An IPv6 host must keep its brackets, or its colons could not be told from the one before
        // the port.
        const Rara::LYChatServerAddress v6 = Rara::LYChatServerAddress::fromHostPort(QStringLiteral("[::1]:8080"));
        QCOMPARE(InkeCodec::handshakeUrl(v6, access, QString()).authority(), QStringLiteral("[::1]:8080"));
        QCOMPARE(InkeCodec::heartbeat(), QStringLiteral("2::"));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output is included after it; the
// test slots are found through that meta-object.
LY_TEST_MAIN_CORE(TestInkeCodec)
#include "tst_InkeCodec.moc"
