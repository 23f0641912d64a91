/*
 * Takes the console from start-live to a reported room and back down. Each step starts from the
 * reply to the one before: initSDK asks the business server for a login, sxbReply then logs in at
 * the room service, creates the room, reports room and member, and starts the heartbeat. sxb()
 * sends each business request with a Pending that tells onSxbReply which step it answers.
 * closeEvent runs the way down, with timed waits between its steps.
 */
#include "ILiveGlobal.h"

#include "ILiveBackend.h"
#include "KTTranslation.h"
#include "LotteryProgram.h"
#include "LotteryRuntime.h"
#include "LotteryServices.h"
#include "LYJsonText.h"
#include "platform/LYInstanceLock.h"
#include "LYSessionLog.h"
#include "SxbServerHelper.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPointer>

#include <cstdlib>

namespace {

ILiveGlobal *g_instance = nullptr;

QString text(const char *key)
{
    return KTTranslation::instance()->getTranlation(QLatin1String(key));
}

QString jsonString(const QString &json, const char *key)
{
    return LYJsonText::readObject(json).value(QLatin1String(key)).toString();
}

// Context of one request, on the heap until its reply. The QPointer turns null when the
// ILiveGlobal is destroyed first, so a late reply finds no dangling object.
struct Pending
{
    QPointer<ILiveGlobal> global;
    int step;
};

} // namespace

ILiveGlobal::ILiveGlobal(const QString &userJson, std::unique_ptr<ilive::ILiveSdk> sdk,
                         const LiveAnchorWelfareOptions &windowOptions, const LiveOptions &liveOptions)
    : m_sdk(std::move(sdk))
{
    // A failed open leaves m_sdk null and the windows are still built; initSDK shows the error box
    // when a live is started.
    if (!m_sdk) {
        QString error;
        m_sdk = ILiveBackend::open(&error);
        if (!m_sdk)
            LY_SLOG << "room service unavailable:" << error;
    }
    m_session.id = jsonString(userJson, "username");
    m_live = new Live(m_sdk.get(), &m_session, nullptr, liveOptions);
    m_window = new LiveAnchorWelfare(userJson, m_live, nullptr, windowOptions);
    m_window->show();
    m_live->show();
    connect(m_live, &Live::noUserInRoom, m_window, &LiveAnchorWelfare::noUserInRoomSlots);
    connect(m_live, &Live::mouseClicked, m_window, &LiveAnchorWelfare::mouseClickedSlots);
    connect(m_window, &LiveAnchorWelfare::initSDK, this, &ILiveGlobal::initSDK);
    connect(m_window, &LiveAnchorWelfare::closeSDK, this, &ILiveGlobal::closeEvent);
    if (!userJson.isEmpty()) {
        m_window->enterLotteryPage();
        m_live->setCameraForbidden(false);
    } else {
        m_live->setCameraForbidden(true);
    }
    g_instance = this;
}

ILiveGlobal::~ILiveGlobal()
{
    // A newer instance may have taken the pointer over; it stays registered.
    if (g_instance == this)
        g_instance = nullptr;
    // This body runs before the members are destroyed, so m_sdk and m_session, whose addresses the
    // room widget was given, still exist here.
    delete m_window; // takes the room widget along
}

ILiveGlobal *ILiveGlobal::instance()
{
    return g_instance;
}

std::unique_ptr<Rara::LYInstanceLock> ILiveGlobal::claimInstance()
{
    auto lock = LotteryRuntime::claimSingleInstance(LotteryProgram::Console);
    if (!lock)
        QMessageBox::information(nullptr, text("LTips"), text("Running"), QMessageBox::Ok);
    return lock;
}

