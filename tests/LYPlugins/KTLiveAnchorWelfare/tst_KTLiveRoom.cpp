/*
 * Tests the live-room widget against a fake hub and a fake business server. Frames, messages,
 * member changes and device results enter through the widget's static callbacks, which get the
 * widget back as their context pointer. Some tests call these callbacks directly, others let them
 * come from the hub with a second client in the room. The effects are read from the widget's slots
 * and signals, from the session it shares with the test and from the requests the business server
 * recorded. Hub and server outlive the single test, so a test that changes them has to put them
 * back or use a room number of its own. A handler for a modal box must be installed before the
 * call that opens the box.
 */
#include "ILiveFakeHub.h"
#include "LYRecordingHubClient.h"
#include "Live.h"
#include "LiveCustomMessage.h"
#include "LotteryServices.h"
#include "LYFakeBusinessServer.h"
#include "LYCallWatch.h"
#include "LYFakeHostWindow.h"
#include "LYJsonAnswer.h"
#include "LYModalDialogs.h"
#include "LYRoomOption.h"
#include "LYSessionLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "VideoRender.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include "KTTranslation.h"
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using LYTest::waitFor;

namespace {

// These serve calls whose outcome is watched elsewhere, through the hub's state or what another
// client receives.
void noOk(void *) {}
void noErr(int, const char *, void *) {}

using RecordingClient = LYTest::LYRecordingHubClient;

// Logs client in as id and creates or joins the option's room; false when
// the hub refused either.
bool loginAndEnter(ILiveFakeClient &client, const char *id, const ilive::RoomOption &option, bool create)
{
    // One callback serves both steps by counting: 1 means logged in, 2 means in the room as well.
    // An error leaves the count alone, so a refusal shows as waitFor() giving up.
    int ok = 0;
    const auto done = [](void *c) { ++*static_cast<int *>(c); };
    client.iLiveLogin(id, "sig", done, &noErr, &ok);
    if (!waitFor([&] { return ok == 1; }))
        return false;
    if (create)
        client.createRoom(option, done, &noErr, &ok);
    else
        client.joinRoom(option, done, &noErr, &ok);
    return waitFor([&] { return ok == 2; });
}

// A member of the room besides the widget: a second hub client, which
// keeps the last video frame and the custom messages it receives.
struct Peer
{
    ILiveFakeClient client;
    int frames = 0;
    ilive::VideoFrame last;
    // The bytes of the last frame, copied while the callback runs. The frame in last keeps only
    // the description of them, such as size, format and sender.
    std::vector<std::uint8_t> lastPixels;
    QStringList custom; // "<action>|<param>"

    explicit Peer(ILiveFakeHub *hub) : client(hub)
    {
        client.iLiveInit(1400000001, 1, 1);
        // Both callbacks are set before enter() logs in, so nothing that arrives from then on is
        // missed. They get this as context, so a Peer has to stay at its address while the client
        // is in use.
        client.setRemoteVideoCallback(&Peer::onVideo, this);
        client.setMessageCallback(&Peer::onMessage, this);
    }
    // Logged in as id and in room with role; false when the hub refused.
    bool enter(const char *id, std::uint32_t room, const char *role, bool create = false)
    {
        return loginAndEnter(client, id, LYTest::roomOption(room, role, this), create);
    }
    static void onStatus(int, const std::vector<std::string> &, void *) {}
    static void onDisconnect(int, const char *, void *) {}
    static void onVideo(const ilive::VideoFrame &f, void *ctx)
    {
        auto *self = static_cast<Peer *>(ctx);
        ++self->frames;
        self->last = f;
        self->lastPixels.assign(f.data, f.data + f.dataSize);
        // The frame only points to its pixels. Clearing the pointer in the kept copy prevents a
        // later read through it, and lastPixels has the bytes.
        self->last.data = nullptr;
    }
    static void onMessage(const ilive::Message &m, void *ctx)
    {
        // One message can hold several custom elements, and each one parsed adds an entry of its
        // own.
        LiveCustomMessage::parseMessage(m, [ctx](int action, const QString &param) {
            static_cast<Peer *>(ctx)->custom.append(QStringLiteral("%1|%2").arg(action).arg(param));
        });
    }
};

// Makes a 4 by 4 picture with three bytes per pixel, 48 bytes in all. The frame points into the
// caller's vector, which must therefore live as long as the frame is used.
ilive::VideoFrame frameFrom(const std::string &sender, std::vector<std::uint8_t> &pixels, int src = ilive::CameraSource)
{
    pixels.assign(4 * 4 * 3, 0x80);
    ilive::VideoFrame f;
    f.identifier = sender;
    f.width = 4;
    f.height = 4;
    f.srcType = src;
    f.dataSize = int(pixels.size());
    f.data = pixels.data();
    return f;
}

QString boxLabel(QWidget *box)
{
    // "qt_msgbox_label" is the object name Qt gives to the text label of a QMessageBox. For
    // another kind of dialog the result is empty.
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    return label ? label->text() : QString();
}

} // namespace

// Hub and business server are members and serve the whole run, while appData is replaced before
// every test. Tests that enter a room use different numbers, so a member left over from one of
// them does not turn up in another.
class TestKTLiveRoom : public QObject
{
    Q_OBJECT

    ILiveFakeHub hub;
    LYTest::LYFakeBusinessServer business;
    std::unique_ptr<LYTest::LYTempAppData> appData;

