#pragma once

#include "ILiveSdk.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

struct ILiveModuleOptions
{
    // Ends the program with exit code 0: after a failed SDK start and after
    // the forced-offline box. By default the event loop is told to end (at
    // once when it runs, else as soon as it starts).
    std::function<void()> endProgram;
};

// The draw centre's side of the room: starts the SDK, logs the clerk in at
// the business server and the SDK, joins the anchor's room as a guest with
// the virtual camera, shows the anchor's camera in the render, follows the
// room's custom messages, leaves and logs out. No dialog for invitations.
class ILiveModule : public QObject
{
    Q_OBJECT

public:
    enum LoginState { LoggedOut = 0, LoggedIn = 2 };
    enum Action { MemberJoined = 1, HostQuit = 2, Praise = 3, Invite = 0x801, NewCoHost = 0x803 };

    // window: parent of the boxes; render: a VideoRender that shows the
    // room's video (anything else shows nothing). Neither is owned. sdk
    // null: the program's backend (services.ini ilive.hub).
    ILiveModule(QWidget *window, QWidget *render, std::unique_ptr<ilive::ILiveSdk> sdk = nullptr,
                const ILiveModuleOptions &options = ILiveModuleOptions());
    ~ILiveModule() override;

    void initSDK();
    void setLoginInfo(const QString &json);
    void joinRoom(const QString &roomId);
    void liveQuitRoom();
    void sxbLogout();
    void setAudioEnable(bool enable);
    void setMicEnable(bool enable);
    void setRoomID(int roomId);
    void sxbRoomIdList();
    // Ends the program with exit code 0, as the options say.
    void endProgram();

    int userType() const { return m_userType; }
    int loginState() const { return m_loginState; }
    int appId() const { return m_appId; }
    int roomNumber() const { return m_roomNum; }
    int memberCount() const { return m_memberCount; }
    QList<QPair<QString, int>> members() const { return m_members; }
    QList<QPair<QString, QString>> cameras() const { return m_cameras; }
    ilive::ILiveSdk *sdk() const { return m_sdk.get(); }

signals:
    void resMsgSignal(QString);
    void connectTel(QString jsonData, int uiNo);
    void refusedTel(QString jsonData, int uiNo);
    void connectSucceed(QString jsonData);
    void connectHangUp(QString jsonData);
    void closeSignal(int no);
    void logoutFinish();
    void requestFinish();
    void anchorQuitRoomSignal();
    void pingSignal();

public slots:
    void OnDelayUpdateTimer();
    void OnHeartBeatTimer();
    void timerSecSlots();
    void timerTimeSlots();

private:
    enum Request { Login, JoinReport, QuitReport, MemberList, Logout };

    void sxbLogin();
    void sxbWatcherJoinRoom();
    void send(Request kind, const QString &svc, const QString &cmd, const QVariantMap &body);
    static void onReply(int code, QString info, QVariantMap data, void *pending);
    void reply(Request kind, int code, const QString &info, const QVariantMap &data);
    void joinSdkRoom();
    void onJoinRoomSuc();
    void OnAcceptInteract();
    void readCameras();
    void dealMessage(const ilive::Message &message);
    void dealCusMessage(const QString &sender, int action, const QString &param);
    void errorBox(int code, const QString &text, const QString &title);
    using DeviceList = int (ilive::ILiveSdk::*)(std::vector<ilive::Device> &);
    using DeviceOpen = void (ilive::ILiveSdk::*)(const char *);
    using DeviceClose = void (ilive::ILiveSdk::*)();
    void switchDevice(bool enable, const char *what, DeviceList list, DeviceOpen open, DeviceClose close,
                      const char *failureKey);
    bool isMember(const QString &id) const;

    static void onMessage(const ilive::Message &message, void *ctx);
    static void onForceOffline();
    static void onRemoteVideo(const ilive::VideoFrame &frame, void *ctx);
    static void onDeviceOperation(int operation, int code, void *ctx);
    static void onRoomDisconnect(int code, const char *text, void *ctx);
    static void onMemberStatus(int event, const std::vector<std::string> &ids, void *ctx);
    static void onDeviceDetect(void *ctx);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_render;
    std::unique_ptr<ilive::ILiveSdk> m_sdk;
    ILiveModuleOptions m_options;
    int m_userType = -1;
    int m_memberCount = 0;
    QList<QPair<QString, int>> m_members;
    QList<QPair<QString, QString>> m_cameras;
    int m_appId = 0;
    int m_accountType = 0;
    int m_loginState = LoggedOut;
    QString m_userId;
    QString m_password;
    QString m_userSig;
    QString m_token;
    int m_joinRoom = 0;
    QString m_hostId;
    int m_roomNum = 0;
    int m_praise = 0;
};
