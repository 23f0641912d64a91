/*
 * Drives the live channel dialog through its buttons and fields against a fake web server, and
 * checks both what the dialog shows and the requests the server recorded. Every test starts with a
 * fresh server and application data, so an answer replaced in one test cannot reach the next.
 * Answers, room and areas are set before the dialog loads, since loading is what reads them.
 * Saving takes two steps: OK emits the choice through sendType, and the test hands it back with a
 * cookie through setLiveInfo, which leads to the writes.
 */
#include "BilibiliLiveChannel.h"
#include "LYCategoryButtons.h"
#include "LYChannelForm.h"
#include "LYFakeBilibiliWeb.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTranslation.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QUrlQuery>

using LYTest::LYFakeBilibiliWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Opens up members of the dialog that the tests need to read. The two button lists are flat:
// entries() runs through the areas in order, so with seven entries to an area index 6 is the last
// of the first page and index 7 starts the second.
class Channel : public BilibiliLiveChannel
{
public:
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    QStackedWidget *pages() const { return areaPages; }
    QString chosen() const { return chosenSetting; }
    QList<QPushButton *> areas() const { return firstLevelButtons; }
    QList<QPushButton *> entries() const { return secondLevelButtons; }
};

QString text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// The chosen state is read from the style sheet, as the buttons are compared with the exact text
// LYCategoryButtons gives for a chosen one. The look has to match the button's kind: ColumnLook
// for areas, TagLook for entries.
bool isChosen(QPushButton *b, LYCategoryButtons::Look look)
{
    return b->styleSheet() == LYCategoryButtons::styleSheet(look, true);
}

// Returns all matches instead of the first, so that a comparison with a list of one index also
// proves that no other button is still marked.
QList<int> chosenIndexes(const QList<QPushButton *> &buttons, LYCategoryButtons::Look look)
{
    QList<int> out;
    for (int i = 0; i < buttons.size(); ++i) {
        if (isChosen(buttons.at(i), look))
            out << i;
    }
    return out;
}

LYHttpAnswer json(const QByteArray &body)
{
    return LYHttpAnswer::make(200, body, "application/json");
}

// Decodes one field of a form body. QUrlQuery leaves a plus sign as it is, so a blank sent as "+"
// would come back as "+" and fail the comparison; it has to be sent as %20. A missing field gives
// an empty string, the same as an empty one.
QString form(const LYHttpRequest &r, const char *name)
{
    return QUrlQuery(QString::fromUtf8(r.body)).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

} // namespace

class TestBilibiliLiveChannel : public QObject
{
    Q_OBJECT

    LYFakeBilibiliWeb *web = nullptr;
    // Has to outlive the server's start, which receives it; both are made anew for each test and
    // each data row.
    LYTest::LYTempAppData *appData = nullptr;

    // A dialog that has loaded the room and the area list.
    bool open(Channel &d)
    {
        d.show();
        d.initRtmpType(QString::number(LYFakeBilibiliWeb::kRoomId));
        // The stack starts on page 1, so reaching page 0 marks the end of loading and cannot be
        // met too early. Page 0 also comes up when the room or the list could not be read, so true
        // does not mean that the data arrived.
        return QTest::qWaitFor([&d] { return d.form()->stackedWidget->currentIndex() == 0; }, 30000);
    }

private slots:
    void init()
    {
        web = new LYFakeBilibiliWeb;
        appData = new LYTest::LYTempAppData;
        QVERIFY(web->start(*appData));
    }
    void cleanup()
    {
        delete web;
        web = nullptr;
        delete appData;
        appData = nullptr;
    }

    void builtWithOnePageStack()
    {
        Channel d;
        QCOMPARE(d.form()->stackedWidget->currentIndex(), 1);
        QCOMPARE(d.form()->scrollArea->widget(), d.pages());
        QCOMPARE(d.form()->scrollArea->minimumHeight(), 250);
        // The dialog is not shown in this test, so isVisible() would be false for all of its
        // widgets. isHidden() tells the ones hidden on purpose from those merely waiting for their
        // parent.
        for (QWidget *hidden : QList<QWidget *>{d.form()->label_2, d.form()->scrollArea_2, d.form()->label_3,
                                                d.form()->scrollArea_3, d.form()->widget_define})
            QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
        for (QWidget *shown : QList<QWidget *>{d.form()->lineEdit_roomName, d.form()->label, d.form()->scrollArea})
            QVERIFY2(!shown->isHidden(), qPrintable(shown->objectName()));
    }