    // The widget as host of a room of the hub, its session filled in.
    struct Room
    {
        // The widget holds pointers to client and session. Members are destroyed in reverse order,
        // so declaring live last makes it go first, while both are still there.
        RecordingClient client;
        LiveSession session;
        std::unique_ptr<Live> live;
        Room(ILiveFakeHub *hub, std::uint32_t number, const LiveOptions &options = LiveOptions())
            : client(hub)
        {
            session.id = QStringLiteral("anchor-%1").arg(number);
            session.token = QStringLiteral("tok");
            session.roomNum = number;
            live = std::make_unique<Live>(&client, &session, nullptr, options);
            // The client knows nothing of the widget by itself. These three calls lead messages,
            // video and device results to its static callbacks.
            client.setMessageCallback(&Live::onMessage, live.get());
            client.setRemoteVideoCallback(&Live::onRemoteVideo, live.get());
            client.setDeviceOperationCallback(&Live::onDeviceOperation, live.get());
        }
        // Not every test calls this. Where only the widget's own handling matters, the room is
        // built without being entered, and then hostId stays empty unless the test sets it.
        bool enter()
        {
            if (client.iLiveInit(1400000001, 1, 1) != 0)
                return false;
            ilive::RoomOption o;
            o.roomId = session.roomNum;
            o.controlRole = "LiveMaster";
            o.memberStatus = &Live::onMemberStatus;
            o.roomDisconnect = &Live::onRoomDisconnect;
            o.ctx = live.get();
            // The last argument makes this client create the room, so other clients can join only
            // after enter() has returned true.
            if (!loginAndEnter(client, session.id.toUtf8().constData(), o, true))
                return false;
            session.hostId = session.id;
            return true;
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(business.listen());
        // A short frame period lets the tests that wait for video finish quickly.
        hub.setFramePeriodMs(20);
    }
    void init()
    {
        // The old folder has to be gone before the new one is set up. The assignment alone would
        // build the new object first and destroy the old one afterwards.
        appData.reset();
        appData = std::make_unique<LYTest::LYTempAppData>();
        // The address is known only once the server listens, so the entry is written here for the
        // widget to find its business server.
        appData->writeServices({{LotteryServices::businessKey(), business.base()}});
        // The plain success answers are set again before each test, because several tests replace
        // them with errors or other data.
        business.setAnswer(QStringLiteral("live"), QStringLiteral("exitroom"),
                           LYTest::jsonAnswer({{QStringLiteral("errorCode"), 0}}));
        business.setAnswer(QStringLiteral("live"), QStringLiteral("reportmemid"),
                           LYTest::jsonAnswer({{QStringLiteral("errorCode"), 0}}));
        business.setAnswer(QStringLiteral("live"), QStringLiteral("roomidlist"),
                           LYTest::jsonAnswer({{QStringLiteral("errorCode"), 0}}));
    }

    void formHasSixSlots()
    {
        LiveSession s;
        RecordingClient client(&hub);
        Live live(&client, &s);
        QCOMPARE(live.objectName(), QStringLiteral("Live"));
        QCOMPARE(live.minimumSize(), QSize(456, 390));
        QCOMPARE(live.maximumWidth(), 520);
        QCOMPARE(live.windowTitle(), QStringLiteral("我的直播间"));
        for (int i = 0; i < Live::kSlots; ++i) {
            QVERIFY(live.findChild<QLayout *>(QStringLiteral("layoutRemoteVideo%1").arg(i)));
            // The names are shifted by one: slot 0 lies in layoutRemoteVideo0, but its picture is
            // inside widget_1.
            QCOMPARE(live.render(i)->parentWidget()->objectName(), QStringLiteral("widget_%1").arg(i + 1));
        }
    }

    // A seventh sender finds no slot; a sender keeps its slot; a leaver's
    // slot goes to the next newcomer; non-camera frames show nowhere.
    void slotsPerMember()
    {
        LiveSession s;
        RecordingClient client(&hub);
        Live live(&client, &s);
        QSignalSpy pings(&live, &Live::pingSignal);
        QSignalSpy renders(&live, &Live::renderSignals);
        std::vector<std::uint8_t> px;
        // Seven members for six slots: m1 to m6 fill them in the order of their first frames, and
        // m7 gets none.
        for (int i = 1; i <= 7; ++i)
            Live::onRemoteVideo(frameFrom("m" + std::to_string(i), px), &live);
        for (int i = 0; i < Live::kSlots; ++i)
            QCOMPARE(live.slotId(i), QStringLiteral("m%1").arg(i + 1));
        // pingSignal comes only for a frame that found a slot, so m7 adds none. renderSignals
        // comes for m7 as well, which makes seven.
        QCOMPARE(pings.count(), 6);
        QCOMPARE(renders.count(), 7);

        Live::onRemoteVideo(frameFrom("m3", px), &live);
        QCOMPARE(live.slotId(2), QStringLiteral("m3"));
        QCOMPARE(live.slotId(3), QStringLiteral("m4"));
        Live::onRemoteVideo(frameFrom("m8", px, ilive::ScreenSource), &live);
        // Of the two frames just sent, the one from m3 counts and the screen frame from m8 does
        // not, so the count goes from 6 to 7.
        QCOMPARE(pings.count(), 7);

        QSignalSpy closed(&live, &Live::closeConnectSignal);
        // A status about the camera must leave the slot alone; only leaving the room frees it.
        Live::onMemberStatus(ilive::CameraOpened, {"m2"}, &live);
        QCOMPARE(live.slotId(1), QStringLiteral("m2"));
        Live::onMemberStatus(ilive::MembersLeft, {"m2", "nobody"}, &live);
        // The signal comes once for each member who left, also for "nobody", who never had a slot.
        QCOMPARE(closed.count(), 2);
        QCOMPARE(live.slotId(1), QString());
        Live::onRemoteVideo(frameFrom("m7", px), &live);
        QCOMPARE(live.slotId(1), QStringLiteral("m7"));
        // m7 must stand in the freed slot only. A picture given to two slots would take the place
        // of another member.
        for (int i = 0; i < Live::kSlots; ++i)
            if (i != 1)
                QVERIFY(live.slotId(i) != QLatin1String("m7"));
    }

