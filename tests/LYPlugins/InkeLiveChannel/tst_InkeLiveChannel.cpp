// The title dialog against the fake open API host.
#include "InkeLiveChannel.h"
#include "LYChannelForm.h"
#include "LYFakeInkeWeb.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTranslation.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>

using LYTest::LYFakeInkeWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Holds no spaces because applies() strips them from the Cookie header it received before
// comparing; a space here would never match.
const QString kCookie = QStringLiteral("INKEUSERINFO=u;INKEAPISESSION=s;");

// Opens the dialog's form to the tests, so that they can click its buttons and read its labels
// directly.
class Channel : public InkeLiveChannel
{
public:
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
};

// Expected messages are looked up by key in the translation table, so the tests hold no wording of
// their own.
QString text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

// Builds the argument for setLiveInfo() with the same two keys that okSendsTheTitle() finds in
// what sendType hands on. The rtmpType stays empty, as there is no category to choose.
QString setting(const QString &roomName)
{
    return QJsonDocument(QJsonObject{{"roomName", roomName}, {"rtmpType", ""}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestInkeLiveChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYFakeInkeWeb> web;
    std::unique_ptr<LYTest::LYTempAppData> appData;

    // A snapshot of the requests recorded so far. It does not wait, so a test must first wait for
    // an outcome or poll the count.
    QList<LYHttpRequest> posts() const { return web->requests(QStringLiteral("/stream/get_pull_stream")); }

private slots:
    // Qt Test runs this before every test function and every data row, so no request count or
    // canned answer carries over. The server listens before its origin is written as the service
    // address.
    void init()
    {
        web.reset(new LYFakeInkeWeb);
        QVERIFY(web->listen());
        appData.reset(new LYTest::LYTempAppData);
        appData->writeServices({{QStringLiteral("inke.openapi"), web->origin()}});
    }
    void cleanup()
    {
        web.reset();
        appData.reset();
    }

    // The title alone: the category parts are hidden but the first, empty,
    // button area; the form shows without loading anything.
    void titleOnly()
    {
        Channel d;
        d.show();
        QCOMPARE(d.form()->stackedWidget->currentIndex(), 1);
        QCOMPARE(LYTest::LYChannelForm(&d).shownLowerLevels(), QStringList());
        QVERIFY(!d.form()->scrollArea->isHidden());
        // Moves the stack from page 1 to page 0, where the title field and OK are used; the other
        // tests call it before they go on.
        QVERIFY(d.initRtmpType());
        QCOMPARE(d.form()->stackedWidget->currentIndex(), 0);
        QVERIFY(!d.form()->lineEdit_roomName->isHidden());
        QVERIFY(!d.form()->pushButton_ok->isHidden());
        QCOMPARE(web->server().requestCount(), 0);
    }

    // OK hands on the title with an empty category; no title, no choice.
    void okSendsTheTitle()
    {
        Channel d;
        d.show();
        d.initRtmpType();
        // Attached before the first click, so that the count of 0 below shows that an empty title
        // sent nothing.
        QSignalSpy sent(&d, &InkeLiveChannel::sendType);
        QTest::mouseClick(d.form()->pushButton_ok, Qt::LeftButton);
        QCOMPARE(sent.size(), 0);
        QCOMPARE(d.form()->label_tipMsg->text(), text(QStringLiteral("LYPleaseRoomName")));
        d.form()->lineEdit_roomName->setText(QStringLiteral("abc"));
        QTest::mouseClick(d.form()->pushButton_ok, Qt::LeftButton);
        QCOMPARE(sent.size(), 1);
        // Parsed before comparing, so key order and spacing in the sent string do not matter.
        const QJsonObject choice = QJsonDocument::fromJson(sent.at(0).at(0).toString().toUtf8()).object();
        QCOMPARE(choice, (QJsonObject{{"roomName", "abc"}, {"rtmpType", ""}}));
    }

    // The title goes with the push-stream request, in the orientation of the
    // main program's setting; only "success" applies it.
    void applies_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("videoVH");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("applied");
        const QByteArray ok = R"({"error_code":0,"msg":"success"})";
        QTest::newRow("landscape") << "abc" << "1" << ok << QByteArray("id=&screen_orientation=landscape&name=abc&gps_position=") << true;
        // The title is percent-encoded as UTF-8: 新 becomes %E6%96%B0, the space %20 and & %26. A
        // bare & would end the name field early. An empty videoVH gives portrait, just as "0" does
        // in the rows below.
        QTest::newRow("portrait, encoded") << "新 & more" << "" << ok
                                           << QByteArray("id=&screen_orientation=portrait&name=%E6%96%B0%20%26%20more&gps_position=")
                                           << true;
        // The comparison is case-sensitive: a capital S is already a failure.
        QTest::newRow("Success") << "abc" << "0" << QByteArray(R"({"msg":"Success"})")
                                 << QByteArray("id=&screen_orientation=portrait&name=abc&gps_position=") << false;
        // An error_code of 0 is not enough; msg alone decides.
        QTest::newRow("other msg") << "abc" << "0" << QByteArray(R"({"error_code":0,"msg":"fail"})")
                                   << QByteArray("id=&screen_orientation=portrait&name=abc&gps_position=") << false;
        QTest::newRow("not JSON") << "abc" << "0" << QByteArray("success")
                                  << QByteArray("id=&screen_orientation=portrait&name=abc&gps_position=") << false;
        // The first msg is an array and the second "success"; such an answer does not count as
        // applied.
        QTest::newRow("a key named twice") << "abc" << "0" << QByteArray(R"({"msg":[1],"msg":"success"})")
                                           << QByteArray("id=&screen_orientation=portrait&name=abc&gps_position=") << false;
    }
    void applies()
    {
        QFETCH(QString, title);
        QFETCH(QString, videoVH);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        QFETCH(bool, applied);
        web->setPullAnswers({answer});
        Channel d;
        d.show();
        d.initRtmpType();
        d.setLiveInfo(setting(title), kCookie, videoVH);
        LY_VERIFY_CHANNEL_OUTCOME(&d, applied);
        QCOMPARE(posts().size(), 1);
        QCOMPARE(posts().at(0).method, QByteArray("POST"));
        QCOMPARE(posts().at(0).body, body);
        // A Cookie header may put a space after each semicolon, which kCookie does not have.
        QCOMPARE(QString::fromUtf8(posts().at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookie);
    }

    // A failed request, or none for want of an address, is a failure.
    void failedRequest_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("connection closed") << true;
        QTest::newRow("no open API host") << false;
    }
    void failedRequest()
    {
        QFETCH(bool, configured);
        // Either the server drops the connection, or an empty address replaces the one init()
        // wrote. Both must end in the same message.
        if (configured)
            web->server().setAnswer(QStringLiteral("/stream/get_pull_stream"), LYHttpAnswer::close());
        else
            appData->writeServices({{QStringLiteral("inke.openapi"), QString()}});
        Channel d;
        d.show();
        d.initRtmpType();
        d.setLiveInfo(setting(QStringLiteral("abc")), kCookie, QString());
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->label_tipMsg->text(), text(QStringLiteral("LYSetChannelFailed")), 30000);
        QVERIFY(d.isVisible());
    }

    // A result that comes after the dialog closed is dropped.
    void lateResultIsDropped()
    {
        // The server takes the request but holds back the answer, which leaves time to close the
        // dialog while the request is pending.
        web->server().setAnswer(QStringLiteral("/stream/get_pull_stream"), LYHttpAnswer::stall());
        {
            Channel d;
            d.show();
            d.initRtmpType();
            d.setLiveInfo(setting(QStringLiteral("abc")), kCookie, QString());
            // Without this wait the dialog could close before the request went out, and there
            // would be no late result to drop.
            QTRY_COMPARE_WITH_TIMEOUT(posts().size(), 1, 30000);
            d.close();
        }
        // The dialog is destroyed by now, so the request's end must not reach into it. The wait
        // below runs the event loop to let a late result arrive.
        web->server().closeConnections();
        QTest::qWait(200);
    }
};

LY_TEST_MAIN(TestInkeLiveChannel)
#include "tst_InkeLiveChannel.moc"
