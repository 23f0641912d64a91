#pragma once

#include "LYBasicLogin.h"

#include <QString>
#include <QUrl>

#include <functional>

class DouyuLive;
class QNetworkCookie;
class QNetworkReply;

// The Douyu plug-in's web-login dialog: shows the platform's own login page
// (trimmed by a small page script to the login box), collects the cookies the
// page's profile receives from the platform's domain, and once the login
// cookies are complete hands them to its live-start worker. When the worker
// has delivered its live-start record to the host, the dialog closes itself.
//
// The interface object creates it once, shows it for every login request and
// also starts the live show through it later with a cookie the host kept.
class DouyuLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    // liveDataCallback receives each live-start record, on the worker's thread.
    explicit DouyuLogin(std::function<void(QString)> liveDataCallback, QWidget *parent = nullptr);
    // Waits for a running live start, then the base goes.
    ~DouyuLogin() override;

    void openWebGetCookie() override;

    // Both texts go to the live-start worker unchanged.
    void startLive(QString cookie, QString channelSettingJson);

    // "<douyu.passport>/member/login"; invalid when the setting is empty.
    static QUrl loginPageUrl();
    // The login page as the view shows it: links opening new windows made
    // plain, the trimming script inserted before "</body>" (appended when the
    // page has none).
    static QString preparePage(QString page);

signals:
    void closeSignal();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;
    void webLoadFinishedSlots(bool ret) override;

private:
    DouyuLive *liveWorker;
};
