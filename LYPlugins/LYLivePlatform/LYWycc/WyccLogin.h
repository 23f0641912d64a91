#pragma once

#include "LYBasicLogin.h"
#include "WyccAccountPage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWebChannel;
class WyccLive;

// What the user's room page reaches as "WYCC": the two calls its bootstrap
// may make, noted in the log by length, and nothing of the dialog.
class WyccRoomBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void recvRtmpAndCode(const QString &rtmp, const QString &code);
    Q_INVOKABLE void reciveDMMsg(const QString &msg);

    int calls() const { return m_calls; }

signals:
    void called();

private:
    int m_calls = 0;
};

// CC's login dialog: shows the web host's home page with script that opens
// its login form, collects the cookies of the web host's own domain, and
// once "userinfo" arrives (once per opening) reads the account page on the
// live-start worker. A user who is no web-certified anchor gets one refusal
// record and the dialog closes; for an anchor the dialog shows the user's
// room page, with the "WYCC" bridge on a web channel that is set only while
// that page shows.
class WyccLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives each live-start record, on the worker's thread.
    explicit WyccLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr);
    ~WyccLogin() override;

    void openWebGetCookie() override;
    void startLive(QString cookie);

    // The home page with the login script at its end.
    static QString loginPage(const QString &page);
    // The room page with the web-channel client and the bootstrap before its
    // first "</body>"; a page without one gets no script.
    static QString roomPage(const QString &page, const QString &channelScript);
    static QString loginScript();
    static QString roomBootstrap();

    int stage() const { return loginStage; }
    QString userRoomUrl() const { return roomUrl; }
    WyccRoomBridge *bridge() const { return roomBridge; }

signals:
    void closeSignal();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;

private:
    void onAccount(const WyccAccountPage::Account &account);

    WyccLive *wyccLive = nullptr;
    int loginStage = 0;
    QString roomUrl;
    QWebChannel *webChannel;
    QPointer<WyccRoomBridge> roomBridge; // a page may delete it (deleteLater)
};
