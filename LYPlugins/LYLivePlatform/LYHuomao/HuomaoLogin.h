#pragma once

#include "LYBasicLogin.h"

#include <QString>
#include <QUrl>

#include <functional>

class HuomaoLive;

// The platform's login dialog: shows the web host's home page ("huomao.web")
// with its links opening in the same view and script that opens its login
// form, keeps the external logins (QQ, WeChat, Weibo) in the view and sends
// the view back to the home page once one has returned to the site. It
// collects the cookies of the web host's own domain, shows the
// login-succeeded page at "user_frontloginstat" and, once per opening,
// starts the live start at "tj_thisuid". The dialog closes itself after the
// live-start record has been handed on.
class HuomaoLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives each live-start record, on the worker's thread.
    explicit HuomaoLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr);
    // Waits for a running live start; its record is still delivered.
    ~HuomaoLogin() override;

    void openWebGetCookie() override;
    void startLive(QString cookie, QString roomName, QString rtmpType);

    // Opens the login form on a white, unscrolled page, with the external
    // login buttons sent to the web host's /myOauth/ addresses in this view.
    static QString loginScript();
    // Every target="_blank" made target="_self", the login script at the end.
    static QString preparePage(QString page);
    // Which external login page has come back to the web host's domain:
    // "qq", "wx", "wb", or empty for any other page.
    static QString externalReturn(const QUrl &page);

signals:
    void closeSignal();
    void urlChangedSignal();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;
    void webLoadFinishedSlots(bool ok) override;
    // The return bounce: the page shown once more, on to the home page.
    void urlChangedSlot();

private:
    HuomaoLive *huomaoLive = nullptr;
    QString oauthUrl; // the last external login return page, bounced once
};
