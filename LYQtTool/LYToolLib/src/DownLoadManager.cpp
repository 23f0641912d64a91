#include "DownLoadManager.h"

#include "LYServiceConfig.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cerrno>
#include <cstdio>

namespace Rara {

namespace {

const QString PartialSuffix = QStringLiteral("_tmp");

// A transfer that moves no byte for this long is given up.
const int DefaultStallTimeoutMs = 60000;

// The address without query or user part: download addresses may carry
// signed queries, which stay out of the log.
QString loggable(const QUrl &u)
{
    return u.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// Puts from in target's place in one step: readers of target see the old file
// or the new one, never none, and an existing target is replaced, not kept.
bool replaceFile(const QString &from, const QString &target)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace

DownLoadManager::DownLoadManager(QObject *parent)
    : QObject(parent)
    , network(new QNetworkAccessManager(this))
{
}

DownLoadManager::~DownLoadManager()
{
    if (reply)
        reply->disconnect(this);
}

void DownLoadManager::downloadFile(QString urlText, QString path)
{
    if (!idle)
        return;
    idle = false;
    url = QUrl(urlText);
    tmpPath = path + PartialSuffix;
    if (offset <= 0)
        removeFile(tmpPath);
    answerChecked = false;
    if (reply) {
        // The reply of the previous, finished download.
        reply->deleteLater();
        reply = nullptr;
    }

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        failLater(QStringLiteral("only http and https addresses are fetched"));
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(LYServiceConfig::limit(QStringLiteral("download.stallTimeoutMs"), DefaultStallTimeoutMs));
    const QString caFile = LYServiceConfig::caFile();
    if (!caFile.isEmpty()) {
        // The configured authorities replace the system's; checks stay on.
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
        request.setSslConfiguration(tls);
    }
    if (resume)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
    qDebug() << "download: start" << loggable(url) << "from" << offset;

    reply = network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, this, &DownLoadManager::onDownloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &DownLoadManager::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &DownLoadManager::onFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownLoadManager::onError);
}

void DownLoadManager::stopDownload()
{
    if (idle)
        return;
    // Keep what already arrived, then resume right after the last byte on
    // disk: that is where the next request must start.
    if (reply && reply->bytesAvailable() > 0 && checkAnswer() && !appendToPartial()) {
        fail(QStringLiteral("partial file not writable"));
        return;
    }
    const QFileInfo partial(tmpPath);
    offset = partial.exists() ? partial.size() : offset + received;
    stopWork();
}

void DownLoadManager::closeDownload()
{
    stopWork();
    received = 0;
    total = 0;
    offset = 0;
    removeFile(tmpPath);
}

void DownLoadManager::reset()
{
    received = 0;
    total = 0;
    offset = 0;
}

void DownLoadManager::setDownInto(bool on)
{
    resume = on;
}

void DownLoadManager::setSizeLimit(qint64 bytes)
{
    sizeLimit = bytes;
}

QString DownLoadManager::getDownloadUrl()
{
    return url.toString();
}

QString DownLoadManager::cacheBusted(const QString &urlText, qint64 n)
{
    const QString item = QStringLiteral("_=") + QString::number(n);
    QUrl u(urlText);
    const QString query = u.query(QUrl::FullyEncoded);
    u.setQuery(query.isEmpty() ? item : query + QLatin1Char('&') + item, QUrl::StrictMode);
    return u.toString(QUrl::FullyEncoded);
}

void DownLoadManager::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (idle || !reply || !checkAnswer())
        return;
    received = bytesReceived;
    total = bytesTotal;
    emit signalDownloadProcess(bytesReceived + offset, bytesTotal + offset);
}

void DownLoadManager::onReadyRead()
{
    if (idle || !reply || !checkAnswer())
        return;
    if (!withinLimit())
        fail(QStringLiteral("larger than %1 bytes").arg(sizeLimit));
    else if (!appendToPartial())
        fail(QStringLiteral("partial file not writable"));
}

void DownLoadManager::onFinished()
{
    if (!reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        idle = true;
        qDebug() << "download: 2" << reply->errorString();
        emit signalReplyFinished(0);
        emit FileDownloadFinished();
        return;
    }
    if (!checkAnswer())
        return;
    if (!withinLimit()) {
        fail(QStringLiteral("larger than %1 bytes").arg(sizeLimit));
        return;
    }
    if (reply->bytesAvailable() > 0 && !appendToPartial()) {
        fail(QStringLiteral("partial file not writable"));
        return;
    }
    // Qt ends a reply whose connection closed early as if the server had
    // sent no length: the length it did announce tells a cut body apart.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 arrived = QFileInfo(tmpPath).exists() ? QFileInfo(tmpPath).size() : 0;
    if (length.isValid() && arrived != offset + length.toLongLong()) {
        fail(QStringLiteral("cut off after %1 of %2 bytes").arg(arrived).arg(offset + length.toLongLong()));
        return;
    }
    // An empty body is an empty file.
    if (!QFile::exists(tmpPath)) {
        QFile empty(tmpPath);
        if (!empty.open(QIODevice::WriteOnly)) {
            fail(QStringLiteral("partial file not writable"));
            return;
        }
    }
    idle = true;
    reply->deleteLater();
    reply = nullptr;

    const QString target = tmpPath.left(tmpPath.lastIndexOf(PartialSuffix));
    if (!replaceFile(tmpPath, target)) {
        // The target cannot be replaced (a folder, say): the download did not
        // land. The complete file stays under the partial name, but is not
        // resumed into.
        qDebug() << "download: 2 could not move the file into place:" << qt_error_string(errno);
        reset();
        emit signalReplyFinished(0);
        emit FileDownloadFinished();
        return;
    }
    qDebug() << "download: 1" << status;
    emit signalReplyFinished(1);
    emit FileDownloadFinished();
}

void DownLoadManager::onError(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code)
    if (!reply)
        return;
    // The reply has failed already: aborting it from inside its own error
    // report would fail it a second time; fail() only lets it go.
    fail(reply->errorString());
}

