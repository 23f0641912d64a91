/*
 * Checks the text table behind getTranlation: which keys resolve, the exact wording and
 * placeholders of their texts, and what comes back for keys it does not hold. Qt Test runs the
 * private slots one by one; a slot with a twin ending in _data runs once per row that twin adds,
 * fetching the columns by name. Some tests build their own LYTranslation and others use the shared
 * instance(), so both ways of reaching the table are exercised. The key list and fixed texts come
 * from the test data header as UTF-16 strings.
 */
#include "LYTranslation.h"
#include "LYTestMain.h"
#include "LYTranslationTestData.h"

#include <QRegularExpression>
#include <QSet>
#include <thread>
#include <vector>

namespace {

// Reads up to the terminating zero, since no length is passed.
QString fromU16(const char16_t *s)
{
    return QString::fromUtf16(s);
}

} // namespace

class TestLYTranslation : public QObject
{
    Q_OBJECT
private slots:
    void everyKeyHasAText()
    {
        LYTranslation table;
        QSet<QString> seen;
        for (const char16_t *k : kAllTextKeys) {
            const QString key = fromU16(k);
            // The set drops duplicates, so a key listed twice in kAllTextKeys leaves the count
            // below 786 even though every lookup succeeds. Adding or removing a key means changing
            // that number too.
            seen.insert(key);
            const QString text = table.getTranlation(key);
            // A missing key is returned unchanged, so a text equal to its key counts as missing.
            if (text.isEmpty() || text == key)
                QFAIL(qPrintable(QStringLiteral("no text for ") + key));
        }
        QCOMPARE(seen.size(), 786);
    }

