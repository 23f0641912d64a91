/*
 * Pins down exactly what LYResolveJson reads from JSON text, writes into it, removes from it and
 * captures from plain text by regular expression. Most slots are fed by a _data slot and run once
 * per row. JSON travels as QString: the single-value getters return text, while the setters and
 * deleteForObject() change the caller's string in place. Two rules run through the tables: reading
 * ends at a NUL character while writing looks at the whole text, and written text has sorted keys,
 * four blanks per level and a closing line feed.
 */
#include "LYResolveJson.h"
#include "LYTestMain.h"

#include <QVariant>

namespace {

// The NUL has to be added as a QChar because QString::fromUtf8() on a plain C string stops at the
// first zero byte. withNul("[\"x\"]", "junk") gives ten characters: five of array, the NUL, four
// of junk.
QString withNul(const char *before, const char *after)
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

// An object without members keeps a line feed between its braces. Other JSON writers print {}
// here, so the expected texts below are bound to this layout.
const QString kEmptyObjectText = QStringLiteral("{\n}\n");

} // namespace

// Qt Test takes the private slots as tests and pairs a slot with the _data slot of the same name.
// Renaming one of a pair without the other leaves the test without its rows.
class TestLYResolveJson : public QObject
{
    Q_OBJECT
private slots:
    // Every getter on one input; each column is that getter's exact result.
    void getters_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("str");
        QTest::addColumn<QString>("integer");
        QTest::addColumn<QString>("dbl");
        QTest::addColumn<QString>("boolean");
        QTest::addColumn<QString>("object");

        const QString k = QStringLiteral("a");
        // Values go into a row by position, so the order here must stay that of the addColumn()
        // calls above. The four type-bound columns come after json, key and str.
        auto row = [&](const char *name, const QString &json, const QString &key, const char *s,
                       const char *i, const char *d, const char *b, const char *o) {
            QTest::newRow(name) << json << key << QString::fromUtf8(s) << QString::fromUtf8(i)
                                << QString::fromUtf8(d) << QString::fromUtf8(b) << QString::fromUtf8(o);
        };

