/*
 * Checks two things through tables of rows: how a "host:port" text is read into an address, and
 * how loosely typed JSON values become text, integers, doubles and objects. For most tests a _data
 * slot fills named columns, and the slot of the same name fetches them and compares the result for
 * one row at a time. Refused input is tested as closely as accepted input: each table states what
 * comes back then, be it an empty host, 0, "-1" or an untouched output object.
 */
#include "LYChatServerAddress.h"
#include "LYJsonText.h"
#include "LYTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using Rara::LYChatServerAddress;

namespace {
// The same text for each of the six rules of integerText.
QStringList all(const QString &text)
{
    // One entry per rule, because integerText() reads texts.at(i) for each of its rules; a seventh
    // rule needs a seventh entry here and in the rows written out in full.
    return QStringList{text, text, text, text, text, text};
}
} // namespace

class TestLYChatServerAddress : public QObject
{
    Q_OBJECT
private slots:
    // The JSON forms are covered through the room-description tests of the
    // first platform using them; here the "host:port" text and the ports.
    void fromHostPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("name") << "chat.example.com:8080" << "chat.example.com" << 8080;
        QTest::newRow("IPv4") << "10.0.0.2:443" << "10.0.0.2" << 443;
        QTest::newRow("bracketed IPv6") << "[::1]:9000" << "::1" << 9000;
        // Without brackets the last colon could belong to the address as well as start a port, so
        // the text is refused rather than split into "::1" and 9000.
        QTest::newRow("bare IPv6 with a port") << "::1:9000" << "" << 0;
        QTest::newRow("no port") << "chat.example.com" << "" << 0;
        QTest::newRow("empty port") << "chat.example.com:" << "" << 0;
        QTest::newRow("port 0") << "chat.example.com:0" << "" << 0;
        // 65535 is the largest port 16 bits can hold; 65536 would wrap to 0 if it were narrowed
        // unchecked.
        QTest::newRow("port too big") << "chat.example.com:65536" << "" << 0;
        QTest::newRow("port not digits") << "chat.example.com:80a" << "" << 0;
        QTest::newRow("path") << "chat.example.com/x:80" << "" << 0;
        QTest::newRow("user part") << "u@chat.example.com:80" << "" << 0;
        QTest::newRow("scheme") << "tcp://chat.example.com:80" << "" << 0;
        QTest::newRow("empty host") << ":80" << "" << 0;
        QTest::newRow("empty") << "" << "" << 0;
    }
    void fromHostPort()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        const LYChatServerAddress address = LYChatServerAddress::fromHostPort(text);
        QCOMPARE(address.host(), host);
        QCOMPARE(int(address.port()), port);
        // Each refused row expects an empty host, so the host column also tells whether the
        // address is valid. The check that follows exempts the empty text because every string
        // contains the empty one.
        QCOMPARE(address.isValid(), !host.isEmpty());
        // The reason never repeats what came from outside.
        QVERIFY(address.isValid() || (!address.error().isEmpty() && (text.isEmpty() || !address.error().contains(text))));
    }

    void numberOrText_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<double>("number");
        QTest::newRow("whole number") << QJsonValue(12345) << "12345" << qint64(12345) << 12345.0;
        QTest::newRow("text of digits") << QJsonValue(QStringLiteral("12345")) << "12345" << qint64(12345) << 12345.0;
        // The text comes back with its blanks, while the two numeric readers ignore them.
        QTest::newRow("text with blanks") << QJsonValue(QStringLiteral(" 7 ")) << " 7 " << qint64(7) << 7.0;
        // This is 2^52 + 1, which a double still holds exactly. Written with six significant
        // digits it would lose its end, so whole numbers need all their digits.
        QTest::newRow("large id") << QJsonValue(4503599627370497.0) << "4503599627370497" << qint64(4503599627370497)
                                  << 4503599627370497.0;
        // 1e20 does not fit a qint64 either, so integer() gives 0 while number() still returns the
        // value.
        QTest::newRow("beyond 2^53") << QJsonValue(1e20) << "1e+20" << qint64(0) << 1e20;
        QTest::newRow("fraction") << QJsonValue(2.5) << "2.5" << qint64(2) << 2.5;
        QTest::newRow("text of a fraction") << QJsonValue(QStringLiteral("0.5")) << "0.5" << qint64(0) << 0.5;
        QTest::newRow("negative") << QJsonValue(-3) << "-3" << qint64(-3) << -3.0;
        QTest::newRow("text not a number") << QJsonValue(QStringLiteral("abc")) << "abc" << qint64(0) << 0.0;
        QTest::newRow("text not finite") << QJsonValue(QStringLiteral("inf")) << "inf" << qint64(0) << 0.0;
        QTest::newRow("empty text") << QJsonValue(QString()) << "" << qint64(0) << 0.0;
        // From here on the values are neither number nor text, and they give an empty text and
        // zeros instead of a spelling such as "true".
        QTest::newRow("bool") << QJsonValue(true) << "" << qint64(0) << 0.0;
        QTest::newRow("null") << QJsonValue() << "" << qint64(0) << 0.0;
        QTest::newRow("array") << QJsonValue(QJsonArray{1}) << "" << qint64(0) << 0.0;
    }
    void numberOrText()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QFETCH(qint64, integer);
        QFETCH(double, number);
        QCOMPARE(LYJsonText::text(value), text);
        QCOMPARE(LYJsonText::text(QJsonObject{{QStringLiteral("k"), value}}, "k"), text);
        QCOMPARE(LYJsonText::integer(value), integer);
        // QCOMPARE allows doubles a small relative difference, so for the large id the exact
        // digits are proved by the text and integer checks above.
        QCOMPARE(LYJsonText::number(value), number);
    }

    // The whole-number readers of the platforms, each a rule of one reader:
    // read (Inke's default), Panda's ids (0 beyond 2^53), Chushou's counts
    // (numbers written as they are), Longzhu's (digits kept, up to 15),
    // Quanmin's figures (digits kept) and Quanmin's uid (bare digits, up to 20).
    void integerText_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QStringList>("texts"); // by rule, in the order above
        QTest::newRow("whole number") << QJsonValue(42) << QStringList{"42", "42", "42", "42", "42", "42"};
        QTest::newRow("negative") << QJsonValue(-3) << QStringList{"-3", "-3", "-3", "-3", "-3", "-3"};
        // Three treatments of 2.5: cut to 2, written as it is, or refused as "-1".
        QTest::newRow("fraction") << QJsonValue(2.5) << QStringList{"2", "2", "2.5", "-1", "-1", "-1"};
        // The cut goes towards zero: -2.5 gives -2, where rounding down would give -3.
        QTest::newRow("negative fraction") << QJsonValue(-2.5) << QStringList{"-2", "-2", "-2.5", "-1", "-1", "-1"};
        // 2^53 - 1 has 16 digits, yet Longzhu's rule with its limit of 15 gives it too: maxDigits
        // limits digits that arrive as text, not JSON numbers.
        QTest::newRow("largest exact") << QJsonValue(9007199254740991.0)
                                       << all(QStringLiteral("9007199254740991"));
        QTest::newRow("beyond 2^53") << QJsonValue(1e20) << QStringList{"-1", "0", "1e+20", "-1", "-1", "-1"};
        // The first three rules convert the text to a number and lose the zeros; the last three
        // hand back the digits as they came.
        QTest::newRow("digits") << QJsonValue("007") << QStringList{"7", "7", "7", "007", "007", "007"};
        QTest::newRow("digits in blanks") << QJsonValue(" 12 ") << QStringList{"12", "12", "12", "12", "12", "-1"};
        QTest::newRow("negative digits") << QJsonValue("-12") << QStringList{"-12", "-12", "-12", "-12", "-12", "-1"};
        QTest::newRow("plus sign") << QJsonValue("+12") << QStringList{"12", "12", "12", "-1", "-1", "-1"};
        QTest::newRow("sign alone") << QJsonValue("-") << all(QStringLiteral("-1"));
        QTest::newRow("16 digits") << QJsonValue("1234567890123456")
                                   << QStringList{"1234567890123456", "1234567890123456", "1234567890123456", "-1",
                                                  "1234567890123456", "1234567890123456"};
        // A qint64 has at most 19 digits, so the converting rules find no number. Their "beyond"
        // choice does not help here, since it concerns JSON numbers: Panda's gives "-1", not "0".
        // The rule without a digit limit keeps all 21.
        QTest::newRow("21 digits") << QJsonValue("123456789012345678901")
                                   << QStringList{"-1", "-1", "-1", "-1", "123456789012345678901", "-1"};
        // The line break counts as a blank for the trimming rules. The uid rule must refuse it,
        // which a pattern ending in "$" could miss, as "$" also matches before a final line break.
        QTest::newRow("digits and a line break")
            << QJsonValue("12\n") << QStringList{"12", "12", "12", "12", "12", "-1"};
        QTest::newRow("text of a fraction") << QJsonValue("2.5") << all(QStringLiteral("-1"));
        // These are full-width digits, which QChar::isDigit() accepts; only ASCII digits count
        // here.
        QTest::newRow("other digits") << QJsonValue(QStringLiteral("１２")) << all(QStringLiteral("-1"));
        QTest::newRow("empty text") << QJsonValue("") << all(QStringLiteral("-1"));
        QTest::newRow("bool") << QJsonValue(true) << all(QStringLiteral("-1"));
        QTest::newRow("null") << QJsonValue() << all(QStringLiteral("-1"));
        // QJsonObject::value() returns Undefined for a key that is absent, so this row stands for
        // a missing field.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << all(QStringLiteral("-1"));
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << all(QStringLiteral("-1"));
    }
    void integerText()
    {
        using Rule = LYJsonText::IntegerRule;
        QFETCH(QJsonValue, value);
        QFETCH(QStringList, texts);
        Rule read;
        Rule panda;
        panda.beyond = Rule::Beyond::Zero;
        Rule chushou;
        chushou.fraction = Rule::Fraction::Written;
        chushou.beyond = Rule::Beyond::Written;
        // Both later rules start as copies of this one, so its fields must be set before they are
        // made.
        Rule kept;
        kept.fraction = Rule::Fraction::Refused;
        kept.text = Rule::Text::KeptDigits;
        Rule longzhu = kept;
        longzhu.maxDigits = 15;
        Rule uid = kept;
        uid.trimmed = false;
        uid.sign = false;
        uid.maxDigits = 20;
        // The order must match the entries of the texts column, which are looked up by index.
        const QVector<Rule> rules{read, panda, chushou, longzhu, kept, uid};
        for (int i = 0; i < rules.size(); ++i)
            QCOMPARE(LYJsonText::integerText(value, rules.at(i)), texts.at(i));
        // What stands for none is the caller's.
        QCOMPARE(LYJsonText::integerText(value, read, QString()), texts.at(0) == "-1" ? QString() : texts.at(0));
    }

    // One JSON object, in which no object names a key twice.
    void parseObject_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("taken");
        QTest::newRow("object") << QByteArray("{\"a\":1,\"b\":[1,{\"c\":2}]}") << true;
        QTest::newRow("same key in two objects") << QByteArray("{\"l\":[{\"a\":1},{\"a\":2}]}") << true;
        QTest::newRow("same key at two depths") << QByteArray("{\"a\":{\"a\":{\"a\":1}}}") << true;
        QTest::newRow("a value like a key") << QByteArray("{\"a\":\"b\",\"c\":\"a\",\"d\":[\"a\",\"a\"]}") << true;
        // The value of the first key contains braces, escaped quotes and what looks like that key
        // again. A scan that ended the string at an escaped quote would see a second key and
        // refuse the object.
        QTest::newRow("quotes and braces in texts")
            << QByteArray("{\"x\\\"y\":\"}{\\\",\\\"x\\\\\\\"y\\\":\",\"y\":1}") << true;
        // The keys differ only after the escaped quote, so a reader stopping there would take them
        // for the same key.
        QTest::newRow("escaped keys that differ") << QByteArray("{\"a\\\"b\":1,\"a\\\"c\":2}") << true;
        // QJsonDocument::fromJson() accepts a repeated key without an error, so the refusal needs
        // a check of its own.
        QTest::newRow("key twice") << QByteArray("{\"a\":1,\"a\":2}") << false;
        QTest::newRow("array dropped for a key") << QByteArray("{\"a\":[1],\"a\":2}") << false;
        QTest::newRow("twice in a nested object") << QByteArray("{\"o\":{\"a\":{},\"a\":[]}}") << false;
        QTest::newRow("twice in an object in a list") << QByteArray("{\"l\":[1,{\"k\":[],\"k\":{}}]}") << false;
        QTest::newRow("twice, once escaped") << QByteArray("{\"a\":[1],\"\\u0061\":2}") << false;
        QTest::newRow("twice, quote escaped two ways") << QByteArray("{\"a\\\"b\":1,\"a\\u0022b\":2}") << false;
        QTest::newRow("twice, escaped alike") << QByteArray("{\"\\n\":1,\"\\u000a\":2}") << false;
        QTest::newRow("a list") << QByteArray("[{\"a\":1}]") << false;
        QTest::newRow("trailing text") << QByteArray("{\"a\":1} x") << false;
        QTest::newRow("cut") << QByteArray("{\"a\":\"1") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void parseObject()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, taken);
        // The entry set beforehand shows both outcomes: it must be gone after a success, which
        // replaces the whole object, and still be there after a refusal.
        QJsonObject out{{QStringLiteral("before"), 1}};
        QCOMPARE(LYJsonText::parseObject(json.constData(), json.size(), &out), taken);
        if (taken)
            QCOMPARE(out, QJsonDocument::fromJson(json).object());
        else
            QCOMPARE(out, (QJsonObject{{QStringLiteral("before"), 1}}));
    }

    // Numbers with a fraction get six significant digits unless the caller asks for more, so
    // 1234567.25 becomes 1.23457e+06 by default and keeps all nine digits when 15 are allowed.
    void digitsOfOtherNumbers()
    {
        QCOMPARE(LYJsonText::text(QJsonValue(1234567.25)), QStringLiteral("1.23457e+06"));
        QCOMPARE(LYJsonText::text(QJsonValue(1234567.25), 15), QStringLiteral("1234567.25"));
    }
};

LY_TEST_MAIN_CORE(TestLYChatServerAddress)
#include "tst_LYChatServerAddress.moc"
