#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

// The live-start worker of the Douyu plug-in: each start runs one live-start
// job on this thread and hands its one record to the callback, on this
// thread. Jobs never overlap: a start while a job runs waits for it.
class DouyuLive : public QThread
{
public:
    // How often a waiting start looks again whether the previous job ended.
    static constexpr int kWaitIntervalMs = 1000;

    explicit DouyuLive(std::function<void(QString)> resultCallback);
    // Waits for a running job.
    ~DouyuLive() override;

    // Blocks the caller while a previous job runs, then starts a job with
    // the login cookie and the channel setting (empty for none).
    void startLive(QString cookie, QString channelSettingJson);

    // For tests: a shorter wait between looks.
    void setWaitIntervalMs(int ms) { waitIntervalMs = ms; }

protected:
    void run() override;

private:
    void startLiveRun();

    QString cookie;
    QString channelSettingJson;
    // 0 idle, 2 (or 1) a start is pending.
    std::atomic<int> liveMode{0};
    std::function<void(QString)> resultCallback;
    int waitIntervalMs = kWaitIntervalMs;
};