    void fixedTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        for (const LYTextEntry &e : kFixedTexts)
            QTest::newRow(QString::fromUtf16(e.key).toLatin1().constData()) << fromU16(e.key) << fromU16(e.text);
    }

    void fixedTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(LYTranslation::instance()->getTranlation(key), text);
    }

    // Blanks and the two kinds of tilde are part of what callers show.
    void edgesOfTexts()
    {
        LYTranslation t;
        QVERIFY(t.getTranlation(QStringLiteral("LYMoney")).startsWith(QStringLiteral("  ")));
        // U+FF5E is the fullwidth tilde, a different character from the ASCII one checked below.
        QVERIFY(t.getTranlation(QStringLiteral("LYIsWebAnchor")).endsWith(QChar(0xFF5E)));
        for (const char *k : {"LYNotAllowLive", "LYLoadDataFailed", "LYPleaseRoomName", "LYPleaseGameName",
                              "LYSetChannelFailed"}) {
            const QString text = t.getTranlation(QString::fromLatin1(k));
            // The second condition limits the ending to exactly one tilde: "~" passes, "~~" fails.
            QVERIFY2(text.endsWith(QLatin1Char('~')) && !text.endsWith(QStringLiteral("~~")), k);
        }
        QVERIFY(t.getTranlation(QStringLiteral("LYChannelSetting")).endsWith(QStringLiteral("请稍等~~~")));
    }

    void placeholdersFill_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("a1");
        QTest::addColumn<QString>("a2");
        QTest::addColumn<QString>("expected");
        // Plain literals streamed into a row are stored as QString, which matches the column type.
        // The blank at the end of the expected text is significant.
        QTest::newRow("speech for chat") << "LYDanMuTTS" << "小明" << "你好" << QStringLiteral("小明 说 你好 ");
        QTest::newRow("speech for gift") << "LYThanksGiftTTS" << "小明" << "火箭" << QStringLiteral("感谢 小明 送出的 火箭 ");
        QTest::newRow("dropped frames keeps per-cent") << "LYDroppedFrames" << "12" << "0.5"
                                                      << QStringLiteral("丢帧: 12 (0.5%)");
        // Arguments go in by number, not by position: a1 = 3 fills %1 at the end, while a2 = 10
        // fills %2, which comes first in the sentence.
        QTest::newRow("reconnect: %2 before %1") << "Basic.StatusBar.Reconnecting" << "3" << "10"
                                                 << QStringLiteral("断开, 重新连接在 10 秒内 (尝试 3)");
    }

    void placeholdersFill()
    {
        QFETCH(QString, key);
        QFETCH(QString, a1);
        QFETCH(QString, a2);
        QFETCH(QString, expected);
        // The two-argument arg() replaces both markers in one pass, so a percent sign inside a1 is
        // not taken for a marker.
        QCOMPARE(LYTranslation::instance()->getTranlation(key).arg(a1, a2), expected);
    }

    // Texts whose wording is ours must still carry the placeholders the main
    // program fills.
    void placeholderForms()
    {
        LYTranslation t;
        for (const char *k : {"Basic.Settings.Output.Simple.Warn.VideoBitrate",
                              "Basic.Settings.Output.Simple.Warn.AudioBitrate"}) {
            const QString text = t.getTranlation(QString::fromLatin1(k));
            QCOMPARE(text.count(QStringLiteral("%1")), 2);
            // One arg() call replaces every occurrence of %1, so the same bitrate must show up
            // twice.
            QCOMPARE(text.arg(QStringLiteral("2500")).count(QStringLiteral("2500")), 2);
        }
        QVERIFY(t.getTranlation(QStringLiteral("LYlyvADIndex")).contains(QStringLiteral("%1")));

        const QStringList specifiers{"%CCYY", "%YY", "%MM", "%DD", "%hh", "%mm", "%ss", "%%", "%a", "%A", "%b", "%B",
                                "%d", "%H", "%I", "%m", "%M", "%p", "%S", "%y", "%Y", "%z", "%Z"};
        const QStringList lines = t.getTranlation(QStringLiteral("FilenameFormatting.TT")).split(QLatin1Char('\n'));
        // Must come before the loop: a mismatch leaves the test here, which keeps lines[i] in
        // range. A trailing newline would add an empty last line and fail as well.
        QCOMPARE(lines.size(), specifiers.size());
        for (int i = 0; i < specifiers.size(); ++i) {
            // The two tabs after the specifier tell %m from %mm, which a bare prefix check would
            // confuse.
            QVERIFY2(lines[i].startsWith(specifiers[i] + QStringLiteral("\t\t")), qPrintable(lines[i]));
            // Some description must follow the tabs: for %a, with 2 characters, the line needs at
            // least 5.
            QVERIFY(lines[i].size() > specifiers[i].size() + 2);
        }

        const QString completer = t.getTranlation(QStringLiteral("FilenameFormatting.completer"));
        // The parentheses around the braced list keep its commas from splitting the macro's
        // arguments.
        QCOMPARE(completer.split(QLatin1Char('\n')),
                 QStringList({"%CCYY-%MM-%DD %hh-%mm-%ss", "%YY-%MM-%DD %hh-%mm-%ss", "%Y-%m-%d %H-%M-%S",
                              "%y-%m-%d %H-%M-%S", "%a %Y-%m-%d %H-%M-%S", "%A %Y-%m-%d %H-%M-%S",
                              "%Y-%b-%d %H-%M-%S", "%Y-%B-%d %H-%M-%S", "%Y-%m-%d %I-%M-%S-%p",
                              "%Y-%m-%d %H-%M-%S-%z", "%Y-%m-%d %H-%M-%S-%Z"}));
    }

    // Mostly near misses of real keys: lookup is exact, with no case folding, trimming or prefix
    // matching.
    void unknownKeyComesBackUnchanged_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("unknown") << QStringLiteral("NoSuchKey");
        QTest::newRow("other case") << QStringLiteral("ok");
        QTest::newRow("other case, dotted") << QStringLiteral("basic.main.scenes");
        QTest::newRow("leading blank") << QStringLiteral(" OK");
        QTest::newRow("trailing blank") << QStringLiteral("LYIntoRoom ");
        QTest::newRow("prefix of a key") << QStringLiteral("Basic.Main");
        QTest::newRow("wall title not in table") << QStringLiteral("LYWYCCDanmu");
        QTest::newRow("non-ASCII") << QStringLiteral("斗鱼");
        QTest::newRow("blank") << QStringLiteral(" ");
    }

    void unknownKeyComesBackUnchanged()
    {
        QFETCH(QString, key);
        LYTranslation t;
        // Repeated because a first miss that altered the table would only show in a later answer.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(t.getTranlation(key), key);
        // Asking for it did not add it: the known keys still resolve as before.
        QCOMPARE(t.getTranlation(QStringLiteral("OK")), QStringLiteral("确定"));
    }

    void emptyKeyGivesEmptyText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("null") << QString();
        QTest::newRow("empty") << QString(QLatin1String(""));
    }

    void emptyKeyGivesEmptyText()
    {
        QFETCH(QString, key);
        const QString text = LYTranslation::instance()->getTranlation(key);
        QVERIFY(text.isEmpty());
        // Checked separately because isEmpty() is also true for a null string. In the null row,
        // handing the key straight back would fail here.
        QVERIFY(!text.isNull());
    }

    void instanceIsOnePerModule()
    {
        // Two null pointers would compare equal below, so null is ruled out first.
        QVERIFY(LYTranslation::instance() != nullptr);
        QCOMPARE(LYTranslation::instance(), LYTranslation::instance());
    }

    void lookupsFromSeveralThreadsAgree()
    {
        LYTranslation *table = LYTranslation::instance();
        QStringList expected;
        // Resolved on this thread before the others start, giving them a fixed reference.
        for (const char16_t *k : kAllTextKeys)
            expected << table->getTranlation(fromU16(k));

        constexpr int kThreads = 4;
        // Sized up front, so each thread writes only its own element and the vector never
        // reallocates while they run; no lock is needed.
        std::vector<QStringList> results(kThreads);
        std::vector<std::thread> threads;
        for (int n = 0; n < kThreads; ++n) {
            // n is captured by value because the loop changes it while threads run; results is
            // captured by reference and must outlive them.
            threads.emplace_back([&results, table, n] {
                for (int round = 0; round < 20; ++round) {
                    QStringList got;
                    for (const char16_t *k : kAllTextKeys)
                        got << table->getTranlation(QString::fromUtf16(k));
                    results[n] = got;
                }
            });
        }
        // Join before any comparison: a failing QCOMPARE returns at once, and destroying a
        // joinable std::thread ends the program. Joining also makes the results visible here.
        for (std::thread &t : threads)
            t.join();
        for (const QStringList &r : results)
            QCOMPARE(r, expected);
    }
};

// The class has Q_OBJECT inside a .cpp, so the moc output is included after it.
LY_TEST_MAIN_CORE(TestLYTranslation)
#include "tst_LYTranslation.moc"
