/*
 * Runs the room window: it shows members' camera frames in a fixed set of slots, opens devices,
 * polls the business server, handles room messages and leaves the room. SDK callbacks come in
 * through static functions whose ctx is the widget, while server replies come in through onReply,
 * which finds the widget by the record sent along with the request. The role in m_userType steers
 * much of this, so it has to be set before the heartbeat starts. closeRoom waits in a nested event
 * loop, which endQuitWait ends once the exit report has been answered.
 */
#include "Live.h"

#include "KTTranslation.h"
#include "LiveCustomMessage.h"
#include "LotteryProgram.h"
#include "LYSessionLog.h"
#include "platform/LYWindowProperties.h"
#include "SxbServerHelper.h"
#include "VideoRender.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(const char *key)
{
    return KTTranslation::instance()->getTranlation(QLatin1String(key));
}

// A business-server request's record: the reply may come after the widget
// is gone.
struct Pending
{
    QPointer<Live> live;
    // Held as an int because Live::Request is private and cannot be named here; onReply casts it
    // back.
    int kind;
};

} // namespace

// The SDK and the session are borrowed and have to outlive the widget. m_slots gets its full size
// here because setupForm stores a render into each entry by index.
Live::Live(ilive::ILiveSdk *sdk, LiveSession *session, QWidget *parent, const LiveOptions &options)
    : QDialog(parent, Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_sdk(sdk)
    , m_session(session)
    , m_options(options)
    , m_slots(kSlots)
{
    setupForm();
    m_heartbeat = new QTimer(this);
    m_heartbeat->setInterval(m_options.heartbeatMs);
    // Gets no interval here: whoever starts it passes the delay.
    m_delayUpdate = new QTimer(this);
    m_fillFrame = new QTimer(this);
    // 66 ms between frames gives about 15 pictures a second.
    m_fillFrame->setInterval(66);
    m_clickGuard = new QTimer(this);
    connect(m_heartbeat, &QTimer::timeout, this, &Live::OnHeartBeatTimer);
    connect(m_delayUpdate, &QTimer::timeout, this, &Live::OnDelayUpdateTimer);
    connect(m_fillFrame, &QTimer::timeout, this, &Live::OnFillFrameTimer);
    // A QTimer repeats until stopped, so the guard stops itself at its first timeout. Its active
    // state then means that a click was reported less than clickGuardMs ago.
    connect(m_clickGuard, &QTimer::timeout, m_clickGuard, &QTimer::stop);
}

Live::~Live() = default;

void Live::setupForm()
{
    setObjectName(QStringLiteral("Live"));
    resize(456, 390);
    setMinimumSize(456, 390);
    setMaximumSize(520, 16777215);
    setWindowTitle(QStringLiteral("我的直播间"));
    setStyleSheet(QStringLiteral("QWidget#Live{\nbackground-color: rgba(102, 102, 102, 0);\nborder-radius:10px;\nborder:0px;\n}"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(2);
    grid->setContentsMargins(1, 1, 1, 1);
    // Own frames are named after whoever is logged in when they come: after
    // a login through the login page that is a later user than at this point.
    const LiveSession *session = m_session;
    // The lambda copies the session pointer and reads the id when it is called; with no session
    // the name is empty.
    const VideoRender::Options renderOptions =
        VideoRender::consoleOptions([session] { return session ? session->id : QString(); });
    // Two columns, filled row by row: slot 3 lands in row 1, column 1, and slot 5 in row 2, column
    // 1.
    for (int i = 0; i < kSlots; ++i) {
        auto *panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("widget_%1").arg(i + 1));
        panel->setStyleSheet(QStringLiteral("background-color: rgba(102, 102, 102, 100);border-radius:10px;border:0px;"));
        auto *inner = new QGridLayout(panel);
        inner->setObjectName(QStringLiteral("gridLayout_%1").arg(i + 2));
        inner->setSpacing(0);
        if (i == kSlots - 1)
            inner->setContentsMargins(0, 0, 0, 0);
        auto *column = new QVBoxLayout;
        column->setObjectName(QStringLiteral("layoutRemoteVideo%1").arg(i));
        inner->addLayout(column, 0, 0);
        grid->addWidget(panel, i / 2, i % 2);

        auto *render = new VideoRender(panel, Qt::WindowFlags(), renderOptions);
        column->addWidget(render);
        m_slots[i].render = render;
        connect(render, &VideoRender::applyFullScreen, this, &Live::OnVideoRenderFullScreen);
        connect(render, &VideoRender::exitFullScreen, this, [this, render] { OnExitVideoRenderFullScreen(render); });
    }
}

bool Live::heartbeatRunning() const
{
    return m_heartbeat->isActive();
}

bool Live::fillFrameRunning() const
{
    return m_fillFrame->isActive();
}

void Live::errorBox(int code, const QString &text, const QString &title)
{
    // The parameter text hides the translating helper of the same name in here, so callers pass
    // wording that is already translated.
    SxbServerHelper::showErrorCodeBox(LotteryProgram::Console, code, text, this, title);
}

// ------------------------------------------------------------ devices

void Live::setUserType(int type)
{
    // Stored before the devices are touched, so the new role stands even if a listing below fails
    // and the method returns early. A failed microphone listing also leaves the player unopened.
    m_userType = type;
    if (type == Host)
        OnBtnOpenCamera();
    std::vector<ilive::Device> list;
    int rc = m_sdk->getMicList(list);
    if (rc != 0) {
        errorBox(rc, text("getMicListFailed"), QStringLiteral("Error"));
        return;
    }
    // The first device listed is taken. An empty list opens nothing and is not reported as an
    // error.
    if (!list.empty())
        m_sdk->openMic(list.front().id.c_str());
    // Emptied so that no microphone entry can be mistaken for a player, however the SDK fills the
    // list.
    list.clear();
    rc = m_sdk->getPlayerList(list);
    if (rc != 0) {
        errorBox(rc, text("GetPlayerListFailed"), QStringLiteral("Error"));
        return;
    }
    if (!list.empty())
        m_sdk->openPlayer(list.front().id.c_str());
}

void Live::OnBtnOpenCamera()
{
    getPLNVirtualCam();
}

void Live::getPLNVirtualCam()
{
    if (m_cameraForbidden)
        return;
    std::vector<ilive::Device> cameras;
    // A failed listing and a machine without cameras both end here without a message, unlike the
    // microphone and player listings in setUserType.
    if (m_sdk->getCameraList(cameras) != 0 || cameras.empty())
        return;
    const QString wanted = text("LPLN");
    // The first camera is the fallback. With cameras "A" and "B" and a wanted name of "b", the
    // loop picks the second; with no match it stays at "A". The pointer goes into the vector,
    // which must not change before openCamera has read the id.
    const ilive::Device *chosen = &cameras.front();
    for (const ilive::Device &camera : cameras) {
        const QString name = QString::fromStdString(camera.name);
        LY_SLOG << "~>cam: " << name;
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            chosen = &camera;
            break;
        }
    }
    m_sdk->openCamera(chosen->id.c_str());
}

void Live::OnBtnCloseCamera()
{
    m_sdk->closeCamera();
}

void Live::OnBtnSelectMediaFile() {}

void Live::OnVsSkinSmoothChanged(int value)
{
    m_sdk->setSkinSmooth(value);
}

void Live::OnSbSkinSmoothChanged(int value)
{
    m_sdk->setSkinSmooth(value);
}

void Live::OnVsSkinWhiteChanged(int value)
{
    m_sdk->setSkinWhite(value);
}

void Live::OnSbSkinWhiteChanged(int value)
{
    m_sdk->setSkinWhite(value);
}

void Live::OnHsMediaFileRateChanged(int value)
{
    m_sdk->setMediaFileRate(std::int64_t(value));
}

void Live::onDeviceOperation(int operation, int code, void *ctx)
{
    auto *self = static_cast<Live *>(ctx);
    LY_SLOG << "~>OnDeviceOperation() oper: " << operation << ", retCode: " << code;
    // The two capture operations only steer the frame timer: frames start once the SDK has
    // confirmed the opening and stop once it has confirmed the closing. Their failures are logged
    // above but bring up no box.
    if (operation == ilive::OpenExternalCapture) {
        if (code == 0)
            self->m_fillFrame->start(66);
        return;
    }
    if (operation == ilive::CloseExternalCapture) {
        if (code == 0)
            self->m_fillFrame->stop();
        return;
    }
    if (code == 0)
        return;
    // Built at the first failure and kept for later ones. An operation without an entry here fails
    // with nothing but the log line.
    static const QHash<int, QString> failures{
        {ilive::OpenCamera, QStringLiteral("Open Camera Failed.")},
        {ilive::CloseCamera, QStringLiteral("Close Camera Failed.")},
        {ilive::OpenMic, QStringLiteral("Open Mic Failed.")},
        {ilive::CloseMic, QStringLiteral("Close Mic Failed.")},
        {ilive::OpenPlayer, QStringLiteral("Open Player Failed.")},
        {ilive::ClosePlayer, QStringLiteral("Close Player Failed.")},
        {ilive::CloseScreenShare, QStringLiteral("Close Screen Share Failed.")},
        {ilive::OpenSystemVoice, QStringLiteral("Open System Voice Input Failed.")},
        {ilive::CloseSystemVoice, QStringLiteral("Close SystemVoiceInput Failed.")}};
    const auto it = failures.constFind(operation);
    if (it != failures.constEnd())
        self->errorBox(code, it.value(), QStringLiteral("Error"));
}

void Live::OnFillFrameTimer()
{
    // The picture is loaded again at each tick, so a replaced file shows up in the next frame. A
    // missing or unreadable file skips this tick and leaves the timer running.
    QImage image;
    if (!QFile::exists(m_options.captureFile) || !image.load(m_options.captureFile))
        return;
    // Three bytes a pixel, which the row arithmetic below relies on.
    image = image.convertToFormat(QImage::Format_RGB888);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        QFont font;
        font.setPixelSize(100);
        font.setWeight(QFont::Normal);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, image.width(), image.height()), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("这是自定义采集的画面"));
    }
    // Rows without the image's line padding.
    const int rowBytes = image.width() * 3;
    // QImage aligns its lines to four bytes: a picture 5 pixels wide has 15 bytes of pixels in a
    // 16-byte line. Copying the whole block at once would shift each row by the padding, so the
    // rows are copied one by one.
    QByteArray pixels(rowBytes * image.height(), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y)
        memcpy(pixels.data() + y * rowBytes, image.constScanLine(y), size_t(rowBytes));
    ilive::VideoFrame frame;
    frame.colorFormat = ilive::ColorRGB24;
    frame.width = image.width();
    frame.height = image.height();
    frame.srcType = ilive::CameraSource;
    frame.rotate = 0;
    frame.dataSize = pixels.size();
    // Points into the local array, so the data is valid only until this method returns.
    frame.data = reinterpret_cast<const std::uint8_t *>(pixels.constData());
    // A refused frame ends the feed; the next successful OpenExternalCapture starts it again.
    if (m_sdk->fillExternalCaptureFrame(frame) != 0)
        m_fillFrame->stop();
}

