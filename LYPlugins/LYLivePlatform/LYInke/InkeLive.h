#pragma once

#include "LYLiveStartWorker.h"

#include <QString>
#include <QStringList>

#include <functional>

// The live-start worker: each startLive runs one live start on this thread
// and hands its live-start record to the callback, on this thread. A start
// asked for while one runs follows it, with its own values, instead of
// blocking the caller.
class InkeLive : public Rara::LYLiveStartWorker
{
public:
    explicit InkeLive(std::function<void(QString)> callback);
    // Drops starts not yet begun and waits for a running one, whose record is
    // still delivered.
    ~InkeLive() override;

    // The live type is kept by the host's record only: the start does not use it.
    void startLive(QString cookie, QString roomName, QString liveType);

protected:
    QString runJob(const QStringList &arguments) override;
};
