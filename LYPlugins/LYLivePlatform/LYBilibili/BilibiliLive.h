#pragma once

#include "LYLiveStartWorker.h"

#include <QString>
#include <QStringList>

#include <functional>

// The live-start worker: each startLive runs one live start on this thread
// and hands its one live-start record to the callback, on this thread.
class BilibiliLive : public Rara::LYLiveStartWorker
{
public:
    using ResultCallback = std::function<void(QString)>;

    explicit BilibiliLive(ResultCallback callback);
    // Drops starts not yet begun and waits for a running one, whose record is
    // still delivered.
    ~BilibiliLive() override;

    // A start asked for while one runs follows it, with its own values;
    // the caller never waits.
    void startLive(QString cookie, QString roomName, QString rtmpType);

protected:
    QString runJob(const QStringList &arguments) override;
};