    // The console's own frames carry no sender; they are named after the
    // user logged in when they arrive, also when the login came after the
    // widget was built (the login page).
    void ownFramesNamedAfterTheUserLoggedInSince()
    {
        LiveSession s;
        RecordingClient client(&hub);
        Live live(&client, &s);
        // The id is set after the widget was built. The name therefore has to be read from the
        // session when a frame arrives; a copy made in the constructor would be empty.
        s.id = QStringLiteral("anchor-late");
        std::vector<std::uint8_t> px;
        Live::onRemoteVideo(frameFrom("", px), &live);
        QCOMPARE(live.render(0)->identifier(), QByteArray("anchor-late"));
        Live::onRemoteVideo(frameFrom("peer-1", px), &live);
        QCOMPARE(live.render(1)->identifier(), QByteArray("peer-1"));
    }

    // The main program's window: its handle is logged, and for a real one
    // the size it publishes.
    void mainProgramWindowIsLoggedWithItsSize()
    {
        LYTest::LYFakeHostWindow host(0, 0, 1280, 720);
        LiveSession s;
        RecordingClient client(&hub);
        LiveOptions o;
        o.windowProperties = &host;
        Live live(&client, &s, nullptr, o);
        auto log = LYTest::captureSessionLog(LYTest::LYLogCapture::ForwardNothing);
        live.setPLNWinID(WId(LYTest::LYFakeHostWindow::kHost));
        QVERIFY(log->text().contains(QStringLiteral("main program window %1").arg(LYTest::LYFakeHostWindow::kHost)));
        QCOMPARE(log->count(QStringLiteral("CX=1280 CY=720")), 1);
        // Emptying the log lets the next counts start from nothing, otherwise the size logged for
        // the real window would be found again.
        log->clear();
        // A handle of 0 is logged like any other, but there is no window whose size could be read,
        // so no size line may follow.
        live.setPLNWinID(0);
        QVERIFY(log->text().contains(QStringLiteral("main program window 0")));
        QCOMPARE(log->count(QStringLiteral("CX=")), 0);
    }

    // End to end through the hub: a peer's camera fills a slot with its own
    // picture, its leaving frees it.
    void peerVideoThroughHub()
    {
        Room room(&hub, 5101);
        QVERIFY(room.enter());
        Peer peer(&hub);
        QVERIFY(peer.enter("peer-1", 5101, "LiveGuest"));
        QVERIFY(!hub.cameras().empty());
        peer.client.openCamera(hub.cameras().front().id.c_str());
        // The slot is assigned and the picture drawn in separate steps, so each has its own wait.
        // A slot with a member may still be without a picture for a moment.
        QVERIFY(waitFor([&] { return room.live->slotId(0) == QLatin1String("peer-1"); }));
        QVERIFY(waitFor([&] { return !room.live->render(0)->picture().isNull(); }));
        peer.client.quitRoom(&noOk, &noErr, nullptr);
        QVERIFY(waitFor([&] { return room.live->slotId(0).isEmpty(); }));
    }

    // The camera whose name matches is opened, whatever its case, and the first one if none
    // matches. The ids count from 0, so "cam1" in the first row is the second camera, the one
    // named Deveruv.
    void cameraChoice_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("named one") << QStringList{"Webcam", "Deveruv", "Other"} << QStringList{"cam1"};
        QTest::newRow("case differs") << QStringList{"Webcam", "DEVERUV"} << QStringList{"cam1"};
        QTest::newRow("none named") << QStringList{"Webcam", "Other"} << QStringList{"cam0"};
        QTest::newRow("no camera") << QStringList{} << QStringList{};
    }
    void cameraChoice()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        std::vector<ilive::Device> cams;
        for (int i = 0; i < names.size(); ++i)
            cams.push_back({"cam" + std::to_string(i), names.at(i).toStdString()});
        // The hub is shared by all tests, so its own cameras are kept here to be put back.
        const auto saved = hub.cameras();
        hub.setCameras(cams);
        LiveSession s;
        RecordingClient client(&hub);
        Live live(&client, &s);
        live.setUserType(Live::Host);
        // Restoring comes before the comparison, because a failing QCOMPARE leaves the function at
        // once and the later tests would then run with the wrong cameras.
        hub.setCameras(saved);
        QCOMPARE(client.opened, expected);

