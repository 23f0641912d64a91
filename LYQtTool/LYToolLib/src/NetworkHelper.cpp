/*
 * Runs one HTTP request per object and hands its outcome to a plain callback. The static calls
 * create the object on the heap and start it; it deletes itself after reporting, so no caller
 * holds or frees it. A finished reply, the time-out, an oversized body and a refused address all
 * end in report(), and the reported flag keeps a later finish from calling back again. The calling
 * thread needs a running event loop, since replies, the timer and the deletion arrive through it.
 */
#include "NetworkHelper.h"

#include "LYHttpBodyLimit.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

const QByteArray kOctetStream = QByteArrayLiteral("application/octet-stream");
const QByteArray kJson = QByteArrayLiteral("application/json; charset=utf-8");

// The address as it may be logged: queries and user info carry tokens.
QString safeAddress(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

// Neither this object nor its manager and timer has a parent: deleteLater() ends the object, and
// the destructor frees the other two.
NetworkHelper::NetworkHelper(const QString &url, const QString &data, Callback callback,
                             void *userData, QString tag, int timeoutMs)
    : QObject(nullptr),
      manager(new QNetworkAccessManager),
      timer(new QTimer),
      url(url),
      data(data),
      callback(callback),
      userData(userData),
      tag(std::move(tag)),
      timeoutMs(timeoutMs)
{
    connect(manager, &QNetworkAccessManager::finished, this, &NetworkHelper::OnReplyFinished);
    connect(timer, &QTimer::timeout, this, &NetworkHelper::OnTimer);
}

NetworkHelper::~NetworkHelper()
{
    // Destroying the manager ends a reply still under way; its end is not
    // for this object to hear any more.
    manager->disconnect(this);
    delete timer;
    delete manager;
}

void NetworkHelper::get(const QString &url, Callback callback, void *userData, QString tag, int timeoutMs)
{
    (new NetworkHelper(url, QString(), callback, userData, std::move(tag), timeoutMs))->excuteGet();
}

void NetworkHelper::getHttps(const QString &url, Callback callback, void *userData, QString tag, int timeoutMs)
{
    (new NetworkHelper(url, QString(), callback, userData, std::move(tag), timeoutMs))->excuteGetHttps();
}

void NetworkHelper::post(const QString &url, const QString &data, Callback callback, void *userData,
                         QString tag, int timeoutMs)
{
    (new NetworkHelper(url, data, callback, userData, std::move(tag), timeoutMs))->excutePost();
}

void NetworkHelper::postHttps(const QString &url, const QString &data, Callback callback,
                              void *userData, QString tag, int timeoutMs)
{
    (new NetworkHelper(url, data, callback, userData, std::move(tag), timeoutMs))->excutePostHttps();
}

// Takes no userData, so the callback receives a null pointer for it.
void NetworkHelper::postJson(const QString &url, const QString &data, Callback callback, QString tag,
                             int timeoutMs)
{
    (new NetworkHelper(url, data, callback, nullptr, std::move(tag), timeoutMs))->excutePostJson();
}

void NetworkHelper::postJsonHttps(const QString &url, const QString &data, Callback callback,
                                  void *userData, QString tag, int timeoutMs)
{
    (new NetworkHelper(url, data, callback, userData, std::move(tag), timeoutMs))->excutePostJsonHttps();
}

void NetworkHelper::excuteGet() { send(false, kOctetStream, false); }
void NetworkHelper::excuteGetHttps() { send(false, kOctetStream, true); }
void NetworkHelper::excutePost() { send(true, kOctetStream, false); }
void NetworkHelper::excutePostHttps() { send(true, kOctetStream, true); }

void NetworkHelper::excutePostJson()
{
    // The body may carry personal data: only its length is logged.
    qDebug("~> excutePostJson() url: %s, content length: %d",
           qUtf8Printable(safeAddress(QUrl(url, QUrl::TolerantMode))), int(data.toUtf8().size()));
    send(true, kJson, false);
}

void NetworkHelper::excutePostJsonHttps()
{
    qDebug("~> excutePostJson() url: %s, content length: %d",
           qUtf8Printable(safeAddress(QUrl(url, QUrl::TolerantMode))), int(data.toUtf8().size()));
    send(true, kJson, true);
}

// Returns at once; the callback runs later from the event loop, for a refused address too, so a
// caller can finish its own set-up first.
void NetworkHelper::send(bool post, const QByteArray &contentType, bool explicitTls)
{
    const QUrl address(url, QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Only web addresses are fetched: a file: or other address from a
        // server's answer must not read local files. Reported like any
        // failure, from the event loop.
        qDebug("NetworkHelper: not an http(s) address, not fetched: %s",
               qUtf8Printable(safeAddress(address)));
        QMetaObject::invokeMethod(this, [this] {
            report(Failed, QByteArray());
            deleteLater();
        }, Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // The flag sets peer verification and the protocol range but does not change the scheme: an
    // https address sent without it uses Qt's default TLS settings, and an http address sent with
    // it stays unencrypted.
    if (explicitTls) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setProtocol(QSsl::SecureProtocols);
        request.setSslConfiguration(tls);
    }
    // Taken afresh for each request, so the checks on one reply use a single limit throughout.
    maxBodyBytes = Rara::LYHttpBodyLimit::maxBytes();
    QNetworkReply *reply = post ? manager->post(request, data.toUtf8()) : manager->get(request);
    // With a limit of 1000 bytes, an announced 5000 is refused at the first progress signal; an
    // unannounced length (-1) passes until more than 1000 bytes have come in.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // total is the announced length (-1 when none): refuse early.
        if (!reported && (received > maxBodyBytes || total > maxBodyBytes))
            refuseBody(reply);
    });
    // Limits the whole request, not the silence between two reads: progress does not restart it.
    timer->start(timeoutMs);
}

