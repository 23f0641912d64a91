/*
 * Checks the codec that cuts JSON objects out of the chat stream and builds the login and
 * heartbeat packets, and the writer that turns decoded messages into record texts. Helpers build
 * server messages from JSON, and a small collector gathers what the codec's callback hands on.
 * Most tests are driven by rows: a _data method names the input and the expected result, and the
 * method of the same name runs once per row. The record tests go the full way, from wrapped bytes
 * through codec and writer to the parsed record, which must match key for key.
 */
#include "LYDanMuRecord.h"
#include "LYTestMain.h"
#include "PandaCodec.h"
#include "PandaRecordWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

using Rara::PandaCodec;
using Rara::PandaMessage;
using Rara::PandaRecordWriter;

namespace {

const QString kIcon = QStringLiteral("https://img.test/bamboo.png");

// A server message as the platform sends it: binary bytes, the JSON object,
// zero bytes; none of the binary bytes is a "{".
QByteArray wrapped(const QByteArray &json)
{
    // The explicit lengths keep the zero bytes, which would otherwise end the literal at once.
    // These header bytes are the same whatever the size of json, so the object has to be found by
    // its content and not by a length read here.
    return QByteArray("\x00\x06\x00\x03\x00\x00\x00\x10\x00\x00", 10) + json + QByteArray(4, '\0');
}

// The JSON objects the decoder hands on, one compact text each.
struct Decoder
{
    QList<QByteArray> objects;
    int errors = 0;
    // The callback captures this, so a Decoder must stay where it was built and not be copied. The
    // codec is declared last, so the list and the counter exist before it and outlive it.
    PandaCodec codec{[this](PandaCodec::Event event, const PandaMessage &m) {
        if (event == PandaCodec::Event::StreamError)
            ++errors;
        else
            objects << QJsonDocument(m.object()).toJson(QJsonDocument::Compact);
    }};
};

// The texts as the decoder hands them on (Qt writes an object's keys in order).
QList<QByteArray> compact(const QList<QByteArray> &texts)
{
    QList<QByteArray> out;
    // Parsing and writing again sorts the keys, so a row's text with "type" before "data" becomes
    // one with "data" first, as QJsonDocument gives it in Decoder. Without this the byte
    // comparison would fail on order alone.
    for (const QByteArray &t : texts)
        out << QJsonDocument::fromJson(t).toJson(QJsonDocument::Compact);
    return out;
}

// Every key a record carries, empty but for what the test names; "time" is
// checked to be now and left out of the comparison.
QJsonObject recordData(const QString &text, QString *event)
{
    const QJsonObject record = QJsonDocument::fromJson(text.toUtf8()).object();
    *event = record.value(QStringLiteral("event")).toString();
    QJsonObject data = record.value(QStringLiteral("data")).toObject();
    // take() removes "time" while reading it, so a good record goes on without the key. A missing
    // or unreadable time counts as 0 and gives a huge age.
    const qint64 age = LYDanMuRecord::timeNow().toLongLong() - data.take(QStringLiteral("time")).toString().toLongLong();
    // Putting the key back makes the comparison fail, since expectedData has no "time" unless a
    // row names it. An age of 0 to 5 passes, which leaves room for a slow run.
    if (age < 0 || age > 5)
        data.insert(QStringLiteral("time"), QStringLiteral("not now"));
    return data;
}

QJsonObject expectedData(const QJsonObject &filled)
{
    QJsonObject data;
    // The whole object is compared, so a key the writer leaves out or adds fails the test, not
    // only a wrong value. "type" has no default here, so each row that expects a record must name
    // it.
    for (const char *key : {"bid", "id", "name", "message", "level", "avatar", "giftType", "giftName", "giftId",
                            "giftCount", "giftIcon", "giftPrice", "giftCombo"})
        data.insert(QLatin1String(key), QString());
    data.insert(QStringLiteral("noble"), QStringLiteral("0"));
    data.insert(QStringLiteral("platform"), QStringLiteral("panda"));
    // Runs after the defaults because insert() replaces the value of a key that is already there.
    for (auto it = filled.begin(); it != filled.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

// The id and level are QJsonValue so that rows can send them as strings or as numbers. "identity"
// has no place in expectedData, so a record that carried it would fail.
QJsonObject from(const QJsonValue &rid, const QString &name, const QJsonValue &level = QStringLiteral("3"))
{
    return {{"rid", rid}, {"nickName", name}, {"level", level}, {"identity", "30"}};
}

QByteArray message(const QJsonValue &type, const QJsonObject &data)
{
    // The fixed "time" lies far in the past. A record that copied it instead of taking the current
    // time would be caught by recordData.
    return QJsonDocument(QJsonObject{{"type", type}, {"time", 1500000000}, {"data", data}}).toJson(QJsonDocument::Compact);
}

QJsonObject giftContent(const QJsonValue &price, const QJsonValue &count)
{
    // Only part of this reaches the record: the avatar and the "chat" picture do, while "effect"
    // and "id" must not, so giftId stays empty for these gifts.
    return {{"id", "59e"},
            {"name", QStringLiteral("火箭")},
            {"price", price},
            {"count", count},
            {"avatar", "https://img.test/u.png"},
            {"pic", QJsonObject{{"pc", QJsonObject{{"chat", "https://img.test/g.png"}, {"effect", "x.gif"}}}}}};
}

PandaCodec::Login login(const QString &sign = QStringLiteral("s1gn"))
{
    PandaCodec::Login l;
    l.rid = QStringLiteral("-77");
    l.appid = QStringLiteral("134224728");
    l.ts = QStringLiteral("1500000000123");
    l.sign = sign;
    l.authType = QStringLiteral("4");
    return l;
}

} // namespace

class TestPandaCodec : public QObject
{
    Q_OBJECT
private slots:
    // The length of 4 is needed because the packet starts with a zero byte; read as a C string it
    // would be empty.
    void heartbeatIsFourBytes() { QCOMPARE(PandaCodec::heartbeat(), QByteArray("\x00\x06\x00\x00", 4)); }

    // The length takes bytes 4 and 5, so long bodies are announced whole.
    void loginPacket_data()
    {
        QTest::addColumn<int>("signSize");
        QTest::addColumn<QByteArray>("lengthBytes");
        // The size of the body with an empty sign, 58 bytes going by the text loginPacket()
        // expects. Each row pads the sign up to its total, so "120 bytes" uses 62 characters. The
        // totals sit at the edges: 255 still fits the low byte, 300 needs both (1 * 256 + 44, so
        // 01 2c), and 65535 is the most two bytes hold.
        const int fixed = PandaCodec::loginBody(login(QString())).size();
        QTest::newRow("120 bytes") << 120 - fixed << QByteArray("\x00\x78", 2);
        QTest::newRow("255 bytes") << 255 - fixed << QByteArray("\x00\xff", 2);
        QTest::newRow("300 bytes") << 300 - fixed << QByteArray("\x01\x2c", 2);
        QTest::newRow("65535 bytes") << 65535 - fixed << QByteArray("\xff\xff", 2);
    }
    void loginPacket()
    {
        QFETCH(int, signSize);
        QFETCH(QByteArray, lengthBytes);
        const PandaCodec::Login l = login(QString(signSize, QLatin1Char('s')));
        const QByteArray packet = PandaCodec::loginPacket(l);
        // Four fixed bytes, then the body's length with the high byte first. The length counts the
        // body alone, not these six bytes.
        QCOMPARE(packet.left(6), QByteArray("\x00\x06\x00\x02", 4) + lengthBytes);
        QCOMPARE(packet.mid(6), "u:-77@134224728\nk:1\nt:30\nts:1500000000123\nsign:" + QByteArray(signSize, 's')
                                    + "\nauthtype:4");
    }

    // A value that would add a line of its own, or a body too long for the
    // length field, gives no packet at all.
    void unsendableLogin_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("LF in the sign") << 3 << QStringLiteral("a\nk:0");
        QTest::newRow("CR in the ts") << 2 << QStringLiteral("1\r");
        // A string of one NUL character, which is not the same as an empty string.
        QTest::newRow("NUL in the appid") << 1 << QString(QChar(0));
        QTest::newRow("LF in the rid") << 0 << QStringLiteral("\n");
        QTest::newRow("LF in the auth type") << 4 << QStringLiteral("4\n");
        // The sign alone is already one more than the length field can express, whatever the other
        // lines add.
        QTest::newRow("body over 65535 bytes") << 3 << QString(65536, QLatin1Char('s'));
    }
    void unsendableLogin()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        PandaCodec::Login l = login();
        // The order here is what the row numbers in "field" refer to: 0 is the rid, 3 the sign, 4
        // the auth type. Reordering it would silently make rows test another field.
        QString *fields[] = {&l.rid, &l.appid, &l.ts, &l.sign, &l.authType};
        *fields[field] = value;
        QVERIFY(!l.isSendable());
        QVERIFY(PandaCodec::loginPacket(l).isEmpty());
        // The control: the same login without the changed field is sendable, so the refusal above
        // comes from that value.
        QVERIFY(login().isSendable());
    }

