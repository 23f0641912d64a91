#pragma once

#include "LYLiveStartWorker.h"

#include <QString>
#include <QStringList>

#include <functional>

// The live-start worker of the Douyu plug-in: each start is one live-start
// job on this thread that hands its one record to the callback, on this
// thread. Starts asked for while a job runs wait in line and run one after
// another, each with its own cookie and channel setting.
class DouyuLive : public Rara::LYLiveStartWorker
{
public:
    explicit DouyuLive(std::function<void(QString)> resultCallback);
    // Waits for a running job; starts not yet begun are dropped.
    ~DouyuLive() override;

    // cookie: the login cookie; channelSettingJson: the channel setting to
    // report as "extra" (empty for none).
    void startLive(QString cookie, QString channelSettingJson);

protected:
    QString runJob(const QStringList &arguments) override;
};
