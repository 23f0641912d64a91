// The codec and the record writer with byte fixtures: frames in and records
// out, no sockets.
#include "LYDanMuRecord.h"
#include "LYTestMain.h"
#include "LYTranslation.h"
#include "QuanminCodec.h"
#include "QuanminRecordWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

using Rara::QuanminCodec;
using Rara::QuanminMessage;
using Rara::QuanminRecordWriter;

// Lets a Kind be stored in a test column and fetched again in messageKind(). The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(QuanminMessage::Kind)

namespace {

// The length header, written out byte by byte.
QByteArray frameOf(const QByteArray &text)
{
    // Built without the codec's own frame(), so a mistake in the codec's byte order cannot cancel
    // out here. A text of 300 bytes, 0x12c, gets the header 00 00 01 2c.
    const quint32 n = quint32(text.size());
    QByteArray h;
    h += char(n >> 24);
    h += char((n >> 16) & 0xff);
    h += char((n >> 8) & 0xff);
    h += char(n & 0xff);
    return h + text;
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A server frame whose inner message is inner.
QByteArray serverFrame(const QJsonObject &inner)
{
    // The inner message travels as a string inside the outer object, so the decoder has to parse
    // twice: {"type":0} is sent as "json":"{\"type\":0}".
    return frameOf(compact({{"ver", 1}, {"chat", QJsonObject{{"json", QString::fromUtf8(compact(inner))}}}}));
}

// The number is both the text and the user id, so a test can tell from a decoded message which
// frame it came from.
QByteArray chatFrame(int n)
{
    return serverFrame({{"type", 0}, {"text", QString::number(n)}, {"user", QJsonObject{{"nick", "u"}, {"id", n}}}});
}

// One call of the writer's output callback: the record as JSON text and the kind passed with it,
// such as DanMuGift.
struct Emitted
{
    QString text;
    int kind;
};

// Frames through the decoder and the record writer, as the receiver runs them.
struct Pipeline
{
    // Declared before writer and codec, whose callbacks use these members through this, so they
    // are built first and destroyed last. For the same reason a Pipeline must not be copied or
    // moved: the callbacks would still point at the old object.
    QList<Emitted> out;
    int errors = 0;
    // The gift table by gift id. One price is a number and the other a text, so both forms pass
    // through LYGiftEntry::fromObject().
    QHash<QString, QJsonObject> gifts{
        {"101", QJsonObject{{"name", "小心心"}, {"price", 100}, {"iconUrl", "https://icon.test/101.png"}}},
        {"57", QJsonObject{{"name", "飞机"}, {"price", "10"}, {"iconUrl", "https://icon.test/57.png"}}},
    };
    QuanminRecordWriter writer;
    QuanminCodec codec;

    // The default host has a port and a path on purpose: the records expect the port to be kept
    // and the path to be dropped.
    explicit Pipeline(const QUrl &avatarHost = QUrl(QStringLiteral("https://avatar.test:8443/ignored")))
        : writer(
            [this](const QString &id) {
                if (gifts.contains(id))
                    return LYGiftEntry::fromObject(id, gifts.value(id));
                // An id missing from the table gets the writer's default entry, which is JSON text
                // and has to be parsed first. Its record shows no icon and a price of 0.
                const QString text = QuanminRecordWriter::defaultGiftEntry(id);
                return LYGiftEntry::fromObject(id, QJsonDocument::fromJson(text.toUtf8()).object(), false);
            },
            [this](const QString &text, int kind) { out.append({text, kind}); }, avatarHost)
        , codec([this](QuanminCodec::Event event, const QuanminMessage &m) {
            // Stream errors are counted and kept from the writer, since they bring no message to
            // write.
            if (event == QuanminCodec::Event::StreamError)
                ++errors;
            else
                writer.write(m);
        })
    {
    }
};

QJsonObject parse(const QString &text)
{
    // Text that cannot be parsed gives an empty object, so a broken record shows up as a failed
    // comparison.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Every key of a record's data, as the writer writes them.
QJsonObject emptyData(const char *type)
{
    // The rows start from this and overwrite what their message sets. Because whole objects are
    // compared, a key too many or too few fails as well. "time" is absent here and comes from
    // expectedRecord().
    QJsonObject d;
    for (const char *key : {"bid", "id", "name", "message", "level", "avatar", "giftType", "giftName", "giftId",
                            "giftCount", "giftIcon", "giftPrice", "giftCombo"})
        d.insert(QLatin1String(key), QString());
    d.insert(QStringLiteral("noble"), QStringLiteral("0"));
    d.insert(QStringLiteral("type"), QString::fromLatin1(type));
    d.insert(QStringLiteral("platform"), QStringLiteral("quanmin"));
    return d;
}

// The record with its "time" checked against now and then set to "T".
QJsonObject stamped(const QString &text)
{
    QJsonObject record = parse(text);
    QJsonObject data = record.value(QStringLiteral("data")).toObject();
    const qint64 time = data.value(QStringLiteral("time")).toString().toLongLong();
    const qint64 now = LYDanMuRecord::timeNow().toLongLong();
    // A time from 0 to 5 behind now passes: with now at 1005, 1000 becomes "T", while 1006 lies
    // ahead and becomes an empty text, which then differs from the expected "T". A missing time
    // reads as 0 and fails the same way.
    data.insert(QStringLiteral("time"), now - time >= 0 && now - time <= 5 ? QStringLiteral("T") : QString());
    record.insert(QStringLiteral("data"), data);
    return record;
}

// The data comes by value, so the caller can go on changing its object for the next row, as the
// VIP rows do.
QJsonObject expectedRecord(const char *event, QJsonObject data)
{
    data.insert(QStringLiteral("time"), QStringLiteral("T"));
    return {{QStringLiteral("event"), QString::fromLatin1(event)}, {QStringLiteral("data"), data}};
}

// The text expected in front of a manager's name, read from the translations so that the expected
// record follows their wording.
QString managerLabel()
{
    return LYTranslation::instance()->getTranlation(QStringLiteral("LYHousingManagement"));
}

} // namespace

// Tests about decoding alone collect messages with a lambda of their own; those about records run
// a new Pipeline, so no buffered bytes or failed state pass from one test to another.
class TestQuanminCodec : public QObject
{
    Q_OBJECT
private slots:
    // The login frame byte for byte: 88 + k bytes of text for a uid of k
    // characters, behind its big-endian length.
    void loginFrame_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QByteArray>("header");
        // 0x5e is 94, which is 88 + 6; "-1" gives 88 + 2 = 90, or 0x5a, and an empty uid 88, or
        // 0x58.
        QTest::newRow("six digits") << "123456" << QByteArray::fromHex("0000005e");
        QTest::newRow("none found") << "-1" << QByteArray::fromHex("0000005a");
        QTest::newRow("empty") << "" << QByteArray::fromHex("00000058");
    }
    void loginFrame()
    {
        QFETCH(QString, uid);
        QFETCH(QByteArray, header);
        const QByteArray text = "{\n"
                                "   \"os\" : 135,\n"
                                "   \"pid\" : 10003,\n"
                                "   \"rid\" : \"" + uid.toLatin1() + "\",\n"
                                "   \"timestamp\" : 78,\n"
                                "   \"ver\" : 147\n"
                                "}\n";
        // Checks the expected text itself before it is used: blanks and line feeds are part of the
        // login, and a slip in the literal above would show here.
        QCOMPARE(text.size(), 88 + uid.size());
        QCOMPARE(QuanminCodec::loginText(uid), text);
        QCOMPARE(QuanminCodec::loginFrame(uid), header + text);
    }

    // Whatever a uid holds, it stays one JSON string of the login.
    void loginUidIsEscaped()
    {
        // This uid closes the string and brings its own "os". Pasted in raw, it would add a second
        // "os" key to the login; escaped, the uid comes back unchanged and "os" stays 135.
        const QByteArray text = QuanminCodec::loginText(QStringLiteral("1\",\n   \"os\" : 1"));
        const QJsonObject login = QJsonDocument::fromJson(text).object();
        QCOMPARE(login.value("rid").toString(), QStringLiteral("1\",\n   \"os\" : 1"));
        QCOMPARE(login.value("os").toInt(), 135);
    }

    // Several frames in one read and frames cut across reads each arrive
    // once, in order.
    void framesAcrossReads_data()
    {
        // 0: the whole stream in one read.
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("all in one read") << 0;
        QTest::newRow("byte by byte") << 1;
        // Three bytes are less than the four of a header, so no header can arrive in one piece.
        QTest::newRow("cut inside headers") << 3;
        QTest::newRow("uneven") << 37;
    }
    void framesAcrossReads()
    {
        QFETCH(int, pieceSize);
        QByteArray stream;
        for (int i = 0; i < 20; ++i)
            stream += chatFrame(i);
        Pipeline p;
        if (pieceSize == 0) {
            p.codec.feed(stream);
        } else {
            // mid() stops at the end of the stream, so the last piece may be shorter than the
            // others.
            for (int at = 0; at < stream.size(); at += pieceSize)
                p.codec.feed(stream.mid(at, pieceSize));
        }
        QCOMPARE(p.out.size(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(parse(p.out.at(i).text).value("data").toObject().value("message").toString(), QString::number(i));
        // Nothing may be left waiting once the last frame is complete.
        QCOMPARE(p.codec.buffered(), 0);
        QCOMPARE(p.errors, 0);
    }

    // Only a text that is one JSON object whose "ver" is the number 1
    // carries a message; a missing "chat" or "json" gives an empty one.
    void frameText_data()
    {
        // A false "message" means that the frame is dropped. True with an empty text means that a
        // message arrives but holds nothing, which the writer would turn into an entry record.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("message");
        QTest::addColumn<QString>("innerText");
        // After the C++ escapes this is {\"type\":0,\"text\":\"hi\"}, already escaped to stand
        // inside the JSON string "json".
        const QByteArray inner = "{\\\"type\\\":0,\\\"text\\\":\\\"hi\\\"}";
        QTest::newRow("ver 1") << "{\"ver\":1,\"chat\":{\"json\":\"" + inner + "\"}}" << true << "hi";
        QTest::newRow("ver 1.0") << "{\"ver\":1.0,\"chat\":{\"json\":\"" + inner + "\"}}" << true << "hi";
        // The text ends at the first zero byte although the frame's length also covers what
        // follows. The size 5 is given because QByteArray would otherwise stop at that zero
        // itself.
        QTest::newRow("zero byte after the text")
            << "{\"ver\":1,\"chat\":{\"json\":\"" + inner + "\"}}" + QByteArray("\0junk", 5) << true << "hi";
        QTest::newRow("ver as text") << "{\"ver\":\"1\",\"chat\":{\"json\":\"" + inner + "\"}}" << false << "";
        QTest::newRow("ver 2") << "{\"ver\":2,\"chat\":{\"json\":\"" + inner + "\"}}" << false << "";
        QTest::newRow("no ver") << "{\"chat\":{\"json\":\"" + inner + "\"}}" << false << "";
        QTest::newRow("not JSON") << QByteArray("ver=1") << false << "";
        QTest::newRow("an array") << QByteArray("[{\"ver\":1}]") << false << "";
        QTest::newRow("two objects") << QByteArray("{\"ver\":1}{\"ver\":1}") << false << "";
        QTest::newRow("empty") << QByteArray() << false << "";
        QTest::newRow("no chat") << QByteArray("{\"ver\":1}") << true << "";
        QTest::newRow("json not a text") << QByteArray("{\"ver\":1,\"chat\":{\"json\":{\"type\":0}}}") << true << "";
        QTest::newRow("json not an object") << QByteArray("{\"ver\":1,\"chat\":{\"json\":\"[1]\"}}") << true << "";
        // A key named twice, at any depth, refuses the text, as the kit's
        // reader does for every platform; an inner message naming one is
        // read as no object.
        QTest::newRow("a key twice")
            << "{\"ver\":1,\"chat\":{\"json\":\"" + inner + "\"},\"x\":[1],\"x\":[2]}" << false << "";
        QTest::newRow("a key twice in chat")
            << "{\"ver\":1,\"chat\":{\"json\":\"" + inner + "\",\"json\":{\"a\":[]}}}" << false << "";
        QTest::newRow("inner message names a key twice")
            << QByteArray("{\"ver\":1,\"chat\":{\"json\":\"{\\\"text\\\":[\\\"a\\\"],\\\"text\\\":\\\"hi\\\"}\"}}")
            << true << "";
    }
    void frameText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, message);
        QFETCH(QString, innerText);
        QuanminMessage decoded;
        QCOMPARE(QuanminCodec::readText(text.constData(), text.size(), &decoded), message);
        if (message)
            QCOMPARE(decoded.inner().value("text").toString(), innerText);

        // The same through the decoder: a dropped frame leaves the stream whole.
        QList<QuanminMessage> got;
        // Checked for each event, so a refused text must be dropped silently and not reported as a
        // stream error.
        QuanminCodec codec([&got](QuanminCodec::Event event, const QuanminMessage &m) {
            QCOMPARE(event, QuanminCodec::Event::Message);
            got.append(m);
        });
        // The chat frame behind the text shows that a refused frame was skipped by its full
        // length: the last message must be "7", with one message before it or none.
        codec.feed(frameOf(text) + chatFrame(7));
        QCOMPARE(got.size(), message ? 2 : 1);
        QCOMPARE(got.last().inner().value("text").toString(), QStringLiteral("7"));
    }

    // A length no frame has is a read error at once, reported once; the rest
    // of the stream waits for a reset.
    void impossibleLengthIsAStreamError()
    {
        Pipeline p;
        QByteArray huge = QByteArray::fromHex("00100001"); // 1 MiB + 1
        // The frame before the bad length still comes out. The one behind it does not, because
        // without a usable length there is no telling where the next frame starts.
        p.codec.feed(chatFrame(1) + huge + chatFrame(2));
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.errors, 1);
        QVERIFY(p.codec.failed());
        // A failed codec takes no more frames and does not report the error again.
        p.codec.feed(chatFrame(3));
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.errors, 1);

