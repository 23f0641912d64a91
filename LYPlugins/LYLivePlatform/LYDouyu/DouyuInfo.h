#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <functional>

// The room-info worker of the Douyu plug-in: each query reads the room's
// figures on this thread and hands one room-figures record to the callback,
// on this thread.
class DouyuInfo : public QThread
{
public:
    explicit DouyuInfo(std::function<void(QString)> callback);
    // Waits for a running query.
    ~DouyuInfo() override;

    // A query while the previous one still runs starts no second one.
    void startQuery(QString room);

protected:
    void run() override;

private:
    std::function<void(QString)> callback;
    QString room;
    // The next query's room may be set while a query reads the current one.
    QMutex roomLock;
};
