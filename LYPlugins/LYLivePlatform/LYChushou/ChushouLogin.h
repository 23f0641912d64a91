#pragma once

#include "LYBasicLogin.h"

#include <QString>

#include <functional>

class ChushouLive;

// The platform's login dialog: fetches the web host's home page
// (<web host>/home.htm) itself, appends a script that opens the site's login
// form and hides the rest of the page, and shows it. Cookies of the
// platform's own domain are collected whole; a "_t1" cookie shows the
// login-succeeded page. The login is complete when the view shows the home
// page again with a non-empty "sm_test_cookie_enable" cookie; the first load
// after an opening only arms the trigger, and one live start per opening
// follows, which asks for the channel choice. The dialog closes itself after
// the live-start record has been handed on.
class ChushouLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives the live-start record, on the live-start
    // worker's thread.
    explicit ChushouLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr);
    // Ends a wait for the channel choice and waits for the running live start.
    ~ChushouLogin() override;

    void openWebGetCookie() override;
    // Hands the three to the live-start worker.
    void startLive(QString cookie, QString roomName, QString rtmpType);

    // Opens the login form on the page's load and hides the rest of the site.
    static QString pageScript();

signals:
    void closeSignal();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;
    void webLoadFinishedSlots(bool ok) override;

protected:
    ChushouLive *live = nullptr;
    // Set by every page that loads; the first one after an opening only arms.
    bool armed = false;
};
