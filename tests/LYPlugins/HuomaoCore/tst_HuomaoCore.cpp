// What the plug-in reads out of the platform's pages and API answers.
#include "HuomaoPages.h"
#include "LYFakeHuomaoWeb.h"
#include "LYTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

using LYTest::LYFakeHuomaoWeb;

// Feeds fixed texts to the HuomaoPages readers and compares what comes back, with no server and no
// waiting. Each reader takes a whole page or answer as one QString and gives a value, empty or
// "-1" when it finds nothing. The settings page and its expected values both come from
// LYFakeHuomaoWeb, so a change there moves both sides together. The other tests pair a _data table
// with a test run once per row.
class TestHuomaoCore : public QObject
{
    Q_OBJECT
private slots:
    // The streamer's room-settings page as the site writes it: texts come
    // back with their entities decoded, the notice over all its lines.
    void settingsPage()
    {
        // The room address is handed in here and not fixed in the fake, so the next check must
        // find this very text in the page.
        const QString page = QString::fromUtf8(LYFakeHuomaoWeb::settingsPage(QStringLiteral("https://h.test/886699")));
        QCOMPARE(HuomaoPages::roomAddress(page), QStringLiteral("https://h.test/886699"));
        QCOMPARE(HuomaoPages::pushKey(page), QString::fromLatin1(LYFakeHuomaoWeb::kPushKey));
        QCOMPARE(HuomaoPages::currentTitle(page), QString::fromUtf8(LYFakeHuomaoWeb::kTitle));
        QCOMPARE(HuomaoPages::currentCategory(page), QString::fromLatin1(LYFakeHuomaoWeb::kCategory));
        QCOMPARE(HuomaoPages::notice(page), QString::fromUtf8(LYFakeHuomaoWeb::kNotice));
        QCOMPARE(HuomaoPages::introduction(page), QString::fromUtf8(LYFakeHuomaoWeb::kContent));
        const QList<HuomaoPages::Category> found = HuomaoPages::categories(page);
        const auto expected = LYFakeHuomaoWeb::categories();
        // A failed QCOMPARE leaves the test, so expected.at(i) in the loop stays in range.
        QCOMPARE(found.size(), expected.size());
        for (int i = 0; i < found.size(); ++i) {
            QCOMPARE(found.at(i).name, expected.at(i).first);
            QCOMPARE(found.at(i).gid, expected.at(i).second);
        }
    }

    // A logged-out page, or markers out of reach, give nothing.
    void settingsPageWithoutMarkers_data()
    {
        QTest::addColumn<QString>("page");
        // The stray value="x" has no marker before it, so a reader that took the first value
        // attribute would fail here.
        QTest::newRow("logged out") << QStringLiteral("<html><body>请先登录 value=\"x\"</body></html>");
        // 80 blanks follow the marker's tag, so the value attribute starts at the 81st character
        // after it and the key must not be found.
        QTest::newRow("key beyond 80 characters")
            << QStringLiteral("<div class=\"liu-box\">") + QString(80, QLatin1Char(' ')) + QStringLiteral("value=\"k\"");
        QTest::newRow("empty textareas") << QStringLiteral("<textarea name=\"notice\"></textarea><textarea name=\"content\"></textarea>");
    }
    void settingsPageWithoutMarkers()
    {
        QFETCH(QString, page);
        // QString treats null and empty as equal, so a reader may return either.
        QCOMPARE(HuomaoPages::pushKey(page), QString());
        QCOMPARE(HuomaoPages::roomAddress(page), QString());
        QCOMPARE(HuomaoPages::currentTitle(page), QString());
        QCOMPARE(HuomaoPages::currentCategory(page), QString());
        QCOMPARE(HuomaoPages::notice(page), QString());
        QCOMPARE(HuomaoPages::introduction(page), QString());
        QVERIFY(HuomaoPages::categories(page).isEmpty());
    }

