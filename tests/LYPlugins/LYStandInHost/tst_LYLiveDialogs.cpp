/*
 * Checks the modal dialogs that a platform interface opens: the channel dialog, made anew for each
 * call, and the login dialog, made once and reused. A test first arranges what will happen to the
 * dialog, then makes the call that opens it, and afterwards reads what the fake dialogs noted in
 * the plug-in's state. init() clears that state and makes a new interface for every test and data
 * row, and cleanup() deletes it.
 */
#include "LYLogCapture.h"
#include "LYModalDialogs.h"
#include "LYStandInHost.h"
#include "LYTestMain.h"
#include "LYTestPlatformAccess.h"
#include "LYTranslation.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

using LYTest::LYStandInHost;

namespace {

using LYTest::whenModal;

// Has to be called before the dialog is opened: by the time openLiveChannelSetting returns, its
// dialog has already been deleted.
void closeWhenModal()
{
    whenModal([](QWidget *w) { w->close(); });
}

const QString kLiveData = QStringLiteral("{\"roomUrl\": \"http://127.0.0.1/room/7\", \"cookie\": \"c=1;\", \"rtmp\": \"\"}");

} // namespace

class TestLYLiveDialogs : public QObject
{
    Q_OBJECT
private:
    // Loads the same library file as host does. A process holds one copy of it, so the notes read
    // here are the ones written by the host's interface.
    LYTestPlatformAccess plugin;
    // Usable only once plugin.load() has succeeded, because it dereferences a pointer that is null
    // until then.
    LYTestPlatformState &state() { return plugin.state(); }
    LYStandInHost host;
    Rara::LYBasicInterface *iface = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(plugin.load());
        QVERIFY2(host.load(QStringLiteral(LY_TEST_PLUGIN)), qPrintable(host.errorString()));
    }
    void init()
    {
        // The reset must come before newInterface(), whose object counts itself in interfaces. The
        // other way round the count would be 0 with one object alive, and -1 after its deletion.
        state().reset();
        iface = host.newInterface();
        QVERIFY(iface);
    }
    void cleanup() { host.deleteInterface(); }

    void channelDialogIsNewPerCallAndSetsNothingUp()
    {
        closeWhenModal();
        QString setting;
        iface->openLiveChannelSetting(kLiveData, setting);
        // Comparing the whole list also proves that no login, receiver or worker was built on the
        // way.
        QCOMPARE(state().events, QStringList({QStringLiteral("new Channel"), QStringLiteral("delete Channel")}));
        QCOMPARE(state().channelRoomUrl, QStringLiteral("http://127.0.0.1/room/7"));
        QCOMPARE(state().channelCookie, QStringLiteral("c=1;"));
        QVERIFY(state().errorText.isEmpty());

        closeWhenModal();
        iface->openLiveChannelSetting(kLiveData, setting);
        QCOMPARE(state().count(QStringLiteral("new Channel")), 2);
        QCOMPARE(state().count(QStringLiteral("new Receiver")), 0);
        QCOMPARE(state().count(QStringLiteral("new Info")), 0);
        QCOMPARE(state().count(QStringLiteral("new Login")), 0);
        QCOMPARE(host.count(), 0);
    }

    void channelDataThatFailsToLoadShowsTheText()
    {
        closeWhenModal();
        QString setting;
        // The fake dialog's initRtmpType() returns false for the room address "fail", which is
        // what leads to the error text.
        iface->openLiveChannelSetting(QStringLiteral("{\"roomUrl\": \"fail\", \"cookie\": \"\"}"), setting);
        QCOMPARE(state().errorText, LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        // If the translation were empty, the comparison above would pass with no text shown at
        // all.
        QVERIFY(!state().errorText.isEmpty());
    }

    void channelChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("closedByChoice");
        QTest::addColumn<bool>("handBack");
        // The dialog loaded roomName "R", rtmpType "T", categoryId "1".
        QTest::newRow("closed without a choice")
            << "{\"roomName\": \"LYClose\", \"rtmpType\": \"LYClose\", \"categoryId\": \"1\"}" << false << false << false;
        QTest::newRow("equal on every key")
            << "{\"roomName\": \"R\", \"rtmpType\": \"T\", \"categoryId\": \"1\"}" << false << true << false;
        // cateId is not among the platform's comparisonKeys(), so this choice still counts as
        // unchanged.
        QTest::newRow("a key that is not compared differs")
            << "{\"roomName\": \"R\", \"rtmpType\": \"T\", \"categoryId\": \"1\", \"cateId\": \"9\"}" << false << true << false;
        QTest::newRow("first key differs")
            << "{\"roomName\": \"S\", \"rtmpType\": \"T\", \"categoryId\": \"1\"}" << true << false << false;
        // categoryId comes last in comparisonKeys(), so this row fails if the comparison stops at
        // the first equal key.
        QTest::newRow("last key differs")
            << "{\"roomName\": \"R\", \"rtmpType\": \"T\", \"categoryId\": \"2\"}" << true << false << false;
        QTest::newRow("a compared key is missing")
            << "{\"roomName\": \"R\", \"rtmpType\": \"T\"}" << true << false << false;
        // A platform that hands the choice back writes it into the host's text
        // whatever else the choice leads to; closing leaves the text alone.
        QTest::newRow("handed back, applied")
            << "{\"roomName\": \"S\", \"rtmpType\": \"T\", \"categoryId\": \"1\"}" << true << false << true;
        QTest::newRow("handed back, closed without a choice")
            << "{\"roomName\": \"LYClose\", \"rtmpType\": \"LYClose\", \"categoryId\": \"1\"}" << false << false << true;
    }
    void channelChoice()
    {
        QFETCH(QString, choice);
        QFETCH(bool, applied);
        QFETCH(bool, closedByChoice);
        QFETCH(bool, handBack);
        state().handBackChoice = handBack;
        const QString hostSetting = QStringLiteral("{\"roomName\": \"host\", \"rtmpType\": \"host\"}");
        QString setting = hostSetting;
        bool closed = false;
        whenModal([&](QWidget *w) {
            // The slot runs at once on this thread, so the visibility read next already shows what
            // the choice led to.
            QVERIFY(QMetaObject::invokeMethod(w, "choose", Q_ARG(QString, choice)));
            closed = !w->isVisible();
            // A choice that leaves the dialog open needs this close, or the call that opened it
            // would not return.
            if (!closed)
                w->close();
        });
        QStringList messages;
        {
            // The inner block ends the capture before the checks run, so the lines are copied out
            // first.
            LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
            iface->openLiveChannelSetting(kLiveData, setting);
            messages = capture.lines();
        }

        QCOMPARE(closed, closedByChoice);
        QCOMPARE(messages.contains(QStringLiteral("------------------no different-----------")), closedByChoice);
        QCOMPARE(state().applied, applied ? QStringList{choice} : QStringList());
        QCOMPARE(state().appliedCookie, applied ? QStringLiteral("c=1;") : QString());
        QCOMPARE(state().count(QStringLiteral("delete Channel")), 1);
        const bool closedWithoutChoice = choice.contains(QLatin1String("LYClose"));
        // With handBack set, choosing roomName "S" replaces the host's text, while an LYClose
        // choice leaves it as it was.
        QCOMPARE(setting, handBack && !closedWithoutChoice ? choice : hostSetting);
    }

    void loginDialogIsMadeOnceAndOpenedEachTime()
    {
        closeWhenModal();
        iface->getRtmpCodeOpenLogin();
        QCOMPARE(state().events,
                 QStringList({QStringLiteral("new Login"), QStringLiteral("new Receiver"), QStringLiteral("new Info")}));
        QCOMPARE(state().loginOpenings, 1);
        closeWhenModal();
        iface->getRtmpCodeOpenLogin();
        // The second opening calls openWebGetCookie() again on the same dialog: two openings, one
        // "new Login".
        QCOMPARE(state().loginOpenings, 2);
        QCOMPARE(state().count(QStringLiteral("new Login")), 1);
    }
};

LY_TEST_MAIN(TestLYLiveDialogs)
#include "tst_LYLiveDialogs.moc"
