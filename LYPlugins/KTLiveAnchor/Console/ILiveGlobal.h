#pragma once

#include "ILiveSdk.h"
#include "Live.h"
#include "LiveAnchorWelfare.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

// The console's one room-service connection: builds the room widget and the
// console window, and on start-live logs in at the business server and the
// room service, creates the room and reports it; on close leaves and logs out.
namespace Rara {
class LYInstanceLock;
}

class ILiveGlobal : public QObject
{
public:
    enum LoginState { LoggedOut = 0, LoggingIn = 1, LoggedIn = 2 };

    // sdk null: the program's backend (services.ini ilive.hub).
    explicit ILiveGlobal(const QString &userJson, std::unique_ptr<ilive::ILiveSdk> sdk = nullptr,
                         const LiveAnchorWelfareOptions &windowOptions = LiveAnchorWelfareOptions(),
                         const LiveOptions &liveOptions = LiveOptions());
    ~ILiveGlobal() override;

    // The program-wide instance; null when none lives.
    static ILiveGlobal *instance();

    void initSDK(const QString &userJson);
    void closeEvent();

    LiveAnchorWelfare *window() const { return m_window; }
    Live *live() const { return m_live; }
    ilive::ILiveSdk *sdk() const { return m_sdk.get(); }
    LiveSession &session() { return m_session; }
    int loginState() const { return m_loginState; }
    QString roomTitle() const { return m_roomTitle; }
    // Ends the wait steps of closeEvent sooner (tests).
    void setCloseWaitMs(int ms) { m_closeWaitMs = ms; }

    // The program's single-instance key, held while the lock lives; null
    // after the "already running" box when another instance holds it.
    static std::unique_ptr<Rara::LYInstanceLock> claimInstance();

private:
    enum Step { Login, Create, ReportRoom, ReportMember, Logout };
    void sxb(Step step, const QString &svc, const QString &cmd, const QVariantMap &body);
    static void onSxbReply(int code, QString info, QVariantMap data, void *pending);
    void sxbReply(Step step, int code, const QString &info, const QVariantMap &data);
    void createRoom();
    void sdkError(int code, const char *text, const QString &title);
    static void onForceOffline();

    std::unique_ptr<ilive::ILiveSdk> m_sdk;
    LiveAnchorWelfare *m_window = nullptr;
    Live *m_live = nullptr;
    LiveSession m_session;
    QString m_roomTitle;
    int m_appId = 0;
    int m_accountType = 0;
    int m_loginState = LoggedOut;
    QString m_password;
    QString m_userSig;
    QString m_defaultRoomTitle;
    QMutex m_activeLock;
    QString m_userJson;
    bool m_sdkActive = false;
    int m_closeWaitMs = 1000;
};
