/*
 * Checks the packet decoder and the record writer without a network: hand-made byte streams go
 * into the codec, and what comes out is compared with whole expected values. The framing tests
 * listen to the codec directly, while the record tests go through Pipeline, which hands each
 * decoded message to the writer and keeps the writer's output in order. Packets come from the fake
 * server's builders when they should be well formed, and from header() or serverPacket() when a
 * length, version or body has to be wrong. A codec carries state from one feed to the next, so a
 * test that reuses one after a failure or for a new stream resets it first.
 */
#include "BilibiliCodec.h"
#include "BilibiliRecordWriter.h"
#include "LYChatRecordCheck.h"
#include "LYFakeBilibiliServer.h"
#include "LYTestMain.h"

#include <QJsonArray>

using LYTest::LYFakeBilibiliServer;
using Rara::BilibiliCodec;
using Rara::BilibiliRecordWriter;

namespace {

using S = LYFakeBilibiliServer;

// A server packet written out byte by byte: length, 16, version, operation, 0.
QByteArray header(quint32 length, quint16 headerLength = 16, quint16 version = 0, quint32 operation = 5)
{
    QByteArray h;
    // Most significant byte first, whatever the machine's own byte order: a length of 20 becomes
    // 00 00 00 14.
    for (int shift : {24, 16, 8, 0})
        h += char((length >> shift) & 0xff);
    h += char(headerLength >> 8);
    h += char(headerLength & 0xff);
    h += char(version >> 8);
    h += char(version & 0xff);
    for (int shift : {24, 16, 8, 0})
        h += char((operation >> shift) & 0xff);
    h += QByteArray(4, '\0');
    return h;
}

// The length field counts the header as well as the body, so a body of 8 bytes is announced as 24.
// The header is consistent here, which leaves the body as the one thing a row can get wrong.
QByteArray serverPacket(const QByteArray &body, quint32 operation = 5, quint16 version = 0)
{
    return header(quint32(16 + body.size()), 16, version, operation) + body;
}

// One call of the writer's output callback. The text is a plain line or a JSON record, depending
// on the message.
struct Emitted
{
    QString text;
    int kind;
};

// Packets through the decoder and the record writer, as the receiver runs them.
struct Pipeline
{
    // Declared before the writer and the codec, whose callbacks append here: members are built in
    // this order and destroyed in reverse, so the list outlives both.
    QList<Emitted> out;
    int errors = 0;
    BilibiliRecordWriter writer;
    BilibiliCodec codec;

    // Both callbacks hold this object's address, so a Pipeline must stay where it was built; a
    // copy's callbacks would still write to the first one.
    Pipeline()
        : writer([this](const QString &text, int kind) { out.append({text, kind}); })
        , codec([this](BilibiliCodec::Event e, const QJsonObject &m) {
            // A stream error is counted and kept from the writer, so a test can tell a broken
            // stream from a message that gives no record.
            if (e == BilibiliCodec::Event::StreamError)
                ++errors;
            else
                writer.write(m);
        })
    {
    }
    void push(const QJsonObject &message) { codec.feed(S::message(message)); }
};

// Builds the complete record a message should give. It starts from the empty data for the type and
// platform and overwrites the fields named by the row, so a field the row leaves out is still
// compared, against its empty value.
QJsonObject expected(const char *event, const QJsonObject &fields, const char *type)
{
    QJsonObject data = LYTest::emptyRecordData(QString::fromLatin1(type), QStringLiteral("bilibili"));
    for (auto it = fields.begin(); it != fields.end(); ++it)
        data.insert(it.key(), it.value());
    return LYTest::expectedRecord(QString::fromLatin1(event), data);
}

} // namespace

// QtTest runs a slot once for each row of the function with the same name and "_data" at its end.
// The rows carry the input and the expected result, and the slot holds the steps.
class TestBilibiliCodec : public QObject
{
    Q_OBJECT
private slots:
    // ---- packets sent ------------------------------------------------------