// ------------------------------------------------------------ renders

void Live::onRemoteVideo(const ilive::VideoFrame &frame, void *ctx)
{
    auto *self = static_cast<Live *>(ctx);
    const QString sender = QString::fromStdString(frame.identifier);
    // Goes out for every frame, before the source is checked, so listeners also hear of senders
    // whose frames are not drawn here.
    emit self->renderSignals(sender);
    if (frame.srcType != ilive::CameraSource)
        return;
    Slot *target = nullptr;
    // The sender's own slot is looked for before a free one. Otherwise, with slot 0 free and the
    // sender already in slot 1, the next frame would claim slot 0 and the sender would hold two.
    for (Slot &slot : self->m_slots)
        if (!slot.free && slot.id == sender) {
            target = &slot;
            break;
        }
    if (!target)
        for (Slot &slot : self->m_slots)
            if (slot.free) {
                slot.free = false;
                slot.id = sender;
                target = &slot;
                break;
            }
    // With every slot taken by others the frame is dropped. The sender gets a place when a later
    // frame finds a slot freed.
    if (!target)
        return;
    // Marks a frame that is really drawn, unlike renderSignals above.
    emit self->pingSignal();
    target->render->doRender(&frame);
}

void Live::releaseSlot(Slot &slot)
{
    // The slot keeps its render; only the claim on it ends, so the next new sender can take it.
    slot.id.clear();
    slot.free = true;
    slot.render->update();
}

