/*
 * Feeds JSON messages, as a page would post them, to a record writer and checks what comes out of
 * its two sinks. One sink collects chat, entry and gift records with their kind, the other the
 * room's figures. Each test builds its input with q(), passes it through write() and reads the
 * collected lists, parsing them back from JSON where fields matter. Gift names, prices and icons
 * come from giftOf, a fixed lookup, so expected values depend on nothing outside. The lists and
 * the writer start fresh for each test and data row.
 */
#include "LYDanMuRecord.h"
#include "LYTestMain.h"
#include "WyccRecordWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// JSON written with ` for each double quote, so no raw literal confuses moc.
QByteArray q(const char *text)
{
    // Every backtick is replaced, so a payload cannot contain a literal one. An escaped quote
    // inside a JSON string is written as two backslashes and a backtick in the C++ source, which
    // leaves a backslash and a double quote here.
    return QByteArray(text).replace('`', '"');
}

// One call of the record sink. The text is kept as received and parsed only on request, because an
// entry can also arrive as a plain sentence that is not JSON.
struct Out
{
    QString text;
    int kind;
    QJsonObject data() const
    {
        // Text that is not a JSON object falls through to an empty object rather than failing, so
        // a wrong record shows up as empty fields in the comparisons.
        return QJsonDocument::fromJson(text.toUtf8()).object().value("data").toObject();
    }
    QString event() const { return QJsonDocument::fromJson(text.toUtf8()).object().value("event").toString(); }
};

// Stands in for the gift table. Ids other than 1001 and 1003, including the -1 used when no sale
// id is given, get an empty entry, which the gift rows expect as empty name, price and icon.
LYGiftEntry giftOf(const QString &id)
{
    if (id == QLatin1String("1001"))
        return LYGiftEntry::fromObject(id, QJsonDocument::fromJson(q("{`name`:`火箭`,`price`:50000,`iconUrl`:`r.png`}")).object());
    if (id == QLatin1String("1003"))
        return LYGiftEntry::fromObject(id, QJsonDocument::fromJson(q("{`name`:`星星`,`price`:1234567,`iconUrl`:``}")).object());
    return LYGiftEntry();
}

} // namespace

class TestWyccRecordWriter : public QObject
{
    Q_OBJECT

    QList<Out> m_out;
    QStringList m_figures;
    // Declared after both lists, so it is destroyed before them: its sinks append to those lists
    // through this object.
    std::unique_ptr<Rara::WyccRecordWriter> m_writer;

    void write(const QByteArray &posted) { m_writer->write(posted); }

private slots:
    // Qt Test calls this before each test function and again before each data row. Without the
    // clearing, records of one row would be counted in the next, since all rows share one test
    // object.
    void init()
    {
        m_out.clear();
        m_figures.clear();
        m_writer.reset(new Rara::WyccRecordWriter(
            QStringLiteral("wycc"), [this](const QString &t, int k) { m_out.append({t, k}); },
            [this](const QString &f) { m_figures.append(f); }, giftOf));
    }