void ILiveGlobal::initSDK(const QString &userJson)
{
    m_userJson = userJson;
    m_loginState = LoggedOut;
    m_appId = LotteryServices::appId().toInt();
    m_accountType = LotteryServices::accountType().toInt();
    m_session.id = jsonString(userJson, "username");
    m_password = jsonString(userJson, "password");
    // For the id "anna" this is "annaRoomTitle"; it becomes m_roomTitle once the room service
    // login succeeds.
    m_defaultRoomTitle = m_session.id + QStringLiteral("RoomTitle");

    // Registered before the service starts, so that nothing it reports while
    // starting is lost.
    if (m_sdk) {
        m_sdk->setMessageCallback(&Live::onMessage, m_live);
        // This callback is registered without a context, unlike the others here, so onForceOffline
        // goes through g_instance.
        m_sdk->setForceOfflineCallback(&ILiveGlobal::onForceOffline);
        m_sdk->setRemoteVideoCallback(&Live::onRemoteVideo, m_live);
        m_sdk->setDeviceOperationCallback(&Live::onDeviceOperation, m_live);
    }
    if (!m_sdk || m_sdk->iLiveInit(m_appId, m_accountType, 1) != 0) {
        SxbServerHelper::showErrorBox(QStringLiteral("init sdk failed."), m_window);
        // exit() only tells the event loop to end, so the return is needed to stop the login
        // below.
        QCoreApplication::exit(0);
        return;
    }
    if (m_loginState == LoggedOut) {
        m_loginState = LoggingIn;
        sxb(Login, QStringLiteral("account"), QStringLiteral("login"),
            {{QStringLiteral("id"), m_session.id},
             {QStringLiteral("pwd"), m_password},
             {QStringLiteral("appid"), QString::number(m_appId)}});
    }
    // Set once the service is initialised, not when login succeeds, so closeEvent also releases it
    // after a failed login.
    m_sdkActive = true;
}

void ILiveGlobal::sxb(Step step, const QString &svc, const QString &cmd, const QVariantMap &body)
{
    SxbServerHelper::request(LotteryProgram::Console, body, svc, cmd, &ILiveGlobal::onSxbReply,
                             new Pending{this, step});
}

void ILiveGlobal::onSxbReply(int code, QString info, QVariantMap data, void *pending)
{
    // Owned from here on, so it is freed even when the object is gone and the reply is dropped.
    std::unique_ptr<Pending> p(static_cast<Pending *>(pending));
    if (p->global)
        p->global->sxbReply(Step(p->step), code, info, data);
}

void ILiveGlobal::sdkError(int code, const char *info, const QString &title)
{
    SxbServerHelper::showErrorCodeBox(LotteryProgram::Console, code, QString::fromUtf8(info), m_window, title);
}

void ILiveGlobal::sxbReply(Step step, int code, const QString &info, const QVariantMap &data)
{
    // Indexed by Step, so the order must follow the enum: Create is 1 and gives "LCreatRoomError".
    static const char *titles[] = {"LSeviceLoginError", "LCreatRoomError", "LReportRoomErrot", "LCreatJoinRoomError",
                                   "LSeviceLogoutError"};
    // An error ends the chain, as later steps start only from the switch below. After a failed
    // Login the state goes back to LoggedOut.
    if (code != 0) {
        if (step == Login)
            m_loginState = LoggedOut;
        SxbServerHelper::showErrorCodeBox(LotteryProgram::Console, code, info, m_window, text(titles[step]));
        return;
    }
    switch (step) {
    case Login: {
        m_userSig = data.value(QStringLiteral("userSig")).toString();
        m_session.token = data.value(QStringLiteral("token")).toString();
        const QByteArray id = m_session.id.toUtf8();
        const QByteArray sig = m_userSig.toUtf8();
        // Lambdas without captures convert to plain function pointers; the object travels as ctx
        // and must still exist when the reply comes.
        m_sdk->iLiveLogin(
            id.constData(), sig.constData(),
            [](void *ctx) {
                auto *self = static_cast<ILiveGlobal *>(ctx);
                self->m_loginState = LoggedIn;
                self->m_roomTitle = self->m_defaultRoomTitle;
                self->sxb(Create, QStringLiteral("live"), QStringLiteral("create"),
                          {{QStringLiteral("token"), self->m_session.token}, {QStringLiteral("type"), QStringLiteral("live")}});
            },
            [](int c, const char *t, void *ctx) {
                auto *self = static_cast<ILiveGlobal *>(ctx);
                self->m_loginState = LoggedOut;
                self->sdkError(c, t, QStringLiteral("iLive Login Error"));
            },
            this);
        break;
    }
    case Create:
        m_session.roomNum = data.value(QStringLiteral("roomnum")).toUInt();
        createRoom();
        break;
    case ReportRoom:
        // The anchor is reported as a member only after the server has accepted the room; the
        // heartbeat waits for the reply to this.
        sxb(ReportMember, QStringLiteral("live"), QStringLiteral("reportmemid"),
            {{QStringLiteral("token"), m_session.token},
             {QStringLiteral("id"), m_session.id},
             {QStringLiteral("roomnum"), m_session.roomNum},
             {QStringLiteral("role"), 1},
             {QStringLiteral("operate"), 0}});
        break;
    case ReportMember:
        m_live->startHeartbeat();
        break;
    case Logout:
        // Second half of logging out: the business server has already answered, and m_loginState
        // falls back only when the room service confirms.
        m_sdk->iLiveLogout(
            [](void *ctx) {
                static_cast<ILiveGlobal *>(ctx)->m_loginState = LoggedOut;
                LY_SLOG << "room service logged out";
            },
            [](int c, const char *t, void *ctx) {
                static_cast<ILiveGlobal *>(ctx)->sdkError(c, t, text("LCLogoutError"));
            },
            this);
        break;
    }
}

