/*
 * Checks the codec, the server choice and the record writer in memory, without a socket. Requests
 * are compared byte for byte with frames built by hand, so the expected side does not lean on the
 * codec's own framing. Decoder tests feed such frames whole, joined, cut or damaged and look at
 * the events, at buffered() and at failed(). Record tests run a frame through Pipeline, where the
 * codec hands each message to the writer and the output is collected, then compare it with a full
 * record in which the time is replaced by a marker. Once a codec has failed it ignores input until
 * reset(), so tests that go on with the same codec reset it first.
 */
#include "LYDanMuRecord.h"
#include "LYTestMain.h"
#include "ZhanqiCodec.h"
#include "ZhanqiRecordWriter.h"
#include "ZhanqiServerChoice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using Rara::ZhanqiCodec;
using Rara::ZhanqiMessage;
using Rara::ZhanqiRecordWriter;
using Rara::ZhanqiServerChoice;

// Lets the event type travel through QVariant, which addColumn and QFETCH need. It has to stand at
// global scope and before the first use in a test table.
Q_DECLARE_METATYPE(ZhanqiCodec::Event)

namespace {

// The 12-byte header, written out byte by byte.
QByteArray header(quint32 length, quint16 command)
{
    QByteArray h;
    h += char(0xBB);
    h += char(0xCC);
    // Bytes 2 to 5 are zero in a valid frame; headerThatIsNoFrame shows that other values there
    // are refused.
    h += QByteArray(4, '\0');
    // The length goes out low byte first: 306 is 0x132 and becomes 32 01 00 00.
    h += char(length & 0xff);
    h += char((length >> 8) & 0xff);
    h += char((length >> 16) & 0xff);
    h += char((length >> 24) & 0xff);
    // Same byte order in two bytes: 10000 is 0x2710 and becomes 10 27.
    h += char(command & 0xff);
    h += char(command >> 8);
    return h;
}

// The length counts payload bytes without the 12 header bytes, and UTF-8 bytes rather than
// characters. A plain string literal passed here ends at its first zero byte, so binary payloads
// need a QByteArray with an explicit size.
QByteArray serverFrame(const QByteArray &json, quint16 command = 10000)
{
    return header(quint32(json.size()), command) + json;
}

// Copies of what the callback was given, so that a test can check them after feed() has returned.
struct Decoded
{
    ZhanqiCodec::Event event;
    quint16 command;
    QString cmdid;
    QJsonObject object;
};

struct Emitted
{
    QString text;
    int kind;
};

// Frames through the decoder and the record writer, as the receiver will run them.
struct Pipeline
{
    QList<Emitted> out;
    // Gift ids in the order the writer asked for them, which lets tests see both that a lookup
    // happened and that it happened once.
    QStringList looked;
    // Gift id to entry, kept as JSON text so that rows can give a price as a number or as a
    // string.
    QHash<QString, QString> gifts;
    ZhanqiRecordWriter writer;
    ZhanqiCodec codec;

    // The default room id matches the "roomid" in the gift rows that expect a record; a gift for
    // another room is dropped by the writer.
    explicit Pipeline(const QString &roomId = QStringLiteral("123456"))
        : writer(
            roomId,
            [this](const QString &id) {
                looked << id;
                const QString text = gifts.value(id, ZhanqiRecordWriter::defaultGiftEntry(id));
                return LYGiftEntry::fromObject(id, QJsonDocument::fromJson(text.toUtf8()).object());
            },
            [this](const QString &text, int kind) { out.append({text, kind}); })
        , codec([this](ZhanqiCodec::Event, const ZhanqiMessage &m) { writer.write(m); })
    {
    }
};

// Bad JSON gives a warning and an empty object instead of stopping the test, so the failure shows
// up in the caller's comparison.
QJsonObject parse(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning("not a JSON object: %s", qPrintable(text));
    return doc.object();
}

// Every key of a record's data, as the receiver writes them.
QJsonObject emptyData(const char *type)
{
    // Tests start from this full set and fill in what they expect. Since whole objects are
    // compared, a key that is extra, missing or unexpectedly filled fails the test. "time" is left
    // out here and added by expectedRecord.
    QJsonObject d;
    for (const char *key : {"bid", "id", "name", "message", "level", "avatar", "giftType", "giftName", "giftId",
                            "giftCount", "giftIcon", "giftPrice", "giftCombo"})
        d.insert(QLatin1String(key), QString());
    d.insert(QStringLiteral("noble"), QStringLiteral("0"));
    d.insert(QStringLiteral("type"), QString::fromLatin1(type));
    d.insert(QStringLiteral("platform"), QStringLiteral("zhanqi"));
    return d;
}

// The record with its "time" checked against now and then set to "T".
QJsonObject stamped(const QString &text)
{
    QJsonObject record = parse(text);
    QJsonObject data = record.value(QStringLiteral("data")).toObject();
    const qint64 time = data.value(QStringLiteral("time")).toString().toLongLong();
    const qint64 now = LYDanMuRecord::timeNow().toLongLong();
    // The record is made just before this check, so up to five seconds of delay are accepted, but
    // a time in the future is not. A missing or unreadable time converts to 0 and lands far
    // outside the window.
    if (now - time < 0 || now - time > 5)
        qWarning("record time %lld is not now (%lld)", time, now);
    // Outside the window the time becomes an empty string, which cannot equal the "T" in
    // expectedRecord, so the warning above is followed by a failed comparison.
    data.insert(QStringLiteral("time"), now - time >= 0 && now - time <= 5 ? QStringLiteral("T") : QString());
    record.insert(QStringLiteral("data"), data);
    return record;
}

// The counterpart of stamped(): it puts the same "T" in place of the time. data is taken by value,
// so the caller's object keeps its contents.
QJsonObject expectedRecord(const char *event, QJsonObject data)
{
    data.insert(QStringLiteral("time"), QStringLiteral("T"));
    return {{QStringLiteral("event"), QString::fromLatin1(event)}, {QStringLiteral("data"), data}};
}

} // namespace

