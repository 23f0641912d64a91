/*
 * Checks one wall from the record text that comes in to what leaves it: coloured paragraphs,
 * speech signals, ledger rows and queued animations. Records are made with the library's writer,
 * passed to showDanmuText with a kind number, and read back from the text document, signal spies,
 * the database or the animation's queue lengths. Further tests cover the window itself, its stored
 * geometry and the group that routes records by room address. Waits are shortened, lengthened or
 * frozen before a wall is built, so that results do not hang on machine speed.
 */
#include "GiftFSM.h"
#include "LYDanMuRecord.h"
#include "LYDanMuUI.h"
#include "LYDanMuUIGroup.h"
#include "LYDataBase.h"
#include "LYGiftAnimation.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "LYWallFixtures.h"

#include <LYConfig.h>

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

namespace {

using Spans = QList<QPair<QString, QString>>;

// The record does not hold the kind under which it will be shown, so one record can be tried under
// several kinds.
QString chat(const QString &name, const QString &message)
{
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("1"), QStringLiteral("douyu"));
    d.name = name;
    d.message = message;
    return LYDanMuRecord::write(LYDanMuRecord::barrage(), d);
}

// Count and price are texts, as in the record itself; the tests later find them in the ledger in
// the same spelling.
QString giftRecord(const QString &user, const QString &gift, const QString &count, const QString &price = "1")
{
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("4"), QStringLiteral("douyu"));
    d.name = user;
    d.giftName = gift;
    d.giftCount = count;
    d.giftPrice = price;
    return LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d);
}

QString entryRecord(const QString &noble)
{
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("3"), QStringLiteral("douyu"));
    d.name = QStringLiteral("vip");
    d.noble = noble;
    // The symbol is set in every entry record, so in the table of entries the noble value alone
    // decides the outcome.
    d.hasNobleSymbol = true;
    d.nobleSymbol = QStringLiteral("子爵");
    return LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d);
}

QTextEdit *view(LYDanMuUI &w)
{
    return w.findChild<QTextEdit *>(QStringLiteral("textEdit"));
}

// Found by object name, which lets a test stop or end the wait itself. Null if the wall has no
// such timer, so the callers check it.
QTimer *comboTimer(LYDanMuUI &w)
{
    return w.findChild<QTimer *>(QStringLiteral("wallComboTimer"));
}

QString labelText(LYDanMuUI &w, const char *name)
{
    return w.findChild<QLabel *>(QLatin1String(name))->text();
}

// The coloured pieces of the last paragraph.
Spans lastParagraph(LYDanMuUI &w)
{
    // The document ends in an empty paragraph after the last record, so the search steps back one
    // block when it lands there.
    QTextBlock block = view(w)->document()->lastBlock();
    if (block.text().isEmpty())
        block = block.previous();
    Spans spans;
    // A fragment is a run of text in one format, so neighbouring pieces of the same colour come
    // out as one span. Colours are read as lower-case "#rrggbb".
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        spans.append({f.charFormat().foreground().color().name(), f.text()});
    }
    return spans;
}

