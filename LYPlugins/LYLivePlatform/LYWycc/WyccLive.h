#pragma once

#include "LYLiveStartWorker.h"
#include "WyccAccountPage.h"

#include <QString>

#include <functional>

// CC's live-start worker. The platform gives this plug-in no push address:
// every start ends in one refusal record ("errorMsg" the not-allowed text,
// "rtmp" and "code" empty). A start with a login cookie reads the user's
// room, avatar and nickname from the account page first; such starts run
// one after another on the worker's thread, each handing its record to the
// callback there. "NotLive" is the login's refusal of a user who is no
// web-certified anchor: nothing is read, and the record goes to the callback
// at once, on the caller's thread.
class WyccLive : public Rara::LYLiveStartWorker
{
public:
    static QString notLive() { return QStringLiteral("NotLive"); }

    explicit WyccLive(std::function<void(QString)> callback);
    // Drops starts not yet begun and waits for a running one.
    ~WyccLive() override;

    void startLive(QString cookie);
    // Reads the account page with the cookie on the worker's thread and
    // hands what it says to answer, there.
    void lookUpAccount(QString cookie, std::function<void(WyccAccountPage::Account)> answer);

    // One blocking fetch of the account page; empty on failure.
    static QString fetchAccountPage(const QString &cookie);

protected:
    QString runJob(const QStringList &arguments) override;

private:
    std::function<void(QString)> m_callback;
};
