#pragma once

#include "LYBasicLogin.h"

#include <QString>

#include <functional>

class PandaLive;

// The platform's login dialog: shows the web host's front page ("panda.web")
// with a small script that opens its login box, collects the cookies the
// platform's own domain sets, shows the login-succeeded page when the login
// cookie "I" arrives and, once per opening, starts the live start with every
// cookie so far when "monitor_count" arrives with an even value. The dialog
// closes itself after the live-start record has been handed on.
class PandaLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    using LiveDataCallback = std::function<void(QString)>;

    // liveDataCallback receives each live-start record, on the worker's thread.
    explicit PandaLogin(LiveDataCallback liveDataCallback, QWidget *parent = nullptr);
    // Waits for a running live start; its record is still delivered.
    ~PandaLogin() override;

    void openWebGetCookie() override;
    // Both go to the live-start worker.
    void startLive(QString cookie, QString channelSettingJson);

    // Opens the site's login box, colours it, hides its close button and
    // every scroll bar.
    static QString pageScript();
    // The page with the script before its first "</body>", or at its end
    // when it has none.
    static QString preparePage(const QString &page);
    // "monitor_count" values that start the live start: even numbers, and
    // anything that is not a number (read as 0).
    static bool isEvenCount(const QString &value);

signals:
    void closeSignals();

public slots:
    void cookieAddedSlots(const QNetworkCookie &cookie) override;
    void finishedSlot(QNetworkReply *reply) override;

private:
    PandaLive *liveWorker = nullptr;
};
