/*
 * Checks the way from raw chat-server bytes to finished JSON records. Hand-built frames go into
 * DouyuCodec, which passes messages to a callback together with an event; DouyuMessage parses and
 * escapes the key/value text; DouyuRecordWriter turns a parsed message into record text and a
 * kind. The codec tests gather deliveries in a Collector, while the record tests share a writer, a
 * gift table and a list of emitted records that init() builds afresh before each test and
 * cleanup() takes down. The last test joins both halves by feeding a cut-up stream through the
 * codec into the writer.
 */
#include "DouyuCodec.h"
#include "DouyuMessage.h"
#include "DouyuRecordWriter.h"
#include "LYDanMuRecord.h"
#include "LYGiftTable.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using Rara::DouyuCodec;
using Rara::DouyuMessage;
using Rara::DouyuRecordWriter;

namespace {

// Server frames built by hand from the byte layout: two little-endian
// lengths (payload + 8), type 690, two zero bytes, the payload.
QByteArray serverFrame(const QByteArray &payload)
{
    // The length counts the second length field, the type, the two zero bytes and the payload, but
    // not the first length field. A 16-byte payload gives n = 24, and the whole frame is 28 bytes.
    const quint32 n = quint32(payload.size()) + 8;
    QByteArray out;
    // The same number is written twice, lowest byte first: 24 becomes 18 00 00 00 18 00 00 00. The
    // codec rejects a frame whose two lengths differ.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i)
            out += char((n >> (8 * i)) & 0xff);
    // The explicit size is needed because the bytes contain zeros; without it QByteArray would
    // stop after b2 02. Read low byte first, b2 02 is 0x02b2, or 690.
    out += QByteArray("\xb2\x02\x00\x00", 4);
    return out + payload;
}

QByteArray zeroEnded(const char *text)
{
    // QByteArray(text) leaves out the literal's terminator, so the zero byte is added by hand. It
    // is part of the payload and counts in the frame's length.
    return QByteArray(text) + '\0';
}

// One delivery, kept by value so that a test can look at it after feed() has returned.
struct Got
{
    DouyuCodec::Event event;
    DouyuMessage message;
};

// A codec collecting what it delivers.
struct Collector
{
    QVector<Got> got;
    // The callback holds this, so a Collector has to stay where it was built: a copy's codec would
    // still append to the first object's list. got is declared before codec and therefore exists
    // before the callback can run.
    DouyuCodec codec{[this](DouyuCodec::Event e, const DouyuMessage &m) { got.append({e, m}); }};
    QStringList types() const
    {
        QStringList out;
        for (const Got &g : got)
            out << g.message.type();
        return out;
    }
};

// The picture path in ic is escaped on the wire, @S standing for a slash, so parsing must turn
// avatar@Sface@S01 into avatar/face/01.
const QByteArray kChat = serverFrame(zeroEnded("type@=chatmsg/rid@=1/uid@=7/nn@=观众/txt@=你好/level@=12/ic@=avatar@Sface@S01/"));
// Gift 101 is one of the two entries init() puts in the gift cache, so streamToRecords() can
// follow this frame through to a price.
const QByteArray kGift = serverFrame(zeroEnded("type@=dgb/gfid@=101/gs@=1/uid@=8/nn@=土豪/level@=30/gfcnt@=3/hits@=5/"));
const QByteArray kEntry = serverFrame(zeroEnded("type@=uenter/uid@=9/nn@=骑士甲/level@=20/ic@=a@Sb/nl@=1/"));
const QByteArray kLoginAnswer = serverFrame(zeroEnded("type@=loginres/userid@=0/"));

QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The record's "time" is now; checked here, then left out of comparisons.
QJsonObject withoutTime(const QString &record)
{
    // Parsing both sides to objects makes the comparison independent of key order and spacing.
    // data is a copy of the nested object, so it has to be inserted again after the change.
    QJsonObject o = jsonOf(record);
    QJsonObject data = o.value(QStringLiteral("data")).toObject();
    const qint64 t = data.value(QStringLiteral("time")).toString().toLongLong();
    const qint64 now = LYDanMuRecord::timeNow().toLongLong();
    // A wrong time stays in and fails the comparison.
    if (qAbs(now - t) <= 5)
        data.remove(QStringLiteral("time"));
    o.insert(QStringLiteral("data"), data);
    return o;
}

struct Emitted
{
    QString text;
    int kind;
};

} // namespace