    // The room's title and area, and the list; the room's area preselected
    // when the list offers it.
    void loadsRoomAndAreas_data()
    {
        QTest::addColumn<QJsonValue>("areaId"); // undefined: none in the answer
        QTest::addColumn<QString>("loaded");    // the loaded rtmpType
        QTest::addColumn<QString>("chosen");    // the preselected rtmpType
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("area");  // chosen area button, -1 none
        QTest::addColumn<int>("entry"); // chosen entry button, -1 none
        // Entry numbers count across all areas: 33 is the entry with flat index 4, and its area is
        // the second one, so area button 1 is marked and page 1 is shown.
        QTest::newRow("area in the list") << QJsonValue(33) << "33" << "33" << 1 << 1 << 4;
        QTest::newRow("list id a number") << QJsonValue(86) << "86" << "86" << 1 << 1 << 3;
        QTest::newRow("area as text") << QJsonValue("145") << "145" << "145" << 0 << 0 << 1;
        // An area of -1 counts as no area: the loaded rtmpType is empty, not "-1", and the first
        // page stays up with nothing marked.
        QTest::newRow("no area: -1") << QJsonValue(-1) << "" << "" << 0 << -1 << -1;
        QTest::newRow("no area member") << QJsonValue(QJsonValue::Undefined) << "" << "" << 0 << -1 << -1;
        // The loaded setting keeps 999 as the room's own value, while the choice stays empty
        // because no entry carries that id.
        QTest::newRow("area not in the list") << QJsonValue(999) << "999" << "" << 0 << -1 << -1;
    }
    void loadsRoomAndAreas()
    {
        QFETCH(QJsonValue, areaId);
        QFETCH(QString, loaded);
        QFETCH(QString, chosen);
        QFETCH(int, page);
        QFETCH(int, area);
        QFETCH(int, entry);
        web->setRoom(QString::fromUtf8(LYFakeBilibiliWeb::kTitle), areaId);
        Channel d;
        QVERIFY(open(d));

        QCOMPARE(d.form()->lineEdit_roomName->text(), QString::fromUtf8(LYFakeBilibiliWeb::kTitle));
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("roomName")), QString::fromUtf8(LYFakeBilibiliWeb::kTitle));
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("rtmpType")), loaded);
        QCOMPARE(field(d.chosen(), QStringLiteral("rtmpType")), chosen);
        QCOMPARE(d.pages()->count(), 3);
        QCOMPARE(d.pages()->currentIndex(), page);
        QCOMPARE(chosenIndexes(d.areas(), LYCategoryButtons::ColumnLook), area < 0 ? QList<int>() : QList<int>{area});
        QCOMPARE(chosenIndexes(d.entries(), LYCategoryButtons::TagLook), entry < 0 ? QList<int>() : QList<int>{entry});

        // The requests: the room without a cookie, then the list.
        const QList<LYHttpRequest> asked = web->api().requests();
        // Exactly two requests, in this order; the checks below rely on the positions.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).path, QStringLiteral("/room/v1/Room/get_info"));
        QCOMPARE(asked.at(0).query, QStringLiteral("room_id=1029"));
        QCOMPARE(asked.at(1).path, QStringLiteral("/room/v1/Area/getList"));
        QCOMPARE(asked.at(1).query, QStringLiteral("show_pinyin=1"));
        for (const LYHttpRequest &r : asked)
            QVERIFY(!r.hasHeader("Cookie"));

        // Without a chosen area OK asks for one.
        if (chosen.isEmpty()) {
            // The row with area 999 comes through here too: a loaded area that the list does not
            // offer is no substitute for a choice, so OK shows the tip and emits nothing.
            QSignalSpy sent(&d, &BilibiliLiveChannel::sendType);
            QTest::mouseClick(d.form()->pushButton_ok, Qt::LeftButton);
            QCOMPARE(d.form()->label_tipMsg->text(), text(QStringLiteral("LYPleaseGameName")));
            QCOMPARE(sent.count(), 0);
        }
    }

    void roomUnreadable()
    {
        // A failed room request must not stop the list: the title and both settings stay empty,
        // yet the three areas are still there to choose from.
        web->api().setAnswer(QStringLiteral("/room/v1/Room/get_info"), LYHttpAnswer::make(500, "oops"));
        Channel d;
        QVERIFY(open(d));
        QVERIFY(d.form()->lineEdit_roomName->text().isEmpty());
        QVERIFY(d.loadedSetting().isEmpty());
        QVERIFY(d.chosen().isEmpty());
        QCOMPARE(d.areas().size(), 3);
    }

    void listUnreadable_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::newRow("empty list") << json(R"({"code":0,"data":[]})");
        QTest::newRow("not JSON") << LYHttpAnswer::make(200, "<html>busy</html>", "text/html");
        QTest::newRow("failed") << LYHttpAnswer::close();
    }
    void listUnreadable()
    {
        QFETCH(LYHttpAnswer, answer);
        web->api().setAnswer(QStringLiteral("/room/v1/Area/getList"), answer);
        Channel d;
        // Loading still ends on page 0 without a usable list. With no entry to choose, OK is
        // disabled and the tip explains why, the same for an empty list, a page that is not JSON
        // and a dropped connection.
        QVERIFY(open(d));
        QCOMPARE(d.form()->label_tipMsg->text(), text(QStringLiteral("LYLoadDataFailed")));
        QVERIFY(!d.form()->label_tipMsg->isHidden());
        QVERIFY(!d.form()->pushButton_ok->isEnabled());
        QVERIFY(d.areas().isEmpty());
    }

    // Areas four to a row, entries six to a row; entry names of up to four
    // characters whole, longer ones cut, the whole name as tool tip.
    void layout()
    {
        QJsonArray areas;
        for (int i = 0; i < 5; ++i) {
            QJsonArray list;
            // Seven entries are one more than a row holds, as five areas are one more than theirs,
            // so the last of each must wrap. Entry 0 has a name of exactly four characters, the
            // others have six.
            for (int k = 0; k < 7; ++k)
                list.append(QJsonObject{{"id", QString::number(i * 100 + k)},
                                        {"name", k == 0 ? QStringLiteral("四个字的") : QStringLiteral("五个字的名%1").arg(k)}});
            areas.append(QJsonObject{{"id", QString::number(i)}, {"name", QStringLiteral("分区%1").arg(i)}, {"list", list}});
        }
        web->setAreas(areas);
        Channel d;
        QVERIFY(open(d));
        QCOMPARE(d.areas().size(), 5);
        QCOMPARE(d.entries().size(), 35);

        int row = -1, column = -1, span = 0;
        QGridLayout *areaGrid = d.form()->gridLayout_Button;
        // The fifth area has index 4: 4 / 4 gives row 1 and 4 % 4 gives column 0. Both spans go
        // into one variable because neither is checked.
        areaGrid->getItemPosition(areaGrid->indexOf(d.areas().at(4)), &row, &column, &span, &span);
        QCOMPARE(QPoint(column, row), QPoint(0, 1));
        QPushButton *seventh = d.entries().at(6);
        auto *pageGrid = qobject_cast<QGridLayout *>(d.pages()->widget(0)->layout());
        QVERIFY(pageGrid);
        QCOMPARE(pageGrid->horizontalSpacing(), 16);
        QCOMPARE(pageGrid->verticalSpacing(), 7);
        // Index 6 with six to a row gives row 1, column 0, counted within the first area's own
        // page.
        pageGrid->getItemPosition(pageGrid->indexOf(seventh), &row, &column, &span, &span);
        QCOMPARE(QPoint(column, row), QPoint(0, 1));

        QCOMPARE(d.entries().at(0)->text(), QStringLiteral("四个字的"));
        QCOMPARE(d.entries().at(0)->toolTip(), QStringLiteral("四个字的"));
        // A cut name keeps three characters before the dots: the six of "五个字的名1" become "五个字...".
        QCOMPARE(d.entries().at(1)->text(), QStringLiteral("五个字..."));
        QCOMPARE(d.entries().at(1)->toolTip(), QStringLiteral("五个字的名1"));
        QCOMPARE(d.areas().at(4)->text(), QStringLiteral("分区4"));
    }

    // An area shows its page; an entry becomes the choice and the only
    // chosen entry on every page.
    void clicks()
    {
        Channel d;
        QVERIFY(open(d));
        // The fake room's default area lies in the second area, so an entry on page 1 is already
        // marked. The click on page 0 below must clear that mark although its page is no longer
        // shown.
        QCOMPARE(d.pages()->currentIndex(), 1);
        QTest::mouseClick(d.areas().at(0), Qt::LeftButton);
        QCOMPARE(d.pages()->currentIndex(), 0);
        QCOMPARE(chosenIndexes(d.areas(), LYCategoryButtons::ColumnLook), QList<int>{0});
        QTest::mouseClick(d.entries().at(2), Qt::LeftButton);
        QCOMPARE(field(d.chosen(), QStringLiteral("rtmpType")), QStringLiteral("207"));
        QCOMPARE(chosenIndexes(d.entries(), LYCategoryButtons::TagLook), QList<int>{2});
    }

    // What a write's reply must say for the change to count.
    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("applied");
        QTest::newRow("code 0, msg empty") << R"({"code":0,"msg":"","data":[]})" << true;
        QTest::newRow("no code, msg empty") << R"({"msg":""})" << true;
        QTest::newRow("no msg") << R"({"code":0})" << true;
        // A msg that is not a string carries no message and does not refuse the change, whereas a
        // code has to be a number: the text "0" is refused below.
        QTest::newRow("msg not a text") << R"({"code":0,"msg":0})" << true;
        QTest::newRow("msg") << R"({"code":0,"msg":"请先登录"})" << false;
        QTest::newRow("code not 0") << R"({"code":-101,"msg":""})" << false;
        QTest::newRow("code as text") << R"({"code":"0","msg":""})" << false;
        QTest::newRow("empty object") << "{}" << true;
        QTest::newRow("not JSON") << "<html>error</html>" << false;
        // The last msg alone would pass, as in the row with no code; it is the repeated key that
        // makes the reply unacceptable.
        QTest::newRow("a key named twice") << R"({"msg":[1],"msg":""})" << false;
        QTest::newRow("array") << "[]" << false;
        QTest::newRow("empty") << "" << false;
    }
    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, applied);
        QCOMPARE(BilibiliLiveChannel::isApplied(reply), applied);
    }

    // OK writes title and area, edit first, then the broadcast's area, with
    // the cookie; the dialog closes when both took, and offers OK again when not.
    void apply_data()
    {
        QTest::addColumn<QString>("failing");   // path whose answer is replaced; empty: none
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<int>("statusRequests");
        QTest::addColumn<bool>("applied");
        QTest::newRow("both take") << QString() << LYHttpAnswer() << 1 << true;
        // A refused edit ends the attempt, hence 0 status requests in the edit rows. In the status
        // rows the edit has already been accepted when the second write fails.
        QTest::newRow("edit refused") << "/liveact/edit_room" << json(R"({"code":1,"msg":"标题有敏感词"})") << 0 << false;
        QTest::newRow("edit not JSON") << "/liveact/edit_room" << LYHttpAnswer::make(200, "busy") << 0 << false;
        QTest::newRow("edit fails") << "/liveact/edit_room" << LYHttpAnswer::close() << 0 << false;
        QTest::newRow("status refused") << "/liveact/live_status_mng" << json(R"({"code":0,"msg":"分区不存在"})") << 1
                                        << false;
        QTest::newRow("status code not 0") << "/liveact/live_status_mng" << json(R"({"code":60009,"msg":""})") << 1
                                           << false;
        QTest::newRow("status empty") << "/liveact/live_status_mng" << LYHttpAnswer::make(200, "") << 1 << false;
    }
    void apply()
    {
        QFETCH(QString, failing);
        QFETCH(LYHttpAnswer, answer);
        QFETCH(int, statusRequests);
        QFETCH(bool, applied);
        if (!failing.isEmpty())
            web->api().setAnswer("POST", failing, answer);
        Channel d;
        QVERIFY(open(d));
        // The blank, "&", "=" and "+" all have a meaning in a form body, so the title arrives
        // whole only if it is percent-encoded.
        const QString title = QStringLiteral("新标题 & a=b+c");
        d.form()->lineEdit_roomName->setText(title);
        QTest::mouseClick(d.entries().at(5), Qt::LeftButton);
        QSignalSpy sent(&d, &BilibiliLiveChannel::sendType);
        QTest::mouseClick(d.form()->pushButton_ok, Qt::LeftButton);
        QCOMPARE(sent.count(), 1);
        const QString choice = sent.at(0).at(0).toString();
        QCOMPARE(field(choice, QStringLiteral("roomName")), title);
        QCOMPARE(field(choice, QStringLiteral("rtmpType")), QStringLiteral("92"));
        // OK stays disabled while the outcome is open, which keeps a second click from sending the
        // choice again.
        QVERIFY(!d.form()->pushButton_ok->isEnabled());

        const QString cookie = LYFakeBilibiliWeb::loginCookieText();
        d.setLiveInfo(choice, cookie);
        LY_VERIFY_CHANNEL_OUTCOME(&d, applied);
        if (applied) {
            QCOMPARE(web->title(), title);
            QCOMPARE(web->areaId(), QStringLiteral("92"));
        }

        const QList<LYHttpRequest> info = LYFakeBilibiliWeb::requests(web->api(), QStringLiteral("/i/api/liveinfo"));
        const QList<LYHttpRequest> edits = LYFakeBilibiliWeb::requests(web->api(), QStringLiteral("/liveact/edit_room"));
        const QList<LYHttpRequest> status =
            LYFakeBilibiliWeb::requests(web->api(), QStringLiteral("/liveact/live_status_mng"));
        QCOMPARE(info.size(), 1);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(status.size(), statusRequests);
        // All three requests carry the login. Blanks are dropped from the header first, so "a=1;
        // b=2" equals "a=1;b=2".
        for (const LYHttpRequest &r : info + edits + status)
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), cookie);
        const QUrlQuery edit(QString::fromUtf8(edits.at(0).body));
        // The count catches a title that was not encoded: its "&" would split it and make a sixth
        // item.
        QCOMPARE(edit.queryItems().size(), 5);
        QCOMPARE(form(edits.at(0), "tags"), QString());
        QCOMPARE(form(edits.at(0), "title"), title);
        QCOMPARE(form(edits.at(0), "description"), QStringLiteral("<p></p>"));
        QCOMPARE(form(edits.at(0), "roomid"), QStringLiteral("1029"));
        QCOMPARE(form(edits.at(0), "area"), QStringLiteral("92"));
        if (statusRequests)
            QCOMPARE(status.at(0).body, QByteArray("status=1&roomid=1029&area_v2=92"));
    }

    // Closed while the list is still on its way: the late answer is dropped.
    void closedWhileLoading()
    {
        // The list never gets its answer, so page 0 is not reached and open() cannot be used here.
        web->api().setAnswer(QStringLiteral("/room/v1/Area/getList"), LYHttpAnswer::stall());
        auto *d = new Channel;
        d->show();
        d->initRtmpType(QStringLiteral("1029"));
        // Waits until the server has received the second request; closing earlier could miss the
        // state under test, with the list still outstanding.
        QTRY_COMPARE_WITH_TIMEOUT(web->api().requestCount(), 2, 30000);
        QSignalSpy sent(d, &BilibiliLiveChannel::sendType);
        QTest::mouseClick(d->form()->pushButton_close, Qt::LeftButton);
        QCOMPARE(sent.count(), 1);
        // Closing also reports through sendType, with LYClose in place of an area id, so a
        // receiver has to look at rtmpType before treating the text as a choice.
        QCOMPARE(field(sent.at(0).at(0).toString(), QStringLiteral("rtmpType")), QStringLiteral("LYClose"));
        delete d;
        // Ends the stalled request after the dialog is gone. The wait then runs the event loop, so
        // that a handler still bound to the deleted dialog would run now; the test passes by
        // getting through this without a crash.
        web->api().closeConnections();
        QTest::qWait(200);
    }
};

LY_TEST_MAIN(TestBilibiliLiveChannel)
#include "tst_BilibiliLiveChannel.moc"
