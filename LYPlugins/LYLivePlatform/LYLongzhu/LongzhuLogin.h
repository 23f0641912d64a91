#pragma once

#include "LYBasicLogin.h"

#include <QString>

#include <functional>

class LongzhuLive;

// The platform's login dialog: fetches the web host's home page ("longzhu.web")
// itself and shows it with a small fragment that opens the site's own login
// box. Cookies of the platform's own domain are collected; the "p1u_id"
// cookie proves the login and starts one live start per opening with every
// cookie so far and no title or category, so the live start asks for them.
// The dialog closes itself after the live-start record has been handed on.
class LongzhuLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives each live-start record, on the worker's thread.
    explicit LongzhuLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr);
    // Waits for a running live start; its record is still delivered.
    ~LongzhuLogin() override;

    void openWebGetCookie() override;
    // The three go to the live-start worker as they are.
    void startLive(QString cookie, QString roomName, QString rtmpType);

    // Opens the login box when the page has loaded, on a white page without
    // scroll bars.
    static QString pageFragment();
    // The page with the fragment before its first "</body>", or at its end
    // when it has none.
    static QString preparePage(const QString &page);

signals:
    void closeSignals();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;

protected:
    LongzhuLive *live = nullptr;
};
