/*
 * Takes the draw window through a live room: login, joining, video and devices, messages, leaving
 * and logout. Those server-backed steps go through send() first, and reply() carries an accepted
 * one on into the SDK. The SDK reports back through static callbacks, most of which get the module
 * as a ctx pointer. Login has to come first, because it fetches the token that the later requests
 * carry. The member list is shared state: server replies replace it, join messages extend it, and
 * the video callback reads it to choose whose picture is shown.
 */
#include "ILiveModule.h"

#include "ILiveBackend.h"
#include "KTCenterTranslation.h"
#include "LiveCustomMessage.h"
#include "LotteryProgram.h"
#include "LotteryServices.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "SxbServerHelper.h"
#include "VideoRender.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

// The one module of the program: the SDK's forced-offline callback has no
// context.
ILiveModule *g_module = nullptr;

QString text(const char *key)
{
    return KTCenter::LYTranslation::instance()->getTranlation(QLatin1String(key));
}

// Context of one business server request. The QPointer turns null when the module is destroyed, so
// a late answer finds no module instead of a dangling one.
struct Pending
{
    QPointer<ILiveModule> module;
    int kind;
};

// For SDK calls whose outcome changes nothing here, such as the join announcement: if that fails,
// the join still stands.
void ignoreOk(void *) {}
void ignoreErr(int, const char *, void *) {}

} // namespace

ILiveModule::ILiveModule(QWidget *window, QWidget *render, std::unique_ptr<ilive::ILiveSdk> sdk,
                         const ILiveModuleOptions &options)
    : m_window(window), m_render(render), m_sdk(std::move(sdk)), m_options(options)
{
    // A caller may pass its own SDK. When neither that nor the backend yields one, m_sdk stays
    // null and initSDK ends the program.
    if (!m_sdk) {
        QString error;
        m_sdk = ILiveBackend::open(&error);
        if (!m_sdk)
            LY_SLOG << "room service unavailable: " << error;
    }
    // Set before initSDK, which registers the forced-offline callback that reads it.
    g_module = this;
    initSDK();
}

ILiveModule::~ILiveModule()
{
    // A module constructed later has taken the pointer over; destroying the older one must not
    // clear it.
    if (g_module == this)
        g_module = nullptr;
    if (m_sdk)
        m_sdk->iLiveRelease(nullptr, nullptr, nullptr);
}

