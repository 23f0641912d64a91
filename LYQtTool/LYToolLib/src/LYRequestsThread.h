#pragma once

#include "HttpMsg.h"
#include "LYToolLibGlobal.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <vector>

class LYCurlSimple;

// Sends queued HTTP requests one after another, in queue order, on a worker
// thread of its own, pausing between two requests (200 ms) so that at most a
// few go out per second. The worker starts with the first addMessage() and
// ends when it finds the queue empty; the next addMessage() starts it again.
// Requests are made with LYCurlSimple (its time-outs apply) and never retried.
//
// The destructor drops the messages still waiting, lets the one in progress
// finish (its callbacks run) and joins the worker.
class LYTOOLLIB_EXPORT LYRequestsThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kPauseMs = 200;

    explicit LYRequestsThread(QObject *parent = nullptr);
    ~LYRequestsThread() override;

    // Any thread, callbacks included.
    void addMessage(HttpMsg msg);

    // The pause after each message; tests shorten it.
    void setPauseMs(int ms);

signals:
    void Result(const QString &first, const QString &second);

public slots:
    void upLoadFinished(const QString &first, const QString &second);

protected:
    void run() override;

private:
    void serve(const HttpMsg &msg);

    LYCurlSimple *m_client;
    std::vector<HttpMsg> m_queue;
    QMutex m_lock;            // guards every member below
    QWaitCondition m_wake;    // ends the pause early when stopping
    bool m_workerActive = false; // a run has been started and has not decided to end
    bool m_stopping = false;
    int m_pauseMs = kPauseMs;
};