void ILiveGlobal::createRoom()
{
    ilive::RoomOption option;
    option.roomId = m_session.roomNum;
    option.controlRole = "LiveMaster";
    option.authBits = ~0ULL;
    option.roomDisconnect = &Live::onRoomDisconnect;
    option.memberStatus = &Live::onMemberStatus;
    option.deviceChange = [](void *) {};
    // Handed to the room event callbacks, which are Live's, while the two lambdas below get this
    // object. Swapping the two would make the casts yield the wrong type.
    option.ctx = m_live;
    m_sdk->createRoom(
        option,
        [](void *ctx) {
            auto *self = static_cast<ILiveGlobal *>(ctx);
            self->m_live->setUserType(Live::Host);
            self->m_live->show();
            self->m_session.hostId = self->m_session.id;
            self->m_session.praise = 0;
            const QVariantMap room{{QStringLiteral("title"), self->m_roomTitle},
                                   {QStringLiteral("roomnum"), self->m_session.roomNum},
                                   {QStringLiteral("type"), QStringLiteral("live")},
                                   {QStringLiteral("groupid"), QString::number(self->m_session.roomNum)},
                                   {QStringLiteral("cover"), QString()},
                                   {QStringLiteral("appid"), QString::number(self->m_appId)},
                                   {QStringLiteral("device"), 2},
                                   {QStringLiteral("videotype"), 0}};
            self->sxb(ReportRoom, QStringLiteral("live"), QStringLiteral("reportroom"),
                      {{QStringLiteral("token"), self->m_session.token}, {QStringLiteral("room"), room}});
        },
        [](int c, const char *t, void *ctx) {
            static_cast<ILiveGlobal *>(ctx)->sdkError(c, t, QStringLiteral("Create iLive Room Error."));
        },
        this);
    // Before the service confirms: the window reports the room to the staff.
    m_window->setRoomID(int(m_session.roomNum));
}

void ILiveGlobal::closeEvent()
{
    {
        // The lock covers only the test and the clearing. It is released before the waits below,
        // since a second closeEvent arriving during them would block on this non-recursive mutex;
        // instead it sees false and returns.
        QMutexLocker lock(&m_activeLock);
        if (!m_sdkActive)
            return;
        m_sdkActive = false;
    }
    m_live->closeRoom();
    LotteryRuntime::waitProcessingEvents(m_closeWaitMs);
    // The state is read after the wait; a login still under way or failed gets no logout request.
    if (m_loginState == LoggedIn)
        sxb(Logout, QStringLiteral("account"), QStringLiteral("logout"), {{QStringLiteral("token"), m_session.token}});
    // Gives the logout reply time to arrive, as its handler still calls iLiveLogout on m_sdk and
    // so has to run before the release.
    LotteryRuntime::waitProcessingEvents(m_closeWaitMs);
    LY_SLOG << "SDK release!";
    // m_sdk is not null here: m_sdkActive is set only after initSDK found a service.
    m_sdk->iLiveRelease(nullptr, nullptr, nullptr);
}

void ILiveGlobal::onForceOffline()
{
    QMessageBox::information(g_instance ? g_instance->m_window : nullptr, text("LOffLine"), text("LOffLineMsg"));
    // Ends the process from inside the callback, without closeEvent and without the destructors of
    // objects on the stack.
    std::exit(0);
}