class TestDouyuCodec : public QObject
{
    Q_OBJECT
private slots:
    // ---- frames the client sends ----
    void requestFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        // Client frames carry type b1 02, which is 689, where server frames carry 690. The login
        // text has 15 characters plus the zero byte, so the length is 16 + 8 = 24 = 0x18.
        QTest::newRow("login") << DouyuCodec::loginRequest()
                               << QByteArray::fromHex("18000000" "18000000" "b1020000") + zeroEnded("type@=loginreq/");
        QTest::newRow("join") << DouyuCodec::joinGroupRequest(QStringLiteral("123456"))
                              << QByteArray::fromHex("30000000" "30000000" "b1020000")
                                     + zeroEnded("type@=joingroup/rid@=123456/gid@=-9999/");
        // Escaping happens before the length is taken: a@b/c becomes a@Ab@Sc, seven bytes where
        // the row above has a six-digit room id, so the length goes from 0x30 to 0x31.
        QTest::newRow("join, room id escaped")
            << DouyuCodec::joinGroupRequest(QStringLiteral("a@b/c"))
            << QByteArray::fromHex("31000000" "31000000" "b1020000") + zeroEnded("type@=joingroup/rid@=a@Ab@Sc/gid@=-9999/");
        QTest::newRow("keep-alive") << DouyuCodec::keepAliveRequest(QStringLiteral("1700000000"))
                                    << QByteArray::fromHex("29000000" "29000000" "b1020000")
                                           + zeroEnded("type@=keeplive/tick@=1700000000/");
        // The one request here whose payload has no closing zero byte: 13 characters + 8 = 21 =
        // 0x15.
        QTest::newRow("logout, no zero byte") << DouyuCodec::logoutRequest()
                                              << QByteArray::fromHex("15000000" "15000000" "b1020000")
                                                     + QByteArray("type@=logout/");
    }
    void requestFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        // Comparing spaced hex text makes a failure show the bytes, zeros included, instead of a
        // string cut at the first zero.
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    // 4 bytes of first length, 8 more bytes of header and 13 of text make 25; an added zero byte
    // would make it 26.
    void logoutIs25Bytes() { QCOMPARE(DouyuCodec::logoutRequest().size(), 25); }

    // ---- decoding ----
    void decodesOneMessageOfEachKind()
    {
        Collector c;
        c.codec.feed(kLoginAnswer);
        c.codec.feed(kChat);
        c.codec.feed(kGift);
        c.codec.feed(kEntry);
        QCOMPARE(c.types(), QStringList({"loginres", "chatmsg", "dgb", "uenter"}));
        // The first message after a start is reported as LoginAnswer and the ones behind it as
        // Message, which is why the loop below begins at 1.
        QCOMPARE(c.got.at(0).event, DouyuCodec::Event::LoginAnswer);
        for (int i = 1; i < c.got.size(); ++i)
            QCOMPARE(c.got.at(i).event, DouyuCodec::Event::Message);
        const DouyuMessage &chat = c.got.at(1).message;
        QCOMPARE(chat.value("nn"), QStringLiteral("观众"));
        QCOMPARE(chat.value("txt"), QStringLiteral("你好"));
        QCOMPARE(chat.value("ic"), QStringLiteral("avatar/face/01"));
        QCOMPARE(c.got.at(2).message.intValue("gfcnt"), 3);
        QCOMPARE(c.got.at(3).message.value("nl"), QStringLiteral("1"));
        // Nothing may be left over once the last frame is complete; a remainder would be taken for
        // the start of the next header.
        QCOMPARE(c.codec.buffered(), 0);
    }

    void severalFramesInOneRead()
    {
        Collector c;
        c.codec.feed(kLoginAnswer + kChat + kGift + kEntry + kChat);
        QCOMPARE(c.types(), QStringList({"loginres", "chatmsg", "dgb", "uenter", "chatmsg"}));
    }

    void frameSplitAtEveryPosition()
    {
        const QByteArray stream = kLoginAnswer + kChat + kGift + kEntry;
        const QStringList expected = {"loginres", "chatmsg", "dgb", "uenter"};
        // The cuts fall inside length fields, the type, the payload and the three-byte characters
        // of the Chinese text, as well as exactly between frames. The codec must therefore hold
        // bytes back until a frame is whole and decode UTF-8 only then.
        for (int cut = 1; cut < stream.size(); ++cut) {
            Collector c;
            c.codec.feed(stream.left(cut));
            c.codec.feed(stream.mid(cut));
            QVERIFY2(c.types() == expected, qPrintable(QString::number(cut)));
            QCOMPARE(c.got.at(1).message.value("txt"), QStringLiteral("你好"));
        }
        Collector bytewise;
        // The harshest split: each call brings one byte, so each header is put together over
        // twelve calls.
        for (int i = 0; i < stream.size(); ++i)
            bytewise.codec.feed(stream.constData() + i, 1);
        QCOMPARE(bytewise.types(), expected);
    }

    void fullBufferReadIsNormal()
    {
        // 10,240 bytes fill the socket's buffer: just another read.
        QByteArray stream = kLoginAnswer;
        int chats = 0;
        while (stream.size() < 30000) {
            stream += kChat;
            ++chats;
        }
        Collector c;
        // The last mid() may ask for more than is left and then returns the shorter rest. The +1
        // in the count below is the login answer.
        for (int at = 0; at < stream.size(); at += 10240)
            c.codec.feed(stream.mid(at, 10240));
        QCOMPARE(c.got.size(), chats + 1);
        QCOMPARE(c.codec.buffered(), 0);
    }

    void secondMessageIsDelivered()
    {
        // Nothing after the login answer is dropped for its position.
        Collector c;
        c.codec.feed(kLoginAnswer);
        c.codec.feed(kChat);
        QCOMPARE(c.got.size(), 2);
        QCOMPARE(c.got.at(1).event, DouyuCodec::Event::Message);
    }

    void serverErrorStopsTheStream()
    {
        Collector c;
        const QByteArray error = serverFrame(zeroEnded("type@=error/code@=51/"));
        // The chat behind the error sits in the same read and must still be dropped, so the codec
        // has to check its state between frames and not just between calls to feed().
        c.codec.feed(kLoginAnswer + kChat + error + kChat);
        QCOMPARE(c.types(), QStringList({"loginres", "chatmsg", "error"}));
        QCOMPARE(c.got.last().event, DouyuCodec::Event::ServerError);
        QCOMPARE(c.got.last().message.value("code"), QStringLiteral("51"));
        QVERIFY(c.codec.failed());
        // failed() lasts until reset(): more input is ignored and delivers nothing.
        c.codec.feed(kChat);
        QCOMPARE(c.got.size(), 3);

        // A new connection starts over, login answer first.
        c.codec.reset();
        // Here the error is the first message of the connection. Its type outweighs its position,
        // so it is reported as ServerError and not as LoginAnswer.
        c.codec.feed(error);
        QCOMPARE(c.got.last().event, DouyuCodec::Event::ServerError);
        c.codec.reset();
        c.codec.feed(kChat);
        // Apart from errors, position decides and not type: a chat message that comes first is
        // reported as LoginAnswer too.
        QCOMPARE(c.got.last().event, DouyuCodec::Event::LoginAnswer);
    }

    void chatTextMentioningErrorIsNoError()
    {
        Collector c;
        c.codec.feed(kLoginAnswer);
        // Inside a value the @ is escaped, so the wire holds type@A=error. The event must come
        // from the parsed type key; a search through the decoded text would stop the stream on a
        // viewer's words.
        c.codec.feed(serverFrame(zeroEnded("type@=chatmsg/nn@=a/txt@=type@A=error/")));
        QCOMPARE(c.got.last().event, DouyuCodec::Event::Message);
        QCOMPARE(c.got.last().message.value("txt"), QStringLiteral("type@=error"));
    }

    void brokenHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each row breaks one header rule: 0x20 against 0x21; a length of 4, less than the 8 bytes
        // it has to cover; 0x7fffffff, which would leave the codec waiting for some 2 GB; and
        // plain text, whose "type" and "@=ch" are read as two unequal lengths.
        QTest::newRow("lengths differ") << QByteArray::fromHex("20000000" "21000000" "b2020000") + QByteArray(30, 'x');
        QTest::newRow("length below header") << QByteArray::fromHex("04000000" "04000000" "b2020000");
        QTest::newRow("length absurd") << QByteArray::fromHex("ffffff7f" "ffffff7f" "b2020000");
        QTest::newRow("text without frame") << QByteArray("type@=chatmsg/txt@=hello/");
    }
    void brokenHeaders()
    {
        QFETCH(QByteArray, bytes);
        Collector c;
        c.codec.feed(kLoginAnswer + kChat);
        c.codec.feed(bytes + kChat);
        // The login answer, one chat and one StreamError: the good chat behind the broken bytes is
        // not searched for, since the frame border is lost. The buffer is emptied at once, and
        // reset() makes the codec usable again.
        QCOMPARE(c.got.size(), 3);
        QCOMPARE(c.got.last().event, DouyuCodec::Event::StreamError);
        QVERIFY(c.codec.failed());
        QCOMPARE(c.codec.buffered(), 0);
        c.codec.reset();
        c.codec.feed(kLoginAnswer);
        QCOMPARE(c.got.last().event, DouyuCodec::Event::LoginAnswer);
    }

    void sinkMayResetMidRead()
    {
        QVector<QString> types;
        // The callback needs the codec before its constructor has returned, so it goes through a
        // pointer that is filled in before the first feed().
        DouyuCodec *self = nullptr;
        DouyuCodec codec([&](DouyuCodec::Event, const DouyuMessage &m) {
            types.append(m.type());
            if (m.type() == QLatin1String("chatmsg"))
                self->reset();
        });
        self = &codec;
        codec.feed(kLoginAnswer + kChat + kGift);
        // reset() called from inside the callback also discards the rest of the current read, so
        // the gift behind the chat does not appear. The codec must not go on using its old buffer
        // position after the callback returns.
        QCOMPARE(types, QVector<QString>({"loginres", "chatmsg"}));
        QCOMPARE(codec.buffered(), 0);
    }

    // ---- key/value text ----
    void parseRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("pairs"); // key=value each
        QTest::newRow("plain") << QByteArray("type@=chatmsg/txt@=hi/") << QStringList({"type=chatmsg", "txt=hi"});
        QTest::newRow("open last pair counts") << QByteArray("a@=1/b@=2") << QStringList({"a=1", "b=2"});
        QTest::newRow("escapes") << QByteArray("ic@=a@Sb@Sc/t@=x@Ay/") << QStringList({"ic=a/b/c", "t=x@y"});
        // An @ followed by an unknown letter is removed together with that letter: x@qy gives xy.
        QTest::newRow("unknown escape dropped") << QByteArray("a@=x@qy/") << QStringList({"a=xy"});
        QTest::newRow("trailing @ ends") << QByteArray("a@=1/b@=2@") << QStringList({"a=1", "b=2"});
        // Text without @= before the slash is kept as a value under an empty key, not thrown away.
        QTest::newRow("no key") << QByteArray("lonely/") << QStringList({"=lonely"});
        // The size 11 keeps the bytes behind the zero in the input; without it QByteArray would
        // cut them off itself and the row would prove nothing about parse().
        QTest::newRow("stops at zero byte") << QByteArray("a@=1/\0b@=2/", 11) << QStringList({"a=1"});
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("utf-8") << QByteArray("nn@=弹幕@S君/") << QStringList({"nn=弹幕/君"});
    }
    void parseRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, pairs);
        QStringList got;
        const DouyuMessage message = DouyuMessage::parse(text);
        for (const auto &p : message.pairs())
            got << p.first + QLatin1Char('=') + p.second;
        QCOMPARE(got, pairs);
    }

    void lookups()
    {
        const DouyuMessage m = DouyuMessage::parse("a@=1/a@=2/n@=12abc/neg@=-3/sp@= 7/");
        // With a repeated key the first pair wins. intValue() skips leading spaces, stops at the
        // first character that is no digit, gives 0 for a missing key and, as the last line shows,
        // holds too large a number at INT_MAX.
        QCOMPARE(m.value("a"), QStringLiteral("1"));
        QCOMPARE(m.value("missing"), QString());
        QVERIFY(!m.contains("missing"));
        QCOMPARE(m.intValue("n"), 12);
        QCOMPARE(m.intValue("neg"), -3);
        QCOMPARE(m.intValue("sp"), 7);
        QCOMPARE(m.intValue("missing"), 0);
        QCOMPARE(DouyuMessage::parse("big@=99999999999/").intValue("big"), INT_MAX);
    }

    void escapeRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("hello");
        QTest::newRow("at and slash") << QStringLiteral("a@b/c@@//");
        QTest::newRow("looks like a pair") << QStringLiteral("type@=error/txt@=x/");
        QTest::newRow("escape look-alikes") << QStringLiteral("@A@S@=");
        QTest::newRow("chinese") << QStringLiteral("弹幕 type 礼物/@");
    }
    void escapeRoundTrip()
    {
        QFETCH(QString, value);
        DouyuMessage m;
        m.append(QStringLiteral("type"), QStringLiteral("chatmsg"));
        m.append(QStringLiteral("txt"), value);
        const QByteArray text = m.serialize();
        // mid() goes to the start of the value and chopped(1) takes off the slash that ends the
        // pair. A slash still found there would be an unescaped one and would split the value in
        // parsing.
        QVERIFY(!text.mid(text.indexOf("txt@=") + 5).chopped(1).contains('/'));
        const DouyuMessage back = DouyuMessage::parse(text);
        QCOMPARE(back.pairs(), m.pairs());
    }

    void escapeByHand()
    {
        QCOMPARE(DouyuMessage::escape(QStringLiteral("a@b/c")), QByteArray("a@Ab@Sc"));
        // A zero character is left out, because parse() stops at a zero byte and would lose the
        // rest of the message. The size 3 keeps it in the test string.
        QCOMPARE(DouyuMessage::escape(QString::fromLatin1("x\0y", 3)), QByteArray("xy"));
    }

    void textWithTypeArrivesWhole()
    {
        Collector c;
        c.codec.feed(kLoginAnswer);
        c.codec.feed(serverFrame(zeroEnded("type@=chatmsg/nn@=a/txt@=my type is @A@S and type@A=x/level@=3/")));
        QCOMPARE(c.got.size(), 2);
        QCOMPARE(c.got.at(1).message.value("txt"), QStringLiteral("my type is @/ and type@=x"));
        QCOMPARE(c.got.at(1).message.value("level"), QStringLiteral("3"));
    }

    // ---- records ----
    void init()
    {
        // Qt Test calls init() before each test function and each data row. The order matters: the
        // services and the cache file must be in place before the gift table loads and the writer
        // is built.
        m_appData.reset(new LYTest::LYTempAppData);
        m_appData->writeServices({{"giftlist.api", ""}, {"douyu.avatar", "https://img.test"}});
        QFile cache(m_appData->file("Deveruv/DanMuGiftJson/douyuGiftJson.json"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write(R"({"101": {"name": "火箭", "id": "101", "price": 100, "iconUrl": "icon-101.png"},
                        "102": {"name": "鱼丸", "id": "102", "price": 10}})");
        cache.close();
        m_gifts.reset(new LYGiftTable(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json")));
        // An empty table would let the gift tests fail later with misleading names and prices, so
        // the load is checked here.
        QVERIFY(!m_gifts->load().isEmpty());
        m_emitted.clear();
        // Both callbacks reach through this, so they use whatever table and list the test object
        // holds when write() is called.
        m_writer.reset(new DouyuRecordWriter([this](const QString &id) { return m_gifts->gift(id); },
                                             [this](const QString &text, int kind) { m_emitted.append({text, kind}); }));
    }
    void cleanup()
    {
        // The writer goes first because its lookup callback uses the gift table; the temporary app
        // data goes last, after the table loaded from it.
        m_writer.reset();
        m_gifts.reset();
        m_appData.reset();
    }

    void chatRecord()
    {
        m_writer->write(DouyuMessage::parse("type@=chatmsg/uid@=7/nn@=观众/txt@=你好/level@=12/ic@=avatar@Sface@S01/"));
        QCOMPARE(m_emitted.size(), 1);
        QCOMPARE(m_emitted.at(0).kind, int(DanMuBarrage));
        // The whole data object is compared, so a missing, extra or renamed field fails. The
        // avatar is the host, /upload/, the ic path and _big.jpg; the gift fields are present but
        // empty.
        QCOMPARE(withoutTime(m_emitted.at(0).text), jsonOf(QString::fromUtf8(R"({"event": "Barrage", "data": {
            "type": "1", "noble": "0", "bid": "", "platform": "douyu", "id": "7", "name": "观众",
            "message": "你好", "level": "12", "avatar": "%1",
            "giftType": "", "giftName": "", "giftId": "", "giftCount": "", "giftIcon": "",
            "giftPrice": "", "giftCombo": ""}})").arg(QStringLiteral("https://img.test/upload/avatar/face/01_big.jpg"))));
        // A text with the protocol's own characters and words, escaped, comes whole.
        m_emitted.clear();
        DouyuMessage m;
        m.append("type", "chatmsg");
        m.append("uid", "7");
        m.append("nn", "观众");
        m.append("txt", "a/b@c type x");
        m.append("level", "12");
        m.append("ic", "avatar/face/01");
        m_writer->write(DouyuMessage::parse(m.serialize()));
        QCOMPARE(withoutTime(m_emitted.at(0).text), jsonOf(QString::fromUtf8(R"({"event": "Barrage", "data": {
            "type": "1", "noble": "0", "bid": "", "platform": "douyu", "id": "7", "name": "观众",
            "message": "a/b@c type x", "level": "12", "avatar": "%1",
            "giftType": "", "giftName": "", "giftId": "", "giftCount": "", "giftIcon": "",
            "giftPrice": "", "giftCombo": ""}})").arg(QStringLiteral("https://img.test/upload/avatar/face/01_big.jpg"))));
    }

    void chatWithoutNameAndTextIsDropped()
    {
        // A chat is dropped when name and text are both empty. Either one is enough to keep it, as
        // the second message with text alone shows.
        m_writer->write(DouyuMessage::parse("type@=chatmsg/uid@=7/nn@=/txt@=/"));
        QCOMPARE(m_emitted.size(), 0);
        m_writer->write(DouyuMessage::parse("type@=chatmsg/txt@=only text/"));
        QCOMPARE(m_emitted.size(), 1);
    }

    void giftRecord()
    {
        m_writer->write(DouyuMessage::parse("type@=dgb/gfid@=101/gs@=1/uid@=8/nn@=土豪/level@=30/gfcnt@=3/hits@=5/ic@=x@Sy/"));
        QCOMPARE(m_emitted.size(), 1);
        QCOMPARE(m_emitted.at(0).kind, int(DanMuGift));
        // giftPrice is the table's price times the count, divided by 100: 100 * 3 / 100 = 3. Name
        // and icon come from the table, giftCombo from hits.
        QCOMPARE(withoutTime(m_emitted.at(0).text), jsonOf(QString::fromUtf8(R"({"event": "GiftBarrage", "data": {
            "type": "2", "noble": "0", "bid": "", "platform": "douyu", "id": "8", "name": "土豪",
            "message": "", "level": "30", "avatar": "%1",
            "giftType": "1", "giftName": "火箭", "giftId": "101", "giftCount": "3",
            "giftIcon": "icon-101.png", "giftPrice": "3", "giftCombo": "5"}})").arg(QStringLiteral("https://img.test/upload/x/y_big.jpg"))));
    }

    void giftFields_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("combo");
        // A missing gfcnt counts as one gift and a missing hits as 0. In these rows giftType is 0
        // without gs and also for gs 2, while giftRecord() gets 1 from gs 1.
        QTest::newRow("no count is one") << QByteArray("type@=dgb/gfid@=101/nn@=a/") << "火箭" << "1" << "1" << "0" << "0";
        // The price may be a fraction: 10 * 7 / 100 = 0.7.
        QTest::newRow("cheap gift") << QByteArray("type@=dgb/gfid@=102/nn@=a/gfcnt@=7/hits@=2/gs@=2/") << "鱼丸" << "7" << "0.7" << "0" << "2";
        // An id the table does not know still gives a record, with the id as the gift's name and a
        // price of 0.
        QTest::newRow("unknown id: default entry") << QByteArray("type@=dgb/gfid@=999/nn@=a/gfcnt@=4/") << "999" << "4" << "0" << "0" << "0";
        QTest::newRow("no name, id known") << QByteArray("type@=dgb/gfid@=101/") << "火箭" << "1" << "1" << "0" << "0";
    }
    void giftFields()
    {
        QFETCH(QByteArray, text);
        m_writer->write(DouyuMessage::parse(text));
        QCOMPARE(m_emitted.size(), 1);
        const QJsonObject d = jsonOf(m_emitted.at(0).text).value("data").toObject();
        QTEST(d.value("giftName").toString(), "name");
        QTEST(d.value("giftCount").toString(), "count");
        QTEST(d.value("giftPrice").toString(), "price");
        QTEST(d.value("giftType").toString(), "type");
        QTEST(d.value("giftCombo").toString(), "combo");
    }

    void giftWithoutNameAndIdIsDropped()
    {
        m_writer->write(DouyuMessage::parse("type@=dgb/gfcnt@=3/"));
        QCOMPARE(m_emitted.size(), 0);
    }

    void entryRecord()
    {
        m_writer->write(DouyuMessage::parse("type@=uenter/uid@=9/nn@=骑士甲/level@=20/ic@=a@Sb/nl@=1/"));
        // One entry gives two emissions in a fixed order: first the plain line of text, then the
        // JSON record.
        QCOMPARE(m_emitted.size(), 2);
        QCOMPARE(m_emitted.at(0).kind, int(DanMuText));
        QCOMPARE(m_emitted.at(0).text, QStringLiteral("骑士甲 进入本房"));
        QCOMPARE(m_emitted.at(1).kind, int(DanMuJoin));
        QCOMPARE(withoutTime(m_emitted.at(1).text), jsonOf(QString::fromUtf8(R"({"event": "JoinBarrage", "data": {
            "type": "3", "noble": "1", "nobleSymbol": "骑士", "bid": "", "platform": "douyu", "id": "9",
            "name": "骑士甲", "message": "", "level": "20", "avatar": "%1",
            "giftType": "", "giftName": "", "giftId": "", "giftCount": "", "giftIcon": "",
            "giftPrice": "", "giftCombo": ""}})").arg(QStringLiteral("https://img.test/upload/a/b_big.jpg"))));
    }

    void entryNoble_data()
    {
        QTest::addColumn<QByteArray>("nlPair");
        QTest::addColumn<QString>("noble");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("avatar");
        // Index 0 belongs to nl 1, hence names[i - 1] below.
        const char *names[] = {"骑士", "子爵", "伯爵", "公爵", "国王", "皇帝", "游侠"};
        for (int i = 1; i <= 7; ++i)
            QTest::addRow("nl %d", i) << QByteArray("nl@=") + QByteArray::number(i) + '/' << QString::number(i)
                                      << QString::fromUtf8(names[i - 1]) << true;
        // Outside 1 to 7 the symbol falls back to one fixed name while noble keeps the text as
        // received, even abc.
        QTest::newRow("nl 0") << QByteArray("nl@=0/") << "0" << "土豪" << true;
        QTest::newRow("nl 8") << QByteArray("nl@=8/") << "8" << "土豪" << true;
        QTest::newRow("nl text") << QByteArray("nl@=abc/") << "abc" << "土豪" << true;
        // Without an nl pair noble becomes 0 and the avatar stays empty, although entryNoble()
        // sends ic in each row.
        QTest::newRow("no nl") << QByteArray() << "0" << "土豪" << false;
    }
    void entryNoble()
    {
        QFETCH(QByteArray, nlPair);
        m_writer->write(DouyuMessage::parse("type@=uenter/uid@=9/nn@=/ic@=a@Sb/" + nlPair));
        QCOMPARE(m_emitted.size(), 2);
        // An entry with an empty name is not dropped, unlike a chat without name and text; the
        // line then begins with the space.
        QCOMPARE(m_emitted.at(0).text, QStringLiteral(" 进入本房"));
        const QJsonObject d = jsonOf(m_emitted.at(1).text).value("data").toObject();
        QTEST(d.value("noble").toString(), "noble");
        QTEST(d.value("nobleSymbol").toString(), "symbol");
        QFETCH(bool, avatar);
        QCOMPARE(!d.value("avatar").toString().isEmpty(), avatar);
    }

    void otherTypesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ban notice") << QByteArray("type@=newblackres/uid@=1/nn@=a/");
        QTest::newRow("login answer") << QByteArray("type@=loginres/");
        QTest::newRow("unknown") << QByteArray("type@=spbc/nn@=a/txt@=b/");
        QTest::newRow("no type") << QByteArray("nn@=a/txt@=b/");
    }
    void otherTypesGiveNothing()
    {
        QFETCH(QByteArray, text);
        m_writer->write(DouyuMessage::parse(text));
        QCOMPARE(m_emitted.size(), 0);
    }

    void noAvatarHostNoAvatar()
    {
        m_appData->writeServices({{"giftlist.api", ""}, {"douyu.avatar", ""}});
        DouyuRecordWriter writer(nullptr, [this](const QString &text, int kind) { m_emitted.append({text, kind}); });
        QCOMPARE(writer.avatarAddress(QStringLiteral("a/b")), QString());
        // m_writer was built in init(), while a host was set, and keeps that host after the
        // services change; a new setting reaches a writer built later. An ic still holding @S
        // gives the same address as one with slashes.
        QCOMPARE(m_writer->avatarAddress(QStringLiteral("a@Sb")), QStringLiteral("https://img.test/upload/a/b_big.jpg"));
    }

    // Plain avatar paths are joined to the host without QUrl; the address
    // must be what QUrl gives for any path.
    void avatarAddressAsQUrlWrites_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("ic");
        const QStringList hosts = {QStringLiteral("https://img.test"), QStringLiteral("http://127.0.0.1:8443/base?q=1#f")};
        // The paths mix plain characters, which may be joined directly, with ones that need
        // percent-encoding, plus an empty path, dot segments, doubled slashes and non-ASCII text.
        const QStringList paths = {
            QStringLiteral("avatar@Sface@S201712@Sabc"), QStringLiteral("a-b.c_d~e/F9"), QString(),
            QStringLiteral("../../etc"), QStringLiteral("a//b/"), QStringLiteral("/lead"),
            QStringLiteral("sp ace"), QStringLiteral("q?x=1#frag"), QStringLiteral("per%cent%41"),
            QStringLiteral("头像/图"), QStringLiteral("a@Ab"), QStringLiteral("semi;colon:at@plus+"),
            QStringLiteral("\"<>\\^`{|}"),
        };
        for (const QString &host : hosts)
            for (const QString &path : paths)
                QTest::addRow("%s %s", qPrintable(host), qPrintable(path)) << host << path;
    }
    void avatarAddressAsQUrlWrites()
    {
        QFETCH(QString, host);
        QFETCH(QString, ic);
        const DouyuRecordWriter writer(nullptr, nullptr, QUrl(host));
        QUrl expected(host);
        // setPath() replaces the host's own path and takes a percent sign literally, so %41 comes
        // out as %2541. Just @S is turned into a slash; an @A stays as it is.
        expected.setPath(QStringLiteral("/upload/") + QString(ic).replace(QLatin1String("@S"), QLatin1String("/"))
                         + QStringLiteral("_big.jpg"));
        expected.setQuery(QString());
        expected.setFragment(QString());
        QCOMPARE(writer.avatarAddress(ic), expected.toString(QUrl::FullyEncoded));
    }

    void streamToRecords()
    {
        // Bytes cut anywhere give the same records as whole frames.
        DouyuCodec codec([this](DouyuCodec::Event e, const DouyuMessage &m) {
            // The first message is reported as LoginAnswer whatever its type, so both events are
            // passed on; a loginres itself gives no record.
            if (e == DouyuCodec::Event::Message || e == DouyuCodec::Event::LoginAnswer)
                m_writer->write(m);
        });
        const QByteArray stream = kLoginAnswer + kChat + kGift + kEntry + kChat;
        // Steps of 13 bytes do not line up with the frames, so the cuts drift through headers and
        // payloads.
        for (int at = 0; at < stream.size(); at += 13)
            codec.feed(stream.mid(at, 13));
        QVector<int> kinds;
        for (const Emitted &e : qAsConst(m_emitted))
            kinds << e.kind;
        // Five kinds from five frames: the login answer gives none and the entry gives two.
        QCOMPARE(kinds, QVector<int>({DanMuBarrage, DanMuGift, DanMuText, DanMuJoin, DanMuBarrage}));
        QCOMPARE(jsonOf(m_emitted.at(1).text).value("data").toObject().value("giftPrice").toString(), QStringLiteral("3"));
    }

private:
    // Members are destroyed in reverse order, so even without cleanup() the writer would go before
    // the gift table and the table before the app data.
    QScopedPointer<LYTest::LYTempAppData> m_appData;
    QScopedPointer<LYGiftTable> m_gifts;
    QScopedPointer<DouyuRecordWriter> m_writer;
    QVector<Emitted> m_emitted;
};

// Q_OBJECT stands in a .cpp here, so moc's output has to be included after the class; without it
// the class's meta-object code is not built in.
LY_TEST_MAIN_CORE(TestDouyuCodec)
#include "tst_DouyuCodec.moc"
