/*
 * Runs the page's own frame codec and RC4 script in a real web engine page and compares it with
 * fixed bytes and with the C++ kit, which plays the other end. The page is loaded once from the
 * resources and shared by the tests; bytes cross into and out of it as hex text, messages come
 * back as JSON. A frame is an 8-byte head, holding sid, command and flags with the low byte first,
 * and a MessagePack body that may be compressed. Fixed tables cover frames sent, read and dropped,
 * and seeded random messages, some of them damaged, cover the ground between.
 */
#include "LYFakeWyccServer.h"
#include "LYLoginProbe.h"
#include "LYMsgPack.h"
#include "LYWaitFor.h"
#include "LYWebTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using LYTest::LYFakeWyccServer;
using LYTest::LYMsgPackValue;
using LYTest::LYMsgPackWriter;
using LYTest::LYRc4;

// Q_INIT_RESOURCE declares a function at the place where it is used, so it does not work inside a
// namespace; this wrapper therefore stays at file scope, ahead of the unnamed namespace.
static void initPageResources()
{
    Q_INIT_RESOURCE(LYWyccPage);
}

namespace {

// What the page posts, as the bridge would receive it.
class PagePosts : public QObject
{
    Q_OBJECT
public:
    QStringList texts;
    // Q_INVOKABLE is what lets the web channel offer this method to the page's script.
    Q_INVOKABLE void transmitResult(const QString &text) { texts.append(text); }
};

// Turns text into a quoted and escaped JavaScript literal. The text is wrapped in an array so that
// it forms a complete JSON document, and the two brackets are then cut off: Key becomes ["Key"]
// and then "Key".
QString jsString(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// A random MessagePack value (maps, arrays, strings, integers of every
// width, floats, nil) written with the kit's writer, and what the page
// should make of it in JSON.
QJsonValue randomValue(QRandomGenerator &rng, LYMsgPackWriter &w, int depth)
{
    // Arrays and maps are kinds 4 and 5, which are drawn at depths 0 to 2 only; at depth 3 just
    // the scalars remain, so the recursion ends.
    const int kind = int(rng.bounded(depth > 2 ? 4 : 6));
    switch (kind) {
    case 0: {
        const qint64 ranges[] = {0x7f, 0xff, 0xffff, 0x7fffffff, 1LL << 40};
        const qint64 v = qint64(rng.generate64() % quint64(ranges[rng.bounded(5)])) - (rng.bounded(2) ? 0 : 1000);
        w.integer(v);
        // The value lies between -1000 and 2^40, so a double holds it exactly and the page must
        // give a number, not the decimal text it uses for wider integers.
        return double(v);
    }
    case 1: {
        QString s;
        const int n = int(rng.bounded(40));
        // The codes run from 0x20 to 0x4e1f, below the surrogate range, so the string has no half
        // pair that UTF-8 could not carry. They take one to three bytes each.
        for (int i = 0; i < n; ++i)
            s.append(QChar(ushort(0x20 + rng.bounded(0x4e00))));
        w.string(s);
        return s;
    }
    case 2:
        w.nil();
        return QJsonValue::Null;
    case 3: {
        const double d = rng.generateDouble() * 1e6;
        w.float64(d);
        return d;
    }
    case 4: {
        const int n = int(rng.bounded(5));
        w.array(n);
        QJsonArray a;
        for (int i = 0; i < n; ++i)
            a.append(randomValue(rng, w, depth + 1));
        return a;
    }
    default: {
        const int n = int(rng.bounded(5));
        w.map(n);
        QJsonObject o;
        for (int i = 0; i < n; ++i) {
            QString key;
            if (rng.bounded(2)) {
                // For i = 2 the key lies between 2000 and 2299, so it cannot meet that of another
                // round, nor a text key, which starts with k. The page must turn it into text, as
                // JSON has no integer keys.
                const int k = int(rng.bounded(300)) + i * 1000; // integer keys, distinct
                w.integer(k);
                key = QString::number(k);
            } else {
                key = QStringLiteral("k%1").arg(i);
                w.string(key);
            }
            // The key is already in the writer, so this call puts its value right behind it, as a
            // MessagePack map requires.
            o.insert(key, randomValue(rng, w, depth + 1));
        }
        return o;
    }
    }
}

} // namespace

class TestWyccPage : public QObject
{
    Q_OBJECT

    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    PagePosts m_posts;

