#pragma once

#include "LYLiveStartWorker.h"

#include <QString>
#include <QStringList>

#include <functional>

// The live-start worker: each startLive runs one live start on this thread
// and hands its live-start record to the callback, on this thread. A start
// asked for while one runs waits in line, with its own values.
class HuomaoLive : public Rara::LYLiveStartWorker
{
public:
    explicit HuomaoLive(std::function<void(QString)> callback);
    // Drops starts not yet begun and waits for a running one, whose record is
    // still delivered.
    ~HuomaoLive() override;

    void startLive(QString cookie, QString roomName, QString rtmpType);

protected:
    QString runJob(const QStringList &arguments) override;
};
