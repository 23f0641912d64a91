#pragma once

#include "LYBasicLogin.h"

#include <QString>

#include <functional>

class QuanminLive;

// The platform's login dialog: fetches the platform's home page itself,
// puts a script in front of it that opens the site's login box, and shows
// it. Cookies of the platform's own domain are collected; a "token" cookie
// shows the login-succeeded page, and the "uid" cookie (digits only) starts
// one live start per opening with the collected cookies. The dialog closes
// itself after the live-start record has been handed on.
class QuanminLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives the live-start record, on the live-start
    // worker's thread.
    explicit QuanminLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr);
    // Waits for a running live start; its record is still delivered.
    ~QuanminLogin() override;

    void openWebGetCookie() override;
    // Hands the three to the live-start worker.
    void startLive(QString cookie, QString roomName, QString rtmpType);

    // Opens the login box on the page's load and hides the rest of the site.
    static QString loginBoxScript();

signals:
    void closeSignals();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;

private:
    QuanminLive *live = nullptr;
};