// Qt Test runs a slot once for each row its "_data" partner adds, and the row name shows up in a
// failure. QFETCH names and types must match the columns declared there.
class TestZhanqiCodec : public QObject
{
    Q_OBJECT
private slots:
    // ---- frames sent -------------------------------------------------------

    void requestFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        // The size 12 is given because the header contains zero bytes, at which a plain literal
        // would end. The payload has 22 bytes, hence 0x16, and E8 03 is command 1000.
        QTest::newRow("svrisokreq") << ZhanqiCodec::serverCheckRequest()
                                    << QByteArray("\xBB\xCC\x00\x00\x00\x00\x16\x00\x00\x00\xE8\x03", 12)
                                           + QByteArray("{\"cmdid\":\"svrisokreq\"}");
        QTest::newRow("keep-alive") << ZhanqiCodec::keepAlive()
                                    << QByteArray("\xBB\xCC\x00\x00\x00\x00\x00\x00\x00\x00\x59\x27", 12);
        // 0x32 is the 50 payload bytes. The key order is part of the comparison, with "vod" ahead
        // of "cmdid".
        QTest::newRow("getdefaultuc, six digits")
            << ZhanqiCodec::defaultUcRequest(QStringLiteral("123456"))
            << QByteArray("\xBB\xCC\x00\x00\x00\x00\x32\x00\x00\x00\x10\x27", 12)
                   + QByteArray("{\"vod\":0,\"cmdid\":\"getdefaultuc\",\"roomid\":\"123456\"}");
        // A room id cut from a page is outside input: it stays one string.
        QTest::newRow("getdefaultuc, quote in id")
            << ZhanqiCodec::defaultUcRequest(QStringLiteral("1\",\"vod\":1,\"x\":\"\\"))
            << header(68, 10000)
                   + QByteArray("{\"vod\":0,\"cmdid\":\"getdefaultuc\",\"roomid\":\"1\\\",\\\"vod\\\":1,\\\"x\\\":\\\"\\\\\"}");
    }
    // Compared as spaced hex so that a mismatch can be read byte by byte in the test output.
    void requestFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    // Pins the whole login frame, including key order and value types: roomid is a bare number,
    // and the one sid fills both "sid" and "ssid". The nickname counts with its UTF-8 bytes, 12
    // for these four characters.
    void loginRequestBytes()
    {
        ZhanqiCodec::Login login;
        login.roomId = QStringLiteral("123456");
        login.nickname = QStringLiteral("主播小明");
        login.gid = 42;
        login.sid = QStringLiteral("s1d");
        login.timestamp = 1700000000;
        const QByteArray payload = QByteArray("{\"cmdid\":\"loginreq\",\"develop_date\":\"2015-06-07\",\"fhost\":\"zhanqi.tool\",\"fx\":0")
                                   + ",\"gid\":42" + ",\"nickname\":\"" + QStringLiteral("主播小明").toUtf8()
                                   + "\",\"roomid\":123456" + ",\"sid\":\"s1d" + "\",\"ssid\":\"s1d"
                                   + "\",\"t\":0,\"thirdacount\":\"\",\"timestamp\":1700000000"
                                   + ",\"uid\":0,\"ver\":2,\"vod\":0}";
        QCOMPARE(ZhanqiCodec::loginRequest(login).toHex(' '), (header(quint32(payload.size()), 10000) + payload).toHex(' '));

        // The fixed pieces alone: 187 bytes plus three single-digit zeros.
        const QByteArray empty = ZhanqiCodec::loginRequest(ZhanqiCodec::Login());
        // The three zeros are gid, roomid and timestamp. An empty room id is thus sent as the
        // number 0, not as an empty string. loginRequestLength relies on the 190.
        QCOMPARE(empty.size(), 12 + 190);
        QCOMPARE(empty.left(12), header(190, 10000));
    }

    void loginRequestLength_data()
    {
        QTest::addColumn<int>("payloadSize");
        QTest::addColumn<QByteArray>("lengthField");
        // The sizes need one, two and three bytes of the length field: 250 is 0xFA, 306 is 0x132
        // and 70000 is 0x11170. A field cut to fewer bytes or written high byte first would fail
        // here.
        QTest::newRow("250") << 250 << QByteArray("\xFA\x00\x00\x00", 4);
        QTest::newRow("306") << 306 << QByteArray("\x32\x01\x00\x00", 4);
        QTest::newRow("70000") << 70000 << QByteArray("\x70\x11\x01\x00", 4);
    }
    void loginRequestLength()
    {
        QFETCH(int, payloadSize);
        QFETCH(QByteArray, lengthField);
        ZhanqiCodec::Login login; // 190 bytes; the nickname makes up the rest
        // Each 'n' is one byte and needs no escaping, so the payload grows by exactly the number
        // of characters: 60 of them turn 190 into 250.
        login.nickname = QString(payloadSize - 190, QLatin1Char('n'));
        const QByteArray frame = ZhanqiCodec::loginRequest(login);
        QCOMPARE(frame.size(), 12 + payloadSize);
        // The length field takes bytes 6 to 9, after the two magic bytes and the four zeros.
        QCOMPARE(frame.mid(6, 4).toHex(), lengthField.toHex());
    }

    // Values from the ticket and the page travel as JSON values, not as text
    // spliced into the request.
    void loginRequestEscapesValues()
    {
        ZhanqiCodec::Login login;
        login.roomId = QStringLiteral("77");
        // Pasted in as raw text, this nickname would end its own string early and add a second
        // "uid". As a JSON value it must come back unchanged, line break included.
        login.nickname = QStringLiteral("a\"b\\c\n,\"uid\":9");
        login.sid = QStringLiteral("x\",\"ver\":3");
        const QByteArray frame = ZhanqiCodec::loginRequest(login);
        const QJsonObject o = QJsonDocument::fromJson(frame.mid(12)).object();
        // Fifteen is the number of keys in the payload spelled out in loginRequestBytes, so the
        // sid text has added no member either.
        QCOMPARE(o.size(), 15);
        QCOMPARE(o.value(QStringLiteral("nickname")).toString(), login.nickname);
        QCOMPARE(o.value(QStringLiteral("sid")).toString(), login.sid);
        QCOMPARE(o.value(QStringLiteral("ssid")).toString(), login.sid);
        // With -1 as the fallback, a missing "uid" cannot pass for the expected 0.
        QCOMPARE(o.value(QStringLiteral("uid")).toInt(-1), 0);
        QCOMPARE(o.value(QStringLiteral("ver")).toInt(), 2);
        QCOMPARE(o.value(QStringLiteral("roomid")).toInt(), 77);
        const QByteArray escaped = "\"nickname\":\"a\\\"b\\\\c\\n,\\\"uid\\\":9\"";
        // Parsing back would accept other valid escapes too; this pins the exact bytes on the
        // wire.
        QVERIFY(frame.contains(escaped));
    }

    // answerTo depends on the event and the login alone, so the answers can be checked without a
    // connection.
    void answers()
    {
        ZhanqiCodec::Login login;
        login.roomId = QStringLiteral("123456");
        const QVector<QByteArray> ready = ZhanqiCodec::answerTo(ZhanqiCodec::Event::ServerReady, login);
        QCOMPARE(ready.size(), 2);
        // Order matters to the comparison: getdefaultuc comes first and loginreq second, as the
        // loopback test also sees them arrive.
        QCOMPARE(ready.at(0), ZhanqiCodec::defaultUcRequest(login.roomId));
        QCOMPARE(ready.at(1), ZhanqiCodec::loginRequest(login));
        QCOMPARE(ZhanqiCodec::answerTo(ZhanqiCodec::Event::UserOnline, login),
                 QVector<QByteArray>{ZhanqiCodec::keepAlive()});
        // Chat, gifts and login replies come in as Message and need no answer. A lost stream gets
        // none either.
        QVERIFY(ZhanqiCodec::answerTo(ZhanqiCodec::Event::Message, login).isEmpty());
        QVERIFY(ZhanqiCodec::answerTo(ZhanqiCodec::Event::StreamError, login).isEmpty());
    }

    // ---- decoding ----------------------------------------------------------

    void decodeKinds_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<ZhanqiCodec::Event>("event");
        QTest::addColumn<QString>("cmdid");
        using E = ZhanqiCodec::Event;
        QTest::newRow("svrisokresp") << QByteArray("{\"cmdid\":\"svrisokresp\"}") << E::ServerReady << "svrisokresp";
        QTest::newRow("useronline") << QByteArray("{\"cmdid\":\"useronline\",\"count\":3}") << E::UserOnline << "useronline";
        QTest::newRow("loginresp") << QByteArray("{\"cmdid\":\"loginresp\",\"code\":0}") << E::Message << "loginresp";
        QTest::newRow("chatmessage") << QByteArray("{\"cmdid\":\"chatmessage\",\"fromname\":\"观众\",\"content\":\"hi\"}")
                                     << E::Message << "chatmessage";
        QTest::newRow("Gift.Use") << QByteArray("{\"cmdid\":\"Gift.Use\",\"data\":{\"roomid\":1,\"count\":2}}") << E::Message
                                  << "Gift.Use";
        QTest::newRow("notefanslevel") << QByteArray("{\"cmdid\":\"notefanslevel\",\"data\":{\"fansname\":\"f\"}}")
                                       << E::Message << "notefanslevel";
        QTest::newRow("Car.Show") << QByteArray("{\"cmdid\":\"Car.Show\",\"data\":{\"name\":\"n\",\"action\":\"a\"}}")
                                  << E::Message << "Car.Show";
        // An object without "cmdid" is still delivered, with an empty cmdid, unlike the payloads
        // in skippedFrames_data.
        QTest::newRow("no cmdid") << QByteArray("{\"x\":1}") << E::Message << "";
    }
    void decodeKinds()
    {
        QFETCH(QByteArray, json);
        QFETCH(ZhanqiCodec::Event, event);
        QFETCH(QString, cmdid);
        QList<Decoded> got;
        ZhanqiCodec codec([&](ZhanqiCodec::Event e, const ZhanqiMessage &m) {
            got.append({e, m.command(), m.cmdid(), m.object()});
        });
        // 1234 is none of the commands the requests use, so the event must come from the cmdid and
        // not from the header's command, which is just passed along.
        codec.feed(serverFrame(json, 1234));
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).event, event);
        QCOMPARE(got.at(0).cmdid, cmdid);
        QCOMPARE(got.at(0).command, quint16(1234));
        QCOMPARE(got.at(0).object, QJsonDocument::fromJson(json).object());
        QCOMPARE(codec.buffered(), 0);
    }

    // Header-only frames and payloads that are no JSON object give nothing,
    // and the frames after them still arrive.
    void skippedFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("header only") << header(0, 10000);
        // The JSON is cut short but the length matches the cut text, so the decoder knows where
        // the next frame starts and can step over this one.
        QTest::newRow("not JSON") << serverFrame("{\"cmdid\":\"chatmess");
        QTest::newRow("JSON array") << serverFrame("[1,2]");
        // The explicit size keeps the leading zero byte; from a plain literal the payload would be
        // empty and the row would repeat "header only".
        QTest::newRow("binary") << serverFrame(QByteArray("\x00\xff\x10", 3));
    }
    void skippedFrames()
    {
        QFETCH(QByteArray, frame);
        QStringList got;
        ZhanqiCodec codec([&](ZhanqiCodec::Event, const ZhanqiMessage &m) { got << m.cmdid(); });
        codec.feed(frame);
        QVERIFY(got.isEmpty());
        // The bad frame comes a second time with a good one behind it in the same read, so
        // skipping must move on by exactly one frame.
        codec.feed(frame + serverFrame("{\"cmdid\":\"after\"}"));
        QCOMPARE(got, QStringList{QStringLiteral("after")});
        // A bad payload inside a sound frame is no stream error. That is kept for headers that
        // cannot be followed, as in headerThatIsNoFrame.
        QVERIFY(!codec.failed());
    }

    // One feed() must go on decoding until no whole frame is left; stopping after the first would
    // hold "two" back until more bytes came.
    void twoFramesInOneRead()
    {
        QStringList got;
        ZhanqiCodec codec([&](ZhanqiCodec::Event, const ZhanqiMessage &m) {
            got << m.object().value(QStringLiteral("content")).toString();
        });
        codec.feed(serverFrame("{\"cmdid\":\"chatmessage\",\"content\":\"one\"}")
                   + serverFrame("{\"cmdid\":\"chatmessage\",\"content\":\"two\"}"));
        QCOMPARE(got, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        QCOMPARE(codec.buffered(), 0);
    }

    // Any cut of the stream into two reads, and a byte at a time, gives the
    // same messages once each, in order.
    void splitAtEveryPosition()
    {
        // The header-only frame in the middle gives no message but must still be consumed. The
        // Chinese text lets some cuts fall inside a UTF-8 character, which works if the payload is
        // decoded once it is complete.
        const QByteArray stream = serverFrame("{\"cmdid\":\"chatmessage\",\"content\":\"第一条\"}") + header(0, 10073)
                                  + serverFrame("{\"cmdid\":\"useronline\"}")
                                  + serverFrame("{\"cmdid\":\"chatmessage\",\"content\":\"最后\"}");
        const QStringList expected{QStringLiteral("chatmessage:第一条"), QStringLiteral("useronline:"),
                                   QStringLiteral("chatmessage:最后")};
        QStringList got;
        ZhanqiCodec codec([&](ZhanqiCodec::Event, const ZhanqiMessage &m) {
            got << m.cmdid() + QLatin1Char(':') + m.object().value(QStringLiteral("content")).toString();
        });
        // Both ends are included, so one of the two reads is empty at cut 0 and at cut ==
        // stream.size().
        for (int cut = 0; cut <= stream.size(); ++cut) {
            got.clear();
            // Each cut starts from an empty buffer; otherwise a fault at one position could spoil
            // the ones after it.
            codec.reset();
            codec.feed(stream.left(cut));
            codec.feed(stream.mid(cut));
            QVERIFY2(got == expected, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(got.join(QLatin1Char('|')))));
            QCOMPARE(codec.buffered(), 0);
        }
        got.clear();
        codec.reset();
        // With single bytes every header and payload is spread over many reads, which two-part
        // cuts do not cover.
        for (int i = 0; i < stream.size(); ++i)
            codec.feed(stream.constData() + i, 1);
        QCOMPARE(got, expected);
    }

    void oversizedLengthLosesTheStream()
    {
        int errors = 0;
        QStringList got;
        ZhanqiCodec codec([&](ZhanqiCodec::Event e, const ZhanqiMessage &m) {
            if (e == ZhanqiCodec::Event::StreamError)
                ++errors;
            else
                got << m.cmdid();
        });
        const QByteArray good = serverFrame("{\"cmdid\":\"ok\"}");
        // 0x7fffffff is above kMaxPayloadSize, so the frame is refused on its header instead of
        // the codec waiting for some two billion bytes. The good frame ahead of it in the same
        // read is still delivered.
        codec.feed(good + header(0x7fffffff, 10000) + "{}");
        QCOMPARE(got, QStringList{QStringLiteral("ok")});
        QCOMPARE(errors, 1);
        QVERIFY(codec.failed());
        // The bytes behind the bad header are dropped along with it, since nothing tells where the
        // next frame would start.
        QCOMPARE(codec.buffered(), 0);
        // After the failure even a good frame is ignored, and the error is not reported a second
        // time.
        codec.feed(good);
        QCOMPARE(got.size(), 1);
        QCOMPARE(errors, 1);

        // reset() clears the failed state, so the same codec can be used for a new stream.
        codec.reset();
        codec.feed(good);
        QCOMPARE(got.size(), 2);
        // The largest accepted payload is still buffered, not refused.
        codec.feed(header(ZhanqiCodec::kMaxPayloadSize, 10000));
        QVERIFY(!codec.failed());
    }

    // A header that is no frame's start is refused the moment it is whole,
    // before the bytes it announces have come: trusting its length would
    // swallow the good frames behind it.
    void headerThatIsNoFrame_data()
    {
        QTest::addColumn<QByteArray>("bad");
        // A length of 0x1000 is well formed and within reach of the data that follows, so rows
        // using it can be refused only for their first six bytes.
        const QByteArray rest = QByteArray("\x00\x10\x00\x00\x10\x27", 6); // 4096 bytes, command 10000
        QTest::newRow("magic swapped") << QByteArray("\xCC\xBB\x00\x00\x00\x00", 6) + rest;
        QTest::newRow("first magic byte") << QByteArray("\x00\xCC\x00\x00\x00\x00", 6) + rest;
        QTest::newRow("zero byte 2") << QByteArray("\xBB\xCC\x01\x00\x00\x00", 6) + rest;
        QTest::newRow("zero byte 5") << QByteArray("\xBB\xCC\x00\x00\x00\x80", 6) + rest;
        // These 13 bytes are one more than a header. The first 12 are judged as a header and the
        // last is fed together with the frames behind it.
        QTest::newRow("JSON where a header belongs") << QByteArray("{\"cmdid\":\"x\"}");
    }
    void headerThatIsNoFrame()
    {
        QFETCH(QByteArray, bad);
        QList<ZhanqiCodec::Event> events;
        QStringList got;
        ZhanqiCodec codec([&](ZhanqiCodec::Event e, const ZhanqiMessage &m) {
            events << e;
            got << m.cmdid();
        });
        const QByteArray before = serverFrame("{\"cmdid\":\"before\"}");
        QByteArray after;
        // Each of these frames is 12 + 40 = 52 bytes, 5200 in total. That is more than the
        // announced 4096, so a decoder that trusted the length would have enough bytes to take
        // them as one payload.
        for (int i = 0; i < 100; ++i)
            after += serverFrame("{\"cmdid\":\"chatmessage\",\"content\":\"lost\"}");
        codec.feed(before + bad.left(ZhanqiCodec::kHeaderSize));
        // The error arrives through the same callback as messages and carries an empty cmdid,
        // hence the second, empty entry.
        QCOMPARE(got, (QStringList{QStringLiteral("before"), QString()}));
        QCOMPARE(events.last(), ZhanqiCodec::Event::StreamError);
        QVERIFY(codec.failed());
        codec.feed(bad.mid(ZhanqiCodec::kHeaderSize) + after);
        // Still the first message and the one error: neither the rest of the bad bytes nor the
        // hundred good frames add an event.
        QCOMPARE(events.size(), 2);

        // All in one read: the same.
        events.clear();
        got.clear();
        codec.reset();
        codec.feed(before + bad + after);
        QCOMPARE(events, (QList<ZhanqiCodec::Event>{ZhanqiCodec::Event::Message, ZhanqiCodec::Event::StreamError}));
    }

    void resetDropsPartialFrame()
    {
        QStringList got;
        ZhanqiCodec codec([&](ZhanqiCodec::Event, const ZhanqiMessage &m) { got << m.cmdid(); });
        const QByteArray frame = serverFrame("{\"cmdid\":\"whole\"}");
        // 15 bytes are the whole header and 3 payload bytes, so the codec already knows the length
        // and is waiting for the rest.
        codec.feed(frame.left(15));
        QCOMPARE(codec.buffered(), 15);
        // Without this, the start of the next frame would be taken as the rest of the old payload.
        codec.reset();
        codec.feed(frame);
        QCOMPARE(got, QStringList{QStringLiteral("whole")});
    }

    // ---- chat server choice ------------------------------------------------

    void serverChoice_data()
    {
        QTest::addColumn<QString>("servers");
        QTest::addColumn<QString>("host"); // empty: refused
        QTest::addColumn<int>("port");
        // fromServers expects Base64 text around a JSON object with a "list"; the rows are written
        // as JSON and wrapped here to stay readable.
        const auto b64 = [](const char *json) { return QString::fromLatin1(QByteArray(json).toBase64()); };
        QTest::newRow("address and port") << b64("{\"list\":[{\"ip\":\"1.2.3.4\",\"port\":15010}]}") << "1.2.3.4" << 15010;
        QTest::newRow("host name, port as text")
            << b64("{\"list\":[{\"ip\":\"chat-3.example.net\",\"port\":\"8080\"}]}") << "chat-3.example.net" << 8080;
        // The first entry is the one used; the second is no fallback, as "bad first, good second"
        // shows further down.
        QTest::newRow("first of two") << b64("{\"list\":[{\"ip\":\"10.0.0.1\",\"port\":1},{\"ip\":\"10.0.0.2\",\"port\":2}]}")
                                      << "10.0.0.1" << 1;
        QTest::newRow("IPv6") << b64("{\"list\":[{\"ip\":\"2001:db8::7\",\"port\":65535}]}") << "2001:db8::7" << 65535;
        QTest::newRow("port 0") << b64("{\"list\":[{\"ip\":\"1.2.3.4\",\"port\":0}]}") << "" << 0;
        // Cut to 16 bits, 65536 would become 0 and -80 would become 65456, so the range has to be
        // checked before the value is narrowed.
        QTest::newRow("port 65536") << b64("{\"list\":[{\"ip\":\"1.2.3.4\",\"port\":65536}]}") << "" << 0;
        QTest::newRow("negative port") << b64("{\"list\":[{\"ip\":\"1.2.3.4\",\"port\":-80}]}") << "" << 0;
        QTest::newRow("fractional port") << b64("{\"list\":[{\"ip\":\"1.2.3.4\",\"port\":80.5}]}") << "" << 0;
        QTest::newRow("port text not digits") << b64("{\"list\":[{\"ip\":\"1.2.3.4\",\"port\":\"80x\"}]}") << "" << 0;
        QTest::newRow("port missing") << b64("{\"list\":[{\"ip\":\"1.2.3.4\"}]}") << "" << 0;
        // The host must be a bare name or address. From here to "scoped IPv6" the rows add a path,
        // user, port, scheme, blank or zone to a host that would otherwise pass.
        QTest::newRow("path") << b64("{\"list\":[{\"ip\":\"1.2.3.4/chat\",\"port\":80}]}") << "" << 0;
        QTest::newRow("user part") << b64("{\"list\":[{\"ip\":\"user@1.2.3.4\",\"port\":80}]}") << "" << 0;
        QTest::newRow("port in host") << b64("{\"list\":[{\"ip\":\"1.2.3.4:80\",\"port\":80}]}") << "" << 0;
        QTest::newRow("scheme") << b64("{\"list\":[{\"ip\":\"tcp://1.2.3.4\",\"port\":80}]}") << "" << 0;
        QTest::newRow("blank in host") << b64("{\"list\":[{\"ip\":\"1.2.3.4 \",\"port\":80}]}") << "" << 0;
        QTest::newRow("scoped IPv6") << b64("{\"list\":[{\"ip\":\"fe80::1%eth0\",\"port\":80}]}") << "" << 0;
        QTest::newRow("host not text") << b64("{\"list\":[{\"ip\":16909060,\"port\":80}]}") << "" << 0;
        QTest::newRow("empty host") << b64("{\"list\":[{\"ip\":\"\",\"port\":80}]}") << "" << 0;
        QTest::newRow("bad first, good second") << b64("{\"list\":[{\"ip\":\"a/b\",\"port\":1},{\"ip\":\"10.0.0.2\",\"port\":2}]}")
                                                << "" << 0;
        QTest::newRow("empty list") << b64("{\"list\":[]}") << "" << 0;
        QTest::newRow("no list") << b64("{\"lists\":[]}") << "" << 0;
        // Valid Base64 around text that is not JSON; the next row already fails as Base64. Both
        // end in the same refusal.
        QTest::newRow("not JSON") << b64("garbage") << "" << 0;
        QTest::newRow("not Base64") << "%%%not base64%%%" << "" << 0;
        QTest::newRow("empty") << "" << "" << 0;
    }
    void serverChoice()
    {
        QFETCH(QString, servers);
        QFETCH(QString, host);
        QFETCH(int, port);
        const Rara::LYChatServerAddress choice = ZhanqiServerChoice::fromServers(servers);
        QCOMPARE(choice.host(), host);
        // A refusal leaves the port at 0 as well as the host empty, so no half-filled address
        // comes back.
        QCOMPARE(int(choice.port()), port);
        QCOMPARE(choice.isValid(), !host.isEmpty());
        // An error text is present exactly when the address is refused.
        QCOMPARE(choice.error().isEmpty(), !host.isEmpty());
    }

    // ---- records -----------------------------------------------------------

    void chatKinds_data()
    {
        QTest::addColumn<int>("guard");
        QTest::addColumn<QString>("ava"); // null: no "ava" member
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        // A non-zero guard decides first: 1 and 3 both give kind 5, even with an empty avatar.
        // With guard 0, a missing or empty avatar marks the anchor (kind 2), and a filled one an
        // ordinary viewer (kind 4).
        QTest::newRow("manager, no avatar") << 1 << "" << 5 << QStringLiteral("【房管】小明");
        QTest::newRow("manager, avatar") << 3 << "face/1.png" << 5 << QStringLiteral("【房管】小明");
        QTest::newRow("anchor, empty avatar") << 0 << "" << 2 << QStringLiteral("【主播】小明");
        QTest::newRow("anchor, no avatar member") << 0 << QString() << 2 << QStringLiteral("【主播】小明");
        QTest::newRow("viewer") << 0 << "face/1.png" << 4 << QStringLiteral("小明");
    }
    void chatKinds()
    {
        QFETCH(int, guard);
        QFETCH(QString, ava);
        QFETCH(int, kind);
        QFETCH(QString, name);
        QJsonObject message{{QStringLiteral("cmdid"), QStringLiteral("chatmessage")},
                            {QStringLiteral("fromuid"), 1001},
                            {QStringLiteral("fromname"), QStringLiteral("小明")},
                            {QStringLiteral("content"), QStringLiteral("主播好 \"666\"")},
                            {QStringLiteral("level"), 12},
                            {QStringLiteral("guard"), guard}};
        // A null string leaves the member out while an empty one sends "ava" as "". The two rows
        // for the anchor differ in nothing else.
        if (!ava.isNull())
            message.insert(QStringLiteral("ava"), ava);
        Pipeline p;
        p.codec.feed(serverFrame(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.out.at(0).kind, kind);

        QJsonObject data = emptyData("1");
        // The uid and level are numbers in the message but text in the record.
        data.insert(QStringLiteral("id"), QStringLiteral("1001"));
        // The role prefix goes into the name, while the message text stays as sent. "avatar" stays
        // empty even in the rows that send an "ava".
        data.insert(QStringLiteral("name"), name);
        data.insert(QStringLiteral("message"), QStringLiteral("主播好 \"666\""));
        data.insert(QStringLiteral("level"), QStringLiteral("12"));
        QCOMPARE(stamped(p.out.at(0).text), expectedRecord("Barrage", data));
    }

    void gifts_data()
    {
        QTest::addColumn<QByteArray>("giftData");
        QTest::addColumn<QString>("count"); // empty: no record
        QTest::addColumn<QString>("price");
        // The price is count × table price / 10: 2 × 15 / 10 = 3 here, 3 × 100 / 10 = 30 in the
        // next row, and 1 × 1 / 10 = 0.1 after that, where the fraction must survive.
        QTest::newRow("this room") << QByteArray("\"roomid\":123456,\"id\":7,\"count\":2") << "2" << "3";
        QTest::newRow("room id as text") << QByteArray("\"roomid\":\"123456\",\"id\":8,\"count\":3") << "3" << "30";
        QTest::newRow("one tenth") << QByteArray("\"roomid\":123456,\"id\":9,\"count\":1") << "1" << "0.1";
        QTest::newRow("count zero") << QByteArray("\"roomid\":123456,\"id\":7,\"count\":0") << "0" << "0";
        QTest::newRow("count as text") << QByteArray("\"id\":\"7\",\"count\":\"4\",\"roomid\":123456") << "4" << "6";
        QTest::newRow("price as text") << QByteArray("\"roomid\":123456,\"id\":10,\"count\":2") << "2" << "3";
        // An unknown id gets the default entry with price "0", so the gift is still recorded and
        // just its price is 0.
        QTest::newRow("gift not in table") << QByteArray("\"roomid\":123456,\"id\":99,\"count\":5") << "5" << "0";
        // A missing count is read as 0 and still gives a record, whereas a missing room id two
        // rows below gives none.
        QTest::newRow("count missing") << QByteArray("\"roomid\":123456,\"id\":7") << "0" << "0";
        QTest::newRow("other room") << QByteArray("\"roomid\":654321,\"id\":7,\"count\":2") << "" << "";
        QTest::newRow("no room id") << QByteArray("\"id\":7,\"count\":2") << "" << "";
    }
    void gifts()
    {
        QFETCH(QByteArray, giftData);
        QFETCH(QString, count);
        QFETCH(QString, price);
        Pipeline p;
        p.gifts.insert(QStringLiteral("7"), QString::fromUtf8("{\"name\":\"鲜花\",\"id\":\"7\",\"price\":15,\"iconUrl\":\"https://i.test/7.png\"}"));
        p.gifts.insert(QStringLiteral("8"), QString::fromUtf8("{\"name\":\"火箭\",\"id\":\"8\",\"price\":100}"));
        p.gifts.insert(QStringLiteral("9"), QString::fromUtf8("{\"name\":\"赞\",\"id\":\"9\",\"price\":1}"));
        p.gifts.insert(QStringLiteral("10"), QString::fromUtf8("{\"name\":\"糖\",\"id\":\"10\",\"price\":\"15\"}"));
        p.codec.feed(serverFrame("{\"cmdid\":\"Gift.Use\",\"data\":{" + giftData
                                 + ",\"uid\":555,\"nickname\":\"送礼人\",\"name\":\"礼物名\",\"action\":\"送\",\"classifier\":\"个\"}}"));
        // These are the rows with a wrong or missing room id; with no record there is nothing
        // further to compare.
        if (count.isEmpty()) {
            QVERIFY(p.out.isEmpty());
            return;
        }
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.out.at(0).kind, 9);
        // Going through QVariant turns both 7 and "7" into the text "7", the form the lookup and
        // the record use.
        const QString giftId = QJsonDocument::fromJson("{" + giftData + "}").object().value(QStringLiteral("id")).toVariant().toString();
        // The table is asked once per gift, with the id already in text form.
        QCOMPARE(p.looked, QStringList{giftId});

        QJsonObject data = emptyData("2");
        data.insert(QStringLiteral("id"), QStringLiteral("555"));
        data.insert(QStringLiteral("name"), QStringLiteral("送礼人"));
        data.insert(QStringLiteral("giftType"), QStringLiteral("0"));
        // The name comes from the message, not from the table entry, which calls gift 7 something
        // else. The entry's iconUrl is not used either: "giftIcon" stays empty.
        data.insert(QStringLiteral("giftName"), QStringLiteral("礼物名"));
        data.insert(QStringLiteral("giftId"), giftId);
        data.insert(QStringLiteral("giftCount"), count);
        data.insert(QStringLiteral("giftPrice"), price);
        QCOMPARE(stamped(p.out.at(0).text), expectedRecord("GiftBarrage", data));
    }

    // The entry for an unknown gift uses the id as its name and holds the price as text, which is
    // why the writer's lookup must accept a price string as well as a number.
    void defaultGiftEntry()
    {
        QCOMPARE(parse(ZhanqiRecordWriter::defaultGiftEntry(QStringLiteral("42"))),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("42")},
                              {QStringLiteral("id"), QStringLiteral("42")},
                              {QStringLiteral("price"), QStringLiteral("0")},
                              {QStringLiteral("iconUrl"), QString()}}));
    }

    void fansLevelNotice_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("line");
        QTest::newRow("named") << QByteArray("{\"cmdid\":\"notefanslevel\",\"data\":{\"fansname\":\"铁粉阿强\"}}")
                               << QStringLiteral("铁粉阿强 进入本房");
        // A message without "data" is not dropped: the name is empty and the line starts with the
        // blank that would follow it.
        QTest::newRow("no data") << QByteArray("{\"cmdid\":\"notefanslevel\"}") << QStringLiteral(" 进入本房");
    }
    void fansLevelNotice()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, line);
        Pipeline p;
        p.codec.feed(serverFrame(json));
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.out.at(0).text, line);
        QCOMPARE(p.out.at(0).kind, 1);
    }

    // One message gives two outputs, in this order: the line of kind 1 to read, then the record of
    // kind 10.
    void carEntryGivesLineThenRecord()
    {
        Pipeline p;
        p.codec.feed(serverFrame("{\"cmdid\":\"Car.Show\",\"data\":{\"name\":\"张三\",\"action\":\"开着跑车进入了房间\"}}"));
        QCOMPARE(p.out.size(), 2);
        QCOMPARE(p.out.at(0).text, QStringLiteral("张三 开着跑车进入了房间"));
        QCOMPARE(p.out.at(0).kind, 1);
        QCOMPARE(p.out.at(1).kind, 10);
        // The record carries neither the name nor the action; those appear in the line alone.
        QJsonObject data = emptyData("3");
        // "nobleSymbol" is not among the keys of emptyData because chat and gift records do not
        // have it.
        data.insert(QStringLiteral("nobleSymbol"), QStringLiteral("土豪"));
        QCOMPARE(stamped(p.out.at(1).text), expectedRecord("JoinBarrage", data));
    }

    void otherMessagesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The room id matches the pipeline's own, so the silence comes from the cmdid and not from
        // the room check that gifts go through.
        for (const char *cmdid : {"svrisokresp", "loginresp", "useronline", "blockusernotify", "getuc", "like", "other"})
            QTest::newRow(cmdid) << QByteArray("{\"cmdid\":\"") + cmdid + "\",\"data\":{\"roomid\":123456}}";
    }
    void otherMessagesGiveNothing()
    {
        QFETCH(QByteArray, json);
        Pipeline p;
        p.codec.feed(serverFrame(json));
        QVERIFY(p.out.isEmpty());
        // These messages must not cause a gift lookup either, even though they carry a "data"
        // object with a room id.
        QVERIFY(p.looked.isEmpty());
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class.
LY_TEST_MAIN_CORE(TestZhanqiCodec)
#include "tst_ZhanqiCodec.moc"