void ILiveModule::endProgram()
{
    if (m_options.endProgram) {
        m_options.endProgram();
        return;
    }
    // Before the loop runs an exit would be lost: queue it for the loop.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

void ILiveModule::initSDK()
{
    m_appId = LotteryServices::appId().toInt();
    m_accountType = LotteryServices::accountType().toInt();
    // The callbacks are registered before iLiveInit, so nothing the SDK reports from its start
    // onwards is missed. They hold a raw pointer to this module.
    if (m_sdk) {
        m_sdk->setMessageCallback(&ILiveModule::onMessage, this);
        m_sdk->setForceOfflineCallback(&ILiveModule::onForceOffline);
        m_sdk->setUnusedCallback(&ignoreOk, this);
        m_sdk->setRemoteVideoCallback(&ILiveModule::onRemoteVideo, this);
        m_sdk->setDeviceOperationCallback(&ILiveModule::onDeviceOperation, this);
    }
    // A null SDK and a non-zero init result end the same way. With the default endProgram the exit
    // is only queued, so the constructor still runs to its end.
    if (!m_sdk || m_sdk->iLiveInit(m_appId, m_accountType, 1) != 0) {
        LY_SLOG << "init sdk failed.";
        endProgram();
    }
}

void ILiveModule::errorBox(int code, const QString &info, const QString &title)
{
    SxbServerHelper::showErrorCodeBox(LotteryProgram::Centre, code, info, nullptr, title);
}

// ------------------------------------------------------------ business server

void ILiveModule::send(Request kind, const QString &svc, const QString &cmd, const QVariantMap &body)
{
    // The Pending object is handed over as a raw pointer; onReply takes ownership of it.
    SxbServerHelper::request(LotteryProgram::Centre, body, svc, cmd, &ILiveModule::onReply, new Pending{this, kind});
}

void ILiveModule::onReply(int code, QString info, QVariantMap data, void *pending)
{
    // Owned from the first line, so it is freed even when the module is gone and the answer is
    // dropped.
    std::unique_ptr<Pending> p(static_cast<Pending *>(pending));
    if (p->module)
        p->module->reply(Request(p->kind), code, info, data);
}

void ILiveModule::setLoginInfo(const QString &json)
{
    const LYResolveJson *reader = LYResolveJson::instance();
    m_userId = reader->getString(json, QStringLiteral("userId"));
    m_password = reader->getString(json, QStringLiteral("pwd"));
    bool ok = false;
    const int appId = reader->getString(json, QStringLiteral("appId")).toInt(&ok, 10);
    // Text that isn't a decimal number, such as "abc", keeps the id read in initSDK. iLiveInit has
    // already run with that id, so a replacement only reaches the login request.
    if (ok)
        m_appId = appId;
    sxbLogin();
}

void ILiveModule::sxbLogin()
{
    LY_SLOG << "------login-----";
    send(Login, QStringLiteral("account"), QStringLiteral("login"),
         {{QStringLiteral("id"), m_userId},
          {QStringLiteral("pwd"), m_password},
          {QStringLiteral("appid"), QString::number(m_appId)}});
}

void ILiveModule::joinRoom(const QString &roomId)
{
    // Only the requested room; m_roomNum follows once the SDK has joined. Text that isn't a
    // decimal number gives room 0.
    m_joinRoom = roomId.toInt(nullptr, 10);
    sxbWatcherJoinRoom();
}

void ILiveModule::sxbWatcherJoinRoom()
{
    // The same command reports arriving and leaving: operate is 0 here and 1 in liveQuitRoom.
    send(JoinReport, QStringLiteral("live"), QStringLiteral("reportmemid"),
         {{QStringLiteral("token"), m_token},
          {QStringLiteral("id"), m_userId},
          {QStringLiteral("roomnum"), m_joinRoom},
          {QStringLiteral("role"), 0},
          {QStringLiteral("operate"), 0}});
}

// Leaving takes two steps: the server is told first, and the SDK room is left in reply().
// requestFinish marks the end whether the leave succeeded or failed, so a waiting caller must
// listen for that and not for connectHangUp, which comes only on success.
void ILiveModule::liveQuitRoom()
{
    LY_SLOG << "~> liveQuitRoom() room: " << m_roomNum;
    send(QuitReport, QStringLiteral("live"), QStringLiteral("reportmemid"),
         {{QStringLiteral("token"), m_token},
          {QStringLiteral("id"), m_userId},
          {QStringLiteral("roomnum"), m_roomNum},
          {QStringLiteral("role"), m_userType},
          {QStringLiteral("operate"), 1}});
}

void ILiveModule::sxbLogout()
{
    send(Logout, QStringLiteral("account"), QStringLiteral("logout"), {{QStringLiteral("token"), m_token}});
}

void ILiveModule::sxbRoomIdList()
{
    // Asks for 50 entries from index 0, while the count is taken from the reply's total. With a
    // total of 60 and 50 ids returned, m_memberCount is 60 and m_members holds 50.
    send(MemberList, QStringLiteral("live"), QStringLiteral("roomidlist"),
         {{QStringLiteral("token"), m_token},
          {QStringLiteral("roomnum"), m_roomNum},
          {QStringLiteral("index"), 0},
          {QStringLiteral("size"), 50}});
}

// Second half of each request begun with send(). The lambdas given to the SDK capture nothing and
// reach the module through ctx, so this must be passed as the last argument.
void ILiveModule::reply(Request kind, int code, const QString &info, const QVariantMap &data)
{
    switch (kind) {
    case Login:
        // The line only: the signature and the token stay out of the log.
        LY_SLOG << "~> OnSxbLogin() errorCode: " << code;
        if (code != 0) {
            m_loginState = LoggedOut;
            errorBox(code, info, text("LCLoginServerError"));
            return;
        }
        // The server's signature is what the SDK login needs, so the two logins can't be swapped.
        // m_loginState becomes LoggedIn only when the SDK confirms.
        m_userSig = data.value(QStringLiteral("userSig")).toString();
        m_token = data.value(QStringLiteral("token")).toString();
        m_sdk->iLiveLogin(
            m_userId.toUtf8().constData(), m_userSig.toUtf8().constData(),
            [](void *ctx) {
                static_cast<ILiveModule *>(ctx)->m_loginState = LoggedIn;
                LY_SLOG << "---login success!---";
            },
            [](int c, const char *t, void *ctx) {
                auto *self = static_cast<ILiveModule *>(ctx);
                self->m_loginState = LoggedOut;
                self->errorBox(c, QString::fromUtf8(t), text("LCLoginError"));
            },
            this);
        break;
    case JoinReport:
        if (code != 0) {
            LY_SLOG << "joinRoom error";
            errorBox(code, info, text("LCJoinRoomError"));
            emit requestFinish();
            return;
        }
        joinSdkRoom();
        break;
    case QuitReport:
        LY_SLOG << "~> OnSxbWatcherOrJoinerQuitRoom() errorCode: " << code;
        // Code 10010 counts as success too: the SDK room is still left. Other codes skip quitRoom.
        if (code == 0 || code == 10010) {
            m_sdk->quitRoom(
                [](void *ctx) {
                    auto *self = static_cast<ILiveModule *>(ctx);
                    self->m_hostId.clear();
                    self->m_praise = 0;
                    LY_SLOG << "~> OnQuitRoomSuc()";
                    // The hang-up is announced before the wait is ended, so directly connected
                    // listeners have handled it by the time requestFinish arrives.
                    emit self->connectHangUp(QString());
                    emit self->requestFinish();
                },
                [](int c, const char *t, void *ctx) {
                    auto *self = static_cast<ILiveModule *>(ctx);
                    self->errorBox(c, QString::fromUtf8(t), QStringLiteral("Error"));
                    LY_SLOG << QStringLiteral("Quit iLive Room Error. code: %1, desc: %2").arg(c).arg(QString::fromUtf8(t));
                    emit self->requestFinish();
                },
                this);
        } else {
            errorBox(code, info, text("LCJoinerQuitRoomError"));
            // The leave has ended here too: whoever waits for it stops waiting.
            emit requestFinish();
        }
        break;
    case MemberList:
        // A failed refresh is dropped without a box and the previous list stays in use.
        if (code != 0)
            return;
        m_memberCount = data.value(QStringLiteral("total")).toInt();
        // The list is replaced as a whole, including entries that dealCusMessage added with role
        // 0.
        m_members.clear();
        for (const QVariant &entry : data.value(QStringLiteral("idlist")).toList()) {
            const QVariantMap m = entry.toMap();
            m_members.append({m.value(QStringLiteral("id")).toString(), m.value(QStringLiteral("role")).toInt()});
        }
        break;
    case Logout:
        if (code != 0) {
            errorBox(code, info, text("LCLoginServerError"));
            return;
        }
        // The state changes and logoutFinish goes out only after the SDK confirms. A refusal by
        // the server or the SDK shows a box and leaves m_loginState as it was.
        m_sdk->iLiveLogout(
            [](void *ctx) {
                auto *self = static_cast<ILiveModule *>(ctx);
                self->m_loginState = LoggedOut;
                emit self->logoutFinish();
                LY_SLOG << "logout success";
            },
            [](int c, const char *t, void *ctx) {
                static_cast<ILiveModule *>(ctx)->errorBox(c, QString::fromUtf8(t), text("LCLogoutError"));
            },
            this);
        break;
    }
}

// ------------------------------------------------------------ the room

void ILiveModule::joinSdkRoom()
{
    ilive::RoomOption option;
    option.roomId = std::uint32_t(m_joinRoom);
    option.controlRole = "LiveGuest";
    // Every bit except the lowest is set: 0xFFFFFFFFFFFFFFFE.
    option.authBits = ~0ULL & ~1ULL;
    option.roomDisconnect = &ILiveModule::onRoomDisconnect;
    option.memberStatus = &ILiveModule::onMemberStatus;
    option.deviceChange = &ILiveModule::onDeviceDetect;
    option.ctx = this;
    m_sdk->joinRoom(
        option, [](void *ctx) { static_cast<ILiveModule *>(ctx)->onJoinRoomSuc(); },
        [](int c, const char *t, void *ctx) {
            auto *self = static_cast<ILiveModule *>(ctx);
            self->errorBox(c, QString::fromUtf8(t), text("LCJoinRoomError"));
            // The join has ended here too; the window stops waiting for it.
            emit self->requestFinish();
        },
        this);
}

// Runs when the SDK has entered the room. Only here does the requested number become m_roomNum,
// which the member list and the leave report send, so both name a room that was really joined.
void ILiveModule::onJoinRoomSuc()
{
    LY_SLOG << "join room succeed!";
    emit connectSucceed(QString());
    m_roomNum = m_joinRoom;
    LiveCustomMessage::sendGroupCustomMessage(m_sdk.get(), MemberJoined, m_userId, &ignoreOk, &ignoreErr, this);
    setRoomID(m_roomNum);
    m_userType = 2;
    sxbRoomIdList();
    OnAcceptInteract();
}

void ILiveModule::readCameras()
{
    std::vector<ilive::Device> list;
    // Cleared before the query, so a failed one leaves an empty list and not cameras that may be
    // gone.
    m_cameras.clear();
    if (m_sdk->getCameraList(list) != 0)
        return;
    for (const ilive::Device &d : list)
        m_cameras.append({QString::fromStdString(d.id), QString::fromStdString(d.name)});
}

void ILiveModule::OnAcceptInteract()
{
    readCameras();
    m_userType = 2;
    // Having no camera doesn't undo the join; the module stays in the room without sending a
    // picture.
    if (m_cameras.isEmpty()) {
        LY_SLOG << "no camera to open";
        return;
    }
    // The main program's virtual camera, else the first one.
    const QString wanted = text("LCPLN");
    // Stays 0 when no name matches. With three cameras and the wanted name on the second, the loop
    // stops at index 1. The comparison ignores case.
    int index = 0;
    for (int i = 0; i < m_cameras.size(); ++i)
        if (m_cameras.at(i).second.compare(wanted, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    LY_SLOG << "open camera index: " << index;
    m_sdk->openCamera(m_cameras.at(index).first.toUtf8().constData());
    sxbRoomIdList();
}

// Logs only; m_roomNum is set by the caller.
void ILiveModule::setRoomID(int roomId)
{
    LY_SLOG << "~>roomID: " << roomId;
}

bool ILiveModule::isMember(const QString &id) const
{
    for (const auto &m : m_members)
        if (m.first == id)
            return true;
    return false;
}

// Filters incoming frames down to the one picture to draw. While no member with role 1 is listed,
// camera frames from every sender pass; members added by a join message have role 0 and don't
// change that.
void ILiveModule::onRemoteVideo(const ilive::VideoFrame &frame, void *ctx)
{
    auto *self = static_cast<ILiveModule *>(ctx);
    const QString sender = QString::fromStdString(frame.identifier);
    // Once the anchor (role 1) is listed, only its picture is shown.
    for (const auto &m : self->m_members)
        if (m.second == 1 && m.first != sender)
            return;
    if (frame.srcType != ilive::CameraSource)
        return;
    // The cast also gives null for a null widget, so the frame is then dropped instead of drawn.
    auto *render = qobject_cast<VideoRender *>(self->m_render.data());
    if (!render) {
        LY_SLOG << "video error";
        return;
    }
    render->doRender(&frame);
}

// Left empty: the member list is kept from server replies and custom messages.
void ILiveModule::onMemberStatus(int, const std::vector<std::string> &, void *) {}

void ILiveModule::onDeviceDetect(void *ctx)
{
    auto *self = static_cast<ILiveModule *>(ctx);
    LY_SLOG << "~> OnDeviceDetect()";
    if (!self->m_sdk->deviceCheckFlag())
        self->readCameras();
}

void ILiveModule::onDeviceOperation(int operation, int code, void *ctx)
{
    LY_SLOG << "~>OnDeviceOperation() oper: " << operation << ", retCode: " << code;
    // Other results are only logged; a box appears just for a camera that failed to close.
    if (operation == ilive::CloseCamera && code != 0)
        static_cast<ILiveModule *>(ctx)->errorBox(code, QStringLiteral("LCCloseCamerError"), QStringLiteral("Error"));
}

// Shared by speaker and microphone; the member pointers select which SDK calls are made. Switching
// on opens the first listed device, and an empty list opens nothing and shows no error.
void ILiveModule::switchDevice(bool enable, const char *what, DeviceList list, DeviceOpen open, DeviceClose close,
                               const char *failureKey)
{
    LY_SLOG << what << (enable ? " on" : " off");
    ilive::ILiveSdk *sdk = m_sdk.get();
    if (!enable) {
        (sdk->*close)();
        return;
    }
    std::vector<ilive::Device> devices;
    const int rc = (sdk->*list)(devices);
    if (rc != 0) {
        errorBox(rc, QLatin1String(failureKey), QStringLiteral("Error"));
        return;
    }
    if (!devices.empty())
        (sdk->*open)(devices.front().id.c_str());
}

void ILiveModule::setAudioEnable(bool enable)
{
    switchDevice(enable, "speaker", &ilive::ILiveSdk::getPlayerList, &ilive::ILiveSdk::openPlayer,
                 &ilive::ILiveSdk::closePlayer, "GetPlayerListFailed");
}

void ILiveModule::setMicEnable(bool enable)
{
    switchDevice(enable, "microphone", &ilive::ILiveSdk::getMicList, &ilive::ILiveSdk::openMic,
                 &ilive::ILiveSdk::closeMic, "getMicListFailed");
}

// ------------------------------------------------------------ messages

void ILiveModule::onMessage(const ilive::Message &message, void *ctx)
{
    static_cast<ILiveModule *>(ctx)->dealMessage(message);
}

// A message can hold several elements, handled in order. Text goes out unchanged as resMsgSignal,
// custom data is parsed into an action and its parameter, and other kinds are only logged.
void ILiveModule::dealMessage(const ilive::Message &message)
{
    const QString sender = QString::fromStdString(message.sender);
    LY_SLOG << QStringLiteral("message of %1 elements from %2").arg(message.elements.size()).arg(sender);
    for (const ilive::MessageElement &e : message.elements) {
        LY_SLOG << "element kind: " << int(e.type);
        if (e.type == ilive::TextElement) {
            emit resMsgSignal(QString::fromStdString(e.text));
        } else if (e.type == ilive::CustomElement) {
            LiveCustomMessage::parseCustomMessage(QByteArray::fromStdString(e.data), [&](int action, const QString &param) {
                dealCusMessage(sender, action, param);
            });
        }
    }
}

void ILiveModule::dealCusMessage(const QString &sender, int action, const QString &param)
{
    switch (action) {
    case MemberJoined:
        // A repeated announcement must not count twice: with 3 members a new id makes 4, and the
        // same id again leaves 4.
        if (!isMember(param)) {
            m_members.append({param, 0});
            ++m_memberCount;
            LY_SLOG << sender + QStringLiteral("加入房间");
        }
        break;
    case HostQuit:
        LY_SLOG << "----------liveQuitRoom------------";
        // Emitted before the box, because the box blocks until it is closed and the listeners
        // would otherwise wait for the user.
        emit anchorQuitRoomSignal();
        QMessageBox::information(m_window, text("LAnchorQuitRoom"), text("LAnchorQuitedRoom"));
        break;
    case Praise:
        LY_SLOG << param + QStringLiteral("点赞+1");
        break;
    case Invite:
        if (sender != m_hostId)
            LY_SLOG << "~> dealCusMessage() sender: " << sender << " host: " << m_hostId;
        break;
    case NewCoHost:
        // Asks the server again, since the message handling here doesn't work out the changed
        // roles itself.
        sxbRoomIdList();
        break;
    default:
        break;
    }
}

void ILiveModule::onForceOffline()
{
    ILiveModule *self = g_module;
    // Blocks until the user closes it, so the program ends only after the notice was seen. Without
    // a module the box has no parent.
    QMessageBox::information(self ? self->m_window.data() : nullptr, text("LOffLine"), text("LOffLineMsg"));
    if (self)
        self->endProgram();
    else
        QCoreApplication::exit(0);
}

void ILiveModule::onRoomDisconnect(int code, const char *info, void *ctx)
{
    static_cast<ILiveModule *>(ctx)->errorBox(code, QString::fromUtf8(info), text("LCForcedExitRoom"));
}

void ILiveModule::OnDelayUpdateTimer() {}

void ILiveModule::OnHeartBeatTimer()
{
    // A successful answer also gives members added by a join message the role the server holds for
    // them.
    sxbRoomIdList();
}

void ILiveModule::timerSecSlots() {}

void ILiveModule::timerTimeSlots() {}
