#pragma once

#include "LYToolLibGlobal.h"

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace Rara {

// Downloads one http(s) address into a file, through a partial file named
// after the target with "_tmp" appended, which becomes the target only when
// the transfer ended well. A stopped download resumes with a Range request
// when resume mode is on. Lives on the thread that creates it.
//
// The finished partial file replaces the target in one step (an existing
// target is overwritten). Only a 2xx answer is saved: redirects, error
// answers, an unwritable partial file and a target that cannot be replaced
// are failures. A server that answers a resumed
// request with the whole file (200, not 206) restarts the partial file.
class LYTOOLLIB_EXPORT DownLoadManager : public QObject
{
    Q_OBJECT
public:
    explicit DownLoadManager(QObject *parent = nullptr);
    ~DownLoadManager() override;

    // Starts downloading url into path; ignored while a download runs.
    void downloadFile(QString url, QString path);
    // Stops the running download and keeps the partial file for a resume.
    void stopDownload();
    // Stops any download, clears the counters and deletes the partial file.
    void closeDownload();
    // Clears the counters only, for an unrelated next download.
    void reset();
    // Resume mode: every request asks for the bytes from the resume point on.
    void setDownInto(bool on);
    // A file larger than this many bytes (announced or as it arrives) fails
    // as soon as that is known; -1 (the default): no limit.
    void setSizeLimit(qint64 bytes);
    QString getDownloadUrl();

    // The address with the cache-busting item "_=<n>" joined to its query
    // ("?" when it has none, "&" when it has one).
    static QString cacheBusted(const QString &url, qint64 n);

signals:
    // Progress counted from the start of the file (resume point included).
    void signalDownloadProcess(qint64 received, qint64 total);
    // The transfer ended: 1 when the file is in place, 0 when not.
    void signalReplyFinished(int ok);
    // The transfer failed on its way (network error, error answer, file
    // trouble): the partial file is gone and nothing else is emitted.
    void signalDownloadError();
    // Follows signalReplyFinished at every end.
    void FileDownloadFinished();

private slots:
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onReadyRead();
    void onFinished();
    void onError(QNetworkReply::NetworkError code);

private:
    void removeFile(QString path);
    void stopWork();
    // Judges the answer's status once per request; false after failing it.
    bool checkAnswer();
    bool appendToPartial();
    // Whether the partial file and what the reply holds stay within the limit.
    bool withinLimit() const;
    void fail(const QString &why);
    void failLater(const QString &why);

    QNetworkAccessManager *network;
    QNetworkReply *reply = nullptr;
    QUrl url;
    QString tmpPath;
    bool resume = false;
    qint64 received = 0;
    qint64 total = 0;
    qint64 offset = 0;
    qint64 sizeLimit = -1;
    bool idle = true;
    bool answerChecked = false;
};

} // namespace Rara
