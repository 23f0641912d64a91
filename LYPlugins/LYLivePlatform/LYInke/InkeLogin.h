#pragma once

#include "LYBasicLogin.h"

#include <QString>

#include <functional>

class InkeLive;

// The platform's login dialog: fetches the live-start page of the web host
// ("inke.web", /live_flow.html) itself, with a style that hides the page's
// scroll bars, and shows it. Cookies of the platform's own domain are
// collected, each value whole; the cookie INKE_UUID shows the login-succeeded
// page, and a cookie whose name holds "Hm_lpvt" starts the live start, once
// per opening, as soon as INKEUSERINFO, INKEUSERLOGININFO and INKEAPISESSION
// all have values. The dialog closes itself after the live-start record has
// been handed on.
class InkeLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives each live-start record, on the worker's thread.
    explicit InkeLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr);
    // Waits for a running live start; its record is still delivered.
    ~InkeLogin() override;

    void openWebGetCookie() override;
    // The three go to the live-start worker unchanged.
    void startLive(QString cookie, QString roomName, QString rtmpType);

    // The page as the view shows it: the style appended.
    static QString preparePage(const QString &page);

signals:
    void closeSignal();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;

private:
    InkeLive *live = nullptr;
};
