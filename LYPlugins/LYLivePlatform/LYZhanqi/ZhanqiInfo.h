#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <functional>

// The room-figures worker: each getRoomInfo runs one query on this thread and
// hands one room-figures record to the callback, on this thread.
class ZhanqiInfo : public QThread
{
public:
    using ResultCallback = std::function<void(QString)>;

    explicit ZhanqiInfo(ResultCallback callback);
    // Waits for a running query; its record is not delivered any more.
    ~ZhanqiInfo() override;

    // While a query runs, only the stored address changes; the running query
    // goes on and reports.
    void getRoomInfo(QString roomUrl);

protected:
    void run() override;

private:
    ResultCallback resultCallback;
    mutable QMutex m_lock; // roomUrl is written by the caller, read by run()
    QString roomUrl;
    bool m_closing = false;
};