        // No getter converts between types: the string "1" is no integer and no double. The
        // integer column says "-1" for "no number here", which a caller cannot tell from a member
        // that really holds -1; the other getters say it with an empty text.
        row("string of a digit", QStringLiteral("{\"a\":\"1\"}"), k, "1", "-1", "", "", "");
        row("number 1", QStringLiteral("{\"a\":1}"), k, "", "1", "1", "", "");
        row("negative", QStringLiteral("{\"a\":-7}"), k, "", "-7", "-7", "", "");
        // A number that is not whole gives "0", neither the truncated 2 nor the "-1" of a missing
        // number. So "0" may mean a real zero or a number that does not fit an int.
        row("fraction", QStringLiteral("{\"a\":2.5}"), k, "", "0", "2.5", "", "");
        row("half", QStringLiteral("{\"a\":0.5}"), k, "", "0", "0.5", "", "");
        // The double is printed with six significant digits, so 123456789 comes back as
        // 1.23457e+08 and loses its tail. The integer getter keeps all nine digits.
        row("nine digits", QStringLiteral("{\"a\":123456789}"), k, "", "123456789", "1.23457e+08", "", "");
        // 3000000000 is above 2147483647, the largest 32-bit int, and gives "0" just as a fraction
        // does, not a wrapped negative number.
        row("beyond 32 bits", QStringLiteral("{\"a\":3000000000}"), k, "", "0", "3e+09", "", "");
        // Wholeness is judged by value, not by spelling: 2.0 counts as the integer 2, and the
        // double text drops the ".0".
        row("two point zero", QStringLiteral("{\"a\":2.0}"), k, "", "2", "2", "", "");
        row("bool false", QStringLiteral("{\"a\":false}"), k, "", "-1", "", "false", "");
        row("bool true", QStringLiteral("{\"a\":true}"), k, "", "-1", "", "true", "");
        row("word false", QStringLiteral("{\"a\":\"false\"}"), k, "false", "-1", "", "", "");
        row("null member", QStringLiteral("{\"a\":null}"), k, "", "-1", "", "", "");
        // The nested object is written out anew, not cut from the input: y stands before x in the
        // source, yet x comes first in the result, indented as if it were a top-level text.
        row("object member", QStringLiteral("{\"a\":{\"y\":\"2\",\"x\":1}}"), k, "", "-1", "", "",
            "{\n    \"x\": 1,\n    \"y\": \"2\"\n}\n");
        row("empty object member", QStringLiteral("{\"a\":{}}"), k, "", "-1", "", "", "{\n}\n");
        row("array member", QStringLiteral("{\"a\":[1]}"), k, "", "-1", "", "", "");
        row("missing key", QStringLiteral("{\"b\":1}"), k, "", "-1", "", "", "");
        row("key is case-sensitive", QStringLiteral("{\"A\":\"v\"}"), k, "", "-1", "", "", "");
        row("key is no path", QStringLiteral("{\"a\":{\"b\":\"v\"}}"), QStringLiteral("a.b"), "", "-1", "", "", "");
        // A null QString as key finds the member whose name is empty, so an empty key is a valid
        // key and not a sign of "no key".
        row("empty key", QStringLiteral("{\"\":\"e\"}"), QString(), "e", "-1", "", "", "");
        row("empty text", QString(), k, "", "-1", "", "", "");
        row("top level array", QStringLiteral("[{\"a\":1}]"), k, "", "-1", "", "", "");
        row("top level string", QStringLiteral("\"a\""), k, "", "-1", "", "", "");
        row("breaks off inside object", QStringLiteral("{\"a\":1,"), k, "", "-1", "", "", "");
        row("not json", QStringLiteral("a=1"), k, "", "-1", "", "", "");
        // One stray character after the closing brace makes the whole text unreadable, even though
        // the member before it is complete. Compare the NUL row below, where the rest is not
        // looked at.
        row("trailing garbage", QStringLiteral("{\"a\":1} x"), k, "", "-1", "", "", "");
        // Reading ends at the NUL, so the parser gets {"b":1, and fails. The member a behind the
        // NUL is out of reach.
        row("NUL before member", withNul("{\"b\":1,", "\"a\":1}"), k, "", "-1", "", "", "");
        // Here the part before the NUL is a complete object, so it parses and the junk goes
        // unnoticed.
        row("NUL after object", withNul("{\"a\":\"x\"}", "junk"), k, "x", "-1", "", "", "");
        row("line feeds between tokens", QStringLiteral("{\n\"a\"\n:\n5\n}\n"), k, "", "5", "5", "", "");
        // The reader keeps a raw line feed inside a string; the writers drop it.
        row("raw line feed in string", QStringLiteral("{\"a\":\"x\ny\"}"), k, "x\ny", "-1", "", "", "");
        row("escapes", QStringLiteral("{\"a\":\"q\\\"\\n\\u5f39\"}"), k, "q\"\n弹", "-1", "", "", "");
        row("non-ascii", QStringLiteral("{\"a\":\"弹幕墙\"}"), k, "弹幕墙", "-1", "", "", "");
        row("member of nested object unseen", QStringLiteral("{\"o\":{\"a\":\"v\"}}"), k, "", "-1", "", "", "");
    }

    void getters()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        LYResolveJson r;
        // All five getters run on the same text, so a row also fixes what the getters of the wrong
        // type answer. QTEST compares with the named column of the current row.
        QTEST(r.getString(json, key), "str");
        QTEST(r.getInt(json, key), "integer");
        QTEST(r.getDouble(json, key), "dbl");
        QTEST(r.getBool(json, key), "boolean");
        QTEST(r.getObject(json, key), "object");
    }

    void arrays_data()
    {
        QTest::addColumn<QString>("json");
        // True sends the text to getArrayWithoutKey(), which expects the array itself at the top
        // level; false sends it to getArray() with the key "a".
        QTest::addColumn<bool>("bare");
        QTest::addColumn<QStringList>("expected");

        // Seven elements go in and five come out: true and null are left out without a
        // placeholder, so positions in the result need not match those in the array. 2.5 becomes
        // "0" as in getInt(), and the object and the inner array come out as indented text.
        const QString mixed = QStringLiteral("[\"s\",{\"x\":1},3,2.5,true,null,[\"in\"]]");
        const QStringList mixedOut = {QStringLiteral("s"), QStringLiteral("{\n    \"x\": 1\n}\n"),
                                      QStringLiteral("3"), QStringLiteral("0"),
                                      QStringLiteral("[\n    \"in\"\n]\n")};
        QTest::newRow("member: every kind") << QStringLiteral("{\"a\":%1}").arg(mixed) << false << mixedOut;
        QTest::newRow("member: empty array") << QStringLiteral("{\"a\":[]}") << false << QStringList();
        // The member is a string that merely looks like an array. It is not parsed a second time.
        QTest::newRow("member: not an array") << QStringLiteral("{\"a\":\"[1]\"}") << false << QStringList();
        QTest::newRow("member: object") << QStringLiteral("{\"a\":{\"x\":1}}") << false << QStringList();
        QTest::newRow("member: missing") << QStringLiteral("{\"b\":[1]}") << false << QStringList();
        QTest::newRow("member: not json") << QStringLiteral("{\"a\":[1,") << false << QStringList();
        // The text ends for the reader at {"a":[1, so the whole list is lost, including the 1 in
        // front of the NUL.
        QTest::newRow("member: NUL inside") << withNul("{\"a\":[1,", "2]}") << false << QStringList();
        QTest::newRow("bare: every kind") << mixed << true << mixedOut;
        QTest::newRow("bare: two strings") << QStringLiteral("[\"x\", \"y\"]") << true
                                           << QStringList{QStringLiteral("x"), QStringLiteral("y")};
        // An object is not searched for an array inside it, whatever the member is called.
        QTest::newRow("bare: object") << QStringLiteral("{\"LY\":[\"x\"]}") << true << QStringList();
        QTest::newRow("bare: plain value") << QStringLiteral("\"x\"") << true << QStringList();
        QTest::newRow("bare: empty") << QString() << true << QStringList();
        QTest::newRow("bare: not json") << QStringLiteral("x") << true << QStringList();
        // Text that only parses when pasted into an object must give nothing.
        QTest::newRow("bare: splice attempt") << QStringLiteral("1, \"LY\": [\"x\"]") << true << QStringList();
        // The array is complete before the NUL, so it is read and the rest ignored, as in the
        // getters.
        QTest::newRow("bare: NUL after array") << withNul("[\"x\"]", "junk") << true
                                               << QStringList{QStringLiteral("x")};
    }

    void arrays()
    {
        QFETCH(QString, json);
        QFETCH(bool, bare);
        LYResolveJson r;
        // An empty list is the answer to every failure in the table, so a caller cannot tell a
        // broken text from an empty array.
        const QStringList got = bare ? r.getArrayWithoutKey(json) : r.getArray(json, QStringLiteral("a"));
        QTEST(got, "expected");
    }

    void setters_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("key");
        // The type of the value depends on the operation, hence a QVariant; setters() converts it
        // back to the type that the chosen setter takes.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");

        // Empty text stands for an empty object, which lets callers build a document up from a
        // blank QString.
        QTest::newRow("string on empty text")
            << QString() << "string" << "k" << QVariant(QStringLiteral("v"))
            << QStringLiteral("{\n    \"k\": \"v\"\n}\n");
        QTest::newRow("keys sorted, not in insertion order")
            << QStringLiteral("{\"b\":\"1\"}") << "string" << "a" << QVariant(QStringLiteral("2"))
            << QStringLiteral("{\n    \"a\": \"2\",\n    \"b\": \"1\"\n}\n");
        // Keys are ordered by character code, not alphabetically: B is 66 and a is 97, so B comes
        // first although it was added last.
        QTest::newRow("upper case sorts first")
            << QStringLiteral("{\"a\":1}") << "int" << "B" << QVariant(2)
            << QStringLiteral("{\n    \"B\": 2,\n    \"a\": 1\n}\n");
        // Only the named member changes. The fraction, the bool and the null must come through the
        // parse and rewrite with their types intact.
        QTest::newRow("replaces, keeps other members and types")
            << QStringLiteral("{\"k\":\"old\",\"n\":1.5,\"t\":true,\"z\":null}") << "string" << "k"
            << QVariant(QStringLiteral("new"))
            << QStringLiteral("{\n    \"k\": \"new\",\n    \"n\": 1.5,\n    \"t\": true,\n    \"z\": null\n}\n");
        QTest::newRow("int") << QString() << "int" << "n" << QVariant(-42)
                             << QStringLiteral("{\n    \"n\": -42\n}\n");
        // setDouble() stores the number as a JSON string, in quotes and without a needless ".0".
        // The read-back test below shows what this means for getDouble().
        QTest::newRow("double 2.0 as string") << QString() << "double" << "d" << QVariant(2.0)
                                              << QStringLiteral("{\n    \"d\": \"2\"\n}\n");
        QTest::newRow("double 1.5 as string") << QString() << "double" << "d" << QVariant(1.5)
                                              << QStringLiteral("{\n    \"d\": \"1.5\"\n}\n");
        // The text has six significant digits, so 1234567 is stored as 1.23457e+06 and the lost
        // digit cannot be read back.
        QTest::newRow("double six digits") << QString() << "double" << "d" << QVariant(1234567.0)
                                           << QStringLiteral("{\n    \"d\": \"1.23457e+06\"\n}\n");
        // The object's text is parsed and inserted as a real object, not as a quoted string. That
        // is why it is sorted and indented one level deeper than its own text would be.
        QTest::newRow("object")
            << QString() << "object" << "o" << QVariant(QStringLiteral("{\"y\":[1],\"x\":\"s\"}"))
            << QStringLiteral("{\n    \"o\": {\n        \"x\": \"s\",\n        \"y\": [\n            1\n"
                              "        ]\n    }\n}\n");
        // Text that is no object still creates the member, as an empty object. The setter does not
        // report it and does not leave the member out.
        QTest::newRow("object from plain words is empty")
            << QString() << "object" << "o" << QVariant(QStringLiteral("plain words"))
            << QStringLiteral("{\n    \"o\": {\n    }\n}\n");
        QTest::newRow("object from an array's text is empty")
            << QString() << "object" << "o" << QVariant(QStringLiteral("[1]"))
            << QStringLiteral("{\n    \"o\": {\n    }\n}\n");
        // Each list entry is parsed as an object. An entry that fails becomes an empty object in
        // its place, so the number of elements equals the length of the list.
        QTest::newRow("array of objects, plain words empty")
            << QString() << "array" << "l"
            << QVariant(QStringList{QStringLiteral("{\"x\":1}"), QStringLiteral("plain words")})
            << QStringLiteral("{\n    \"l\": [\n        {\n            \"x\": 1\n        },\n        {\n"
                              "        }\n    ]\n}\n");
        QTest::newRow("empty array") << QString() << "array" << "l" << QVariant(QStringList())
                                     << QStringLiteral("{\n    \"l\": [\n    ]\n}\n");
        QTest::newRow("empty key") << QString() << "string" << "" << QVariant(QStringLiteral("e"))
                                   << QStringLiteral("{\n    \"\": \"e\"\n}\n");
        // Unreadable text is replaced, not kept: the member old is gone after the call.
        // deleteForObject() makes the opposite choice and leaves such text alone.
        QTest::newRow("unparsable text starts afresh")
            << QStringLiteral("{\"old\":1,") << "string" << "k" << QVariant(QStringLiteral("v"))
            << QStringLiteral("{\n    \"k\": \"v\"\n}\n");
        // Qt's parser takes these keys for one and leaks the dropped array.
        static const char nulKeys[] = "{\"x\0a\":[1],\"x\0b\":[2]}";
        // The length is passed because fromUtf8() would otherwise stop at the NUL inside the first
        // key; minus one leaves out the literal's own closing NUL. In the literal, \0 ends before
        // a and b because these are no octal digits.
        QTest::newRow("keys that differ after a NUL start afresh")
            << QString::fromUtf8(nulKeys, sizeof nulKeys - 1) << "string" << "k"
            << QVariant(QStringLiteral("v")) << QStringLiteral("{\n    \"k\": \"v\"\n}\n");
        QTest::newRow("top level array starts afresh")
            << QStringLiteral("[1]") << "string" << "k" << QVariant(QStringLiteral("v"))
            << QStringLiteral("{\n    \"k\": \"v\"\n}\n");
        // The writing path reads past a NUL, so such text does not parse there.
        QTest::newRow("NUL after object starts afresh")
            << withNul("{\"old\":1}", "x") << "string" << "k" << QVariant(QStringLiteral("v"))
            << QStringLiteral("{\n    \"k\": \"v\"\n}\n");
        // The line feed inside the value of a is lost although only n is set. A raw line feed is
        // not legal inside a JSON string; text written by the setters holds it as backslash and n,
        // which this removal does not touch.
        QTest::newRow("line feeds are dropped before parsing")
            << QStringLiteral("{\"a\":\"x\ny\"}") << "int" << "n" << QVariant(1)
            << QStringLiteral("{\n    \"a\": \"xy\",\n    \"n\": 1\n}\n");
        // The quote, the backslash and the line feed each become a two-character escape, so the
        // written value contains no raw line feed.
        QTest::newRow("value is escaped")
            << QString() << "string" << "k" << QVariant(QStringLiteral("q\"b\\l\nt"))
            << QStringLiteral("{\n    \"k\": \"q\\\"b\\\\l\\nt\"\n}\n");
        QTest::newRow("non-ascii value") << QString() << "string" << "k" << QVariant(QStringLiteral("弹幕"))
                                         << QStringLiteral("{\n    \"k\": \"弹幕\"\n}\n");
    }

    void setters()
    {
        QFETCH(QString, json);
        QFETCH(QString, op);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        LYResolveJson r;
        // The setters have no return value to check here; the result is json itself, changed by
        // reference. QFAIL returns from the slot, so a misspelt operation cannot pass as an
        // unchanged text.
        if (op == QLatin1String("string"))
            r.setString(json, key, value.toString());
        else if (op == QLatin1String("int"))
            r.setInt(json, key, value.toInt());
        else if (op == QLatin1String("double"))
            r.setDouble(json, key, value.toDouble());
        else if (op == QLatin1String("object"))
            r.setObject(json, key, value.toString());
        else if (op == QLatin1String("array"))
            r.setArray(json, key, value.toStringList());
        else
            QFAIL("unknown operation");
        QTEST(json, "expected");
    }

    // What the setters write, the getters read back, including values whose
    // escaped line feeds must survive the line-feed removal of the next write.
    void writtenTextReadsBack()
    {
        LYResolveJson *r = LYResolveJson::instance();
        QCOMPARE(LYResolveJson::instance(), r);
        QString json;
        const QString multiLine = QStringLiteral("line one\nline two \"quoted\"");
        // This value goes in first on purpose of the check: the four later writes to json each
        // parse and rewrite it, so its escaped line feed has to survive four rounds.
        r->setString(json, QStringLiteral("s"), multiLine);
        r->setInt(json, QStringLiteral("n"), 7);
        r->setDouble(json, QStringLiteral("d"), 0.25);
        QString inner;
        r->setString(inner, QStringLiteral("x"), QStringLiteral("y"));
        r->setObject(json, QStringLiteral("o"), inner);
        r->setArray(json, QStringLiteral("l"), {inner, inner});

        QCOMPARE(r->getString(json, QStringLiteral("s")), multiLine);
        QCOMPARE(r->getInt(json, QStringLiteral("n")), QStringLiteral("7"));
        // setDouble() wrote "0.25" as a string, so getDouble() finds no number and answers with an
        // empty text. The value has to be fetched with getString().
        QCOMPARE(r->getDouble(json, QStringLiteral("d")), QString());
        QCOMPARE(r->getString(json, QStringLiteral("d")), QStringLiteral("0.25"));
        // Equality holds because getObject() writes the member as a top-level text again, with the
        // same sorting and indentation that setString() gave inner.
        QCOMPARE(r->getObject(json, QStringLiteral("o")), inner);
        // The extra parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        QCOMPARE(r->getArray(json, QStringLiteral("l")), (QStringList{inner, inner}));
        QCOMPARE(r->getString(r->getObject(json, QStringLiteral("o")), QStringLiteral("x")), QStringLiteral("y"));
    }

    void deleteForObject_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("removes the member")
            << QStringLiteral("{\"a\":1,\"b\":\"2\"}") << "a" << QStringLiteral("{\n    \"b\": \"2\"\n}\n");
        // A text that parses is rewritten even when nothing was removed, so a caller cannot
        // compare before and after to learn whether the key existed.
        QTest::newRow("absent key still rewrites indented")
            << QStringLiteral("{\"b\":\"2\"}") << "a" << QStringLiteral("{\n    \"b\": \"2\"\n}\n");
        QTest::newRow("last member") << QStringLiteral("{\"a\":1}") << "a" << kEmptyObjectText;
        QTest::newRow("indented input") << QStringLiteral("{\n    \"a\": 1,\n    \"b\": 2\n}\n") << "b"
                                        << QStringLiteral("{\n    \"a\": 1\n}\n");
        // From here on the text does not parse as an object and must stay as it is, down to the
        // last character. Rewriting it would replace the user's text with an empty object.
        QTest::newRow("not json untouched") << QStringLiteral("not json") << "a" << QStringLiteral("not json");
        QTest::newRow("broken object untouched") << QStringLiteral("{\"a\":1,") << "a" << QStringLiteral("{\"a\":1,");
        QTest::newRow("array untouched") << QStringLiteral("[{\"a\":1}]") << "a" << QStringLiteral("[{\"a\":1}]");
        QTest::newRow("empty untouched") << QString() << "a" << QString();
        // Readable up to the NUL but not as a whole: rewriting would lose
        // every member, so the text is kept.
        QTest::newRow("NUL after object untouched")
            << withNul("{\"a\":1,\"b\":2}", "x") << "a" << withNul("{\"a\":1,\"b\":2}", "x");
    }

    void deleteForObject()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        // A temporary object will do, since the method works on the string it is given.
        LYResolveJson().deleteForObject(json, key);
        QTEST(json, "expected");
    }

    void regexFrom_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");

        const QString cookie = QStringLiteral("dy_did=abc; acf_ccn=12345; acf_uid=9");
        // The result is the first group, not the whole match. The lazy group needs the semicolon
        // after it: without one, .*? would be content with an empty text.
        QTest::newRow("cookie value") << cookie << QStringLiteral("acf_ccn=(.*?);") << QStringLiteral("12345");
        QTest::newRow("class up to semicolon") << cookie << QStringLiteral("acf_ccn=([^;]+)") << QStringLiteral("12345");
        // The pattern matches, but without a group there is nothing to return. Empty therefore
        // means no match, no group, an unused group or an invalid pattern alike.
        QTest::newRow("no group") << cookie << QStringLiteral("acf_ccn=\\d+") << QString();
        QTest::newRow("no match") << cookie << QStringLiteral("acf_ltkid=(\\d+)") << QString();
        // x matches on its own and the optional group stays unset, which must read as empty.
        QTest::newRow("group did not take part") << QStringLiteral("x") << QStringLiteral("x(y)?") << QString();
        QTest::newRow("first of several") << QStringLiteral("id=1 id=2") << QStringLiteral("id=(\\d)") << QStringLiteral("1");
        QTest::newRow("group one of two") << QStringLiteral("k=v") << QStringLiteral("(\\w)=(\\w)") << QStringLiteral("k");
        QTest::newRow("non-ascii") << QStringLiteral("标题:弹幕墙;") << QStringLiteral("标题:(.*);") << QStringLiteral("弹幕墙");
        // The closing parenthesis is missing, so the pattern does not compile; the call must come
        // back with an empty text.
        QTest::newRow("invalid pattern") << cookie << QStringLiteral("acf_ccn=(\\d+") << QString();
        QTest::newRow("empty text") << QString() << QStringLiteral("(a)") << QString();
    }

    void regexFrom()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QTEST(LYResolveJson().regexFrom(text, pattern), "expected");
    }

    // A web page of megabytes must neither overflow the stack nor lose the match.
    void regexFromLargePage()
    {
        QString page = QStringLiteral("<html><title>Room 88</title><script>");
        // About four million characters of filler push the wanted text far behind the opening tag,
        // so both the search and a capture have to cross them.
        page += QString(4 * 1024 * 1024, QLatin1Char('x'));
        page += QStringLiteral("var room_id = 4242;</script></html>");
        LYResolveJson r;
        QCOMPARE(r.regexFrom(page, QStringLiteral("room_id = (\\d+);")), QStringLiteral("4242"));
        // The lazy group has to grow one character at a time over the entire filler. Its exact
        // length shows that nothing was cut off or added.
        QCOMPARE(r.regexFrom(page, QStringLiteral("<script>(.*?)var")).size(), 4 * 1024 * 1024);
        // Alternation per character used to recurse once per character; it
        // may give up on such a page, but must come back.
        const QString got = r.regexFrom(page, QStringLiteral("<script>((?:.|\\n)*)</script>"));
        // Either nothing or the complete capture is accepted. The group ends right before the
        // closing tag, at "4242;", so a capture cut short in the filler would fail.
        QVERIFY(got.isEmpty() || got.endsWith(QStringLiteral("4242;")));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated meta-object code must be included
// at the end of this same file; without it the program does not link.
LY_TEST_MAIN_CORE(TestLYResolveJson)
#include "tst_LYResolveJson.moc"
