#pragma once

#include "ILiveSdk.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

class QEventLoop;
class QTimer;
class VideoRender;

namespace Rara {
class LYWindowProperties;
}

// The console's side of the room, which the start-up owns and the room
// widget reads: who is logged in and which room it hosts.
struct LiveSession
{
    QString id;        // the room-service account
    QString token;     // the business server's
    QString hostId;    // the current room's host; empty when none
    std::uint32_t roomNum = 0;
    int praise = 0;    // the heartbeat's "thumbup"
};

struct LiveOptions
{
    int heartbeatMs = 10000;
    int clickGuardMs = 3000;
    // Longest wait of closeRoom for the room to be left; a failed exit
    // report ends it at once, this ends silence.
    int quitWaitMs = 8000;
    QString captureFile = QStringLiteral("ExternalCapture.bmp");
    // Where the main program's window publishes its properties; null: the
    // process's source.
    Rara::LYWindowProperties *windowProperties = nullptr;
};

// The anchor console's room widget: up to six members' camera pictures, the
// anchor's own devices, the room's heartbeat and member list at the business
// server, the room's messages, and leaving the room.
class Live : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kSlots = 6;
    enum UserType { NoType = -1, Guest = 0, Host = 1, CoHost = 2 };
    enum Action { MemberJoined = 1, HostQuit = 2, Praise = 3, Invite = 0x801, CancelInteract = 0x802,
                  NewCoHost = 0x803, Refuse = 0x804 };

    Live(ilive::ILiveSdk *sdk, LiveSession *session, QWidget *parent = nullptr,
         const LiveOptions &options = LiveOptions());
    ~Live() override;

    void setUserType(int type);
    int userType() const { return m_userType; }
    void setCameraForbidden(bool forbidden) { m_cameraForbidden = forbidden; }
    void startHeartbeat();
    // Leaves the room and frees every slot; returns once the room is left,
    // the exit report failed, or the wait ran out.
    void closeRoom();
    void ChangeRoomUserType();
    void selectMember(int index) { m_selected = index; }

    // The SDK's callbacks; ctx is the widget.
    static void onMessage(const ilive::Message &message, void *ctx);
    static void onRemoteVideo(const ilive::VideoFrame &frame, void *ctx);
    static void onDeviceOperation(int operation, int code, void *ctx);
    static void onRoomDisconnect(int code, const char *text, void *ctx);
    static void onMemberStatus(int event, const std::vector<std::string> &ids, void *ctx);

    VideoRender *render(int slot) const { return m_slots.at(slot).render; }
    QString slotId(int slot) const { return m_slots.at(slot).id; }
    int memberCount() const { return m_memberCount; }
    QList<QPair<QString, int>> members() const { return m_members; }
    bool heartbeatRunning() const;
    bool fillFrameRunning() const;

signals:
    void closeConnectSignal(QString id);
    void iLiveQuitRoomSuccessSignals();
    void renderSignals(QString id);
    void noUserInRoom();
    void userEnterRoom(QString name);
    void recvMsgFromOther(QString);
    void mouseClicked();
    void pingSignal();

public slots:
    void OnBtnOpenCamera();
    void OnBtnCloseCamera();
    void OnBtnSelectMediaFile();
    void OnVsSkinSmoothChanged(int value);
    void OnSbSkinSmoothChanged(int value);
    void OnVsSkinWhiteChanged(int value);
    void OnSbSkinWhiteChanged(int value);
    void OnHsMediaFileRateChanged(int value);
    void OnHeartBeatTimer();
    void OnDelayUpdateTimer();
    void OnFillFrameTimer();
    void OnActInviteInteract();
    void OnActCancelInteract();
    void OnVideoRenderFullScreen(VideoRender *pRender);
    void OnExitVideoRenderFullScreen(VideoRender *pRender);
    void setPLNWinID(WId pWnd);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Slot
    {
        VideoRender *render = nullptr;
        QString id;
        bool free = true;
    };
    enum Request { Heartbeat, MemberList, ExitRoom, QuitReport };

    void setupForm();
    void getPLNVirtualCam();
    void dealMessage(const ilive::Message &message);
    void dealCusMessage(const QString &sender, int action, const QString &param);
    void sendRequest(Request kind, const QVariantMap &body, const QString &cmd);
    static void onReply(int code, QString info, QVariantMap data, void *pending);
    void reply(Request kind, int code, const QString &info, const QVariantMap &data);
    void memberListRequest();
    void heartbeatRequest();
    void changeRole(const char *role);
    void quitRoom();
    void endQuitWait();
    void releaseSlot(Slot &slot);
    void errorBox(int code, const QString &text, const QString &title);
    bool isMember(const QString &id) const;

    ilive::ILiveSdk *m_sdk;
    LiveSession *m_session;
    LiveOptions m_options;
    QVector<Slot> m_slots;
    int m_userType = NoType;
    QList<QPair<QString, int>> m_members;
    int m_memberCount = 0;
    QTimer *m_heartbeat;
    QTimer *m_delayUpdate;
    QTimer *m_fillFrame;
    QTimer *m_clickGuard;
    int m_selected = -1;
    bool m_closedBySdk = false;
    bool m_cameraForbidden = false;
    WId m_plnWindow = 0;
    QEventLoop *m_quitLoop = nullptr;
};