void Live::onMemberStatus(int event, const std::vector<std::string> &ids, void *ctx)
{
    auto *self = static_cast<Live *>(ctx);
    LY_SLOG << "member status event" << event;
    if (event != ilive::MembersLeft)
        return;
    QStringList left;
    for (const std::string &id : ids)
        left.append(QString::fromStdString(id));
    // Announced for each id that left, with or without a slot, and before the slots are emptied.
    for (const QString &id : left)
        emit self->closeConnectSignal(id);
    for (Slot &slot : self->m_slots)
        if (!slot.free && left.contains(slot.id))
            self->releaseSlot(slot);
    // Starting a running timer again pushes the repaint back: departures at 0 s and 1.5 s lead to
    // one repaint at 3.5 s.
    self->m_delayUpdate->start(2000);
}

void Live::OnDelayUpdateTimer()
{
    // The timer would otherwise fire again every two seconds.
    m_delayUpdate->stop();
    update();
}

void Live::OnVideoRenderFullScreen(VideoRender *pRender)
{
    // One picture fills the screen while the others are suspended. The chosen one is resumed
    // first, since an earlier switch may have suspended it.
    for (const Slot &slot : m_slots) {
        if (slot.render == pRender) {
            pRender->resume();
            pRender->enterFullScreen();
        } else {
            slot.render->suspend();
            slot.render->leaveFullScreen();
        }
    }
}

