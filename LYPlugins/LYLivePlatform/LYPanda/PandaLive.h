#pragma once

#include "LYLiveStartWorker.h"

#include <QString>
#include <QStringList>

#include <functional>

// The live-start worker: each startLive runs one live start on this thread
// and hands its live-start record to the callback, on this thread. A start
// asked for while one runs follows it, with its own cookie.
class PandaLive : public Rara::LYLiveStartWorker
{
public:
    explicit PandaLive(std::function<void(QString)> callback);
    // Drops starts not yet begun and waits for a running one, whose record is
    // still delivered.
    ~PandaLive() override;

    // The channel setting is not used by this platform's live start.
    void startLive(QString cookie, QString channelSettingJson);

protected:
    QString runJob(const QStringList &arguments) override;
};
