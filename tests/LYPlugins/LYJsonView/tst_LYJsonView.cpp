#include "LYJsonKeySet.h"
#include "LYJsonText.h"
#include "LYJsonTexts.h"
#include "LYJsonView.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using LYTest::jsonMembers;
using LYTest::jsonObjectOfKeys;

namespace {

// A literal's bytes, NUL bytes in it included.
template <int N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// Whether the view's value reads as Qt's, at any depth; where not, the path.
bool sameValue(const LYJsonView::Value &view, const QJsonValue &qt, const QString &path, QString *where);

bool sameObject(const LYJsonView::Object &view, const QJsonObject &qt, const QString &path, QString *where)
{
    if (view.size() != qt.size()) {
        *where = path + QStringLiteral(" (size)");
        return false;
    }
    // Each key looked up as Qt's object looks it up, by its Latin-1
    // characters and by its UTF-8 bytes taken as Latin-1.
    for (auto it = qt.begin(); it != qt.end(); ++it) {
        for (const QByteArray &key : {it.key().toLatin1(), it.key().toUtf8()}) {
            const QLatin1String k(key);
            if (!sameValue(view.value(k), qt.value(k), path + QLatin1Char('.') + QString(k), where))
                return false;
        }
    }
    return true;
}

bool sameValue(const LYJsonView::Value &view, const QJsonValue &qt, const QString &path, QString *where)
{
    bool same = view.isUndefined() == qt.isUndefined() && view.isNull() == qt.isNull() && view.isBool() == qt.isBool()
                && view.isDouble() == qt.isDouble() && view.isString() == qt.isString()
                && view.isObject() == qt.isObject() && view.isArray() == qt.isArray()
                && view.toBool() == qt.toBool() && view.toString() == qt.toString()
                && (view.toDouble(-7) == qt.toDouble(-7) || (std::isnan(view.toDouble()) && std::isnan(qt.toDouble())))
                && std::signbit(view.toDouble()) == std::signbit(qt.toDouble())
                && view.toJsonValue() == qt && LYJsonText::text(view) == LYJsonText::text(qt)
                && LYJsonText::integer(view) == LYJsonText::integer(qt)
                && LYJsonText::number(view) == LYJsonText::number(qt);
    if (!same) {
        *where = path;
        return false;
    }
    if (qt.isObject())
        return sameObject(view.toObject(), qt.toObject(), path, where);
    if (qt.isArray()) {
        const QJsonArray array = qt.toArray();
        if (view.toArray().size() != array.size()) {
            *where = path + QStringLiteral(" (size)");
            return false;
        }
        int i = 0;
        for (const LYJsonView::Value &element : view.toArray()) {
            if (!sameValue(element, array.at(i), path + QStringLiteral("[%1]").arg(i), where))
                return false;
            if (!sameValue(view.toArray().at(i), array.at(i), path + QStringLiteral("[%1]").arg(i), where))
                return false;
            ++i;
        }
        return view.toArray().at(i).isUndefined() && view.toArray().at(-1).isUndefined();
    }
    return true;
}

} // namespace