void Live::OnExitVideoRenderFullScreen(VideoRender *)
{
    // Which render asked does not matter: all are resumed and taken out of full screen, because
    // entering had suspended the rest.
    for (const Slot &slot : m_slots) {
        slot.render->resume();
        slot.render->leaveFullScreen();
    }
}

void Live::setPLNWinID(WId pWnd)
{
    // Stored even when it is null, which clears an earlier window; only the property lookup needs
    // a real one.
    m_plnWindow = pWnd;
    LY_SLOG << QStringLiteral("main program window %1").arg(quintptr(pWnd));
    if (!pWnd)
        return;
    // A source given in the options wins over the process's own. The two values read from it are
    // only logged.
    Rara::LYWindowProperties *properties =
        m_options.windowProperties ? m_options.windowProperties : Rara::LYWindowProperties::processSource();
    LY_SLOG << QStringLiteral("CX=%1 CY=%2")
                   .arg(properties->value(quintptr(pWnd), QStringLiteral("CX")))
                   .arg(properties->value(quintptr(pWnd), QStringLiteral("CY")));
}

// ------------------------------------------------------------ business server

void Live::sendRequest(Request kind, const QVariantMap &body, const QString &cmd)
{
    // The record passes to the callback, which frees it, so a request has to be answered exactly
    // once.
    SxbServerHelper::request(LotteryProgram::Console, body, QStringLiteral("live"), cmd, &Live::onReply,
                             new Pending{this, kind});
}

void Live::onReply(int code, QString info, QVariantMap data, void *pending)
{
    // Owned from the first line on, so the record is freed even when the widget no longer exists
    // and the reply is dropped.
    std::unique_ptr<Pending> p(static_cast<Pending *>(pending));
    if (p->live)
        p->live->reply(Request(p->kind), code, info, data);
}