    void packetsSent_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QByteArray>("expected");
        // A bare header: total length 16, header length 16, version 1, operation 2, then 1.
        // fromHex skips the blanks, which are there to show the fields.
        QTest::newRow("heartbeat") << BilibiliCodec::heartbeat()
                                   << QByteArray::fromHex("00000010 00100001 00000002 00000001");
        // The length covers header and body: 16 + 37 bytes of JSON is 53, or 0x35. The ten-digit
        // room below adds six digits, giving 59, or 0x3b. The body is compared byte for byte, so
        // the order of its keys matters too.
        QTest::newRow("join 5440") << BilibiliCodec::joinRoom(5440)
                                   << QByteArray::fromHex("00000035 00100001 00000007 00000001")
                                          + QByteArray("{\"roomid\":5440,\"uid\":651448448087949}");
        QTest::newRow("join, largest 32-bit id")
            << BilibiliCodec::joinRoom(2147483647)
            << QByteArray::fromHex("0000003b 00100001 00000007 00000001")
                   + QByteArray("{\"roomid\":2147483647,\"uid\":651448448087949}");
    }
    void packetsSent()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QByteArray, expected);
        // Compared as hex so that a failure prints readable bytes.
        QCOMPARE(packet.toHex(' '), expected.toHex(' '));
    }

    // ---- decoding ----------------------------------------------------------

    // Each packet by its own length: several in one read all arrive, the
    // second of them too.
    void packetsInOneRead()
    {
        QList<QJsonObject> got;
        BilibiliCodec codec([&](BilibiliCodec::Event, const QJsonObject &m) { got << m; });
        const QJsonObject chat = S::danmu(1, QStringLiteral("甲"), QStringLiteral("你好"));
        const QJsonObject gift = S::gift(2, QStringLiteral("乙"), QStringLiteral("辣条"), 1, 3, 100);
        codec.feed(S::message(chat) + S::heartbeatAnswer() + S::message(gift) + S::joinAnswer());
        QCOMPARE(got, (QList<QJsonObject>{chat, gift}));
        // The join answer comes last and gives no message, yet it must be consumed: a remainder
        // here would be put in front of the next read.
        QCOMPARE(codec.buffered(), 0);
        QVERIFY(!codec.failed());
    }

    // A length of 123 is the byte "{": a scan for the first "{" of a read
    // would start inside the header. The packet is found by its length.
    void lengthByteLooksLikeABrace()
    {
        const QJsonObject first = S::roomBlock(QStringLiteral("first"));
        const QByteArray packet = S::sized(first, 123);
        // Checks the set-up. 123 is 0x7b, the character "{", and the lowest byte of the big-endian
        // length is at index 3.
        QCOMPARE(packet.size(), 123);
        QCOMPARE(packet.at(3), '{');
        QList<QJsonObject> got;
        BilibiliCodec codec([&](BilibiliCodec::Event, const QJsonObject &m) { got << m; });
        codec.feed(packet + S::message(S::roomBlock(QStringLiteral("second"))));
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).value(QStringLiteral("uname")).toString(), QStringLiteral("first"));
        QCOMPARE(got.at(1).value(QStringLiteral("uname")).toString(), QStringLiteral("second"));
    }

    // A body that is not one JSON object is skipped, alone: the next packet
    // still arrives.
    void skippedBodies_data()
    {
        // Every row has a valid header, so the decoder knows where the packet ends and can go on
        // after it. That separates these from the impossible headers, which end the stream.
        QTest::addColumn<QByteArray>("packet");
        QTest::newRow("heartbeat answer") << S::heartbeatAnswer();
        QTest::newRow("join answer, no body") << S::joinAnswer();
        // qCompress puts a four-byte size before the zlib data, and mid(4) drops it. The block
        // notice inside must not come out.
        QTest::newRow("compressed body") << serverPacket(qCompress(S::message(S::roomBlock("z"))).mid(4), 5, 2);
        QTest::newRow("cut JSON") << serverPacket("{\"cmd\":\"DANMU_MSG\",\"info\":[");
        QTest::newRow("JSON array") << serverPacket("[{\"cmd\":\"ROOM_BLOCK_MSG\"}]");
        QTest::newRow("object and more") << serverPacket("{\"cmd\":\"x\"}{\"cmd\":\"y\"}");
        QTest::newRow("zero bytes") << serverPacket(QByteArray(8, '\0'));
        // The body is refused as a whole instead of one of the two values being chosen.
        QTest::newRow("a key twice") << serverPacket("{\"cmd\":\"ROOM_BLOCK_MSG\",\"uname\":[\"a\"],\"uname\":\"b\"}");
    }
    void skippedBodies()
    {
        QFETCH(QByteArray, packet);
        QStringList got;
        // Each callback adds an entry, an empty one when there is no "uname". A body wrongly let
        // through, or a stream error, therefore shows up as an extra entry before "after".
        BilibiliCodec codec([&](BilibiliCodec::Event, const QJsonObject &m) {
            got << m.value(QStringLiteral("uname")).toString();
        });
        codec.feed(packet + S::message(S::roomBlock(QStringLiteral("after"))));
        QCOMPARE(got, QStringList{QStringLiteral("after")});
        QVERIFY(!codec.failed());
    }

    // JSON white space before and after the object does not count as further content, unlike the
    // second object in the "object and more" row.
    void bodyWithBlanksAroundIt()
    {
        QList<QJsonObject> got;
        BilibiliCodec codec([&](BilibiliCodec::Event, const QJsonObject &m) { got << m; });
        codec.feed(serverPacket(" \r\n\t{\"cmd\":\"ROOM_BLOCK_MSG\",\"uname\":\"u\"}\n"));
        QCOMPARE(got.size(), 1);
    }

    // Any cut of the stream into two reads, and a byte at a time, gives the
    // same messages once each, in order.
    void splitAtEveryPosition()
    {
        const QByteArray stream = S::message(S::danmu(1, QStringLiteral("甲"), QStringLiteral("第一条")))
            + S::heartbeatAnswer() + S::sized(S::roomBlock(QStringLiteral("中")), 123)
            + S::message(S::welcome(QStringLiteral("最后")));
        // Four packets but three messages, since the heartbeat answer gives none. The count is
        // checked before the result serves as the reference; otherwise an empty result would match
        // every cut.
        const int expected = 3;
        QList<QJsonObject> got;
        BilibiliCodec codec([&](BilibiliCodec::Event, const QJsonObject &m) { got << m; });
        codec.feed(stream);
        QCOMPARE(got.size(), expected);
        const QList<QJsonObject> whole = got;
        // Both ends are included, so an empty read before or after the whole stream must change
        // nothing. The cuts also fall inside headers and inside multi-byte UTF-8 characters.
        for (int cut = 0; cut <= stream.size(); ++cut) {
            got.clear();
            codec.reset();
            codec.feed(stream.left(cut));
            codec.feed(stream.mid(cut));
            QVERIFY2(got == whole, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QCOMPARE(codec.buffered(), 0);
        }
        got.clear();
        codec.reset();
        for (int i = 0; i < stream.size(); ++i)
            codec.feed(stream.constData() + i, 1);
        QCOMPARE(got, whole);
    }

    // A header no packet has is a stream error the moment it is whole; the
    // packets before it arrive, nothing after it until a reset.
    void impossibleHeaders_data()
    {
        // Each row breaks one rule: 15 is one less than the header itself, and 1048577 is one more
        // than the largest packet. The rows with a wrong header length announce 20 bytes and have
        // 16 + 4, so their total length is right.
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("shorter than its header") << header(15) + QByteArray(8, 'x');
        QTest::newRow("zero length") << header(0) + QByteArray(8, 'x');
        QTest::newRow("over 1 MiB") << header((1 << 20) + 1) + QByteArray("{}");
        QTest::newRow("header length 18") << header(20, 18) + QByteArray("{}{}");
        QTest::newRow("header length 0") << header(20, 0) + QByteArray("{}{}");
    }
    void impossibleHeaders()
    {
        QFETCH(QByteArray, bad);
        Pipeline p;
        const QByteArray good = S::message(S::roomBlock(QStringLiteral("ok")));
        // Only the bad packet's header is fed, so the error has to come without waiting for the
        // body.
        p.codec.feed(good + bad.left(16));
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.errors, 1);
        QVERIFY(p.codec.failed());
        // The rest of the bad packet and a good one are both ignored, and the error is not
        // reported a second time.
        p.codec.feed(bad.mid(16) + good);
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.errors, 1);

        // The reset clears the failure and the leftover bytes, so the same codec can decode a
        // fresh stream.
        p.codec.reset();
        p.codec.feed(good);
        QCOMPARE(p.out.size(), 2);
        // The largest packet is buffered, not refused.
        p.codec.feed(header(1 << 20));
        // Marks the limit from the other side: 1048576 is accepted and waits for its body, while
        // the 1048577 of the row above is an error.
        QVERIFY(!p.codec.failed());
    }

    // ---- records -----------------------------------------------------------

    // "info" is read as the array it is: nulls and booleans keep their places.
    void chat_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QJsonObject>("fields"); // empty: no record
        // The uid and name come from info[2], the text from info[1] and the level from the first
        // entry of info[4]. The record holds them all as text.
        const QJsonObject plain = S::danmu(2046, QStringLiteral("小明"), QStringLiteral("主播好 \"666\""), 5);
        const QJsonObject fields{{"id", "2046"}, {"name", "小明"}, {"message", "主播好 \"666\""}, {"level", "5"}};
        QTest::newRow("level 5") << plain << fields;

        QJsonObject m = S::danmu(7, QStringLiteral("大佬"), QStringLiteral("hi"), 12);
        QTest::newRow("level 12") << m << QJsonObject{{"id", "7"}, {"name", "大佬"}, {"message", "hi"}, {"level", "12"}};
        m = S::danmu(7, QStringLiteral("u"), QStringLiteral("hi"), 100);
        QTest::newRow("level 100 whole") << m << QJsonObject{{"id", "7"}, {"name", "u"}, {"message", "hi"}, {"level", "100"}};
        // Text and numbers in the message give the same kind of field in the record.
        m = S::danmu(QStringLiteral("8"), QStringLiteral("u"), QStringLiteral("hi"), QStringLiteral("9"));
        QTest::newRow("uid and level as text") << m << QJsonObject{{"id", "8"}, {"name", "u"}, {"message", "hi"}, {"level", "9"}};
        m = S::danmu(7, QStringLiteral("名字\"带\\引号"), QStringLiteral("hi"), 3);
        QTest::newRow("quote in the name") << m << QJsonObject{{"id", "7"}, {"name", "名字\"带\\引号"}, {"message", "hi"}, {"level", "3"}};

        // null and false before the level: the level is still element 4.
        QJsonArray info = plain.value("info").toArray();
        // A reader that dropped these elements would shift the later ones and take the level from
        // the wrong place.
        info[0] = QJsonValue();
        info[3] = false;
        QTest::newRow("null and false elements") << QJsonObject{{"cmd", "DANMU_MSG"}, {"info", info}} << fields;
        info = plain.value("info").toArray();
        // An empty level array still gives a chat record, with level 0. The message is dropped
        // only when the array is too short, as in the "four elements" row.
        info[4] = QJsonArray();
        QTest::newRow("no level") << QJsonObject{{"cmd", "DANMU_MSG"}, {"info", info}}
                                  << QJsonObject{{"id", "2046"}, {"name", "小明"}, {"message", "主播好 \"666\""}, {"level", "0"}};
        // The shortest "info" that gives a record: the level is at index 4, so five elements are
        // needed.
        QTest::newRow("five elements") << QJsonObject{{"cmd", "DANMU_MSG"}, {"info", QJsonArray{0, "x", QJsonArray{1, "n"}, 0, QJsonArray{4}}}}
                                       << QJsonObject{{"id", "1"}, {"name", "n"}, {"message", "x"}, {"level", "4"}};

        QTest::newRow("four elements") << QJsonObject{{"cmd", "DANMU_MSG"}, {"info", QJsonArray{0, "x", QJsonArray{1, "n"}, 0}}}
                                       << QJsonObject();
        QTest::newRow("info not an array") << QJsonObject{{"cmd", "DANMU_MSG"}, {"info", "x"}} << QJsonObject();
    }
    void chat()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QJsonObject, fields);
        Pipeline p;
        p.push(message);
        // An empty object in the row stands for no output at all, not for a record with empty
        // fields.
        if (fields.isEmpty()) {
            QVERIFY(p.out.isEmpty());
            return;
        }
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.out.at(0).kind, 4);
        QCOMPARE(LYTest::stampedRecord(p.out.at(0).text), expected("Barrage", fields, "1"));
    }

    // The record's price is count times unit price divided by 1000: 3 × 1000 gives "3", 10 × 100
    // gives "1" and 1 × 100 gives "0.1". A missing count or an empty price counts as zero and the
    // record is still written.
    void gifts_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QJsonObject>("fields");
        const auto gift = [](const QJsonValue &num, const QJsonValue &price) {
            return S::gift(3001, QStringLiteral("送礼人"), QStringLiteral("辣条"), 1, num, price, QStringLiteral("0"));
        };
        const auto fields = [](const char *count, const char *price) {
            return QJsonObject{{"id", "3001"}, {"name", "送礼人"}, {"giftName", "辣条"}, {"giftId", "1"},
                               {"giftCount", count}, {"giftPrice", price}, {"giftCombo", "0"}};
        };
        QTest::newRow("3 at 1000") << gift(3, 1000) << fields("3", "3");
        QTest::newRow("10 at 100") << gift(10, 100) << fields("10", "1");
        QTest::newRow("1 at 100") << gift(1, 100) << fields("1", "0.1");
        QTest::newRow("as text") << gift("2", "500") << fields("2", "1");
        QTest::newRow("empty price") << gift(4, "") << fields("4", "0");
        QJsonObject uncounted = gift(1, 100);
        // QJsonObject hands out nested objects by value, so the changed "data" has to be inserted
        // again to take effect.
        QJsonObject uncountedData = uncounted.value("data").toObject();
        uncountedData.remove("num");
        uncounted.insert("data", uncountedData);
        QTest::newRow("no count") << uncounted << fields("0", "0");
        QJsonObject typed = gift(1, 100);
        QJsonObject data = typed.value("data").toObject();
        // The type is given as text and the combo id as a number; both must reach the record as
        // text, the id under giftCombo.
        data.insert("giftType", "5");
        data.insert("beatID", 987654);
        typed.insert("data", data);
        QJsonObject typedFields = fields("1", "0.1");
        typedFields.insert("giftType", "5");
        typedFields.insert("giftCombo", "987654");
        QTest::newRow("gift type as text, combo as number") << typed << typedFields;
    }
    void gifts()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QJsonObject, fields);
        Pipeline p;
        p.push(message);
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.out.at(0).kind, 9);
        QCOMPARE(LYTest::stampedRecord(p.out.at(0).text), expected("GiftBarrage", fields, "2"));
    }

    // Entries: a line first, then the record. Only a text svip marks the
    // yearly kind.
    void entries_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QJsonObject>("fields");
        const QJsonObject master{{"name", "阿强"}, {"noble", "0"}, {"nobleSymbol", "老爷"}};
        // The line is the title, the name and a fixed ending. An svip that is missing or a number
        // gives noble "0" and the plain title.
        QTest::newRow("welcome, no svip") << S::welcome(QStringLiteral("阿强")) << QStringLiteral("老爷阿强 进入本房") << master;
        QTest::newRow("welcome, svip a number") << S::welcome(QStringLiteral("阿强"), 1) << QStringLiteral("老爷阿强 进入本房")
                                                << master;
        // The yearly title appears in the record alone; the line keeps the plain one.
        QTest::newRow("welcome, svip text") << S::welcome(QStringLiteral("阿强"), QStringLiteral("1"))
                                            << QStringLiteral("老爷阿强 进入本房")
                                            << QJsonObject{{"name", "阿强"}, {"noble", "1"}, {"nobleSymbol", "年费老爷"}};
        QTest::newRow("guard") << S::welcomeGuard(QStringLiteral("船长"), 3) << QStringLiteral("舰长船长 进入本房")
                               << QJsonObject{{"name", "船长"}, {"noble", "3"}, {"nobleSymbol", "舰长"}};
        // The guard's level goes into noble as it came, while the title stays the same for levels
        // 2 and 3.
        QTest::newRow("guard, level as text") << S::welcomeGuard(QStringLiteral("船长"), QStringLiteral("2"))
                                              << QStringLiteral("舰长船长 进入本房")
                                              << QJsonObject{{"name", "船长"}, {"noble", "2"}, {"nobleSymbol", "舰长"}};
    }
    void entries()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QString, line);
        QFETCH(QJsonObject, fields);
        Pipeline p;
        p.push(message);
        // One message gives two outputs, and their order is part of the check: the line of kind 1,
        // then the record of kind 10.
        QCOMPARE(p.out.size(), 2);
        QCOMPARE(p.out.at(0).text, line);
        QCOMPARE(p.out.at(0).kind, 1);
        QCOMPARE(p.out.at(1).kind, 10);
        QCOMPARE(LYTest::stampedRecord(p.out.at(1).text), expected("JoinBarrage", fields, "3"));
    }

    // A block notice comes out as a plain line, not a JSON record, although it carries kind 4 as
    // chat records do.
    void blockNotice()
    {
        Pipeline p;
        p.push(S::roomBlock(QStringLiteral("abc")));
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.out.at(0).text, QStringLiteral("abc被禁言."));
        QCOMPARE(p.out.at(0).kind, 4);
    }

    void otherMessagesGiveNothing_data()
    {
        QTest::addColumn<QJsonObject>("message");
        // The message is a complete chat throughout, so the changed or missing "cmd" is the sole
        // reason for no record. The command is compared whole and with its case: a suffix after
        // DANMU_MSG already makes it another message.
        QJsonObject chat = S::danmu(1, QStringLiteral("u"), QStringLiteral("x"));
        chat.insert("cmd", "DANMU_MSG:4:0:2:2:2:0");
        QTest::newRow("longer cmd") << chat;
        chat.insert("cmd", "danmu_msg");
        QTest::newRow("lower case") << chat;
        chat.remove("cmd");
        QTest::newRow("no cmd") << chat;
        QTest::newRow("cmd a number") << QJsonObject{{"cmd", 1}, {"uname", "u"}};
        QTest::newRow("LIVE") << QJsonObject{{"cmd", "LIVE"}, {"roomid", 1029}};
        QTest::newRow("SYS_MSG") << QJsonObject{{"cmd", "SYS_MSG"}, {"msg", "x"}};
    }
    void otherMessagesGiveNothing()
    {
        QFETCH(QJsonObject, message);
        Pipeline p;
        p.push(message);
        QVERIFY(p.out.isEmpty());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so moc's output is included at the end, after the
// declaration it needs.
LY_TEST_MAIN_CORE(TestBilibiliCodec)
#include "tst_BilibiliCodec.moc"
