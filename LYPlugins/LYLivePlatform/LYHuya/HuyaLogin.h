#pragma once

#include "LYBasicLogin.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>

class HuyaLive;

// The platform's login dialog: shows the web root ("huya.web") with script
// that opens its login box, collects the cookies of the web root's own
// domain, shows the login-succeeded page when "yyuid" arrives and, once per
// opening, starts the live start when a page of the web root has loaded with
// "yyuid" (a decimal number) and "username" in hand. The dialog closes itself
// after the live-start record has been handed on.
class HuyaLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives each live-start record, on the worker's thread.
    explicit HuyaLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr);
    // Waits for a running live start; its record is still delivered.
    ~HuyaLogin() override;

    void openWebGetCookie() override;
    void startLive(QString cookie, QString roomName, QString rtmpType);

    // Opens the site's login box on a white, unscrolled page.
    static QString pageScript();
    // Makes pop-up windows load in the same view.
    static QString popUpScript();
    // The page with pageScript() before its first "</body>" (or at its end)
    // and popUpScript() at the very end.
    static QString preparePage(const QString &page);
    // The cookies complete a login: "yyuid" a decimal 64-bit number and
    // "username" non-empty.
    static bool isLoggedIn(const QMap<QString, QString> &cookies);
    // page is on the web root's scheme, host and port.
    static bool isOnWebRoot(const QUrl &page, const QUrl &webRoot);

signals:
    void closeSignal();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;
    void webLoadFinishedSlots(bool ok) override;

private:
    HuyaLive *huyaLive = nullptr;
};