void Live::heartbeatRequest()
{
    QVariantMap body{{QStringLiteral("token"), m_session->token},
                     {QStringLiteral("roomnum"), m_session->roomNum},
                     {QStringLiteral("role"), m_userType}};
    // Praise is counted and reported by the host alone; other roles send the body without the
    // count.
    if (m_userType == Host)
        body.insert(QStringLiteral("thumbup"), m_session->praise);
    sendRequest(Heartbeat, body, QStringLiteral("heartbeat"));
}

void Live::memberListRequest()
{
    // Asks for the first 50 members. In a room of 70 the reply's total would set m_memberCount to
    // 70 while m_members held just that first page, so the count must not be taken from the list's
    // size.
    sendRequest(MemberList,
                {{QStringLiteral("token"), m_session->token},
                 {QStringLiteral("roomnum"), m_session->roomNum},
                 {QStringLiteral("index"), 0},
                 {QStringLiteral("size"), 50}},
                QStringLiteral("roomidlist"));
}

void Live::startHeartbeat()
{
    // The list is requested at once, but the first heartbeat comes one full interval later, after
    // 10 s by default.
    memberListRequest();
    m_heartbeat->start(m_options.heartbeatMs);
}

void Live::OnHeartBeatTimer()
{
    heartbeatRequest();
    memberListRequest();
}

void Live::reply(Request kind, int code, const QString &info, const QVariantMap &data)
{
    switch (kind) {
    // A heartbeat's outcome is ignored; the next one simply follows at the next tick.
    case Heartbeat:
        break;
    case MemberList: {
        // A failed request keeps the previous list and count.
        if (code != 0)
            break;
        m_memberCount = data.value(QStringLiteral("total")).toInt();
        m_members.clear();
        for (const QVariant &entry : data.value(QStringLiteral("idlist")).toList()) {
            const QVariantMap m = entry.toMap();
            m_members.append({m.value(QStringLiteral("id")).toString(), m.value(QStringLiteral("role")).toInt()});
        }
        // A total of 0 or 1 means there is nobody besides at most one member.
        if (m_memberCount < 2)
            emit noUserInRoom();
        break;
    }
    case ExitRoom:
        // The SDK room is left only after the server has accepted the exit. A refusal shows its
        // box and then ends closeRoom's wait.
        if (code == 0) {
            quitRoom();
        } else {
            errorBox(code, info, text("LAnchorQuitRoomFail"));
            endQuitWait();
        }
        break;
    case QuitReport:
        // For this report code 10010 is handled like 0: the room is left either way.
        if (code == 0 || code == 10010) {
            quitRoom();
        } else {
            errorBox(code, info, text("LAudienceQuitRoomFail"));
            endQuitWait();
        }
        break;
    }
}

bool Live::isMember(const QString &id) const
{
    for (const auto &m : m_members)
        if (m.first == id)
            return true;
    return false;
}

// ------------------------------------------------------------ messages

void Live::onMessage(const ilive::Message &message, void *ctx)
{
    static_cast<Live *>(ctx)->dealMessage(message);
}

void Live::dealMessage(const ilive::Message &message)
{
    const QString sender = QString::fromStdString(message.sender);
    for (const ilive::MessageElement &e : message.elements) {
        if (e.type == ilive::TextElement) {
            emit recvMsgFromOther(QString::fromStdString(e.text));
        } else if (e.type == ilive::CustomElement) {
            // The lambda captures by reference, so it may only be called while parseCustomMessage
            // is still running.
            LiveCustomMessage::parseCustomMessage(QByteArray::fromStdString(e.data), [&](int action, const QString &param) {
                dealCusMessage(sender, action, param);
            });
        }
    }
}

namespace {
// For sends whose outcome changes nothing here.
void ignoreOk(void *) {}
void ignoreErr(int, const char *, void *) {}
} // namespace