    QVariant run(const QString &script) { return LYTest::runPageScript(m_page, script); }
    // The script must evaluate to the page's byte array; hex carries it through the script result
    // unharmed.
    QByteArray pageBytes(const QString &script)
    {
        return QByteArray::fromHex(run(QStringLiteral("CCMessage.hex(%1)").arg(script)).toString().toLatin1());
    }
    // The page's reading of one frame: the message as JSON, or {"error": name}.
    QJsonObject unpack(const QByteArray &frame, int limit = -1)
    {
        // A negative limit leaves the second argument out, so the page's own cap applies; 1024
        // adds ",1024" to the call. Catching the exception in the page turns a refused frame into
        // a value that the tests can compare by name.
        const QString text =
            run(QStringLiteral("(function(){try{return JSON.stringify(CCMessage.unpack(CCMessage.fromHex('%1')%2));}"
                               "catch(e){return JSON.stringify({error:e.name});}})()")
                    .arg(QString::fromLatin1(frame.toHex()), limit < 0 ? QString() : QStringLiteral(",%1").arg(limit)))
                .toString();
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

private slots:
    void initTestCase()
    {
        initPageResources();
        m_profile = new QWebEngineProfile(this);
        m_page = new QWebEnginePage(m_profile, this);
        auto *channel = new QWebChannel(this);
        channel->registerObject(QStringLiteral("cppObject"), &m_posts);
        // The channel is set before the load so that its transport is there when the page's
        // scripts start.
        m_page->setWebChannel(channel);
        bool loaded = false;
        connect(m_page, &QWebEnginePage::loadFinished, this, [&loaded](bool ok) { loaded = ok; });
        m_page->load(QUrl(QStringLiteral("qrc:/LYWycc/index.html")));
        QVERIFY(LYTest::waitFor([&] { return loaded; }));
        // Every script the page needs came from the resources.
        QCOMPARE(run(QStringLiteral("typeof msgpack.encode + typeof pako.Inflate + typeof CCMessage + typeof RC4"))
                     .toString(),
                 QStringLiteral("functionfunctionobjectfunction"));
    }

    // A page must be destroyed before its profile. Both are children of this object, which deletes
    // its children in the order they were added, the profile first, so the page is deleted by hand
    // here.
    void cleanupTestCase()
    {
        delete m_page;
        m_page = nullptr;
    }

    void rc4KnownVectors_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("Key") << "Key" << "Plaintext" << QByteArray("bbf316e8d940af0ad3");
        QTest::newRow("Wiki") << "Wiki" << "pedia" << QByteArray("1021bf0420");
        QTest::newRow("Secret") << "Secret" << "Attack at dawn" << QByteArray("4543cb48deea40ac797757fb1333");
    }
    void rc4KnownVectors()
    {
        QFETCH(QString, key);
        QFETCH(QString, plain);
        QFETCH(QByteArray, cipher);
        // TextEncoder gives UTF-8 and the kit's check below uses Latin-1; the two agree because
        // these keys and texts are plain ASCII.
        const QString script = QStringLiteral("CCMessage.hex(new RC4(new TextEncoder().encode(%1)).process("
                                              "new TextEncoder().encode(%2)))")
                                   .arg(jsString(key), jsString(plain));
        QCOMPARE(run(script).toString().toLatin1(), cipher);
        QCOMPARE(LYRc4(key.toLatin1()).process(plain.toLatin1()).toHex(), cipher); // the fake's own cipher too
    }

    void keyTextWrapsToBytes()
    {
        // Each character code gives one byte, the code less 1, modulo 256: 0 wraps to ff, 1 gives
        // 00, 0xff gives fe, and 0x100 and 0x101 give ff and 00 again.
        const QString text = QString(QChar(0)) + QStringLiteral("\u0001\u00ff\u0100\u0101");
        QCOMPARE(run(QStringLiteral("CCMessage.hex(RC4.keyFromText(%1))").arg(jsString(text))).toString(),
                 QStringLiteral("ff00feff00"));
        QCOMPARE(LYRc4::keyFromText(text).toHex(), QByteArray("ff00feff00"));
    }

