#pragma once

#include "LYBasicLogin.h"
#include "ZhanqiLiveStart.h"

#include <QString>

#include <functional>

class ZhanqiLive;

// The platform's login dialog: shows the platform's own login page, collects
// the cookies the site sets, and once the login marker cookie arrives starts
// the live start with them. The dialog closes itself after the live-start
// record has been handed on.
class ZhanqiLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives the live-start record, on the live-start
    // worker's thread.
    explicit ZhanqiLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr,
                         ZhanqiLiveStart::Timing timing = ZhanqiLiveStart::Timing());
    // Waits for a running live start; its record is still delivered.
    ~ZhanqiLogin() override;

    void openWebGetCookie() override;
    // Hands both to the live-start worker.
    void startLive(QString cookie, QString channelSettingJson);

    // The page's decoration is hidden so that only the login form remains.
    static QString decorationScript();

signals:
    void closeSignals();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;
    void webLoadFinishedSlots(bool ok) override;

private:
    ZhanqiLive *liveWorker = nullptr;
};
