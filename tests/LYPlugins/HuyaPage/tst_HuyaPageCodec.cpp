/*
 * Checks the HuyaCodec script inside a real chat page against an independent encoder and reader
 * from the test kit. One page is loaded for the whole run, and the tests call the codec through
 * scripts, passing bytes in both directions as hex text. Requests built by the page are compared
 * byte for byte with ones built in C++. Frames built in C++ are decoded by the page and come back
 * as JSON, where broken ones must show up as TarsError.
 */
#include "HuyaChatPage.h"
#include "LYFakeHuyaServer.h"
#include "LYLoginProbe.h"
#include "LYTarsReader.h"
#include "LYTarsWriter.h"
#include "LYWaitFor.h"
#include "LYWebTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QWebEnginePage>

using LYTest::LYFakeHuyaServer;
using LYTest::LYTarsReader;
using LYTest::LYTarsWriter;

namespace {

// The requests as the protocol lays them out, written with the test kit's
// own encoder: the page must produce the same bytes.
void userId(LYTarsWriter &w)
{
    // The user struct sits at tag 0 of each request built here, with zeros and empty strings
    // throughout. Empty members are still written, since leaving one out would change the bytes.
    w.beginStruct(0);
    w.integer(0, 0);
    for (int tag = 1; tag <= 4; ++tag)
        w.string(tag, QString());
    w.integer(5, 0);
    w.endStruct();
}

// Builds the body for one function. A name that matches neither of the first two falls through to
// the heartbeat layout, so a new function needs its own branch before the last else.
QByteArray requestStruct(const QString &function, qint64 id, qint64 sid)
{
    LYTarsWriter w;
    userId(w);
    if (function == QLatin1String("getLivingInfo")) {
        w.integer(1, id);
        w.integer(2, sid);
        w.integer(3, 0);
        w.string(4, QString());
    } else if (function == QLatin1String("doLaunch")) {
        // The launch request carries neither id nor sid; its second member is a struct with
        // another struct nested at tag 2.
        w.beginStruct(1);
        w.integer(0, 3);
        w.integer(1, 0);
        w.beginStruct(2);
        for (int tag = 1; tag <= 4; ++tag)
            w.string(tag, QString());
        w.endStruct();
        w.endStruct();
    } else {
        w.integer(1, id);
        w.integer(2, sid);
        // Tag 3 is left out on purpose of the layout: the tags go from 2 to 4, and the page has to
        // leave the same gap.
        w.integer(4, 0);
        w.boolean(5, true);
        w.integer(6, 5);
        w.integer(7, 30);
        w.integer(8, 0);
        w.integer(9, 0);
        w.integer(10, 30);
    }
    return w.data();
}

QByteArray serviceRequest(const QString &servant, const QString &function, qint64 id, qint64 sid)
{
    return LYFakeHuyaServer::servicePacket(3, servant, function, QStringLiteral("tReq"), requestStruct(function, id, sid));
}

} // namespace

// The tests share m_page and rely on initTestCase() having loaded it. They pass their input in the
// script call and so do not depend on their order.
class TestHuyaPageCodec : public QObject
{
    Q_OBJECT

    Rara::HuyaChatPage *m_page = nullptr;
    // Takes the result of loadFinished, so a failed load leaves it false and the wait in
    // initTestCase() fails.
    bool m_loaded = false;