void NetworkHelper::report(int status, const QByteArray &body)
{
    // Set before the callback runs: should the callback turn an event loop of its own, a finish
    // arriving there is already ignored.
    reported = true;
    if (callback)
        callback(status, body, userData, tag);
}

void NetworkHelper::refuseBody(QNetworkReply *reply)
{
    // Stopped before the callback, so that a slow one cannot let the time-out report a second
    // result.
    timer->stop();
    report(Failed, QByteArray());
    qDebug("NetworkHelper: the body is larger than %lld bytes (http.maxBodyBytes); request failed",
           maxBodyBytes);
    // The finish that abort() brings is ignored, as after a time-out.
    reply->abort();
    deleteLater();
}

void NetworkHelper::OnReplyFinished(QNetworkReply *reply)
{
    timer->stop();
    if (reported) {
        // Already reported: the time-out came first, or the body was refused.
        reply->deleteLater();
        return;
    }
    // Catches a body that no progress signal showed to be too large, before readAll() copies it
    // into one array. A body of exactly the limit is accepted.
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > maxBodyBytes) {
        refuseBody(reply);
        reply->deleteLater();
        return;
    }
    // Qt counts HTTP answers such as 404 as errors, so those reach the callback as Failed with an
    // empty body; the status code goes only to the log.
    if (reply->error() == QNetworkReply::NoError) {
        report(Finished, reply->readAll());
    } else {
        report(Failed, QByteArray());
        // Gives 0 when no HTTP answer came, as after a refused connection.
        const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qDebug("found error ....code: %d %d\n", httpStatus, int(reply->error()));
        // Qt's text names the whole address; keep its query out of the log.
        QString text = reply->errorString();
        const QString safe = safeAddress(reply->url());
        // After a redirect the reply's address can differ from the requested one, and the text may
        // hold either, readable or percent-encoded. All four spellings are replaced, so a query
        // such as ?k=1 is dropped.
        for (const QUrl &u : {reply->url(), reply->request().url()}) {
            text.replace(u.toString(), safe);
            text.replace(u.toString(QUrl::FullyEncoded), safe);
        }
        qDebug("%s", text.toLocal8Bit().constData());
    }
    reply->deleteLater();
    deleteLater();
}

void NetworkHelper::OnTimer()
{
    // A QTimer repeats unless made single-shot, so it is stopped before the callback can turn the
    // event loop.
    timer->stop();
    report(TimedOut, QByteArray());
    // The reply is not aborted here: it ends when the destructor deletes the manager, and a finish
    // that comes sooner finds reported set.
    deleteLater();
}