    // The state runs on across frames, each direction on its own.
    void cipherStateRunsAcrossFrames()
    {
        QRandomGenerator rng(20261214);
        QString keyText;
        // Codes up to 0x2ff go past one byte, so the wrapping of the key takes part here too.
        for (int i = 0; i < 24; ++i)
            keyText.append(QChar(ushort(rng.bounded(0x300))));
        QStringList frames;
        // One cipher object on either side serves the 20 frames; starting afresh for a frame would
        // give the wrong bytes from the second one on.
        LYRc4 kit(LYRc4::keyFromText(keyText));
        QByteArray expected;
        for (int i = 0; i < 20; ++i) {
            QByteArray frame(int(rng.bounded(1, 300)), Qt::Uninitialized);
            for (char &c : frame)
                c = char(rng.bounded(256));
            frames.append(QString::fromLatin1(frame.toHex()));
            expected += kit.process(frame).toHex() + ',';
        }
        const QString script =
            QStringLiteral("(function(){var r=new RC4(RC4.keyFromText(%1)),out='';"
                           "%2.forEach(function(h){out+=CCMessage.hex(r.process(CCMessage.fromHex(h)))+',';});"
                           "return out;})()")
                .arg(jsString(keyText), QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(frames)).toJson(QJsonDocument::Compact)));
        QCOMPARE(run(script).toString().toLatin1(), expected);
    }

    void framesThePageSends_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("frame");
        // 6144 is 0x1800, sent as 00 18; then come command 1 as 01 00, four zero flag bytes and
        // c0, which is nil. The heartbeat row shows that leaving the body out gives the same nil.
        QTest::newRow("key request") << "CCMessage.pack(6144,1,null)" << QByteArray("0018010000000000c0");
        QTest::newRow("heartbeat") << "CCMessage.pack(6144,5)" << QByteArray("0018050000000000c0");
        QTest::newRow("enter room")
            << "CCMessage.pack(512,1,{roomId:parseInt('12345',10),cid:parseInt('678',10),gametype:parseInt('3',10)})"
            << QByteArray("0002010000000000" "83" "a6726f6f6d4964cd3039" "a3636964cd02a6" "a867616d657479706503");
        // 5000000000 does not fit in 32 bits and goes out as a float64, cb and eight bytes, while
        // the small id 7 stays a single byte.
        QTest::newRow("follow, id above int32")
            << "CCMessage.pack(40962,3,{uid:parseInt('5000000000',10),follow_uid:parseInt('7',10)})"
            << QByteArray("02a0030000000000" "82" "a3756964cb41f2a05f20000000" "aa666f6c6c6f775f75696407");
    }
    void framesThePageSends()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, frame);
        QCOMPARE(pageBytes(script).toHex(), frame);
    }

    void enterRoomValuesAreIntegersOfTheirWidth()
    {
        const QByteArray frame = pageBytes(
            QStringLiteral("CCMessage.pack(512,1,{roomId:parseInt('12345',10),cid:parseInt('678',10),gametype:parseInt('3',10)})"));
        const LYMsgPackValue body = LYTest::LYMsgPack::read(frame.mid(8));
        QCOMPARE(body.keys(), QStringList({"roomId", "cid", "gametype"}));
        // 0xcd marks a 16-bit unsigned integer, which 12345 and 678 need. The value 3 fits in the
        // format byte itself, so there the format is 0x03.
        QCOMPARE(int(body.value("roomId").format), 0xcd);
        QCOMPARE(body.value("roomId").integer, 12345);
        QCOMPARE(int(body.value("cid").format), 0xcd);
        QCOMPARE(int(body.value("gametype").format), 0x03);
    }

    void framesThePageReads_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("json");
        LYMsgPackWriter intKey;
        intKey.map(1);
        intKey.integer(4);
        intKey.string(QStringLiteral("hi"));
        QTest::newRow("integer key") << LYFakeWyccServer::frame(515, 1, intKey.data())
                                     << QByteArray(R"({"sid":515,"command":1,"object":{"4":"hi"}})");
        QTest::newRow("nil body") << LYFakeWyccServer::frame(6144, 2, QByteArray("\xc0", 1))
                                  << QByteArray(R"({"sid":6144,"command":2,"object":null})");
        QTest::newRow("no body") << LYFakeWyccServer::frame(6144, 5, QByteArray())
                                 << QByteArray(R"({"sid":6144,"command":5,"object":null})");
        QTest::newRow("compressed") << LYFakeWyccServer::frame(515, 1, intKey.data(), true)
                                    << QByteArray(R"({"sid":515,"command":1,"object":{"4":"hi"}})");
        QByteArray flagsBesides = LYFakeWyccServer::frame(41016, 7, intKey.data());
        // Byte 4 holds the bit that marks a compressed body; this sets a bit in the next flag
        // byte, and the body must still be read as it stands.
        flagsBesides[5] = char(0x80); // bits other than bit 0 mean nothing here
        QTest::newRow("other flag bits") << flagsBesides << QByteArray(R"({"sid":41016,"command":7,"object":{"4":"hi"}})");

        // 64-bit integers: numbers while a double holds them exactly, else
        // their exact decimal text, as values and as keys.
        LYMsgPackWriter wide;
        wide.map(6);
        wide.string(QStringLiteral("uint64"));
        wide.raw(QByteArray::fromHex("cf1000000000000001")); // 2^60 + 1
        wide.string(QStringLiteral("int64"));
        wide.raw(QByteArray::fromHex("d3efffffffffffffff")); // -(2^60 + 1)
        wide.string(QStringLiteral("small"));
        wide.raw(QByteArray::fromHex("cf0000000000000005"));
        wide.string(QStringLiteral("largest exact"));
        wide.raw(QByteArray::fromHex("cf001fffffffffffff")); // 2^53 - 1
        // 2^53 already goes out as text although a double can hold it: 2^53 + 1 would round to the
        // same double, so the number alone would be ambiguous.
        wide.string(QStringLiteral("2^53"));
        wide.raw(QByteArray::fromHex("cf0020000000000000"));
        wide.raw(QByteArray::fromHex("cf1000000000000001"));
        wide.array(1);
        wide.raw(QByteArray::fromHex("cfffffffffffffffff"));
        QTest::newRow("64-bit integers")
            << LYFakeWyccServer::frame(515, 1, wide.data())
            << QByteArray(R"({"sid":515,"command":1,"object":{"uint64":"1152921504606846977","int64":"-1152921504606846977",)"
                          R"("small":5,"largest exact":9007199254740991,"2^53":"9007199254740992",)"
                          R"("1152921504606846977":["18446744073709551615"]}})");
    }
    void framesThePageReads()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, json);
        QCOMPARE(unpack(frame), QJsonDocument::fromJson(json).object());
    }

    void framesThePageDrops_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("limit");
        const QByteArray body = LYFakeWyccServer::chatBody(1, QStringLiteral("n"), QStringLiteral("t"));
        const QByteArray compressed = LYFakeWyccServer::frame(515, 1, body, true);
        QTest::newRow("shorter than a header") << QByteArray::fromHex("00180100000000") << -1;
        QTest::newRow("compressed, no length") << QByteArray::fromHex("0302010001000000") << -1;
        QByteArray longer = compressed;
        longer.append('\0');
        QTest::newRow("length short of the data") << longer << -1;
        QTest::newRow("length past the data") << compressed.left(compressed.size() - 1) << -1;
        // XOR is sure to change both bytes, and the frame keeps its size, so the refusal has to
        // come from the compressed data.
        QByteArray garbage = compressed;
        garbage[13] = char(garbage[13] ^ 0x5a);
        garbage[14] = char(garbage[14] ^ 0xa5);
        QTest::newRow("not zlib") << garbage << -1;
        // 0xc1 is the one lead byte that MessagePack never assigns.
        QTest::newRow("not MessagePack") << LYFakeWyccServer::frame(515, 1, QByteArray("\xc1", 1)) << -1;
        QTest::newRow("truncated map") << LYFakeWyccServer::frame(515, 1, body.left(body.size() - 2)) << -1;
        // 4096 equal bytes compress to very few, so the cap has to apply to the inflated size. The
        // small limit spares the test a body of megabytes.
        QTest::newRow("inflates past the cap")
            << LYFakeWyccServer::frame(515, 1, QByteArray(4096, '\x90'), true) << 1024;
    }
    void framesThePageDrops()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, limit);
        QCOMPARE(unpack(frame, limit).value("error").toString(), QStringLiteral("FrameError"));
    }

    void capIsFourMebibytes()
    {
        QCOMPARE(run(QStringLiteral("CCMessage.MAX_INFLATED")).toInt(), 4 * 1024 * 1024);
        // Exactly at the cap still reads (a string of 4 MiB less its head).
        LYMsgPackWriter w;
        // A string this long has a 5-byte head, a marker and a 32-bit length, so head and text
        // together make exactly 4194304 bytes.
        w.string(QString(4 * 1024 * 1024 - 5, QLatin1Char('a')));
        const QJsonObject read = unpack(LYFakeWyccServer::frame(515, 1, w.data(), true));
        QCOMPARE(read.value("object").toString().size(), 4 * 1024 * 1024 - 5);
    }

    // Seeded random messages, some compressed, read back as written; seeded
    // random damage to them is dropped as a frame error, never anything else.
    void randomFrames()
    {
        QRandomGenerator rng(1412);
        QJsonArray frames, expected;
        QVector<bool> damage;
        for (int i = 0; i < 300; ++i) {
            LYMsgPackWriter w;
            const QJsonValue value = randomValue(rng, w, 0);
            QByteArray frame = LYFakeWyccServer::frame(int(rng.bounded(65536)), int(rng.bounded(65536)), w.data(),
                                                       rng.bounded(3) == 0);
            const bool damaged = i % 3 == 2;
            if (damaged) {
                // The cut may keep the whole frame or nothing at all; the empty case is left as it
                // is, since it has no byte to overwrite.
                const int cut = int(rng.bounded(frame.size() + 1));
                frame = frame.left(cut);
                if (!frame.isEmpty())
                    frame[int(rng.bounded(frame.size()))] = char(rng.bounded(256));
            }
            frames.append(QString::fromLatin1(frame.toHex()));
            expected.append(value);
            damage.append(damaged);
        }
        const QString script = QStringLiteral(
            "JSON.stringify(%1.map(function(h){try{return {object:CCMessage.unpack(CCMessage.fromHex(h)).object};}"
            "catch(e){return {error:e.name};}}))")
                                   .arg(QString::fromUtf8(QJsonDocument(frames).toJson(QJsonDocument::Compact)));
        const QJsonArray results = QJsonDocument::fromJson(run(script).toString().toUtf8()).array();
        QCOMPARE(results.size(), frames.size());
        for (int i = 0; i < results.size(); ++i) {
            const QJsonObject r = results.at(i).toObject();
            if (damage.at(i)) {
                // Damage need not be noticed: a byte may be replaced by itself, or by another that
                // still makes a valid message. So a successful read is accepted, and just the kind
                // of error is checked.
                if (r.contains("error"))
                    QCOMPARE(r.value("error").toString(), QStringLiteral("FrameError"));
                continue;
            }
            QVERIFY2(!r.contains("error"), qPrintable(QStringLiteral("frame %1").arg(i)));
            const QJsonValue got = r.value("object");
            // QCOMPARE on doubles tolerates a tiny rounding difference, so a number standing alone
            // is compared as a double; other values use the equality of QJsonValue.
            if (expected.at(i).isDouble())
                QCOMPARE(got.toDouble(), expected.at(i).toDouble());
            else
                QCOMPARE(got, expected.at(i));
        }
    }
};

LY_WEB_TEST_MAIN(TestWyccPage)
#include "tst_WyccPage.moc"
