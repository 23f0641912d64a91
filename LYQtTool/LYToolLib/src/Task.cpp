/*
 * Runs one download to its end inside doWork, which blocks its caller in a local event loop until
 * the downloader signals an error or completion. setUrlFileName must come first, as it stores what
 * doWork reads. The downloader's reply signal reaches onReplyFinished, which calls done.
 */
#include "Task.h"

#include "DownLoadManager.h"

#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QUrl>

namespace Rara {

Task::Task()
    : downloader(new DownLoadManager(this))
{
    downloader->setDownInto(true);
    connect(downloader, &DownLoadManager::signalReplyFinished, this, &Task::onReplyFinished);
}

void Task::setUrlFileName(QString url, QString path, std::function<void()> done)
{
    qDebug() << "Task: download" << QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) << "to" << path;
    this->url = std::move(url);
    this->path = std::move(path);
    this->done = std::move(done);
}

QString Task::uniqueAddress(const QString &url)
{
    // Counting from now back to 1970 makes the number negative: one day after that midnight it is
    // -86400.
    return DownLoadManager::cacheBusted(
        url, QDateTime::currentDateTime().secsTo(QDateTime(QDate(1970, 1, 1), QTime(0, 0))));
}

void Task::doWork()
{
    qDebug() << "Task: doWork";
    QEventLoop loop;
    connect(downloader, &DownLoadManager::signalDownloadError, &loop, [] { qDebug() << "DownloadErrorSlots"; });
    connect(downloader, &DownLoadManager::signalDownloadError, &loop, &QEventLoop::quit);
    connect(downloader, &DownLoadManager::FileDownloadFinished, &loop, &QEventLoop::quit);
    downloader->downloadFile(uniqueAddress(url), path);
    loop.exec();
    qDebug() << "Task: doWork done";
}

void Task::onReplyFinished(int ret)
{
    qDebug() << "Task: ====" << ret;
    // Nonzero means success here; an empty done is skipped, since calling it would throw.
    if (ret != 0 && done)
        done();
}

} // namespace Rara
