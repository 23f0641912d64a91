/*
 * Checks the JSON helper that refuses objects naming a key twice, first through the detector alone
 * and then through the parser, which gives an empty object for whatever it refuses.
 */
#include "LYPeerJson.h"
#include "LYTestMain.h"

class TestLYPeerJson : public QObject
{
    Q_OBJECT
private slots:
    // A key named twice in one object, at any depth, however it is written;
    // the same key in different objects, in strings or as a value is fine.
    void duplicateKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("plain") << QByteArray(R"({"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]})") << false;
        QTest::newRow("top level") << QByteArray(R"({"a":{"x":1},"a":1})") << true;
        QTest::newRow("nested") << QByteArray(R"({"d":{"items":[{"t":1,"u":{},"u":{}}]}})") << true;
        QTest::newRow("after an array") << QByteArray(R"({"a":[1,{"b":2}],"a":3})") << true;
        QTest::newRow("escaped the same") << QByteArray(R"({"a":1,"\u0061":2})") << true;
        // In a raw string the backslashes reach the scanner as they are. Both spellings decode to
        // a"b, so keys must be compared after decoding.
        QTest::newRow("escaped quote") << QByteArray(R"({"a\"b":1,"a\u0022b":2})") << true;
        QTest::newRow("value equal to a key") << QByteArray(R"({"a":"a","b":"a"})") << false;
        // The value decodes to ","a":1, which looks like a second key to a scanner that ignores
        // escaped quotes.
        QTest::newRow("key text inside a string") << QByteArray(R"({"a":"\",\"a\":1","b":2})") << false;
        QTest::newRow("array of strings") << QByteArray(R"(["a","a"])") << false;
        QTest::newRow("same key in sibling objects") << QByteArray(R"([{"k":1},{"k":2}])") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
        // The text ends inside the second key, which therefore never counts as a repeat.
        QTest::newRow("open string") << QByteArray(R"({"a":1,"a)") << false;
    }
    void duplicateKeys()
    {
        QFETCH(QByteArray, json);
        QTEST(LYPeerJson::hasDuplicateKeys(json), "duplicate");
    }

    void objects()
    {
        QCOMPARE(LYPeerJson::object(R"({"a":1})").value(QStringLiteral("a")).toInt(), 1);
        // A repeated key empties the result; neither 1 nor 2 is picked.
        QVERIFY(LYPeerJson::object(R"({"a":1,"a":2})").isEmpty());
        // Valid JSON, but its top level is an array, so there is no object to return.
        QVERIFY(LYPeerJson::object("[1]").isEmpty());
        QVERIFY(LYPeerJson::object("").isEmpty());
    }
};

LY_TEST_MAIN_CORE(TestLYPeerJson)
#include "tst_LYPeerJson.moc"