class TestLYJsonView : public QObject
{
    Q_OBJECT
private slots:
    // What the view reads itself, and what it leaves to Qt's parser; either
    // way the text is taken or refused as LYJsonText::parseObject does, and
    // what is taken reads the same at every depth.
    void readsAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("inView");
        // Qt's parser takes the text, the kit refuses it: some object names a
        // key twice as Qt sees keys (Qt keeps one of the values), or a key
        // holds a raw NUL byte (Qt takes raw keys that differ only after one
        // for one key).
        QTest::addColumn<bool>("refused");
        QTest::newRow("chat message")
            << QByteArray("{\"cmd\":\"DANMU_MSG\",\"info\":[[0,1,25,16777215,1700000000,\"a1b2\"],\"主播好 \\\"666\\\"\","
                          "[100,\"观众\",0,0,0,10000,1,\"\"],[7,\"粉丝团\",5440],[12,0,\">50000\"],[\"\",\"\"],0,null]}")
            << true << false;
        QTest::newRow("blanks everywhere") << QByteArray(" \r\n{ \"a\" :\t[ 1 , { } , [ ] ] , \"b\" : { \"c\" : true } }\n")
                                           << true << false;
        QTest::newRow("empty object") << QByteArray("{}") << true << false;
        QTest::newRow("literals") << QByteArray("{\"t\":true,\"f\":false,\"n\":null}") << true << false;
        QTest::newRow("numbers") << QByteArray("{\"a\":0,\"b\":-0,\"c\":-12,\"d\":123456789012345678,\"e\":2.5,\"f\":-0.125,"
                                               "\"g\":0.1,\"h\":9007199254740993,\"i\":1.000000000000001}")
                                 << true << false;
        QTest::newRow("escapes") << QByteArray("{\"s\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u0041\\u00e9\\u4e2d\\u0000 end\"}") << true << false;
        QTest::newRow("UTF-8 of every length") << QByteArray("{\"s\":\"a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\"}") << true << false;
        QTest::newRow("same key in two objects") << QByteArray("{\"l\":[{\"a\":1},{\"a\":2}],\"a\":{\"a\":3}}") << true << false;
        QTest::newRow("key twice") << QByteArray("{\"a\":1,\"a\":2}") << false << true;
        QTest::newRow("key twice in a nested object") << QByteArray("{\"o\":{\"x\":[],\"b\":1,\"x\":{}}}") << false << true;
        QTest::newRow("escaped key") << QByteArray("{\"a\\\"b\":1,\"c\":2}") << false << false;
        QTest::newRow("key twice, once escaped") << QByteArray("{\"a\":1,\"\\u0061\":2}") << false << true;
        QTest::newRow("exponent") << QByteArray("{\"a\":1e3,\"b\":2.5E-2}") << false << false;
        QTest::newRow("huge exponent") << QByteArray("{\"a\":1e400}") << false << false;
        QTest::newRow("19 digits") << QByteArray("{\"a\":1234567890123456789}") << false << false;
        QTest::newRow("beyond 64 bits") << QByteArray("{\"a\":123456789012345678901234567890}") << false << false;
        QTest::newRow("surrogate escapes") << QByteArray("{\"s\":\"\\ud83d\\ude00\"}") << false << false;
        QTest::newRow("lone surrogate escape") << QByteArray("{\"s\":\"\\ud83d\"}") << false << false;
        QTest::newRow("raw control character") << QByteArray("{\"s\":\"a\tb\"}") << false << false;
        QTest::newRow("invalid UTF-8") << QByteArray("{\"s\":\"\xff\"}") << false << false;
        QTest::newRow("overlong UTF-8") << QByteArray("{\"s\":\"\xc0\xaf\"}") << false << false;
        QTest::newRow("UTF-8 surrogate") << QByteArray("{\"s\":\"\xed\xa0\x80\"}") << false << false;
        QTest::newRow("cut UTF-8") << QByteArray("{\"s\":\"\xe4\xb8\"}") << false << false;
        QTest::newRow("noncharacter") << QByteArray("{\"s\":\"\xef\xbf\xbe\"}") << false << false;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"a\":1}") << false << false;
        // A byte order mark opening a string is dropped, as QString::fromUtf8()
        // drops it; in a string with escapes every one is kept.
        QTest::newRow("byte order mark opening a string") << QByteArray("{\"s\":\"\xef\xbb\xbfx\"}") << true << false;
        QTest::newRow("escape, then a byte order mark") << QByteArray("{\"s\":\"\\n\xef\xbb\xbfx\"}") << true << false;
        QTest::newRow("escape, then an escaped byte order mark") << QByteArray("{\"s\":\"\\n\\uFEFFx\"}") << true << false;
        QTest::newRow("byte order mark, then an escape") << QByteArray("{\"s\":\"\xef\xbb\xbf\\n\xef\xbb\xbfx\"}") << true << false;
        // Qt names this key "b" but finds no "b" by its name.
        QTest::newRow("byte order mark opening a key") << QByteArray("{\"\xef\xbb\xbf" "b\":1}") << true << false;
        QTest::newRow("a key and the same after a byte order mark") << QByteArray("{\"\xef\xbb\xbf" "b\":1,\"b\":2}") << true << false;
        QTest::newRow("escaped byte order mark opening a key") << QByteArray("{\"\\uFEFFb\":1}") << false << false;
        QTest::newRow("keys after an escape, with and without a byte order mark")
            << QByteArray("{\"\\n\xef\xbb\xbf" "b\":1,\"\\nb\":2}") << false << false;
        QTest::newRow("a byte order mark, raw and escaped") << QByteArray("{\"\xef\xbb\xbf" "b\":1,\"\\uFEFFb\":2}") << false << true;
        QTest::newRow("keys beyond ASCII") << QByteArray("{\"\xc3\xa9\":1,\"\xe4\xb8\xad\":2}") << true << false;
        QTest::newRow("negative zero") << QByteArray("{\"a\":-0.0,\"b\":[-0.000],\"c\":-0}") << true << false;
        QTest::newRow("two lone surrogates as keys") << QByteArray("{\"\\ud800\":1,\"\\udc00\":2}") << false << true;
        QTest::newRow("one lone surrogate as a key twice") << QByteArray("{\"\\ud800\":1,\"\\ud800\":2}") << false << true;
        QTest::newRow("a surrogate pair key, escaped and raw")
            << QByteArray("{\"\\ud83d\\ude00\":1,\"\xf0\x9f\x98\x80\":2}") << false << true;
        QTest::newRow("keys that differ after a raw NUL") << bytes("{\"x\0a\":1,\"x\0b\":2}") << false << true;
        QTest::newRow("keys beyond ASCII that differ after a raw NUL")
            << bytes("{\"\xc3\xa9\0a\":1,\"\xc3\xa9\0b\":2}") << false << true;
        QTest::newRow("keys that differ after a raw NUL in a nested object")
            << bytes("{\"o\":[{\"\0a\":1,\"\0b\":2}]}") << false << true;
        QTest::newRow("one key with a raw NUL") << bytes("{\"a\":1,\"a\0\":2}") << false << true;
        QTest::newRow("keys with escapes that differ after a raw NUL")
            << bytes("{\"\\n\0a\":1,\"\\n\0b\":2}") << false << true;
        // Qt reads an unpaired surrogate escape as U+FFFD where it compares an
        // escaped key with a raw one, and makes two surrogates of a backslash
        // before a byte beyond ASCII: the kit refuses keys holding either, or
        // a U+FFFD, and keeps such values.
        QTest::newRow("a lone surrogate escape and a raw U+FFFD as keys")
            << QByteArray("{\"\\ud800\":1,\"\xef\xbf\xbd\":2}") << false << true;
        QTest::newRow("a lone low surrogate escape in a key") << QByteArray("{\"a\\udc00b\":1}") << false << true;
        QTest::newRow("a high surrogate escape before no low one in a key")
            << QByteArray("{\"\\ud83d\\u0041\":1}") << false << true;
        QTest::newRow("a high surrogate escape ending a key") << QByteArray("{\"a\\ud83d\":1}") << false << true;
        QTest::newRow("a surrogate pair escaped in a key") << QByteArray("{\"a\\ud83d\\ude00\":1}") << false << false;
        QTest::newRow("a raw U+FFFD in a key") << QByteArray("{\"a\xef\xbf\xbd\":1}") << false << true;
        QTest::newRow("an escaped U+FFFD in a key") << QByteArray("{\"\\uFFFD\":1}") << false << true;
        QTest::newRow("a raw U+FFFD in a value") << QByteArray("{\"s\":\"\xef\xbf\xbd\"}") << true << false;
        QTest::newRow("an escaped U+FFFD in a value") << QByteArray("{\"s\":\"\\ufffd\"}") << true << false;
        QTest::newRow("a backslash before a byte beyond ASCII and the surrogates Qt makes of it as keys")
            << QByteArray("{\"\\\xc3\":1,\"\\ud7bf\\udfc3\":2}") << false << true;
        QTest::newRow("a backslash before a byte beyond ASCII in a key") << QByteArray("{\"a\\\xc3\":1}") << false << true;
        QTest::newRow("a backslash before a byte beyond ASCII in a value")
            << QByteArray("{\"s\":\"\\\xc3\"}") << false << false;
        QTest::newRow("keys that differ after an escaped NUL") << QByteArray("{\"\\u0000a\":1,\"\\u0000b\":2}") << false
                                                               << false;
        QTest::newRow("leading zero") << QByteArray("{\"a\":01}") << false << false;
        QTest::newRow("bare point") << QByteArray("{\"a\":1.}") << false << false;
        QTest::newRow("plus sign") << QByteArray("{\"a\":+1}") << false << false;
        QTest::newRow("unknown escape") << QByteArray("{\"s\":\"\\x41\"}") << false << false;
        QTest::newRow("short unicode escape") << QByteArray("{\"s\":\"\\u41\"}") << false << false;
        QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}") << false << false;
        QTest::newRow("trailing text") << QByteArray("{\"a\":1} x") << false << false;
        QTest::newRow("trailing zero byte") << QByteArray("{\"a\":1}\0", 8) << false << false;
        QTest::newRow("two objects") << QByteArray("{\"a\":1}{\"b\":2}") << false << false;
        QTest::newRow("a list") << QByteArray("[{\"a\":1}]") << false << false;
        QTest::newRow("a text") << QByteArray("\"a\"") << false << false;
        QTest::newRow("cut") << QByteArray("{\"a\":\"1") << false << false;
        QTest::newRow("cut in a list") << QByteArray("{\"a\":[1,") << false << false;
        QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << false << false;
        QTest::newRow("bad literal") << QByteArray("{\"a\":tru}") << false << false;
        QTest::newRow("single quotes") << QByteArray("{'a':1}") << false << false;
        QTest::newRow("deep") << QByteArray("{\"a\":") + QByteArray(40, '[') + QByteArray(40, ']') + '}' << false << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
    }
    void readsAsQtDoes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, inView);
        QFETCH(bool, refused);
        LYJsonView view;
        QCOMPARE(view.read(json.constData(), json.size()), inView);
        QJsonObject qt;
        const bool taken = LYJsonText::parseObject(json.constData(), json.size(), &qt);
        // The kit takes what Qt's parser takes, with Qt's object, except a
        // text it refuses.
        QJsonParseError error;
        const QJsonDocument qtDocument = QJsonDocument::fromJson(json, &error);
        QCOMPARE(taken, error.error == QJsonParseError::NoError && qtDocument.isObject() && !refused);
        if (refused)
            QVERIFY2(error.error == QJsonParseError::NoError && qtDocument.isObject(), "Qt's parser refuses it too");
        if (taken)
            QCOMPARE(qt, qtDocument.object());
        if (inView) {
            QVERIFY(taken);
            QString where;
            QVERIFY2(sameObject(view.object(), qt, QStringLiteral("$"), &where), qPrintable(where));
        }

        // withObject: the view when it reads the text, else Qt's object, or nothing.
        int calls = 0;
        const bool withTaken = LYJsonView::withObject(json.constData(), json.size(), [&](const auto &object) {
            ++calls;
            QCOMPARE(object.size(), qt.size());
        });
        QCOMPARE(withTaken, taken);
        QCOMPARE(calls, taken ? 1 : 0);

        // A message converts to the object Qt's parser gives, and reads as it.
        calls = 0;
        const bool messageTaken = LYJsonMessage::read(json.constData(), json.size(), [&](const LYJsonMessage &m) {
            ++calls;
            QCOMPARE(m.toObject(), qt);
            const QJsonObject converted = m;
            QCOMPARE(converted, qt);
            int visits = 0;
            m.visit([&](const auto &object) {
                ++visits;
                QCOMPARE(object.size(), qt.size());
            });
            QCOMPARE(visits, 1);
        });
        QCOMPARE(messageTaken, taken);
        QCOMPARE(calls, taken ? 1 : 0);
    }

    // Keys that Qt's parser takes for one (named twice, differing only after
    // a raw NUL, or what Qt makes of them the same characters): Qt keeps one
    // of the values and loses the memory of the dropped array or object, so
    // no reader may hand such a text on (a leak-checking build reports any
    // that does). first and second are the two keys as they stand in the
    // text.
    void keysQtTakesForOneNeverReachQt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("a key named twice") << bytes("{\"x\":[1,2],\"x\":[3]}") << bytes("x") << bytes("x");
        QTest::newRow("a key named twice in an array's object")
            << bytes("[{\"x\":{\"c\":1},\"x\":{}}]") << bytes("x") << bytes("x");
        QTest::newRow("arrays") << bytes("{\"x\0a\":[1,2],\"x\0b\":[3]}") << bytes("x\0a") << bytes("x\0b");
        QTest::newRow("objects beyond ASCII") << bytes("{\"\xc3\xa9\0a\":{\"c\":1},\"\xc3\xa9\0b\":{}}")
                                              << bytes("\xc3\xa9\0a") << bytes("\xc3\xa9\0b");
        QTest::newRow("in a nested object") << bytes("{\"o\":{\"l\":[{\"\0a\":[1],\"\0b\":[2]}]}}") << bytes("\0a")
                                            << bytes("\0b");
        QTest::newRow("in an array") << bytes("[{\"x\0a\":[1],\"x\0b\":[2]}]") << bytes("x\0a") << bytes("x\0b");
        QTest::newRow("a lone surrogate escape and a raw U+FFFD")
            << bytes("{\"\\ud800\":[1,2],\"\xef\xbf\xbd\":[3]}") << bytes("\\ud800") << bytes("\xef\xbf\xbd");
        QTest::newRow("a lone surrogate escape and a raw U+FFFD, in an array's object")
            << bytes("[{\"a\xef\xbf\xbd\":{\"c\":1},\"a\\udfff\":{}}]") << bytes("a\xef\xbf\xbd") << bytes("a\\udfff");
        QTest::newRow("a backslash before a byte beyond ASCII and its surrogates escaped")
            << bytes("{\"\\\xc3\":[1,2],\"\\ud7bf\\udfc3\":[3]}") << bytes("\\\xc3") << bytes("\\ud7bf\\udfc3");
        QTest::newRow("a backslash before a byte beyond ASCII and its surrogates, one raw")
            << bytes("{\"o\":{\"\\\xc3\":[1],\"\xed\x9e\xbf\xef\xbf\xbd\":[2]}}") << bytes("\\\xc3")
            << bytes("\xed\x9e\xbf\xef\xbf\xbd");
    }
    void keysQtTakesForOneNeverReachQt()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        // Qt's parser takes the two for one key (values that lose nothing).
        const QByteArray pair = "{\"" + first + "\":1,\"" + second + "\":2}";
        QJsonParseError error;
        const QJsonObject qt = QJsonDocument::fromJson(pair, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(qt.size(), 1);

        QVERIFY(!LYJsonText::parseObject(json.constData(), json.size(), nullptr));
        QVERIFY(LYJsonText::read(json, &error).isNull());
        QCOMPARE(error.error, QJsonParseError::IllegalValue);
        QVERIFY(LYJsonText::readObject(json).isEmpty());
        QVERIFY(LYJsonText::readArray(json).isEmpty());
        LYJsonView view;
        QVERIFY(!view.read(json));
        QVERIFY(!LYJsonView::withObject(json.constData(), json.size(), [](const auto &) {}));
        QVERIFY(!LYJsonMessage::read(json.constData(), json.size(), [](const LYJsonMessage &) {}));
    }

    // Plain keys are let through without the full key check, some bytes at a
    // time: whatever makes a key refused is found wherever it falls in the
    // key (first bytes, last bytes, across eight and sixteen bytes), whether
    // more of the text follows the key or only its last few bytes, and keys
    // of the same lengths without it are taken.
    void keyRefusedWhereverItsBytesFall_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("inView");
        struct Part
        {
            const char *name;
            QByteArray bytes;
            bool refused;
            bool inView; // when taken
        };
        const Part parts[] = {
            {"a raw NUL", bytes("\0"), true, false},
            {"a raw U+FFFD", bytes("\xef\xbf\xbd"), true, false},
            {"a character beyond ASCII, then a raw U+FFFD", bytes("\xc3\xa9\xef\xbf\xbd"), true, false},
            {"an escaped U+FFFD", bytes("\\ufffd"), true, false},
            {"a lone surrogate escape", bytes("\\ud800"), true, false},
            {"a backslash before a byte beyond ASCII", bytes("\\\xc3"), true, false},
            {"an escape, then a raw U+FFFD", bytes("\\n\xef\xbf\xbd"), true, false},
            {"nothing", bytes("k"), false, true},
            {"a character beyond ASCII", bytes("\xc3\xa9"), false, true},
            {"a character of four bytes", bytes("\xf0\x9f\x98\x80"), false, true},
            {"an escape and a character beyond ASCII", bytes("\\n\xc3\xa9"), false, false},
        };
        for (const Part &part : parts) {
            for (const int size : {1, 3, 7, 8, 9, 15, 16, 17}) {
                if (size < part.bytes.size())
                    continue;
                const QByteArray filler(size - part.bytes.size(), 'k');
                for (const bool last : {false, true}) {
                    const QByteArray key = last ? filler + part.bytes : part.bytes + filler;
                    const char *const place = last ? "last" : "first";
                    QTest::addRow("%s, %s of %d bytes, among members", part.name, place, size)
                        << "{\"a\":1,\"" + key + "\":[2],\"z\":3}" << part.refused << part.inView;
                    QTest::addRow("%s, %s of %d bytes, alone", part.name, place, size)
                        << "{\"" + key + "\":1}" << part.refused << part.inView;
                }
            }
        }
    }
    void keyRefusedWhereverItsBytesFall()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, refused);
        QFETCH(bool, inView);
        // Qt's parser takes every one of them.
        QJsonParseError error;
        QVERIFY(QJsonDocument::fromJson(json, &error).isObject());
        QCOMPARE(error.error, QJsonParseError::NoError);

        QCOMPARE(LYJsonText::parseObject(json.constData(), json.size(), nullptr), !refused);
        QCOMPARE(LYJsonText::read(json).isNull(), refused);
        LYJsonView view;
        QCOMPARE(view.read(json), inView);
        QCOMPARE(LYJsonView::withObject(json.constData(), json.size(), [](const auto &) {}), !refused);
        QCOMPARE(LYJsonMessage::read(json.constData(), json.size(), [](const LYJsonMessage &) {}), !refused);
    }

    // Objects of many keys, where a key named twice is found by a hash
    // rather than by comparing it with each key before it: nested objects
    // keep keys of their own, and the answer is the same on both sides of
    // the change.
    void keyTwiceAmongManyKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("keyTwice");
        QTest::newRow("100 keys") << jsonObjectOfKeys(100) << false;
        QTest::newRow("the first of 40 again") << '{' + jsonMembers(0, 40) + ",\"k0\":1}" << true;
        QTest::newRow("the last of 100 again") << '{' + jsonMembers(0, 100) + ",\"k99\":1}" << true;
        QTest::newRow("a key again as the hash takes over")
            << '{' + jsonMembers(0, LYJsonKeySet::kScanned) + ",\"k3\":1}" << true;
        QTest::newRow("a key again right after the hash took over")
            << '{' + jsonMembers(0, LYJsonKeySet::kScanned + 1) + ",\"k3\":1}" << true;
        QTest::newRow("a nested object's keys are its own")
            << '{' + jsonMembers(0, 50) + ",\"o\":{" + jsonMembers(0, 50) + "}," + jsonMembers(50, 60) + '}' << false;
        QTest::newRow("a key again after a nested object")
            << '{' + jsonMembers(0, 40) + ",\"o\":{" + jsonMembers(0, 100) + "},\"k1\":1}" << true;
        QTest::newRow("a nested key only after the nested object")
            << '{' + jsonMembers(0, 40) + ",\"o\":{" + jsonMembers(40, 100) + "}," + jsonMembers(40, 100) + '}'
            << false;
        QTest::newRow("key twice in a large nested object")
            << "{\"a\":1,\"o\":{" + jsonMembers(0, 100) + ",\"k5\":1}}" << true;
        QTest::newRow("large objects of an array")
            << "{\"l\":[{" + jsonMembers(0, 50) + "},{" + jsonMembers(0, 50) + "}],\"m\":{" + jsonMembers(0, 50) + "}}"
            << false;
        QTest::newRow("escaped keys, one again")
            << '{' + jsonMembers(0, 100, true) + ",\"k7\":1}" << true;
    }
    void keyTwiceAmongManyKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, keyTwice);
        QVERIFY(QJsonDocument::fromJson(json).isObject());
        QCOMPARE(LYJsonText::parseObject(json.constData(), json.size(), nullptr), !keyTwice);
        if (!json.contains('\\')) {
            LYJsonView view;
            QCOMPARE(view.read(json), !keyTwice);
        }
    }

    // An object of 100,000 keys (about 1.3 MB) costs time linear in its
    // keys: no more than a few times what Qt's parser takes for it, where
    // comparing each key with every one before it took hundreds of times as
    // long. The bound is loose enough for a sanitizer build, which slows this
    // code but not Qt's. Keys a sender chose so that an unseeded hash puts
    // them all into one run of slots cost no more than others.
    void manyKeysInLinearTime_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("inView");
        QTest::newRow("plain keys") << jsonObjectOfKeys(100000) << true;
        QTest::newRow("escaped keys") << jsonObjectOfKeys(100000, true) << false;
        QTest::newRow("in a nested object") << "{\"a\":[{\"b\":" + jsonObjectOfKeys(100000) + "}]}" << true;
        QTest::newRow("keys chosen to collide") << LYTest::jsonObjectOfCollidingKeys(50000) << true;
        QTest::newRow("escaped keys chosen to collide") << LYTest::jsonObjectOfCollidingKeys(50000, true) << false;
    }
    void manyKeysInLinearTime()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, inView);
        constexpr qint64 kTimesQt = 20;
        // Each the best of three runs, against a machine's other work.
        const auto bestTime = [](const auto &run) {
            qint64 best = std::numeric_limits<qint64>::max();
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer timer;
                timer.start();
                run();
                best = qMin(best, timer.nsecsElapsed());
            }
            return best;
        };
        const qint64 qt = bestTime([&] { QVERIFY(QJsonDocument::fromJson(json).isObject()); });
        const qint64 view = bestTime([&] {
            LYJsonView v;
            QCOMPARE(v.read(json), inView);
        });
        const qint64 parse = bestTime([&] { QVERIFY(LYJsonText::parseObject(json.constData(), json.size(), nullptr)); });
        const QString times = QStringLiteral("view %1 ms, parseObject %2 ms, Qt %3 ms").arg(view / 1e6).arg(parse / 1e6).arg(qt / 1e6);
        QVERIFY2(view < kTimesQt * qt, qPrintable(times));
        QVERIFY2(parse < kTimesQt * qt, qPrintable(times));
    }

    // A member is found by the characters of its key, as in Qt's objects: a
    // Latin-1 name beyond ASCII finds the key written in UTF-8, and the
    // key's UTF-8 bytes taken as Latin-1 characters find nothing.
    void keysLookedUpAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("key");
        const QByteArray accented("{\"\xc3\xa9t\xc3\xa9\":1}");
        const QByteArray marked("{\"\xef\xbb\xbf" "b\":1}");
        QTest::newRow("ASCII") << QByteArray("{\"ab\":1,\"a\":2}") << QByteArray("a");
        QTest::newRow("accented, by its characters") << accented << QByteArray("\xe9t\xe9");
        QTest::newRow("accented, by its bytes") << accented << QByteArray("\xc3\xa9t\xc3\xa9");
        QTest::newRow("accented, by a part") << accented << QByteArray("\xe9t");
        QTest::newRow("beyond Latin-1, by its bytes") << QByteArray("{\"\xe4\xb8\xad\":1}") << QByteArray("\xe4\xb8\xad");
        QTest::newRow("byte order mark and b, by b") << marked << QByteArray("b");
        QTest::newRow("byte order mark and b, by its bytes") << marked << QByteArray("\xef\xbb\xbf" "b");
    }
    void keysLookedUpAsQtDoes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, key);
        LYJsonView view;
        QVERIFY(view.read(json));
        const QLatin1String k(key);
        QString where;
        QVERIFY2(sameValue(view.object().value(k), QJsonDocument::fromJson(json).object().value(k), QString(k), &where),
                 qPrintable(where));
    }

    // Members the object lacks, and values asked for as what they are not,
    // answer as Qt's classes do.
    void missingAndMistyped()
    {
        const QByteArray json = "{\"s\":\"x\",\"n\":3,\"o\":{\"k\":1},\"l\":[1]}";
        LYJsonView view;
        QVERIFY(view.read(json.constData(), json.size()));
        const LYJsonView::Object o = view.object();
        const QJsonObject qt = QJsonDocument::fromJson(json).object();
        for (const char *key : {"s", "n", "o", "l", "none"}) {
            const QLatin1String k(key);
            QString where;
            QVERIFY2(sameValue(o.value(k), qt.value(k), QString::fromLatin1(key), &where), qPrintable(where));
            QCOMPARE(o.value(k).toObject().value(QLatin1String("k")).isUndefined(),
                     qt.value(k).toObject().value(QLatin1String("k")).isUndefined());
            QCOMPARE(o.value(k).toArray().size(), qt.value(k).toArray().size());
            QCOMPARE(o.value(k).toString().isNull(), qt.value(k).toString().isNull());
        }
    }
};

LY_TEST_MAIN_CORE(TestLYJsonView)
#include "tst_LYJsonView.moc"
