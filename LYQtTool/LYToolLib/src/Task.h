#pragma once

#include "LYToolLibGlobal.h"

#include <QObject>
#include <QString>

#include <functional>

namespace Rara {

class DownLoadManager;

// One download run on a worker thread (see LYDownLoadManager): doWork
// downloads the address, with resume mode on, and waits in a local loop
// until it ends; done runs on the worker thread when the file is in place.
class LYTOOLLIB_EXPORT Task : public QObject
{
    Q_OBJECT
public:
    Task();

    void setUrlFileName(QString url, QString path, std::function<void()> done);

    // The address with the cache-busting item "_=<n>" added to its query
    // (n: a negative number of seconds, unique enough for a cache).
    static QString uniqueAddress(const QString &url);

public slots:
    void doWork();
    void onReplyFinished(int ret);

private:
    QString url;
    QString path;
    std::function<void()> done;
    DownLoadManager *downloader;
};

} // namespace Rara
