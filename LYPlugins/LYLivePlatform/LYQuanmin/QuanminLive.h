#pragma once

#include "LYLiveStartWorker.h"

#include <QString>
#include <QStringList>

#include <functional>

// The live-start worker: each startLive runs one live start on this thread
// and hands its one live-start record to the callback, on this thread.
class QuanminLive : public Rara::LYLiveStartWorker
{
public:
    using ResultCallback = std::function<void(QString)>;

    explicit QuanminLive(ResultCallback callback);
    // Drops starts not yet begun and waits for a running one, whose record is
    // still delivered.
    ~QuanminLive() override;

    // A start asked for while one runs follows it, with its own arguments;
    // the caller never waits. Called on the GUI thread, which reads the screen.
    void startLive(QString cookie, QString roomName, QString rtmpType);

protected:
    QString runJob(const QStringList &arguments) override;
};