        // reset() ends the failed state, and the next bytes are read as the start of a new frame.
        p.codec.reset();
        QVERIFY(!p.codec.failed());
        p.codec.feed(chatFrame(4));
        QCOMPARE(p.out.size(), 2);

        // The largest text that is allowed is still a frame.
        Pipeline q;
        // 0x00100000 is 1 << 20, or 1048576, exactly the limit. Blanks are no JSON object and
        // carry no message, so the checks are that no error came and that the buffer is empty
        // again.
        q.codec.feed(QByteArray::fromHex("00100000") + QByteArray(1 << 20, ' '));
        QCOMPARE(q.errors, 0);
        QCOMPARE(q.codec.buffered(), 0);
    }

    // The type says what a message is, read exactly.
    void messageKind_data()
    {
        // 0 is chat, 1 to 999999 are gifts and -1 is an entry; other numbers are unknown. A type
        // that is missing or is a text counts like -1. The gift type is 0 for whatever is not a
        // gift.
        QTest::addColumn<QJsonValue>("type");
        QTest::addColumn<QuanminMessage::Kind>("kind");
        QTest::addColumn<int>("giftType");
        QTest::newRow("0") << QJsonValue(0) << QuanminMessage::Kind::Chat << 0;
        QTest::newRow("1") << QJsonValue(1) << QuanminMessage::Kind::Gift << 1;
        QTest::newRow("999999") << QJsonValue(999999) << QuanminMessage::Kind::Gift << 999999;
        QTest::newRow("1000000") << QJsonValue(1000000) << QuanminMessage::Kind::Unknown << 0;
        QTest::newRow("-1") << QJsonValue(-1) << QuanminMessage::Kind::Entry << 0;
        QTest::newRow("-2") << QJsonValue(-2) << QuanminMessage::Kind::Unknown << 0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QuanminMessage::Kind::Entry << 0;
        QTest::newRow("text 0") << QJsonValue(QStringLiteral("0")) << QuanminMessage::Kind::Entry << 0;
        QTest::newRow("not whole") << QJsonValue(1.5) << QuanminMessage::Kind::Unknown << 0;
        // Far beyond the range of int, and converting such a double to int is undefined in C++, so
        // the range has to be checked first.
        QTest::newRow("huge") << QJsonValue(1e300) << QuanminMessage::Kind::Unknown << 0;
    }
    void messageKind()
    {
        QFETCH(QJsonValue, type);
        QFETCH(QuanminMessage::Kind, kind);
        QFETCH(int, giftType);
        QJsonObject inner{{"text", "x"}};
        // The "missing" row leaves the key out altogether instead of storing a null.
        if (!type.isUndefined())
            inner.insert("type", type);
        const QuanminMessage message(inner);
        QCOMPARE(message.kind(), kind);
        QCOMPARE(message.giftType(), giftType);
    }

    // Each kind of message as a whole record.
    void records_data()
    {
        QTest::addColumn<QJsonObject>("inner");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("record");

        // The level is set here but the expected record keeps "level" empty, and the numeric id 77
        // becomes the text "77".
        const QJsonObject chatUser{{"nick", "观众"}, {"id", 77}, {"avatar", "http://img.test/u.png"}, {"level", 9}};
        QJsonObject chat = emptyData("1");
        chat.insert("bid", "p-9");
        chat.insert("id", "77");
        chat.insert("name", "观众");
        chat.insert("message", "主播好");
        chat.insert("avatar", "http://img.test/u.png");
        QTest::newRow("chat") << QJsonObject{{"type", 0}, {"user", chatUser}, {"text", "主播好"}, {"pid", "p-9"}}
                              << int(DanMuBarrage) << expectedRecord("Barrage", chat);

        QJsonObject managerUser = chatUser;
        // This flag puts the manager label in front of the name. The id is a text this time and
        // must give the same kind of result as a number.
        managerUser.insert("uman", 1);
        managerUser.insert("id", "78");
        QJsonObject manager = chat;
        manager.insert("id", "78");
        manager.insert("name", managerLabel() + QStringLiteral("观众"));
        QTest::newRow("manager, id as text")
            << QJsonObject{{"type", 0}, {"user", managerUser}, {"text", "主播好"}, {"pid", "p-9"}} << int(DanMuBarrage)
            << expectedRecord("Barrage", manager);

        const QJsonObject giftUser{{"nick", "送礼人"}, {"id", "501"}, {"avatar", "http://img.test/g.png"}};
        const auto gift = [&](const char *giftId, const char *count, const char *icon, const char *price,
                              const char *combo) {
            QJsonObject d = emptyData("2");
            d.insert("bid", "p-5");
            d.insert("id", "501");
            d.insert("name", "送礼人");
            d.insert("avatar", "http://img.test/g.png");
            d.insert("giftType", "0");
            d.insert("giftName", "礼物");
            d.insert("giftId", giftId);
            d.insert("giftCount", count);
            d.insert("giftIcon", icon);
            d.insert("giftPrice", price);
            d.insert("giftCombo", combo);
            return expectedRecord("GiftBarrage", d);
        };
        // "number" ends up as giftCount and "count" as giftCombo. The price is the table's price
        // times the number, divided by 100: 100 x 3 gives "3" and 10 x 1 gives "0.1".
        const auto giftInner = [&](int type, const QJsonValue &number, const QJsonValue &count) {
            return QJsonObject{{"type", type}, {"user", giftUser}, {"text", "礼物"},
                               {"pid", "p-5"}, {"number", number}, {"count", count}};
        };
        // 100 hundredths x 3.
        QTest::newRow("gift 1 is 101") << giftInner(1, 3, 2) << int(DanMuGift)
                                       << gift("101", "3", "https://icon.test/101.png", "3", "2");
        // A price given as text, 10 hundredths x 1.
        QTest::newRow("gift 57, count as text") << giftInner(57, "1", 1) << int(DanMuGift)
                                                << gift("57", "1", "https://icon.test/57.png", "0.1", "1");
        // Gift type 1 is looked up as 101 and 2 as 102, while 57 keeps its own id. With 102 absent
        // from the table, the icon is empty and the price 0 whatever the number.
        QTest::newRow("gift 2 is 102, not in the table") << giftInner(2, 5, 5) << int(DanMuGift)
                                                         << gift("102", "5", "", "0", "5");
        // Null values count as 0, so the price is 0 as well, although the gift and its icon are
        // found.
        QTest::newRow("gift without a number") << giftInner(1, QJsonValue(), QJsonValue()) << int(DanMuGift)
                                               << gift("101", "0", "https://icon.test/101.png", "0", "0");

        // The message has an avatar path, but the expected avatar stays empty: the rows below show
        // an avatar for VIPs, not for ordinary viewers.
        QJsonObject plainEntry = emptyData("3");
        plainEntry.insert("name", "路人");
        QTest::newRow("entry")
            << QJsonObject{{"type", -1}, {"user", QJsonObject{{"nick", "路人"}, {"avatar", "ab/c.jpg"}, {"is_big_user", 0}}}}
            << int(DanMuJoin) << expectedRecord("JoinBarrage", plainEntry);

        QJsonObject vip = emptyData("3");
        vip.insert("name", "贵宾");
        vip.insert("noble", "1");
        // The path loses its "x:", goes behind the scheme, host and port of the avatar host and
        // gets "-small" at its end. The message has no type and is still read as an entry.
        vip.insert("avatar", "https://avatar.test:8443/avatar/v.jpg-small");
        QTest::newRow("VIP entry, avatar path")
            << QJsonObject{{"user", QJsonObject{{"nick", "贵宾"}, {"avatar", "x:avatar/v.jpg"}, {"is_big_user", 1}}}}
            << int(DanMuJoin) << expectedRecord("JoinBarrage", vip);
        // A full address is used as it stands, without host or "-small", and "is_big_user" given
        // as the text "1" counts like the number.
        vip.insert("avatar", "http://img.test/v.jpg");
        QTest::newRow("VIP entry, avatar address")
            << QJsonObject{{"type", -1},
                           {"user", QJsonObject{{"nick", "贵宾"}, {"avatar", "http://img.test/v.jpg"}, {"is_big_user", "1"}}}}
            << int(DanMuJoin) << expectedRecord("JoinBarrage", vip);

        // An empty inner message has no type and therefore becomes an entry with empty fields.
        QTest::newRow("nothing but ver") << QJsonObject() << int(DanMuJoin) << expectedRecord("JoinBarrage", emptyData("3"));
    }
    void records()
    {
        QFETCH(QJsonObject, inner);
        QFETCH(int, kind);
        QFETCH(QJsonObject, record);
        Pipeline p;
        p.codec.feed(serverFrame(inner));
        QCOMPARE(p.out.size(), 1);
        QCOMPARE(p.out.at(0).kind, kind);
        // The time differs from run to run, so stamped() replaces it before the whole record is
        // compared.
        QCOMPARE(stamped(p.out.at(0).text), record);
        // Entries carry no noble symbol.
        QVERIFY(!parse(p.out.at(0).text).value("data").toObject().contains("nobleSymbol"));
    }

    void otherTypesGiveNothing()
    {
        Pipeline p;
        // Just outside the accepted range on both sides, and one type that is not whole: the
        // frames decode, but the writer must put out no record.
        p.codec.feed(serverFrame({{"type", 1000000}}) + serverFrame({{"type", -2}}) + serverFrame({{"type", 0.5}}));
        QVERIFY(p.out.isEmpty());
    }

    // Without an avatar host a VIP's avatar path gives no address.
    void vipAvatarWithoutHost()
    {
        // Braces, because Pipeline p(QUrl()) would declare a function. With an empty host the path
        // cannot be completed and gives an empty text, while a full address needs no host and is
        // returned unchanged.
        Pipeline p{QUrl()};
        QCOMPARE(p.writer.entryAvatar(QStringLiteral("x:avatar/v.jpg")), QString());
        QCOMPARE(p.writer.entryAvatar(QStringLiteral("https://img.test/v.jpg")), QStringLiteral("https://img.test/v.jpg"));
    }
};

// The moc file has to follow because the Q_OBJECT class is defined in this source file; without it
// the class's meta-object code would be missing at link time.
LY_TEST_MAIN_CORE(TestQuanminCodec)
#include "tst_QuanminCodec.moc"