    QString run(const QString &script) { return LYTest::runPageScript(m_page->page(), script).toString(); }
    // Script results come back as text, so the page turns its bytes into hex and they are decoded
    // here.
    QByteArray pageBytes(const QString &script) { return QByteArray::fromHex(run(QStringLiteral("HuyaCodec.hex(%1)").arg(script)).toLatin1()); }
    // Decodes a frame in the page. JSON.stringify() throws on BigInt, so the replacer turns those
    // values into decimal strings, which also keeps them exact. An exception becomes an object
    // with its name under "error", and a frame the codec does not act on gives an empty object.
    QJsonObject readFrame(const QByteArray &frame)
    {
        const QString text = run(QStringLiteral("(function(){try{return JSON.stringify(HuyaCodec.readFrame(HuyaCodec.fromHex('%1')),"
                                                "function(k,v){return typeof v==='bigint'?v.toString():v;});}"
                                                "catch(e){return JSON.stringify({error:e.name});}})()")
                                     .arg(QString::fromLatin1(frame.toHex())));
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

private slots:
    void initTestCase()
    {
        // The page is a child of the test object, which deletes it.
        m_page = new Rara::HuyaChatPage([](const QString &, quint64) {}, this);
        connect(m_page, &Rara::HuyaChatPage::loadFinished, this, [this](bool ok) { m_loaded = ok; });
        QVERIFY(LYTest::waitFor([this] { return m_loaded; }));
        QCOMPARE(run(QStringLiteral("typeof HuyaCodec")), QStringLiteral("object"));
    }

    void requestsAreTheProtocolsBytes_data()
    {
        QTest::addColumn<QString>("servant");
        QTest::addColumn<QString>("function");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("sid");
        QTest::newRow("living info") << "liveui" << "getLivingInfo" << qint64(123) << qint64(456);
        // 4000000000 is above 2147483647, the largest signed 32-bit value, so the sid needs the
        // 64-bit type.
        QTest::newRow("living info, int64 sid") << "liveui" << "getLivingInfo" << qint64(77) << qint64(4000000000LL);
        // An id of 2^63 - 1 is far beyond 2^53, up to which JavaScript numbers hold integers
        // exactly, so it survives only as a BigInt.
        QTest::newRow("living info, largest") << "liveui" << "getLivingInfo" << qint64(9223372036854775807LL) << qint64(1);
        QTest::newRow("launch") << "liveui" << "doLaunch" << qint64(1) << qint64(2);
        // The values hit two more widths: 300 does not fit into 8 bits, and 70000 does not fit
        // into 16.
        QTest::newRow("heartbeat") << "onlineui" << "OnUserHeartBeat" << qint64(300) << qint64(70000);
    }
    void requestsAreTheProtocolsBytes()
    {
        QFETCH(QString, servant);
        QFETCH(QString, function);
        QFETCH(qint64, id);
        QFETCH(qint64, sid);
        // The n after each number makes it a BigInt literal in the script.
        const QByteArray bytes = pageBytes(QStringLiteral("HuyaCodec.serviceRequest('%1','%2',{id:%3n,sid:%4n})")
                                               .arg(servant, function).arg(id).arg(sid));
        QCOMPARE(bytes.toHex(), serviceRequest(servant, function, id, sid).toHex());
    }

    void largeSidIsInt64AndZeroIsTheZeroType()
    {
        const QByteArray bytes = pageBytes(QStringLiteral("HuyaCodec.serviceRequest('liveui','getLivingInfo',{id:5n,sid:4000000000n})"));
        // Peels off the layers: tag 1 of the envelope holds the packet, whose first four bytes are
        // its length and are skipped.
        const QByteArray packet = LYTarsReader::bytes(LYTarsReader::read(bytes), 1).mid(4);
        // Tag 7 of the packet holds the encoded arguments, a list of name and value pairs at tag
        // 0; the first pair's value is the request struct.
        const QVariantList pair = LYTarsReader::list(LYTarsReader::read(LYTarsReader::bytes(LYTarsReader::read(packet), 7)), 0)
                                      .value(0).toList();
        const QByteArray tReq = pair.value(1).toByteArray();
        const QByteArray members = tReq.mid(1, tReq.size() - 2); // inside the struct heads
        // The type on the wire depends on the value: 4000000000 takes Int64, 0 takes the Zero type
        // without a payload, and 5 takes Int8.
        QCOMPARE(LYTarsReader::typeOf(members, 2), int(LYTarsWriter::Int64));
        QCOMPARE(LYTarsReader::typeOf(members, 3), int(LYTarsWriter::Zero));
        QCOMPARE(LYTarsReader::typeOf(members, 1), int(LYTarsWriter::Int8));
    }

    void registrationBytes()
    {
        // 9007199254740993 is 2^53 + 1; passing through a JavaScript number would turn it into
        // ...992 and change the bytes.
        const QByteArray bytes = pageBytes(QStringLiteral("HuyaCodec.registration({id:12n,sid:9007199254740993n},'guid-x')"));
        LYTarsWriter w;
        w.integer(0, 0);
        w.boolean(1, false);
        w.string(2, QStringLiteral("guid-x"));
        w.string(3, QString());
        w.integer(4, 12);
        w.integer(5, 9007199254740993LL);
        w.integer(6, 0);
        w.integer(7, 0);
        w.string(8, QString());
        QCOMPARE(bytes.toHex(), LYFakeHuyaServer::envelope(1, w.data()).toHex());
    }

    void framesTheChatActsOn()
    {
        // The uid is again 2^53 + 1, and the quote, backslash and line break must come through
        // unchanged. The sender's name arrives as "text" and the message as "data".
        QJsonObject e = readFrame(LYFakeHuyaServer::push(1400, LYFakeHuyaServer::chatNotice(9007199254740993LL, QStringLiteral("名\"字"), QStringLiteral("a\\b\n"))));
        QCOMPARE(e.value("kind").toString(), QStringLiteral("record"));
        QCOMPARE(e.value("record").toObject().value("uid").toString(), QStringLiteral("9007199254740993"));
        QCOMPARE(e.value("record").toObject().value("text").toString(), QStringLiteral("名\"字"));
        QCOMPARE(e.value("record").toObject().value("data").toString(), QStringLiteral("a\\b\n"));

        // Count and uid are read back as text, and a negative uid keeps its sign.
        e = readFrame(LYFakeHuyaServer::push(6501, LYFakeHuyaServer::giftPacket(-1, QStringLiteral("n"), QStringLiteral("g"), 99999)));
        QCOMPARE(e.value("record").toObject().value("count").toString(), QStringLiteral("99999"));
        QCOMPARE(e.value("record").toObject().value("uid").toString(), QStringLiteral("-1"));
        QCOMPARE(e.value("record").toObject().value("type").toString(), QStringLiteral("giftmsg"));

        // The reply has three entries, one with no addresses and two of the same type. The decoder
        // hands over all three without merging or filtering.
        e = readFrame(LYFakeHuyaServer::launchReply(QStringLiteral("g"), {{5, {QStringLiteral("a:1"), QStringLiteral("b:2")}}, {3, {}}, {5, {QStringLiteral("c:3")}}}));
        QCOMPARE(e.value("func").toString(), QStringLiteral("doLaunch"));
        QCOMPARE(e.value("value").toObject().value("proxies").toArray().size(), 3);

        // A negative result code is still reported as a registration reply.
        e = readFrame(LYFakeHuyaServer::registerReply(-3));
        QCOMPARE(e.value("kind").toString(), QStringLiteral("registered"));

        // Not acted on: another uri, another command.
        QVERIFY(readFrame(LYFakeHuyaServer::push(8006, QByteArray())).isEmpty());
        QVERIFY(readFrame(LYFakeHuyaServer::envelope(6, QByteArray())).isEmpty());
    }

    void repliesWhoseLengthDoesNotFitAreDropped_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Takes the payload out of its envelope. It starts with a four-byte length, highest byte
        // first, which counts itself.
        QByteArray reply = LYTarsReader::bytes(LYTarsReader::read(LYFakeHuyaServer::launchReply(QString(), {})), 1);
        QByteArray small = reply;
        // Sets the length to 3, less than the four bytes of the length field alone.
        small[3] = 3;
        small[0] = small[1] = small[2] = 0;
        QByteArray large = reply;
        // Makes the length at least 0x1000, or 4096, far more than this short reply holds.
        large[2] = 0x10;
        QTest::newRow("below 4") << small;
        QTest::newRow("beyond the frame") << large;
        // Too short to hold even the length field.
        QTest::newRow("three bytes") << reply.left(3);
    }
    void repliesWhoseLengthDoesNotFitAreDropped()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(readFrame(LYFakeHuyaServer::envelope(4, data)).value("error").toString(), QStringLiteral("TarsError"));
    }

    // Random and cut frames only ever fail as TarsError, and a valid frame
    // still decodes afterwards.
    void randomAndTruncatedFrames()
    {
        // The fixed seed yields the same frames on each run, so a failure can be repeated.
        QRandomGenerator random(20240613);
        const QList<QByteArray> valid{
            LYFakeHuyaServer::push(1400, LYFakeHuyaServer::chatNotice(5, QStringLiteral("n"), QStringLiteral("c"))),
            LYFakeHuyaServer::push(6110, LYFakeHuyaServer::entryBanner(QStringLiteral("n"), QStringLiteral("x"))),
            LYFakeHuyaServer::launchReply(QStringLiteral("g"), {{5, {QStringLiteral("a:1")}}})};
        QStringList frames;
        for (const QByteArray &v : valid) {
            // Takes each shorter beginning of the frame, from no bytes at all to one byte missing.
            for (int cut = 0; cut < v.size(); ++cut)
                frames << QString::fromLatin1(v.left(cut).toHex());
            for (int i = 0; i < 200; ++i) {
                QByteArray damaged = v;
                // Replaces one byte at a random place. The frame may still decode, which is fine:
                // the script objects only to errors other than TarsError.
                damaged[int(random.bounded(v.size()))] = char(random.bounded(256));
                frames << QString::fromLatin1(damaged.toHex());
            }
        }
        for (int i = 0; i < 500; ++i) {
            QByteArray noise(int(random.bounded(64)), '\0');
            for (char &c : noise)
                c = char(random.bounded(256));
            frames << QString::fromLatin1(noise.toHex());
        }
        // Runs the whole batch in one script instead of one call per frame, and returns at most
        // five offenders with their hex so that they can be replayed.
        const QString script = QStringLiteral(
            "(function(frames){var other=[];frames.forEach(function(h){"
            "try{HuyaCodec.readFrame(HuyaCodec.fromHex(h));}catch(e){if(e.name!=='TarsError')other.push(h+' '+e.name+' '+e.message);}});"
            "return other.slice(0,5).join('\\n');})(%1)")
                                   .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(frames)).toJson(QJsonDocument::Compact)));
        QCOMPARE(run(script), QString());
        // Decoding a good frame after the damaged ones shows that the failures left no state
        // behind in the codec.
        QCOMPARE(readFrame(valid.first()).value("record").toObject().value("data").toString(), QStringLiteral("c"));
    }

    void roomNumbersAreExact64BitIntegers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "12" << "12";
        QTest::newRow("largest") << "9223372036854775807" << "9223372036854775807";
        // One above 2^63 - 1: the number is refused, not rounded or wrapped.
        QTest::newRow("beyond") << "9223372036854775808" << "null";
        QTest::newRow("not decimal") << "0x10" << "null";
        QTest::newRow("blank") << " 1" << "null";
        QTest::newRow("script") << "1);x(" << "null";
    }
    void roomNumbersAreExact64BitIntegers()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Writing a one-element JSON array and cutting off its brackets gives a quoted and escaped
        // literal, as ["12"] becomes "12". Text like 1);x( thus reaches roomNumber() as a string
        // and does not run as script. String() turns a BigInt into its digits and null into
        // "null".
        QCOMPARE(run(QStringLiteral("String(HuyaCodec.roomNumber(%1))")
                         .arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1))),
                 expected);
    }
};

LY_WEB_TEST_MAIN(TestHuyaPageCodec)
#include "tst_HuyaPageCodec.moc"