// Counts on the default database connection, so a ledger must have been opened before. The
// condition is appended as it is and needs its own leading blank.
int rows(const QString &where = QString())
{
    QSqlQuery q(QStringLiteral("select count(*) from Gifts_Census") + where);
    // -1 for a query that failed, so that a missing table is not taken for an empty one.
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestLYDanMuUI : public QObject
{
    Q_OBJECT
private slots:
    // A new directory for every row, so ledger rows and window places from one row cannot reach
    // the next.
    void init() { m_appData.reset(new LYTest::LYTempAppData); }
    void cleanup() { m_appData.reset(); }

    void paragraphsByKind_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("kind");
        QTest::addColumn<Spans>("spans");
        // The same record goes through most kinds below, which shows that the kind alone picks the
        // colours and the layout.
        const QString abc = chat(QStringLiteral("abc"), QStringLiteral("hi"));
        QTest::newRow("1 notice") << "进入房间" << 1 << Spans{{"#62fff5", "进入房间"}};
        QTest::newRow("2 anchor") << abc << 2 << Spans{{"#ff81f9", "abc : hi"}};
        QTest::newRow("3") << abc << 3 << Spans{{"#9dbded", "abc : hi"}};
        QTest::newRow("4 chat") << abc << 4 << Spans{{"#62fff5", "abc "}, {"#f8f8ff", ": hi"}};
        // The colon in the name must not be taken for the separator: the first span is "a:b", not
        // "a".
        QTest::newRow("4 name with colon") << chat("a:b", "hi") << 4 << Spans{{"#62fff5", "a:b "}, {"#f8f8ff", ": hi"}};
        // Names and messages come from viewers, so tags and entities have to show as typed instead
        // of being rendered.
        QTest::newRow("4 markup stays text")
            << chat("<img src=x>", "<b>&amp;'\"") << 4
            << Spans{{"#62fff5", "<img src=x> "}, {"#f8f8ff", ": <b>&amp;'\""}};
        QTest::newRow("5 manager") << abc << 5 << Spans{{"#ff3e3d", "abc : hi"}};
        QTest::newRow("6") << "line" << 6 << Spans{{"#ffffff", "line"}};
        QTest::newRow("7 status") << "connected" << 7 << Spans{{"#ff9932", "connected"}};
        QTest::newRow("9 gift") << giftRecord("ann", "rose", "3") << 9
                                << Spans{{"#62fff5", "ann"}, {"#f8f8ff", " 送出了 "}, {"#ff3e3d", "rose * 3"}};
        QTest::newRow("8 like a gift") << giftRecord("ann", "rose", "1") << 8
                                       << Spans{{"#62fff5", "ann"}, {"#f8f8ff", " 送出了 "}, {"#ff3e3d", "rose * 1"}};
        QTest::newRow("11 special") << abc << 11 << Spans{{"#62fff5", " hi"}};
        QTest::newRow("12 unknown") << "raw" << 12 << Spans{{"#ffffff", "raw"}};
        QTest::newRow("0 unknown") << "raw" << 0 << Spans{{"#ffffff", "raw"}};
        // Unreadable JSON still gives a paragraph, with name and message both empty and just the
        // separator left.
        QTest::newRow("not json") << "{oops" << 5 << Spans{{"#ff3e3d", " : "}};
        // The first "data" is a list and the second an object. The object's name and message do
        // not appear, so the line shows only the separator.
        QTest::newRow("key named twice") << R"({"data":[1],"data":{"name":"abc","message":"hi"}})" << 4
                                         << Spans{{"#f8f8ff", ": "}};
    }
    void paragraphsByKind()
    {
        QFETCH(QString, record);
        QFETCH(int, kind);
        QFETCH(Spans, spans);
        LYDanMuUI w;
        w.showDanmuText(record, kind);
        QCOMPARE(w.lineCount(), 1);
        Spans shown = lastParagraph(w);
        // HTML drops blanks at a paragraph's edges; compare them trimmed there.
        QCOMPARE(shown.size(), spans.size());
        for (int i = 0; i < spans.size(); ++i) {
            QCOMPARE(shown[i].first, spans[i].first);
            QCOMPARE(shown[i].second.trimmed(), spans[i].second.trimmed());
        }
    }

    void recordsWithoutParagraph_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("entries");
        QTest::newRow("empty text") << "" << 4 << 0;
        // A gift without user and gift name is dropped, although its kind would otherwise give a
        // paragraph.
        QTest::newRow("empty gift") << giftRecord("", "", "0") << 9 << 0;
        // Noble 0, an empty one and a word all count as no noble. Only the 3 in the last row
        // queues a banner, and even that adds no paragraph.
        QTest::newRow("entry noble 0") << entryRecord("0") << 10 << 0;
        QTest::newRow("entry noble empty") << entryRecord("") << 10 << 0;
        QTest::newRow("entry noble not a number") << entryRecord("duke") << 10 << 0;
        QTest::newRow("entry noble 3") << entryRecord("3") << 10 << 1;
    }
    void recordsWithoutParagraph()
    {
        QFETCH(QString, record);
        QFETCH(int, kind);
        QFETCH(int, entries);
        // In force before the wall is built, since the wall takes its waits from these values;
        // declared first, it also outlives the wall.
        LYWallTest::Timings t(LYWallTest::frozen());
        LYDanMuUI w;
        // None of the switches matters for the banner.
        w.showDanmuText(record, kind);
        QCOMPARE(w.lineCount(), 0);
        QCOMPARE(view(w)->toPlainText(), QString());
        QCOMPARE(w.giftAnimation()->queuedEntries(), entries);
    }

    void keepsTheLast500Paragraphs()
    {
        LYDanMuUI w;
        for (int i = 1; i <= 501; ++i)
            w.showDanmuText(QStringLiteral("line %1").arg(i), 6);
        QCOMPARE(w.lineCount(), 500);
        QTextDocument *doc = view(w)->document();
        QCOMPARE(doc->firstBlock().text(), QStringLiteral("line 2"));
        QCOMPARE(doc->blockCount(), 501); // and the empty one after the last
        // An undo history would hold on to the removed paragraphs, and memory would grow although
        // the view stays short.
        QVERIFY(!doc->isUndoAvailable());
    }

    // Records of one frame reach the view as one insertion and one removal
    // of the oldest, so the view lays out once per frame, not per record.
    void oneFrameIsOneEdit()
    {
        LYDanMuUI w;
        // Fills the view to its limit first, so that each further line forces an old one out.
        for (int i = 1; i <= 500; ++i)
            w.showDanmuText(QStringLiteral("line %1").arg(i), 6);
        QCOMPARE(w.lineCount(), 500);
        QTextDocument *doc = view(w)->document();
        // Watches the document only from here on, leaving out the edits that filled it.
        QSignalSpy edits(doc, &QTextDocument::contentsChange);
        for (int i = 501; i <= 600; ++i)
            w.showDanmuText(QStringLiteral("line %1").arg(i), 6);
        // The event loop runs until the view has caught up by itself. With 600 lines added and 500
        // kept, the first one left is 101.
        QTRY_COMPARE_WITH_TIMEOUT(doc->firstBlock().text(), QStringLiteral("line 101"), 10000);
        // contentsChange fires once for each edit: one insertion of 100 lines and one removal of
        // 100. The count is taken before lineCount() is asked.
        QCOMPARE(edits.count(), 2);
        QCOMPARE(doc->lastBlock().previous().text(), QStringLiteral("line 600"));
        QCOMPARE(doc->blockCount(), 501);
        QCOMPARE(w.lineCount(), 500);
    }

    // Blanks show as rich text shows them, and a record stays one paragraph
    // whatever breaks its message holds.
    void recordStaysOneParagraph_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line break") << "x\ny" << "a : x y";
        // Four characters of different blanks shrink to a single one, as in HTML.
        QTest::newRow("CR LF, tab and a run of blanks") << "x\r\n\t  y" << "a : x y";
        QTest::newRow("paragraph and line separators") << QStringLiteral("x\u2029y\u2028z") << "a : x y z";
        // Non-breaking spaces are not part of that rule: both must survive, and neither may be
        // turned into an ordinary blank.
        QTest::newRow("non-breaking spaces stay") << QStringLiteral("x\u00a0\u00a0y") << QStringLiteral("a : x\u00a0\u00a0y");
        // QTextDocument uses U+FDD0 and U+FDD1 internally for the start and end of frames. In a
        // message they are to act as plain blanks.
        QTest::newRow("frame marks") << QStringLiteral("x\uFDD0y\uFDD1z") << "a : x y z";
    }
    void recordStaysOneParagraph()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        LYDanMuUI w;
        // The two blanks before the name vanish at the paragraph's edge, while the name still
        // comes out whole as "a".
        w.showDanmuText(chat(QStringLiteral("  a"), message), 4);
        QCOMPARE(w.lineCount(), 1);
        QTextDocument *doc = view(w)->document();
        // The record's own paragraph and the empty one after it; a break that got through would
        // make a third.
        QCOMPARE(doc->blockCount(), 2);
        QCOMPARE(doc->firstBlock().text(), shown);
    }

    // No message can push the view past its 500 paragraphs: every character
    // that the text view turns into a paragraph break, a flood of them.
    void breaksCannotGrowTheView_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::newRow("line feed") << QStringLiteral("\n");
        QTest::newRow("carriage return") << QStringLiteral("\r");
        QTest::newRow("CR LF") << QStringLiteral("\r\n");
        QTest::newRow("paragraph separator") << QStringLiteral("\u2029");
        QTest::newRow("line separator") << QStringLiteral("\u2028");
        QTest::newRow("frame start") << QStringLiteral("\uFDD0");
        QTest::newRow("frame end") << QStringLiteral("\uFDD1");
    }
    void breaksCannotGrowTheView()
    {
        QFETCH(QString, mark);
        LYDanMuUI w;
        // The marks stand in the middle, with text after them, so trimming at the edges cannot
        // hide a break. Of m0 to m2999 the last 500 remain, which is m2500 to m2999.
        for (int i = 0; i < 3000; ++i)
            w.showDanmuText(chat(QStringLiteral("a"), QStringLiteral("m%1").arg(i) + mark + mark + QStringLiteral("end")), 4);
        QCOMPARE(w.lineCount(), 500);
        QTextDocument *doc = view(w)->document();
        QCOMPARE(doc->blockCount(), 501);
        QCOMPARE(doc->firstBlock().text(), QStringLiteral("a : m2500 end"));
        QCOMPARE(doc->lastBlock().previous().text(), QStringLiteral("a : m2999 end"));
    }

    // Speech is offered for kinds 3, 4 and 5 while the switch is on. Kinds 2 and 11 show text but
    // are not offered.
    void chatSpeech_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("offered");
        QTest::newRow("4 on") << 4 << true << true;
        QTest::newRow("3 on") << 3 << true << true;
        QTest::newRow("5 on") << 5 << true << true;
        QTest::newRow("4 off") << 4 << false << false;
        QTest::newRow("2 on") << 2 << true << false;
        QTest::newRow("11 on") << 11 << true << false;
    }
    void chatSpeech()
    {
        QFETCH(int, kind);
        QFETCH(bool, on);
        QFETCH(bool, offered);
        LYDanMuUI w;
        w.setIsStartBroadcastBarrage(on);
        QSignalSpy spy(&w, &LYDanMuUI::barrageBroadcastSignal);
        w.showDanmuText(chat(QStringLiteral("abc"), QStringLiteral("hi")), kind);
        QCOMPARE(spy.count(), offered ? 1 : 0);
        if (offered) {
            const BarrageInfo b = spy.at(0).at(0).value<BarrageInfo>();
            // The blanks beside the colon stay in the two parts, so a receiver that compares names
            // has to allow for the trailing one.
            QCOMPARE(b.name, QStringLiteral("abc "));
            QCOMPARE(b.message, QStringLiteral(" hi"));
        }
    }

    // The combo's wait is a timer the row stops and ends itself, so that a
    // loaded machine, which only delays timers, cannot end a wait early or
    // late.
    void comboMergesAStreak()
    {
        LYWallTimings slow;
        // One hour in milliseconds: the wait cannot run out during the test, so it ends only when
        // endWait ends it.
        slow.comboMs = 3600 * 1000;
        LYWallTest::Timings t(slow);
        LYDataBase ledger;
        QVERIFY(ledger.initDataBase());
        LYDanMuUI w;
        w.setDanMuUrl(QStringLiteral("https://www.douyu.com/1"));
        w.setIsStartBroadcastGift(true);
        QSignalSpy spy(&w, &LYDanMuUI::giftInfoCountSignal);
        QTimer *combo = comboTimer(w);
        QVERIFY(combo);
        // Confirms that the wall took over the changed timing; without that the steps below would
        // race a real wait.
        QCOMPARE(combo->interval(), slow.comboMs);
        w.showDanmuText(giftRecord("ann", "rose", "2"), 9);
        QVERIFY(combo->isActive());
        // Stopped by hand: a wait running again can only be the streak's.
        combo->stop();
        // The same user and gift again: the wait restarts and nothing is spoken yet.
        w.showDanmuText(giftRecord("ann", "rose", "5"), 9);
        QVERIFY2(combo->isActive(), "the streak's wait did not start again");
        QCOMPARE(spy.count(), 0);
        LYWallTest::endWait(combo);
        QCOMPARE(spy.count(), 1);
        // The streak is announced with the count of its first record: 2, not the later 5 and not
        // the sum 7.
        QCOMPARE(spy.at(0).at(0).value<GiftInfo>().count, 2);
        // Another gift flushes the pending one at once.
        w.showDanmuText(giftRecord("ann", "rose", "1"), 9);
        // The pending gift from ann goes out immediately, so the count rises to 2 while bob's gift
        // starts a wait of its own.
        w.showDanmuText(giftRecord("bob", "kiss", "1"), 9);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<GiftInfo>().userName, QStringLiteral("ann"));
        LYWallTest::endWait(combo);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(0).value<GiftInfo>().userName, QStringLiteral("bob"));
        QCOMPARE(rows(), 4); // every gift is recorded, merged or not
    }

    // The wait is over once its timer has run (it stops itself), however
    // late a loaded machine runs it: here the GUI thread is held past the
    // wait's end, as a loaded machine holds it.
    void comboWithoutPlatformSaysNothing_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::newRow("at the machine's pace") << 0;
        QTest::newRow("GUI thread held 400 ms") << 400;
    }
    void comboWithoutPlatformSaysNothing()
    {
        QFETCH(int, heldMs);
        LYWallTimings fast;
        fast.comboMs = 50;
        LYWallTest::Timings t(fast);
        LYDanMuUI w;
        w.setIsStartBroadcastGift(true);
        QSignalSpy spy(&w, &LYDanMuUI::giftInfoCountSignal);
        QTimer *combo = comboTimer(w);
        QVERIFY(combo);
        w.showDanmuText(giftRecord("ann", "rose", "2"), 9);
        QVERIFY(combo->isActive());
        if (heldMs > 0)
            QTimer::singleShot(0, [heldMs] { QThread::msleep(static_cast<unsigned long>(heldMs)); });
        QVERIFY(LYTest::waitFor([&] { return !combo->isActive(); }));
        QCOMPARE(spy.count(), 0);
        // The pending gift was cleared: the same gift again is a new streak.
        w.setDanMuUrl(QStringLiteral("https://www.douyu.com/1"));
        w.showDanmuText(giftRecord("ann", "rose", "7"), 9);
        QVERIFY(LYTest::waitFor([&] { return spy.count() == 1; }));
        // 7 shows a new streak; had the old gift still been pending, its count of 2 would have
        // been sent.
        QCOMPARE(spy.at(0).at(0).value<GiftInfo>().count, 7);
    }

    void ledgerRowsCarryTheWallsPlatformWord()
    {
        LYDataBase ledger;
        QVERIFY(ledger.initDataBase());
        LYDanMuUI w;
        // Shown before the wall has an address, so it leaves no row: the ledger needs the platform
        // word.
        w.showDanmuText(giftRecord("ann", "rose", "2"), 9); // no platform word yet
        QCOMPARE(rows(), 0);
        w.setDanMuUrl(QStringLiteral("https://www.huya.com/1"));
        w.showDanmuText(giftRecord("ann", "rose", "2", "1.5"), 9);
        // Kind 8 is recorded like kind 9, under the same platform.
        w.showDanmuText(giftRecord("bob", "car", "1", "100"), 8);
        QCOMPARE(rows(), 2);
        QCOMPARE(rows(QStringLiteral(" where platform = 'huya'")), 2);
        // Count and price are stored as the texts that came in; 1.5 is not rounded.
        QCOMPARE(rows(QStringLiteral(" where gift_price = '1.5' and gift_count = '2'")), 1);
    }

    void giftEffectsQueueBubbles()
    {
        LYWallTest::Timings t(LYWallTest::frozen());
        LYDanMuUI w;
        w.showDanmuText(giftRecord("ann", "rose", "1"), 9);
        // With effects off a gift is not queued, and switching them on later does not bring it
        // back: the next check finds 1, not 2.
        QCOMPARE(w.giftAnimation()->queuedGifts(), 0);
        w.setIsStartUFO(true);
        w.showDanmuText(giftRecord("ann", "rose", "1"), 9);
        QCOMPARE(w.giftAnimation()->queuedGifts(), 1);
    }

    // Each row holds two results for one address: the word, label and title the wall works out for
    // itself, and the key the group hands it. The two differ where the wall maps a name.
    void platformFromAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::newRow("douyu") << "https://www.douyu.com/123" << "douyu" << "斗鱼" << "斗鱼弹幕墙" << "douyu";
        QTest::newRow("bilibili") << "https://live.bilibili.com/1" << "bilibili" << "bilibili" << "bilibili弹幕墙" << "bilibili";
        QTest::newRow("huomao") << "https://www.huomao.com/9" << "huomao" << "火猫" << "火猫弹幕墙" << "huomao";
        // The wall calls this platform wycc while the group passes on the bare 163, so the two
        // words cannot be swapped for each other.
        QTest::newRow("netease cc") << "https://cc.163.com/361433" << "wycc" << "网易CC" << "网易CC弹幕墙" << "163";
        QTest::newRow("only the fourth pattern") << "http://zhanqi.tv/room" << "zhanqi" << "战旗" << "战旗弹幕墙" << "zhanqi";
        QTest::newRow("panda anywhere") << "xpanda/1" << "panda" << "熊猫" << "熊猫弹幕墙" << "panda";
        // The same word counts inside an address but not at its very start. The unknown platform
        // has a word on the wall and an empty key in the group.
        QTest::newRow("panda at the start") << "panda/1" << "undefineDanmu" << "未知" << "弹幕墙" << "";
        QTest::newRow("unknown") << "https://example.org/1" << "undefineDanmu" << "未知" << "弹幕墙" << "";
    }
    void platformFromAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, word);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QString, key);
        LYDanMuUI w;
        w.setDanMuUrl(url);
        QCOMPARE(w.platformWord(), word);
        QCOMPARE(labelText(w, "label_platform"), label);
        QCOMPARE(w.windowTitle(), title);
        // The group's refresh sets the unmapped key.
        Rara::LYConfig(m_appData->file(QStringLiteral("Deveruv/config.ini")))
            .setConfigStr(QStringLiteral("Live"), QStringLiteral("LiveRoomUrl"), url + QStringLiteral("|other"));
        // Built after the room list is stored. The list holds a second entry behind "|", and wall
        // 0 must take the first.
        LYDanMuUIGroup group;
        group.updatePlatformName();
        QCOMPARE(group.wall(0)->platformWord(), key);
    }

    void roomFigures_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("online");
        QTest::addColumn<QString>("attention");
        // The writer takes attention first and online second, the other way round from the
        // columns: 12 is attention and 345 online.
        QTest::newRow("both") << LYDanMuRecord::writeRoomInfo("12", "345", "0", "1") << "345" << "12";
        // Negative figures and texts that are not numbers show as 0, each label on its own.
        QTest::newRow("negative online") << LYDanMuRecord::writeRoomInfo("12", "-1", "0", "1") << "0" << "12";
        QTest::newRow("not a number") << LYDanMuRecord::writeRoomInfo("x", "5", "0", "1") << "0" << "0";
        // Figures are expected as JSON strings; real JSON numbers are read as missing and show 0.
        QTest::newRow("numbers, not strings") << "{\"online\":5,\"attention\":6}" << "0" << "0";
        QTest::newRow("empty") << "" << "0" << "0";
    }
    void roomFigures()
    {
        QFETCH(QString, json);
        QFETCH(QString, online);
        QFETCH(QString, attention);
        LYDanMuUI w;
        w.showRoomInfo(json);
        // The labels hold rich text, so the tags are removed before the figure is compared.
        QCOMPARE(w.findChild<QLabel *>("headCount_label")->text().remove(QRegularExpression("<[^>]*>")), online);
        QCOMPARE(w.findChild<QLabel *>("subscriptionNum_label")->text().remove(QRegularExpression("<[^>]*>")),
                 attention);
    }

    void statistics()
    {
        LYDanMuUI w;
        w.updateDanMuUISystemInfo(QStringLiteral("12.5"), QStringLiteral("30"));
        QCOMPARE(labelText(w, "label_CPUInfo"), QStringLiteral("CPU: 12.5%"));
        // The value itself looks like a placeholder. Filling in one argument after the other would
        // replace it too and give "1.5 (1.5%)"; both have to be put in at the same time.
        w.updateDanMuUIDropped(QStringLiteral("%2"), QStringLiteral("1.5"));
        QCOMPARE(labelText(w, "label_FPSInfo"), QStringLiteral("丢帧: %2 (1.5%)"));
    }

    // Both limits are exclusive: heights from 501 to 899 are taken, and any other request leaves
    // the wall at its 700.
    void heightFromTheHandle_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("height");
        QTest::newRow("500 refused") << 500 << 700;
        QTest::newRow("501") << 501 << 501;
        QTest::newRow("899") << 899 << 899;
        QTest::newRow("900 refused") << 900 << 700;
    }
    void heightFromTheHandle()
    {
        QFETCH(int, asked);
        QFETCH(int, height);
        LYDanMuUI w;
        w.changeHeightSlots(asked);
        QCOMPARE(w.height(), height);
        // The animation and the close button follow the wall's height, also after a refusal. For
        // 501 that gives 496 and the position (234, 473); for 700 it is 695 and (234, 672).
        QCOMPARE(w.giftAnimation()->height(), height - 5);
        auto *close = w.findChild<QPushButton *>(QStringLiteral("pushButton_wallClose"));
        QCOMPARE(close->pos(), QPoint(280 - 46, height - 28));
    }

    void geometryPerRoom()
    {
        // The address serves as a group name in the geometry file, so it carries characters that
        // have a meaning in ini syntax.
        const QString a = QStringLiteral("https://www.douyu.com/1?x=a:b");
        const QString b = QStringLiteral("https://www.douyu.com/2");
        {
            // The first wall is gone before the second is built, so the place can only come back
            // through the file.
            LYDanMuUI w;
            w.setDanMuUrl(a);
            w.show();
            w.move(33, 44);
            w.changeHeightSlots(600);
            // The room changes while the wall shows: a's geometry stays a's.
            w.setDanMuUrl(b);
            // At this point the wall already belongs to b. Hiding it must not store the place of a
            // under b, as the last checks confirm.
            w.hide();
        }
        LYDanMuUI w;
        w.setDanMuUrl(a);
        w.show();
        QCOMPARE(w.pos(), QPoint(33, 44));
        QCOMPARE(w.height(), 600);
        w.hide();
        w.setDanMuUrl(b);
        w.show();
        // Nothing stored for b: the default place, the wall's own height.
        QCOMPARE(w.height(), 600);
        QCOMPARE(w.pos().y(), 1);
        QVERIFY(w.pos() != QPoint(33, 44));
    }

    // A bad coordinate discards the whole stored geometry, so even the usable height of 600 is
    // ignored. A bad height is dropped alone and the position still counts.
    void badStoredGeometry_data()
    {
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("expectedHeight");
        // The x of -1 is only a mark for the test: the default x is not compared, just y.
        QTest::newRow("not an integer") << "12px" << "600" << QPoint(-1, 1) << 700;
        QTest::newRow("height too small") << "12" << "300" << QPoint(12, 20) << 700;
        QTest::newRow("height too big") << "12" << "5000" << QPoint(12, 20) << 700;
        QTest::newRow("good") << "12" << "650" << QPoint(12, 20) << 650;
    }
    void badStoredGeometry()
    {
        QFETCH(QString, x);
        QFETCH(QString, height);
        QFETCH(QPoint, pos);
        QFETCH(int, expectedHeight);
        const QString url = QStringLiteral("https://www.douyu.com/5");
        // Written before the wall gets its address; each room has a group named by its full
        // address.
        const Rara::LYConfig rect(m_appData->file(QStringLiteral("Deveruv/danmuqiangRect.ini")));
        rect.setConfigStr(url, QStringLiteral("pos_x"), x);
        rect.setConfigStr(url, QStringLiteral("pos_y"), QStringLiteral("20"));
        rect.setConfigStr(url, QStringLiteral("width"), QStringLiteral("280"));
        rect.setConfigStr(url, QStringLiteral("height"), height);
        LYDanMuUI w;
        w.setDanMuUrl(url);
        w.show();
        QCOMPARE(w.height(), expectedHeight);
        if (pos.x() >= 0)
            QCOMPARE(w.pos(), pos);
        else
            QCOMPARE(w.pos().y(), 1);
    }

    void clickThroughKeepsTheWindow()
    {
        LYDanMuUI w;
        w.show();
        w.move(50, 60);
        // Changing window flags makes Qt hide the window, and it may lose its place. Visibility
        // and position are therefore checked after each of the two switches.
        w.setPenetrate(true);
        QVERIFY(w.windowFlags().testFlag(Qt::WindowTransparentForInput));
        // The transparency flag has to be added to the existing ones; replacing them would bring
        // back a frame and let other windows cover the wall.
        QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(w.isVisible());
        QCOMPARE(w.pos(), QPoint(50, 60));
        w.setPenetrate(false);
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(w.isVisible());
        QCOMPARE(w.pos(), QPoint(50, 60));
    }

    void closeAndReconnectButtons()
    {
        // Clicks happen on the wall, but the spies listen to the group, so this also covers the
        // forwarding between them.
        LYDanMuUIGroup group;
        QSignalSpy closed(&group, &LYDanMuUIGroup::closeDanMuUISignal);
        QSignalSpy reconnect(&group, &LYDanMuUIGroup::reconnectDanMuUISignal);
        group.setDanMuUIVisible(0, true);
        QVERIFY(group.getDanMuUIVisiable(0));
        group.wall(0)->findChild<QPushButton *>(QStringLiteral("pushButton_wallReconnect"))->click();
        QCOMPARE(reconnect.count(), 1);
        group.wall(0)->findChild<QPushButton *>(QStringLiteral("pushButton_wallClose"))->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!group.getDanMuUIVisiable(0));
        // Asking about walls that were never shown is allowed and answers false, or the point (0,
        // 0).
        QVERIFY(!group.getDanMuUIVisiable(1));
        QCOMPARE(group.getDanMuUIPoint(3), QPoint(0, 0));
    }

    void routingIsExactAndIgnoresVisibility_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("lines");
        QTest::newRow("exact") << "https://www.douyu.com/9" << 1;
        QTest::newRow("trailing slash") << "https://www.douyu.com/9/" << 0;
        QTest::newRow("other case") << "https://www.Douyu.com/9" << 0;
    }
    // The wall is never shown here. Addresses are compared character by character, and both the
    // text and the room figures follow that one rule.
    void routingIsExactAndIgnoresVisibility()
    {
        QFETCH(QString, address);
        QFETCH(int, lines);
        LYDanMuUIGroup group;
        group.setDanMuUIUrl(0, QStringLiteral("https://www.douyu.com/9"));
        group.showDanMuUIText(QStringLiteral("x"), 6, address);
        group.showDanMuUIRoomInfo(LYDanMuRecord::writeRoomInfo("1", "2", "0", "1"), address);
        QCOMPARE(group.wall(0)->lineCount(), lines);
        // Online is the second argument, 2. A wall that was not addressed keeps the 0 it started
        // with.
        QCOMPARE(labelText(*group.wall(0), "headCount_label").remove(QRegularExpression("<[^>]*>")),
                 lines == 1 ? QStringLiteral("2") : QStringLiteral("0"));
    }

    // Mixes four sorts of records in equal parts, 5000 each, with every switch on, and checks that
    // view and queues stop at their limits while ledger and speech miss nothing.
    void floodStaysBounded()
    {
        LYWallTest::Timings t(LYWallTest::frozen());
        // Turns off the wall's debug messages for the flood; the empty rules at the end of the
        // test restore the default.
        QLoggingCategory::setFilterRules(QStringLiteral("ly.wall.debug=false"));
        LYDataBase ledger;
        QVERIFY(ledger.initDataBase());
        LYDanMuUI w;
        w.setDanMuUrl(QStringLiteral("https://www.douyu.com/1"));
        w.setIsStartUFO(true);
        w.setIsStartBroadcastGift(true);
        w.setIsStartBroadcastBarrage(true);
        QSignalSpy speech(&w, &LYDanMuUI::barrageBroadcastSignal);
        int gifts = 0;
        for (int i = 0; i < 20000; ++i) {
            switch (i % 4) {
            case 0:
                w.showDanmuText(chat(QStringLiteral("u%1").arg(i), QStringLiteral("hello")), 4);
                break;
            case 1:
                // In this branch i % 8 is either 1 or 5, so gifts priced 50 and 1 alternate.
                w.showDanmuText(giftRecord(QStringLiteral("g%1").arg(i), "rose", "1", i % 8 == 1 ? "50" : "1"), 9);
                ++gifts;
                break;
            case 2:
                w.showDanmuText(entryRecord(QStringLiteral("2")), 10);
                break;
            default:
                w.showDanmuText(QStringLiteral("notice"), 1);
            }
        }
        QCOMPARE(w.lineCount(), 500);
        QCOMPARE(view(w)->document()->blockCount(), 501);
        QCOMPARE(rows(), gifts);
        // Chat makes up a quarter of 20000; gifts, entries and notices add nothing to this signal.
        QCOMPARE(speech.count(), 5000);
        QVERIFY(w.giftAnimation()->queuedGifts() <= LYGiftAnimation::GiftLimit);
        // 5000 entries were offered and the waits are frozen, so the queue must be exactly full.
        // For gifts the limit is only an upper bound.
        QCOMPARE(w.giftAnimation()->queuedEntries(), LYGiftAnimation::EntryLimit);
        QLoggingCategory::setFilterRules(QString());
    }

private:
    QScopedPointer<LYTest::LYTempAppData> m_appData;
};

LY_TEST_MAIN(TestLYDanMuUI)
#include "tst_LYDanMuUI.moc"