    void channelInfo_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("nickname");
        QTest::newRow("room page, \"};\" inside a value") << QString::fromUtf8(LYFakeHuomaoWeb::roomPage())
                                                          << QString::fromUtf8(LYFakeHuomaoWeb::kNickname);
        QTest::newRow("no blank around \"=\"") << QStringLiteral("channelOneInfo={\"nickname\":\"a\"};") << "a";
        QTest::newRow("no marker") << QStringLiteral("var info = {\"nickname\":\"a\"};") << "";
        QTest::newRow("no object after it") << QStringLiteral("channelOneInfo = null;") << "";
        // The closing brace is absent, so nothing is given, not even the complete nickname before
        // the cut.
        QTest::newRow("cut short") << QStringLiteral("channelOneInfo = {\"nickname\":\"a\"") << "";
        // An array gives an empty text through toString(), so this row fails only if the second
        // value, "a", is taken.
        QTest::newRow("a key named twice") << QStringLiteral("channelOneInfo = {\"nickname\":[1],\"nickname\":\"a\"};")
                                           << "";
    }
    void channelInfo()
    {
        QFETCH(QString, page);
        QTEST(HuomaoPages::channelInfo(page).value(QStringLiteral("nickname")).toString(), "nickname");
    }

    void roomNumber_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("number");
        QTest::newRow("room address") << "https://www.huomao.com/123456" << "123456";
        QTest::newRow("address host, digits in the path only") << "http://127.0.0.1:8080/886699" << "886699";
        // The digits of the path count and those of the query do not: 77, not 771 or 1.
        QTest::newRow("deeper path") << "https://h.test/abc/77?x=1" << "77";
        QTest::newRow("no scheme") << "www.huomao.com/42" << "42";
        // Of 20 digits the first 15 are kept, the same limit the fuzzer checks.
        QTest::newRow("at most 15 digits") << "https://h.test/12345678901234567890" << "123456789012345";
        QTest::newRow("no digits") << "https://h.test/room" << "";
        // These are digits to Unicode, and QChar::isDigit() would accept them, but only ASCII ones
        // may end up in a number.
        QTest::newRow("full-width digits") << "https://h.test/\uFF11\uFF12" << "";
    }
    void roomNumber()
    {
        QFETCH(QString, room);
        QTEST(HuomaoPages::roomNumber(room), "number");
    }

    void roomFigures_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("figures"); // attention, online, weight, isLive
        // The answer's names differ from the record's: desrc_count 765 becomes attention, views
        // 4321 online, experience 98765 weight.
        QTest::newRow("all there")
            << "{\"data\":{\"is_live\":1,\"views\":4321,\"desrc_count\":765,\"experience\":98765}}"
            << QStringList{"765", "4321", "98765", "1"};
        QTest::newRow("no data") << "{\"status\":false}" << QStringList{"-1", "-1", "-1", "-1"};
        // A figure must be a JSON number. The text "5" is not converted and counts as missing.
        QTest::newRow("numbers as texts") << "{\"data\":{\"is_live\":\"1\",\"views\":\"5\"}}"
                                          << QStringList{"-1", "-1", "-1", "-1"};
        QTest::newRow("not JSON") << "<html>busy</html>" << QStringList{"-1", "-1", "-1", "-1"};
    }
    void roomFigures()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, figures);
        const QJsonObject r = QJsonDocument::fromJson(HuomaoPages::roomFigures(answer).toUtf8()).object();
        // Exactly four members, so a figure that is not known must be written as "-1" and not left
        // out.
        QCOMPARE(r.size(), 4);
        // toString() gives an empty text for a JSON number, so the figures must be stored as
        // texts. The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{r.value("attention").toString(), r.value("online").toString(), r.value("weight").toString(),
                              r.value("isLive").toString()}),
                 figures);
    }

    void entities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("named") << "a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;" << "a & b <c> \"d\" 'e'";
        QTest::newRow("numeric") << "&#20320;&#x597D;&#X21;" << "你好!";
        // 1114112 is 0x110000, one past the last code point U+10FFFF, so the entity is left as
        // written.
        QTest::newRow("beyond Unicode stays") << "&#1114112;" << "&#1114112;";
        QTest::newRow("unknown stays") << "&copy; &amp" << "&copy; &amp";
        // Decoding is a single pass: &amp; turns into &, and the &lt; this forms is not decoded
        // again.
        QTest::newRow("decoded once") << "&amp;lt;" << "&lt;";
    }
    void entities()
    {
        QFETCH(QString, text);
        QTEST(HuomaoPages::decodeEntities(text), "decoded");
    }
};

LY_TEST_MAIN_CORE(TestHuomaoCore)
#include "tst_HuomaoCore.moc"