    // The three counts are added up: 5 + 4 + 3 gives noble 12 and a join record. A total of 0
    // gives plain text instead, and a missing count adds 0.
    void entries_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("noble");
        QTest::newRow("all 0") << QByteArray(q("`noble`:0,`protect`:0,`wealth`:0")) << int(DanMuText) << QString();
        QTest::newRow("total 12") << QByteArray(q("`noble`:5,`protect`:4,`wealth`:3")) << int(DanMuJoin) << "12";
        QTest::newRow("missing count 0") << QByteArray(q("`wealth`:2")) << int(DanMuJoin) << "2";
        QTest::newRow("none given") << QByteArray() << int(DanMuText) << QString();
        // A count sent as text is not converted, so the total stays 0, unlike the ids in
        // exactIntegers, where decimal text is read as a number.
        QTest::newRow("text counts 0") << QByteArray(q("`noble`:`7`")) << int(DanMuText) << QString();
    }
    void entries()
    {
        QFETCH(QByteArray, member);
        QFETCH(int, kind);
        QFETCH(QString, noble);
        // With no extra members the comma must go too, or the trailing comma would make the
        // message invalid JSON.
        const QByteArray sep = member.isEmpty() ? QByteArray() : QByteArray(",");
        write(q("{`sid`:512,`command`:2,`object`:{`data`:{`msg_list`:[{`name`:`小明`") + sep + member + "}]}}}");
        QCOMPARE(m_out.size(), 1);
        QCOMPARE(m_out[0].kind, kind);
        // A zero total yields a sentence, not JSON, so the field checks below cannot apply to it.
        if (kind == DanMuText) {
            QCOMPARE(m_out[0].text, QStringLiteral("小明 进入本房"));
            return;
        }
        const QJsonObject d = m_out[0].data();
        QCOMPARE(m_out[0].event(), QStringLiteral("JoinBarrage"));
        QCOMPARE(d.value("noble").toString(), noble);
        QCOMPARE(d.value("name").toString(), QStringLiteral("小明"));
        QCOMPARE(d.value("type").toString(), QStringLiteral("3"));
        QCOMPARE(d.value("platform").toString(), QStringLiteral("wycc"));
        QVERIFY(!d.value("time").toString().isEmpty());
    }

    void chatWithIntegerKeys()
    {
        // The id 5000000000 is above the 32-bit range (4294967295), so a narrower read would
        // change it. Two items are sent in the list, and one record is expected.
        write(q("{`sid`:515,`command`:32769,`object`:{`msg`:[{`4`:`你好 \\`x\\``,`7`:{`130`:5000000000,`197`:`观众`}},{`4`:`second`}]}}"));
        QCOMPARE(m_out.size(), 1);
        QCOMPARE(m_out[0].kind, int(DanMuBarrage));
        QCOMPARE(m_out[0].event(), QStringLiteral("Barrage"));
        const QJsonObject d = m_out[0].data();
        QCOMPARE(d.value("id").toString(), QStringLiteral("5000000000"));
        QCOMPARE(d.value("name").toString(), QStringLiteral("观众"));
        QCOMPARE(d.value("message").toString(), QStringLiteral("你好 \"x\""));
        QCOMPARE(d.value("type").toString(), QStringLiteral("1"));
        QCOMPARE(d.value("noble").toString(), QStringLiteral("0"));

        // No text: nothing.
        write(q("{`sid`:515,`command`:32769,`object`:{`msg`:[]}}"));
        write(q("{`sid`:515,`command`:32769,`object`:null}"));
        // The count is still 1, so neither the empty list nor the null object added a record.
        QCOMPARE(m_out.size(), 1);
    }

    // The page writes 64-bit integers that a double cannot hold as their
    // decimal text: they reach the record exactly.
    void exactIntegers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("id");
        // A double has 53 bits of precision and would round this to 1152921504606846976, so the
        // final 7 proves that the value never went through one.
        QTest::newRow("2^60 + 1 as text") << QByteArray(q("`1152921504606846977`")) << "1152921504606846977";
        QTest::newRow("uint64 maximum") << QByteArray(q("`18446744073709551615`")) << "18446744073709551615";
        QTest::newRow("negative") << QByteArray(q("`-1152921504606846977`")) << "-1152921504606846977";
        // The text is parsed and printed again, not copied, hence 7 rather than 007.
        QTest::newRow("leading zeros") << QByteArray(q("`007`")) << "7";
        QTest::newRow("number") << QByteArray("42") << "42";
        // One above the uint64 maximum. Values that cannot be read become -1, and the record is
        // still written.
        QTest::newRow("beyond 64 bits") << QByteArray(q("`18446744073709551616`")) << "-1";
        QTest::newRow("not decimal") << QByteArray(q("`12a`")) << "-1";
        QTest::newRow("sign only") << QByteArray(q("`-`")) << "-1";
        QTest::newRow("plus sign") << QByteArray(q("`+5`")) << "-1";
        QTest::newRow("empty") << QByteArray(q("``")) << "-1";
    }
    void exactIntegers()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, id);
        // The value is spliced in unquoted, so a text row brings its own quotes and the number row
        // has none.
        write(q("{`sid`:515,`command`:1,`object`:{`msg`:[{`4`:`x`,`7`:{`130`:") + value + q(",`197`:`n`}}]}}"));
        write(q("{`sid`:41016,`command`:1,`object`:{`data`:{`fromnick`:`n`,`saleid`:") + value + q(",`num`:") + value
              + "}}}");
        QCOMPARE(m_out.size(), 2);
        QCOMPARE(m_out[0].data().value("id").toString(), id);
        QCOMPARE(m_out[1].data().value("giftId").toString(), id);
        QCOMPARE(m_out[1].data().value("giftCount").toString(), id);
    }

    void gifts_data()
    {
        QTest::addColumn<QByteArray>("posted");
        QTest::addColumn<QStringList>("expected"); // name|giftId|count|giftName|price|icon per record
        QTest::newRow("single") << QByteArray(q("{`sid`:41016,`command`:1,`object`:{`data`:{`fromnick`:`甲`,`saleid`:1001,`num`:2}}}"))
                                << QStringList{"甲|1001|2|火箭|50000|r.png"};
        // The price 1234567 has seven digits and is expected rounded to six significant ones,
        // 1.23457e+06; 50000 fits and stays as it is. The empty icon leaves the row ending in a
        // bar.
        QTest::newRow("price in six digits") << QByteArray(q("{`sid`:41016,`command`:1,`object`:{`data`:{`fromnick`:`甲`,`saleid`:1003,`num`:1}}}"))
                                             << QStringList{"甲|1003|1|星星|1.23457e+06|"};
        QTest::newRow("unknown gift") << QByteArray(q("{`sid`:41016,`command`:1,`object`:{`data`:{`fromnick`:`乙`,`saleid`:77,`num`:1}}}"))
                                      << QStringList{"乙|77|1|||"};
        QTest::newRow("no sale id") << QByteArray(q("{`sid`:41016,`command`:1,`object`:{`data`:{`fromnick`:`乙`,`num`:1}}}"))
                                    << QStringList{"乙|-1|1|||"};
        // The batch list may sit directly in the object or inside its data, as in the next row.
        // Both give one record per item, in list order.
        QTest::newRow("batch in the object")
            << QByteArray(q("{`sid`:41159,`command`:1,`object`:{`bc_list`:[{`fromnick`:`a`,`saleid`:1001,`num`:1},"
                          "{`fromnick`:`b`,`saleid`:77,`num`:3},{`fromnick`:`c`,`saleid`:1003,`num`:9}]}}"))
            << QStringList{"a|1001|1|火箭|50000|r.png", "b|77|3|||", "c|1003|9|星星|1.23457e+06|"};
        QTest::newRow("batch in data")
            << QByteArray(q("{`sid`:41159,`command`:1,`object`:{`data`:{`bc_list`:[{`fromnick`:`a`,`saleid`:1001,`num`:1},"
                          "{`fromnick`:`b`,`saleid`:1001,`num`:2}]}}}"))
            << QStringList{"a|1001|1|火箭|50000|r.png", "b|1001|2|火箭|50000|r.png"};
    }
    void gifts()
    {
        QFETCH(QByteArray, posted);
        QFETCH(QStringList, expected);
        write(posted);
        QStringList got;
        for (const Out &o : m_out) {
            QCOMPARE(o.kind, int(DanMuGift));
            QCOMPARE(o.event(), QStringLiteral("GiftBarrage"));
            const QJsonObject d = o.data();
            QCOMPARE(d.value("type").toString(), QStringLiteral("2"));
            QCOMPARE(d.value("giftType").toString(), QStringLiteral("0"));
            got << QStringList{d.value("name").toString(), d.value("giftId").toString(), d.value("giftCount").toString(),
                               d.value("giftName").toString(), d.value("giftPrice").toString(), d.value("giftIcon").toString()}
                       .join('|');
        }
        // Also catches a message that produced nothing: the loop would then check no record, but
        // the expected list is never empty.
        QCOMPARE(got, expected);
    }

    // Figures build up across messages: each update changes its own value and sends the whole set,
    // so 400 online still carries the 55 followers from earlier.
    void roomFigures()
    {
        write(q("{`sid`:6144,`command`:9,`object`:{`usercount`:321}}"));
        write(q("{`sid`:40962,`command`:3,`object`:{`follower_num`:55}}"));
        write(q("{`sid`:6144,`command`:1,`object`:{`key`:`abc`}}"));
        write(q("{`sid`:6144,`command`:9,`object`:{`usercount`:400}}"));
        write(q("{`sid`:6144,`command`:2,`object`:null}"));
        QCOMPARE(m_figures.size(), 5);
        // Reads the list at call time, so the same helper also reaches the sixth entry, added
        // after the reset.
        const auto figure = [this](int i) { return QJsonDocument::fromJson(m_figures[i].toUtf8()).object(); };
        QCOMPARE(figure(0).value("online").toString(), QStringLiteral("321"));
        QCOMPARE(figure(0).value("attention").toString(), QStringLiteral("0"));
        QCOMPARE(figure(1).value("attention").toString(), QStringLiteral("55"));
        // Compares whole objects, so a field that changed with every send, such as a time, would
        // break this.
        QCOMPARE(figure(2), figure(1)); // the key reply re-sends the last figures
        QCOMPARE(figure(3).value("online").toString(), QStringLiteral("400"));
        QCOMPARE(figure(3).value("attention").toString(), QStringLiteral("55"));
        QCOMPARE(figure(4).value("isLive").toString(), QStringLiteral("1"));
        QCOMPARE(figure(4).value("weight").toString(), QStringLiteral("0"));
        // After the reset the online count is 0 again, where 400 would otherwise be carried over.
        // The message that follows has no object at all and still sends figures.
        m_writer->resetFigures();
        write(q("{`sid`:6144,`command`:2}"));
        QCOMPARE(figure(5).value("online").toString(), QStringLiteral("0"));
        QVERIFY(m_out.isEmpty());
    }

    // Neither sink may be called for these. The sid must be a JSON number, and a message naming it
    // twice is dropped whole even though both values agree.
    void ignored_data()
    {
        QTest::addColumn<QByteArray>("posted");
        QTest::newRow("progress note") << QByteArray("onGetKey");
        QTest::newRow("hyphens") << QByteArray("---------------------------");
        QTest::newRow("enter-room map") << QByteArray(q("{`roomId`:1,`cid`:2,`gametype`:3}"));
        QTest::newRow("sid as text") << QByteArray(q("{`sid`:`515`,`object`:{`msg`:[{`4`:`x`}]}}"));
        QTest::newRow("other sid") << QByteArray(q("{`sid`:6145,`object`:{`usercount`:1}}"));
        QTest::newRow("not json") << QByteArray("{\"sid\":515,");
        QTest::newRow("duplicate keys") << QByteArray(q("{`sid`:515,`sid`:515,`object`:{`msg`:[{`4`:`x`}]}}"));
    }
    void ignored()
    {
        QFETCH(QByteArray, posted);
        write(posted);
        QVERIFY(m_out.isEmpty());
        QVERIFY(m_figures.isEmpty());
    }

    // The platform field comes from the word given to the constructor. The figures sink may be
    // null, in which case a figures message is passed over without a call.
    void recordWordIsTheWritersOwn()
    {
        Rara::WyccRecordWriter huomao(QStringLiteral("huomao"), [this](const QString &t, int k) { m_out.append({t, k}); },
                                      nullptr, giftOf);
        huomao.write(q("{`sid`:515,`object`:{`msg`:[{`4`:`x`,`7`:{`130`:1,`197`:`n`}}]}}"));
        huomao.write(q("{`sid`:6144,`object`:{`usercount`:1}}")); // no figures sink: nothing
        QCOMPARE(m_out.size(), 1);
        QCOMPARE(m_out[0].data().value("platform").toString(), QStringLiteral("huomao"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// below it; the test slots are found through that meta-object.
LY_TEST_MAIN(TestWyccRecordWriter)
#include "tst_WyccRecordWriter.moc"