        RecordingClient forbiddenClient(&hub);
        Live forbidden(&forbiddenClient, &s);
        // The ban has to be set before setUserType(), since that call is what opens the camera. By
        // now the hub has its usual cameras again, so an empty list is due to the ban.
        forbidden.setCameraForbidden(true);
        forbidden.setUserType(Live::Host);
        QVERIFY(forbiddenClient.opened.isEmpty());
    }

    void micListFailureShowsBoxAndOpensNoPlayer()
    {
        LiveSession s;
        RecordingClient client(&hub);
        Live live(&client, &s);
        // Makes the hub fail the next request for the microphone list with code 77, which must
        // turn up in the text of the box.
        hub.failNext(QStringLiteral("getMicList"), 77, QStringLiteral("no mic"));
        QString title;
        LYTest::whenModal([&](QWidget *box) {
            // Title and text are joined with a bar so that one string can be checked for both.
            title = box->windowTitle() + QLatin1Char('|') + boxLabel(box);
            static_cast<QDialog *>(box)->accept();
        });
        live.setUserType(Live::Guest);
        QVERIFY(title.startsWith(QStringLiteral("Error|")));
        QVERIFY(title.contains(QStringLiteral("77")));
    }

    // The heartbeat carries the praise for the host; every member-list reply
    // with fewer than two members says nobody is there, again each period.
    void heartbeatAndMemberList()
    {
        LiveOptions o;
        // Instead of the normal period, 50 ms lets several rounds pass within the wait.
        o.heartbeatMs = 50;
        Room room(&hub, 5102, o);
        room.live->setUserType(Live::Host);
        room.session.praise = 4;
        QSignalSpy nobody(room.live.get(), &Live::noUserInRoom);
        // The server has recorded the calls of earlier tests too, so only those after this
        // position belong to this one.
        const int before = business.calls().size();
        room.live->startHeartbeat();
        QVERIFY(room.live->heartbeatRunning());
        // The standard answer has no member data and so counts as fewer than two members. Three
        // signals show that it is reported with each reply, not just the first.
        QVERIFY(waitFor([&] { return nobody.count() >= 3; }));
        const QStringList calls = business.calls().mid(before);
        // The member list is asked for before the first heartbeat goes out.
        QCOMPARE(calls.first(), QStringLiteral("live/roomidlist"));
        QVERIFY(calls.contains(QStringLiteral("live/heartbeat")));
        const QJsonObject beat = business.lastBody(QStringLiteral("live"), QStringLiteral("heartbeat"));
        // The heartbeat takes the praise count from the session, where it was set to 4, and role 1
        // stands for the host.
        QCOMPARE(beat.value(QStringLiteral("thumbup")).toInt(), 4);
        QCOMPARE(beat.value(QStringLiteral("role")).toInt(), 1);
        QCOMPARE(beat.value(QStringLiteral("roomnum")).toInt(), 5102);
        const QJsonObject list = business.lastBody(QStringLiteral("live"), QStringLiteral("roomidlist"));
        QCOMPARE(list.value(QStringLiteral("size")).toInt(), 50);

        business.setAnswer(QStringLiteral("live"), QStringLiteral("roomidlist"),
                           LYTest::jsonAnswer({{QStringLiteral("errorCode"), 0},
                                               {QStringLiteral("data"),
                                                QJsonObject{{QStringLiteral("total"), 2},
                                                            {QStringLiteral("idlist"),
                                                             QJsonArray{QJsonObject{{"id", "a"}, {"role", 1}},
                                                                        QJsonObject{{"id", "b"}, {"role", 2}}}}}}}));
        QVERIFY(waitFor([&] { return room.live->memberCount() == 2; }));
        QCOMPARE(room.live->members().last(), qMakePair(QStringLiteral("b"), 2));
        const int seen = nobody.count();
        const int calls2 = business.calls().size();
        // Further requests have to go through first. Compared straight away, the counts would be
        // equal even if the signal still came with each reply.
        QVERIFY(waitFor([&] { return business.calls().size() >= calls2 + 4; }));
        QCOMPARE(nobody.count(), seen);
    }

    void customMessages()
    {
        Room room(&hub, 5103);
        room.live->setUserType(Live::Host);
        // The room is not entered here, so hostId is set by hand to make this user the host.
        room.session.hostId = room.session.id;
        QSignalSpy entered(room.live.get(), &Live::userEnterRoom);
        QSignalSpy nobody(room.live.get(), &Live::noUserInRoom);
        QSignalSpy texts(room.live.get(), &Live::recvMsgFromOther);
        ilive::Message m = LiveCustomMessage::build(Live::MemberJoined, QStringLiteral("g1"));
        m.sender = "g1";
        ilive::MessageElement text;
        text.text = "hello";
        m.elements.push_back(text);
        ilive::MessageElement junk;
        junk.type = ilive::CustomElement;
        // Text that is no valid JSON must be skipped without spoiling the other two elements of
        // the same message.
        junk.data = "not json";
        m.elements.push_back(junk);
        Live::onMessage(m, room.live.get());
        // The same message again adds no second member and no second noUserInRoom, while the entry
        // signal and the text signal come once for each message.
        Live::onMessage(m, room.live.get());
        QCOMPARE(room.live->memberCount(), 1);
        QCOMPARE(entered.count(), 2);
        QCOMPARE(nobody.count(), 1);
        QCOMPARE(texts.count(), 2);

        Live::onMessage(LiveCustomMessage::build(Live::Praise, QString()), room.live.get());
        Live::onMessage(LiveCustomMessage::build(Live::Praise, QString()), room.live.get());
        // Each praise message adds one to the session's count, the same count that the heartbeat
        // sends.
        QCOMPARE(room.session.praise, 2);
        // The host ignores another's quit notice.
        Live::onMessage(LiveCustomMessage::build(Live::HostQuit, QStringLiteral("x")), room.live.get());

        QString shown;
        LYTest::whenModal([&](QWidget *box) {
            shown = box->windowTitle() + QLatin1Char('|') + boxLabel(box);
            static_cast<QDialog *>(box)->accept();
        });
        Live::onMessage(LiveCustomMessage::build(Live::Refuse, QStringLiteral("g1")), room.live.get());
        // The text of the box begins with the parameter of the message, here the member who
        // refused, followed by the translated sentence.
        QCOMPARE(shown, KTTranslation::instance()->getTranlation(QStringLiteral("LTips")) + QStringLiteral("|g1")
                            + KTTranslation::instance()->getTranlation(QStringLiteral("LRefuseYourRequest")));
    }

    // A guest asked by someone who is not the host sees nothing.
    void inviteOnlyFromHost()
    {
        LiveSession s;
        // The session names "host" as the host, and the invitation comes from "stranger". The
        // sender is what decides, as the message is otherwise a proper invitation.
        s.id = QStringLiteral("me");
        s.hostId = QStringLiteral("host");
        RecordingClient client(&hub);
        Live live(&client, &s);
        live.setUserType(Live::Guest);
        ilive::Message m = LiveCustomMessage::build(Live::Invite, QString());
        m.sender = "stranger";
        bool boxShown = false;
        QTimer probe;
        // The timer looks for a dialog every 5 ms and the flag stays set once one was seen, so a
        // box that opens and closes again is noticed too.
        connect(&probe, &QTimer::timeout, [&] { boxShown = boxShown || LYTest::openDialog(); });
        probe.start(5);
        Live::onMessage(m, &live);
        QTest::qWait(50);
        QVERIFY(!boxShown);
    }

    void closeRoom_data()
    {
        QTest::addColumn<int>("userType");
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("quits");
        // The user types are 1 for the host, 0 for a guest and 2 for a co-host. The host leaves
        // with exitroom, the others with reportmemid.
        QTest::newRow("host") << 1 << "exitroom" << 0 << false << true;
        QTest::newRow("guest") << 0 << "reportmemid" << 0 << false << true;
        // Code 10010 counts as success: the room is already gone on the server, so the user leaves
        // without a box.
        QTest::newRow("co-host, room gone") << 2 << "reportmemid" << 10010 << false << true;
        // With another error code the box is shown and iLiveQuitRoomSuccessSignals does not come.
        QTest::newRow("host, exit refused") << 1 << "exitroom" << 5 << false << false;
        QTest::newRow("guest, report refused") << 0 << "reportmemid" << 5 << false << false;
        QTest::newRow("host, no answer") << 1 << "exitroom" << 0 << true << false;
    }
    // closeRoom comes back in every case, the slots free and the heartbeat off.
    void closeRoom()
    {
        QFETCH(int, userType);
        QFETCH(QString, cmd);
        QFETCH(int, code);
        QFETCH(bool, stall);
        QFETCH(bool, quits);
        if (stall)
            business.stall(QStringLiteral("live"), cmd);
        else
            business.setAnswer(QStringLiteral("live"), cmd,
                               LYTest::jsonAnswer({{QStringLiteral("errorCode"), code}, {QStringLiteral("errorInfo"), "no"}}));
        LiveOptions o;
        // This limits how long closeRoom() waits for the server, and the last data row depends on
        // it.
        o.quitWaitMs = 1500;
        Room room(&hub, 5104, o);
        QVERIFY(room.enter());
        Peer peer(&hub);
        int hostQuits = 0;
        peer.client.iLiveLogin("watcher", "sig", &noOk, &noErr, nullptr);
        peer.client.joinRoom(LYTest::roomOption(5104, "LiveGuest", &peer), &noOk, &noErr, nullptr);
        // Login and join were started without waiting for either, so the hub's member list is
        // asked until the watcher is really in the room. Otherwise it could miss the host's quit
        // notice.
        QVERIFY(waitFor([&] { return hub.members(5104).contains(QStringLiteral("watcher")); }));
        // This replaces the callback set by the Peer's constructor, and its context is now the
        // counter, not the Peer.
        peer.client.setMessageCallback(
            [](const ilive::Message &msg, void *ctx) {
                LiveCustomMessage::parseMessage(msg, [ctx](int a, const QString &) {
                    if (a == Live::HostQuit)
                        ++*static_cast<int *>(ctx);
                });
            },
            &hostQuits);
        room.live->setUserType(userType);
        room.live->startHeartbeat();
        std::vector<std::uint8_t> px;
        // One slot is filled and the heartbeat is started on purpose, so that finding both cleared
        // afterwards proves that closeRoom() did it.
        Live::onRemoteVideo(frameFrom("someone", px), room.live.get());
        QSignalSpy quit(room.live.get(), &Live::iLiveQuitRoomSuccessSignals);
        QString boxTitle;
        // The handler is installed only for the rows that expect a box, that is for codes other
        // than 0 and 10010.
        if (code != 0 && code != 10010)
            LYTest::whenModal([&](QWidget *box) {
                boxTitle = box->windowTitle();
                static_cast<QDialog *>(box)->accept();
            });
        // Even with no answer: the quit wait (1.5 s) ends it.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { room.live->closeRoom(); }), "closeRoom did not come back");
        QCOMPARE(quit.count(), quits ? 1 : 0);
        QCOMPARE(business.calls().contains(QStringLiteral("live/") + cmd), true);
        QCOMPARE(room.live->slotId(0), QString());
        QVERIFY(!room.live->heartbeatRunning());
        if (code != 0 && code != 10010)
            QCOMPARE(boxTitle, KTTranslation::instance()->getTranlation(
                                   userType == 1 ? QStringLiteral("LAnchorQuitRoomFail") : QStringLiteral("LAudienceQuitRoomFail")));
        // Leaving the hub is completed after closeRoom() returns, so the member list is polled.
        if (quits)
            QVERIFY(waitFor([&] { return !hub.members(5104).contains(room.session.id); }));
        if (quits && userType == 1)
            QVERIFY(waitFor([&] { return room.session.hostId.isEmpty(); }));
        // The host's quit notice reaches the room once in each host row, also when the server
        // refuses the exit or gives no answer.
        if (userType == 1)
            QVERIFY(waitFor([&] { return hostQuits == 1; }));
        // All rows use room 5104 on the same hub. The watcher and the widget's client both leave
        // at the end, so that the next row can create the room afresh.
        peer.client.quitRoom(&noOk, &noErr, nullptr);
        business.setAnswer(QStringLiteral("live"), cmd, LYTest::jsonAnswer({{QStringLiteral("errorCode"), 0}}));
        room.client.quitRoom(&noOk, &noErr, nullptr);
    }

    // After the room was dropped under it, closing sends nothing.
    void closeAfterDisconnect()
    {
        Room room(&hub, 5105);
        QVERIFY(room.enter());
        room.live->setUserType(Live::Host);
        QString title;
        // The box comes up from the hub's notice at some later moment, so the handler waits for it
        // and the test waits for the title.
        LYTest::whenModal([&](QWidget *box) {
            title = box->windowTitle();
            static_cast<QDialog *>(box)->accept();
        });
        hub.disconnectRoom(5105, 9, QStringLiteral("gone"));
        QVERIFY(waitFor([&] { return !title.isEmpty(); }));
        QCOMPARE(title, KTTranslation::instance()->getTranlation(QStringLiteral("LQuitedRoom")));
        // It neither asks the business server nor waits for its answer (the
        // quit wait comes only with a request).
        const int calls = business.calls().size();
        room.live->closeRoom();
        // A request sent by mistake would need a moment to arrive. The pause gives it the chance
        // to be counted.
        QTest::qWait(100);
        QCOMPARE(business.calls().size(), calls);
    }

    void deviceOperations_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("text");
        // The operation is the number the device callback receives, and each must lead to its own
        // text, whether the device was being opened or closed.
        QTest::newRow("camera") << 1 << "Open Camera Failed.";
        QTest::newRow("mic") << 5 << "Open Mic Failed.";
        QTest::newRow("system voice") << 12 << "Close SystemVoiceInput Failed.";
    }
    void deviceOperations()
    {
        QFETCH(int, operation);
        QFETCH(QString, text);
        LiveSession s;
        RecordingClient client(&hub);
        Live live(&client, &s);
        // A result of 0 means success. Opening the external capture starts the frame timer and
        // closing it stops the timer, both without a box.
        Live::onDeviceOperation(ilive::OpenExternalCapture, 0, &live);
        QVERIFY(live.fillFrameRunning());
        Live::onDeviceOperation(ilive::CloseExternalCapture, 0, &live);
        QVERIFY(!live.fillFrameRunning());
        QString shown;
        LYTest::whenModal([&](QWidget *box) {
            shown = box->windowTitle() + QLatin1Char('|') + boxLabel(box);
            static_cast<QDialog *>(box)->accept();
        });
        // The non-zero result 3 is what makes this a failure and opens the box.
        Live::onDeviceOperation(operation, 3, &live);
        QCOMPARE(shown.section(QLatin1Char('|'), 0, 0), QStringLiteral("Error"));
        QVERIFY(shown.contains(text));
    }

    void clicksAtMostOnePerGuard()
    {
        LiveSession s;
        RecordingClient client(&hub);
        LiveOptions o;
        o.clickGuardMs = 300;
        Live live(&client, &s, nullptr, o);
        QSignalSpy clicks(&live, &Live::mouseClicked);
        // A release alone counts as a click here, no press is sent. The second one falls within
        // the 300 ms of the guard and is dropped.
        QTest::mouseRelease(&live, Qt::LeftButton);
        QTest::mouseRelease(&live, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        // The release is repeated until the guard has run out and lets one through. The wait ends
        // there, with the count at exactly 2.
        QVERIFY(waitFor([&] {
            QTest::mouseRelease(&live, Qt::LeftButton);
            return clicks.count() == 2;
        }));
    }

    void fullScreenAndBack()
    {
        LiveSession s;
        RecordingClient client(&hub);
        Live live(&client, &s);
        live.show();
        live.OnVideoRenderFullScreen(live.render(2));
        // While one picture fills the screen the other five are suspended. Only render 2 goes on
        // drawing, as a window of its own.
        for (int i = 0; i < Live::kSlots; ++i)
            QCOMPARE(live.render(i)->isSuspended(), i != 2);
        QVERIFY(live.render(2)->isWindow());
        live.OnExitVideoRenderFullScreen(live.render(2));
        for (int i = 0; i < Live::kSlots; ++i) {
            QVERIFY(!live.render(i)->isSuspended());
            // On the way back the picture must become a child widget again, or it would stay open
            // as a separate window beside the widget.
            QVERIFY(!live.render(i)->isWindow());
        }
    }

    void customCapture_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("refused");
        QTest::newRow("picture sent") << true << false;
        QTest::newRow("no picture yet") << false << false;
        QTest::newRow("frame refused") << true << true;
    }
    // Custom capture sends the working folder's picture, captioned, to the
    // room as the anchor's camera; without the picture it sends nothing
    // (and goes on looking); a refused frame stops it.
    void customCapture()
    {
        QFETCH(bool, file);
        QFETCH(bool, refused);
        // The static number gives each data row a room of its own, 5111, 5112 and 5113, so nothing
        // of an earlier row can be in it.
        static std::uint32_t number = 5110;
        const std::uint32_t roomNumber = ++number;
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // The guard restores the folder also when a failed check leaves the function early. It is
        // destroyed before dir, so the temporary folder is no longer the working folder when it is
        // removed.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        // The three parts of the colour are all different, so red and blue in the wrong order
        // would show in the pixel check.
        const QColor background(10, 200, 30);
        const auto writePicture = [&] {
            QImage picture(320, 240, QImage::Format_RGB888);
            picture.fill(background);
            return picture.save(QStringLiteral("ExternalCapture.bmp"), "BMP");
        };
        if (file)
            QVERIFY(writePicture());

        Room room(&hub, roomNumber);
        QVERIFY(room.enter());
        Peer viewer(&hub);
        QVERIFY(viewer.enter("viewer", roomNumber, "LiveGuest"));
        // Only the next frame is refused, so the capture has to stop by itself after this one
        // failure.
        if (refused)
            hub.failNext(QStringLiteral("fillExternalCaptureFrame"), 7, QStringLiteral("refused"));
        Live::onDeviceOperation(ilive::OpenExternalCapture, 0, room.live.get());
        QVERIFY(room.live->fillFrameRunning());
        if (refused) {
            QVERIFY(waitFor([&] { return !room.live->fillFrameRunning(); }));
            QCOMPARE(viewer.frames, 0);
            return;
        }
        if (!file) {
            // After 300 ms without a picture no frame may have been sent, but the timer still
            // runs. The picture is written only then, and the checks after it apply to this row as
            // well.
            QTest::qWait(300);
            QCOMPARE(viewer.frames, 0);
            QVERIFY(room.live->fillFrameRunning());
            QVERIFY(writePicture());
        }
        // Two frames show that the picture is sent again and again and not just once.
        QVERIFY(waitFor([&] { return viewer.frames >= 2; }));
        QCOMPARE(QString::fromStdString(viewer.last.identifier), room.session.id);
        QCOMPARE(viewer.last.width, 320);
        QCOMPARE(viewer.last.height, 240);
        QCOMPARE(viewer.last.colorFormat, int(ilive::ColorRGB24));
        QCOMPARE(viewer.last.srcType, int(ilive::CameraSource));
        QCOMPARE(viewer.last.dataSize, 320 * 240 * 3);
        QCOMPARE(int(viewer.lastPixels.size()), 320 * 240 * 3);
        // Rows follow each other without padding, three bytes for each pixel. Pixel (319, 239)
        // starts at (239 * 320 + 319) * 3 = 230397, and its three bytes are the last of the
        // 230400.
        const auto pixel = [&](int x, int y) {
            const std::uint8_t *p = viewer.lastPixels.data() + (y * 320 + x) * 3;
            return QColor(p[0], p[1], p[2]);
        };
        // The bottom right corner lies away from the caption and must arrive exactly as it was
        // painted.
        QCOMPARE(pixel(319, 239), background);
        // The caption is written over the top of the picture.
        bool captioned = false;
        // A single pixel in the top 100 rows that differs from the background is enough. Neither
        // the wording nor the font of the caption is fixed by this.
        for (int y = 0; y < 100 && !captioned; ++y)
            for (int x = 0; x < 320 && !captioned; ++x)
                captioned = pixel(x, y) != background;
        QVERIFY(captioned);

        Live::onDeviceOperation(ilive::CloseExternalCapture, 0, room.live.get());
        QVERIFY(!room.live->fillFrameRunning());
    }

    void roleChanges_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("accepted") << "yes";
        QTest::newRow("refused") << "no";
        QTest::newRow("role change fails") << "fails";
    }
    // A guest invited by the host: accepted, it becomes a co-host (role,
    // camera, reports, the host told); the host's cancel for it makes it a
    // guest again, a cancel for another member does not. Refused, the host
    // hears so. A failed role change shows its box and changes nothing.
    void roleChanges()
    {
        QFETCH(QString, answer);
        static std::uint32_t number = 5120;
        const std::uint32_t roomNumber = ++number;
        // The host is a plain hub client without a widget, and its custom list records what the
        // guest's widget reports to it.
        Peer host(&hub);
        QVERIFY(host.enter("host-x", roomNumber, "LiveMaster", true));
        RecordingClient client(&hub);
        LiveSession session;
        session.id = QStringLiteral("guest-1");
        session.token = QStringLiteral("tok");
        session.roomNum = roomNumber;
        session.hostId = QStringLiteral("host-x");
        Live live(&client, &session);
        client.setMessageCallback(&Live::onMessage, &live);
        client.setDeviceOperationCallback(&Live::onDeviceOperation, &live);
        client.iLiveInit(1400000001, 1, 1);
        QVERIFY(loginAndEnter(client, "guest-1", LYTest::roomOption(roomNumber, "Guest", &host), false));
        live.setUserType(Live::Guest);
        // A guest opens no camera, so the one found open later is due to the accepted invitation.
        QVERIFY(client.opened.isEmpty());

        // The failure is prepared before the invitation goes out, because the role change starts
        // as soon as Yes is clicked.
        if (answer == QLatin1String("fails"))
            hub.failNext(QStringLiteral("changeRole"), 9, QStringLiteral("no"));
        QString question;
        QString errorTitle;
        LYTest::whenOpen([](QDialog *d) { return qobject_cast<QMessageBox *>(d) != nullptr; }, [&](QDialog *d) {
            auto *box = static_cast<QMessageBox *>(d);
            question = box->windowTitle() + QLatin1Char('|') + box->text();
            // The error box follows from the click below, so its handler has to be set first. The
            // question box may still be open at that time and is excluded by its pointer.
            if (answer == QLatin1String("fails"))
                LYTest::whenOpen([box](QDialog *e) { return e != box && qobject_cast<QMessageBox *>(e) != nullptr; },
                                 [&](QDialog *e) {
                                     errorTitle = e->windowTitle();
                                     e->accept();
                                 });
            // In the row "fails" the answer is Yes too; there it is the hub that says no.
            box->button(answer == QLatin1String("no") ? QMessageBox::No : QMessageBox::Yes)->click();
        });
        // The invitation goes to this one member and comes from the host named in the session,
        // which the widget requires before it asks.
        LiveCustomMessage::sendC2CCustomMessage(&host.client, QStringLiteral("guest-1"), Live::Invite, QString(), &noOk, &noErr, nullptr);
        QVERIFY(waitFor([&] { return !question.isEmpty(); }));
        QCOMPARE(question, KTTranslation::instance()->getTranlation(QStringLiteral("LInvite")) + QLatin1Char('|')
                               + KTTranslation::instance()->getTranlation(QStringLiteral("LAnchorInviteUpMac")));

        if (answer == QLatin1String("no")) {
            // The refusal reaches the host as action 2052 with the guest's id, while type and role
            // stay as they were.
            QVERIFY(waitFor([&] { return host.custom.contains(QStringLiteral("2052|guest-1")); }));
            QCOMPARE(live.userType(), int(Live::Guest));
            QCOMPARE(hub.role(roomNumber, QStringLiteral("guest-1")), QStringLiteral("Guest"));
            return;
        }
        if (answer == QLatin1String("fails")) {
            QVERIFY(waitFor([&] { return !errorTitle.isEmpty(); }));
            QCOMPARE(errorTitle, QStringLiteral("Change Role Error."));
            QCOMPARE(live.userType(), int(Live::Guest));
            QCOMPARE(hub.role(roomNumber, QStringLiteral("guest-1")), QStringLiteral("Guest"));
            // After a failed role change the host must not hear an acceptance, as the guest still
            // has its old role in the hub.
            QVERIFY(host.custom.isEmpty());
            return;
        }

        // Action 2051 tells the host that the guest accepted. After that the widget's type and the
        // role in the hub must agree, and the hub's camera is open.
        QVERIFY(waitFor([&] { return host.custom.contains(QStringLiteral("2051|guest-1")); }));
        QCOMPARE(live.userType(), int(Live::CoHost));
        QCOMPARE(hub.role(roomNumber, QStringLiteral("guest-1")), QStringLiteral("LiveGuest"));
        QCOMPARE(client.opened, QStringList{"cam-1"});
        QVERIFY(waitFor([&] {
            return business.lastBody(QStringLiteral("live"), QStringLiteral("heartbeat")).value(QStringLiteral("role")).toInt() == 2;
        }));

        // A cancel for someone else leaves it co-host; the member-list
        // request that the next message asks for shows it was handled.
        LiveCustomMessage::sendGroupCustomMessage(&host.client, Live::CancelInteract, QStringLiteral("guest-2"), &noOk, &noErr, nullptr);
        const int lists = business.calls().count(QStringLiteral("live/roomidlist"));
        // Right after a cancel was sent the widget would still be co-host in any case, simply
        // because the message had not arrived. This second message goes out behind the cancel, and
        // its effect can be seen from outside.
        LiveCustomMessage::sendC2CCustomMessage(&host.client, QStringLiteral("guest-1"), Live::NewCoHost, QStringLiteral("x"), &noOk, &noErr, nullptr);
        QVERIFY(waitFor([&] { return business.calls().count(QStringLiteral("live/roomidlist")) > lists; }));
        QCOMPARE(live.userType(), int(Live::CoHost));

        // This cancel names guest-1 itself, so the widget changes back, and the hub's role with
        // it.
        LiveCustomMessage::sendGroupCustomMessage(&host.client, Live::CancelInteract, QStringLiteral("guest-1"), &noOk, &noErr, nullptr);
        QVERIFY(waitFor([&] { return live.userType() == Live::Guest; }));
        QCOMPARE(hub.role(roomNumber, QStringLiteral("guest-1")), QStringLiteral("Guest"));
        // The heartbeat goes on after the change back, now with the role 0 of a guest.
        QVERIFY(waitFor([&] {
            return business.lastBody(QStringLiteral("live"), QStringLiteral("heartbeat")).value(QStringLiteral("role")).toInt() == 0;
        }));
    }
};

LY_TEST_MAIN(TestKTLiveRoom)
#include "tst_KTLiveRoom.moc"
