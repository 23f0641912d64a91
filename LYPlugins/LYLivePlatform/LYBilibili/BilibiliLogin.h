#pragma once

#include "LYBasicLogin.h"

#include <QString>

#include <functional>

class BilibiliLive;

// The platform's login dialog: shows the account host's login page, collects
// the cookies of the platform's own domain while the streamer logs in, and
// once the page has moved on to the main site's root starts the live start
// with them, once per opening. The dialog closes itself after the
// live-start record has been handed on.
class BilibiliLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives the live-start record, on the live-start
    // worker's thread.
    explicit BilibiliLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr);
    // Waits for a running live start; its record is still delivered.
    ~BilibiliLogin() override;

    void openWebGetCookie() override;
    // Hands the three to the live-start worker, in this order.
    void startLive(QString cookie, QString roomName, QString rtmpType);

    // The login page as the view shows it: the page's decoration hidden by a
    // script inserted before the first "</body>" (appended when there is none).
    static QString preparePage(QString page);

signals:
    void closeSignal();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;
    void webLoadFinishedSlots(bool ret) override;

private:
    BilibiliLive *liveWorker = nullptr;
};