void DownLoadManager::removeFile(QString path)
{
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}

void DownLoadManager::stopWork()
{
    idle = true;
    if (!reply)
        return;
    reply->disconnect(this);
    // Not aborted here, where a handler of the reply's own may be running
    // and the reply may hold an error of its own still to report: deleting it
    // once the handlers have returned drops the request just as well.
    reply->deleteLater();
    reply = nullptr;
}

bool DownLoadManager::checkAnswer()
{
    if (answerChecked)
        return true;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() && !reply->isFinished())
        return true; // no answer yet
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        fail(QStringLiteral("answer %1 is not a file").arg(code));
        return false;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (sizeLimit >= 0 && length.isValid() && (code == 206 ? offset : 0) + length.toLongLong() > sizeLimit) {
        fail(QStringLiteral("announced larger than %1 bytes").arg(sizeLimit));
        return false;
    }
    if (offset > 0 && code != 206) {
        // The server sent the whole file instead of the rest: start over.
        qDebug() << "download: the server ignored the range, restarting the file";
        offset = 0;
        removeFile(tmpPath);
    }
    answerChecked = true;
    return true;
}

bool DownLoadManager::withinLimit() const
{
    if (sizeLimit < 0)
        return true;
    const QFileInfo partial(tmpPath);
    return (partial.exists() ? partial.size() : 0) + reply->bytesAvailable() <= sizeLimit;
}

bool DownLoadManager::appendToPartial()
{
    QFile file(tmpPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray data = reply->readAll();
    const bool ok = file.write(data) == data.size() && file.flush();
    file.close();
    return ok;
}

void DownLoadManager::fail(const QString &why)
{
    qDebug() << "download: failed:" << why;
    closeDownload();
    emit signalDownloadError();
}

void DownLoadManager::failLater(const QString &why)
{
    // Reported from the event loop, like every other outcome, so a caller
    // connected after downloadFile still hears it.
    QMetaObject::invokeMethod(this, [this, why] {
        if (!idle && !reply)
            fail(why);
    }, Qt::QueuedConnection);
}

} // namespace Rara