void Live::dealCusMessage(const QString &sender, int action, const QString &param)
{
    switch (action) {
    case MemberJoined:
        // The member list from the server may already hold this id; counting it again would make
        // the total too high. The signal below goes out in both cases.
        if (!isMember(param)) {
            // Role 0 is Guest; the next list reply replaces the entry with the server's role.
            m_members.append({param, 0});
            ++m_memberCount;
            if (m_memberCount < 2)
                emit noUserInRoom();
        }
        emit userEnterRoom(param);
        break;
    case HostQuit:
        if (m_userType != Host) {
            // Closed before the message box, which is modal and would hold the closing up until it
            // is answered.
            close();
            QMessageBox::information(window(), text("LAnchorQuitRoom"), text("LAnchorQuitedRoom"));
        }
        break;
    case Praise:
        if (m_userType == Host)
            ++m_session->praise;
        break;
    case Invite:
        // Only the current host may invite. The second test matters when no host is known: an
        // empty sender would equal the empty hostId.
        if (sender != m_session->hostId || m_session->hostId.isEmpty())
            break;
        if (QMessageBox::question(this, text("LInvite"), text("LAnchorInviteUpMac"), QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes)
            changeRole("LiveGuest");
        else
            LiveCustomMessage::sendC2CCustomMessage(m_sdk, m_session->hostId, Refuse, m_session->id, &ignoreOk,
                                                    &ignoreErr, this);
        break;
    case CancelInteract:
        // The message goes to the whole group and param names the co-host meant. Just that one
        // steps down; everybody else repaints shortly after.
        if (m_userType == CoHost && param == m_session->id)
            changeRole("Guest");
        else
            m_delayUpdate->start(2000);
        break;
    case NewCoHost:
        memberListRequest();
        break;
    case Refuse:
        QMessageBox::information(this, text("LTips"), param + text("LRefuseYourRequest"));
        break;
    default:
        break;
    }
}

void Live::OnActInviteInteract()
{
    // The selection is a position in a list that each member list reply rebuilds, so its range is
    // checked at the time of use.
    if (m_selected < 0 || m_selected >= m_members.size())
        return;
    LiveCustomMessage::sendC2CCustomMessage(
        m_sdk, m_members.at(m_selected).first, Invite, QString(), &ignoreOk,
        [](int code, const char *info, void *ctx) {
            static_cast<Live *>(ctx)->errorBox(code, QString::fromUtf8(info), QStringLiteral("Send Invite Interact Error."));
        },
        this);
}

void Live::OnActCancelInteract()
{
    if (m_selected < 0 || m_selected >= m_members.size())
        return;
    // Marked as guest locally, ahead of the server's next list.
    m_members[m_selected].second = 0;
    if (m_memberCount < 2)
        emit noUserInRoom();
    LiveCustomMessage::sendGroupCustomMessage(m_sdk, CancelInteract, m_members.at(m_selected).first, &ignoreOk,
                                              &ignoreErr, this);
}

void Live::changeRole(const char *role)
{
    // m_userType changes only in the success callback, so a refused change leaves the role as it
    // was. The lambdas capture nothing and get the widget through ctx.
    m_sdk->changeRole(
        role, [](void *ctx) { static_cast<Live *>(ctx)->ChangeRoomUserType(); },
        [](int code, const char *info, void *ctx) {
            static_cast<Live *>(ctx)->errorBox(code, QString::fromUtf8(info), QStringLiteral("Change Role Error."));
        },
        this);
}

void Live::ChangeRoomUserType()
{
    LY_SLOG << "~> ChangeRoomUserType() userType: " << m_userType;
    // Swaps guest and co-host and leaves the host alone. The else keeps a guest just made co-host
    // from being turned back at once.
    if (m_userType == Guest) {
        setUserType(CoHost);
        // setUserType opens the camera for the host only, so a new co-host opens it here. The
        // requests come after it because the heartbeat carries the new role.
        getPLNVirtualCam();
        heartbeatRequest();
        memberListRequest();
        LiveCustomMessage::sendC2CCustomMessage(m_sdk, m_session->hostId, NewCoHost, m_session->id, &ignoreOk,
                                                &ignoreErr, this);
    } else if (m_userType == CoHost) {
        setUserType(Guest);
        heartbeatRequest();
        memberListRequest();
    }
}

// ------------------------------------------------------------ leaving

void Live::quitRoom()
{
    m_sdk->quitRoom(
        [](void *ctx) {
            auto *self = static_cast<Live *>(ctx);
            // With no host known, dealCusMessage turns down invitations until a new room sets one.
            // Praise starts from zero for that room.
            self->m_session->hostId.clear();
            self->m_session->praise = 0;
        },
        [](int code, const char *info, void *ctx) {
            static_cast<Live *>(ctx)->errorBox(code, QString::fromUtf8(info), QStringLiteral("Quit iLive Room Error."));
        },
        this);
    emit iLiveQuitRoomSuccessSignals();
    endQuitWait();
}

void Live::endQuitWait()
{
    // Null outside closeRoom's wait, so a reply that comes after the time limit ends nothing.
    if (m_quitLoop)
        m_quitLoop->quit();
}

void Live::closeRoom()
{
    // When the SDK has already dropped the room there is nothing to report or wait for, and only
    // the local clean-up below runs.
    if (!m_closedBySdk) {
        if (m_userType == Host) {
            LY_SLOG << "host leaves the room";
            LiveCustomMessage::sendGroupCustomMessage(m_sdk, HostQuit, m_session->id, &ignoreOk, &ignoreErr, this);
            sendRequest(ExitRoom,
                        {{QStringLiteral("token"), m_session->token},
                         {QStringLiteral("roomnum"), m_session->roomNum},
                         {QStringLiteral("type"), QStringLiteral("live")}},
                        QStringLiteral("exitroom"));
        } else {
            sendRequest(QuitReport,
                        {{QStringLiteral("token"), m_session->token},
                         {QStringLiteral("id"), m_session->id},
                         {QStringLiteral("roomnum"), m_session->roomNum},
                         {QStringLiteral("role"), m_userType},
                         {QStringLiteral("operate"), 1}},
                        QStringLiteral("reportmemid"));
        }
        // The nested loop keeps events flowing, so the server's reply can still reach onReply
        // while this method waits. The timer is bound to the loop and dies with it, so it cannot
        // fire into a loop that is gone.
        QEventLoop loop;
        QTimer::singleShot(m_options.quitWaitMs, &loop, &QEventLoop::quit);
        m_quitLoop = &loop;
        loop.exec();
        // The loop is a local object; the pointer must not outlive it.
        m_quitLoop = nullptr;
    }
    LY_SLOG << "room closed";
    // The flag covers one closing; the next room is again reported to the server.
    m_closedBySdk = false;
    for (Slot &slot : m_slots) {
        slot.render->leaveFullScreen();
        slot.render->resume();
        slot.id.clear();
        slot.free = true;
    }
    m_heartbeat->stop();
    if (m_fillFrame->isActive())
        m_fillFrame->stop();
}

void Live::onRoomDisconnect(int code, const char *info, void *ctx)
{
    auto *self = static_cast<Live *>(ctx);
    // Set before closing, so that a closeRoom that follows skips the exit report and the wait.
    self->m_closedBySdk = true;
    self->close();
    self->errorBox(code, QString::fromUtf8(info), text("LQuitedRoom"));
}

// ------------------------------------------------------------ events

void Live::mousePressEvent(QMouseEvent *event)
{
    LY_SLOG << QStringLiteral("mouse press at %1,%2").arg(event->pos().x()).arg(event->pos().y());
    QDialog::mousePressEvent(event);
}

void Live::mouseReleaseEvent(QMouseEvent *event)
{
    // The first release is reported and later ones are swallowed until the guard runs out. With
    // 3000 ms, releases at 0 s, 1 s and 2.9 s give one signal, and one at 3.1 s gives the next;
    // swallowed clicks do not extend the guard.
    if (!m_clickGuard->isActive()) {
        emit mouseClicked();
        m_clickGuard->start(m_options.clickGuardMs);
    }
    QDialog::mouseReleaseEvent(event);
}

void Live::closeEvent(QCloseEvent *event)
{
    // Bypasses QDialog's handler, which closes by way of reject(). Closing the window does not
    // leave the room by itself; that is closeRoom's work.
    event->accept();
}