    // However the stream is cut and whatever lies between the objects, each
    // object comes out once, in order.
    void decodesWholeObjects_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QList<QByteArray>>("texts");
        // The content holds escaped quotes and one more "}" than "{". A decoder that counted
        // braces inside strings would end the object one brace too early.
        const QByteArray a = "{\"type\":\"1\",\"data\":{\"content\":\"a {b} \\\"c\\\" }\"}}";
        const QByteArray b = "{\"type\":\"206\",\"data\":{\"content\":\"25\"}}";
        // Exactly 123 bytes, so its length byte before it reads as "{".
        QByteArray c = "{\"type\":\"1\",\"data\":{\"content\":\"";
        // The closing quote and two braces add 3 bytes to the 120, which makes 123, or 0x7B.
        c += QByteArray(120 - c.size(), 'x') + "\"}}";
        QCOMPARE(c.size(), 123);
        QTest::newRow("one, wrapped") << QList<QByteArray>{wrapped(a)} << QList<QByteArray>{a};
        QTest::newRow("two in one read, no zero byte between")
            << QList<QByteArray>{a + b} << QList<QByteArray>{a, b};
        QTest::newRow("two wrapped in one read") << QList<QByteArray>{wrapped(a) + wrapped(b)} << QList<QByteArray>{a, b};
        // The header takes 10 bytes, so the first cut falls 7 bytes into the object, right after
        // the key "type", and the second inside the key "data". The third read ends within the
        // next message's header.
        QTest::newRow("split across reads")
            << QList<QByteArray>{wrapped(a).left(17), wrapped(a).mid(17, 9), wrapped(a).mid(26) + wrapped(b).left(3),
                                 wrapped(b).mid(3)}
            << QList<QByteArray>{a, b};
        // The stream reads "{{" here. A JSON object's opening brace is followed by a quote or a
        // closing brace, so the first one has to be taken as a header byte.
        QTest::newRow("length byte 0x7B before the object")
            << QList<QByteArray>{QByteArray("\x00\x06\x00\x03\x00\x00\x00", 7) + char(c.size()) + c}
            << QList<QByteArray>{c};
        // Whether this brace opens an object can't be told until the next read brings the byte
        // after it, so the decoder must carry the question over.
        QTest::newRow("0x7B as the last byte of a read")
            << QList<QByteArray>{QByteArray("\x00\x06\x00\x03\x00\x00\x00\x7b", 8), c + "\x00"} << QList<QByteArray>{c};
        // The braces balance but the text does not parse. It is dropped without counting as a
        // stream error, and the next object still comes out.
        QTest::newRow("text that is not JSON is skipped")
            << QList<QByteArray>{"{\"type\" x}" + wrapped(b)} << QList<QByteArray>{b};
        // Without the zero byte this would be a valid object, so a decoder that merely ignored
        // zeros would hand on one object too many.
        QTest::newRow("a zero byte breaks an object")
            << QList<QByteArray>{QByteArray("{\"type\":\"1\"\0", 12) + "}" + wrapped(b)} << QList<QByteArray>{b};
        // "[" is the length byte of a 91-byte object: brackets between
        // objects are header bytes, and the object they hold is a message.
        QByteArray d = "{\"type\":\"1\",\"data\":{\"content\":\"";
        // Filled to 88 bytes plus the 3 closing ones, giving 91, or 0x5B.
        d += QByteArray(88 - d.size(), 'y') + "\"}}";
        QCOMPARE(d.size(), 91);
        QTest::newRow("length byte 0x5B before the object")
            << QList<QByteArray>{QByteArray("\x00\x06\x00\x03\x00\x00\x00", 7) + char(d.size()) + d}
            << QList<QByteArray>{d};
        QTest::newRow("brackets around an object are header bytes")
            << QList<QByteArray>{"[{\"x\":1}]" + wrapped(b)} << QList<QByteArray>{QByteArray("{\"x\":1}"), b};
        QTest::newRow("nothing but header bytes") << QList<QByteArray>{QByteArray("\x00\x06\x00\x06", 4)}
                                                  << QList<QByteArray>{};
    }
    void decodesWholeObjects()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QList<QByteArray>, texts);
        const QList<QByteArray> objects = compact(texts);
        Decoder whole;
        for (const QByteArray &read : reads)
            whole.codec.feed(read);
        QCOMPARE(whole.objects, objects);
        // Nothing may stay behind once the last object is out, neither trailing zeros nor header
        // bytes.
        QCOMPARE(whole.codec.buffered(), 0);

        // Byte by byte, the same.
        Decoder bytes;
        // Single-byte reads put a cut at every position, including inside escapes and between a
        // length byte and the object's brace.
        for (const QByteArray &read : reads) {
            for (char byte : read)
                bytes.codec.feed(&byte, 1);
        }
        QCOMPARE(bytes.objects, objects);
        QCOMPARE(whole.errors + bytes.errors, 0);
    }

    // An object past the size limit is a read error, once; the stream is
    // then ignored until the codec is reset for a new connection.
    void oversizedMessageBreaksTheStream()
    {
        Decoder d;
        const QByteArray good = "{\"type\":\"1\"}";
        d.codec.feed(good);
        QByteArray huge = "{\"type\":\"1\",\"data\":{\"content\":\"";
        // The content alone is as long as the limit, so the object passes it. It has no closing
        // brace either: the limit must act on an unfinished object.
        huge += QByteArray(PandaCodec::kMaxMessageSize, 'x');
        // Fed in pieces, the limit is crossed in the middle of the run, and the reads after that
        // must not raise the error again.
        for (int at = 0; at < huge.size(); at += 10240)
            d.codec.feed(huge.mid(at, 10240));
        d.codec.feed(good);
        QCOMPARE(d.errors, 1);
        QVERIFY(d.codec.failed());
        // Only the object from before the oversized one; the good one fed after the failure was
        // ignored.
        QCOMPARE(d.objects.size(), 1);

        d.codec.reset();
        d.codec.feed(wrapped(good));
        QCOMPARE(d.objects.size(), 2);
        QCOMPARE(d.errors, 1);
    }

    void records_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("data");
        // An empty "event" in a row means that no record may come out; "kind" and "data" are then
        // not looked at.
        QTest::newRow("chat") << message("1", {{"from", from("77", QStringLiteral("竹林"), "12")}, {"content", "hello"}})
                              << "Barrage" << int(DanMuBarrage)
                              << QJsonObject{{"type", "1"}, {"id", "77"}, {"name", QStringLiteral("竹林")},
                                             {"message", "hello"}, {"level", "12"}};
        QTest::newRow("chat, id and level as numbers")
            << message("1", {{"from", from(77, "n", 12)}, {"content", "x"}}) << "Barrage" << int(DanMuBarrage)
            << QJsonObject{{"type", "1"}, {"id", "77"}, {"name", "n"}, {"message", "x"}, {"level", "12"}};
        QTest::newRow("chat without a sender")
            << message("1", {{"content", "x"}}) << "Barrage" << int(DanMuBarrage)
            << QJsonObject{{"type", "1"}, {"message", "x"}};
        const QJsonObject bamboo{{"type", "2"},      {"id", "78"},       {"name", "b"},
                                 {"giftType", "0"},  {"giftName", QStringLiteral("竹子")}, {"giftId", "206"},
                                 {"giftIcon", kIcon}};
        // The price is a tenth of the count, so 25 gives "2.5". A count that is not a number is
        // kept as text, with the price "0".
        const auto bamboos = [&bamboo](const QString &count, const QString &price) {
            QJsonObject d = bamboo;
            d.insert("giftCount", count);
            d.insert("giftPrice", price);
            return d;
        };
        QTest::newRow("25 bamboos") << message("206", {{"from", from("78", "b")}, {"content", "25"}}) << "GiftBarrage"
                                    << int(DanMuGift) << bamboos("25", "2.5");
        QTest::newRow("100 bamboos as a number") << message("206", {{"from", from("78", "b")}, {"content", 100}})
                                                 << "GiftBarrage" << int(DanMuGift) << bamboos("100", "10");
        QTest::newRow("one bamboo") << message("206", {{"from", from("78", "b")}, {"content", "1"}}) << "GiftBarrage"
                                    << int(DanMuGift) << bamboos("1", "0.1");
        QTest::newRow("bamboos not a number") << message("206", {{"from", from("78", "b")}, {"content", "many"}})
                                              << "GiftBarrage" << int(DanMuGift) << bamboos("many", "0");
        // The price is the unit price times the count, divided by 100: 1000 * 3 / 100 gives "30",
        // and 250 * 2 / 100 gives "5".
        const auto gift = [](const QString &count, const QString &price) {
            return QJsonObject{{"type", "2"},          {"id", "79"},
                               {"name", "g"},          {"avatar", "https://img.test/u.png"},
                               {"giftType", "1"},      {"giftName", QStringLiteral("火箭")},
                               {"giftCount", count},   {"giftIcon", "https://img.test/g.png"},
                               {"giftPrice", price}};
        };
        QTest::newRow("gift, 3 at 1000") << message("306", {{"from", from("79", "g")}, {"content", giftContent("1000", "3")}})
                                         << "GiftBarrage" << int(DanMuGift) << gift("3", "30");
        // 123456789 / 100 is 1234567.89, which six significant digits turn into the exponent form.
        QTest::newRow("gift, large price")
            << message("306", {{"from", from("79", "g")}, {"content", giftContent("123456789", "1")}}) << "GiftBarrage"
            << int(DanMuGift) << gift("1", "1.23457e+06");
        QTest::newRow("gift, numbers") << message("306", {{"from", from("79", "g")}, {"content", giftContent(250, 2)}})
                                       << "GiftBarrage" << int(DanMuGift) << gift("2", "5");
        QTest::newRow("gift, price not a number")
            << message("306", {{"from", from("79", "g")}, {"content", giftContent("free", "2")}}) << "GiftBarrage"
            << int(DanMuGift) << gift("2", "0");
        // Unlike ids, levels, counts and prices, the type must be a string: the number 1 gives no
        // record.
        QTest::newRow("type as a number") << message(1, {{"from", from("77", "n")}, {"content", "x"}}) << QString()
                                          << 0 << QJsonObject();
        QTest::newRow("other type") << message("207", {{"from", from("77", "n")}, {"content", "x"}}) << QString() << 0
                                    << QJsonObject();
        QTest::newRow("no type") << QByteArray("{\"data\":{\"content\":\"x\"}}") << QString() << 0 << QJsonObject();
    }
    void records()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, event);
        QFETCH(int, kind);
        QFETCH(QJsonObject, data);
        QList<QPair<QString, int>> out;
        // The callback writes to out by reference, so out is declared before the writer and the
        // codec that lead to it.
        const PandaRecordWriter writer(kIcon, [&out](const QString &text, int k) { out.append({text, k}); });
        PandaCodec codec([&writer](PandaCodec::Event, const PandaMessage &m) { writer.write(m); });
        codec.feed(wrapped(json));
        if (event.isEmpty()) {
            QVERIFY(out.isEmpty());
            return;
        }
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).second, kind);
        QString gotEvent;
        // This call also fills gotEvent, so the event can be compared only afterwards.
        QCOMPARE(recordData(out.at(0).first, &gotEvent), expectedData(data));
        QCOMPARE(gotEvent, event);
    }

    void priceText_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 10.0 << "10";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("zero") << 0.0 << "0";
        // Six significant digits, rounded: 123456.7 keeps no decimals. From a million on the
        // exponent form takes over, and an infinite price becomes "0".
        QTest::newRow("six digits") << 123456.7 << "123457";
        QTest::newRow("exponent") << 1234567.89 << "1.23457e+06";
        QTest::newRow("infinite") << qInf() << "0";
    }
    void priceText()
    {
        QFETCH(double, price);
        QFETCH(QString, text);
        QCOMPARE(PandaRecordWriter::priceText(price), text);
    }
};

LY_TEST_MAIN_CORE(TestPandaCodec)
#include "tst_PandaCodec.moc"
