/*
 * Works through a queue of HTTP requests on one thread. addMessage appends a message and starts a
 * run if none is active; run takes messages from the front, passes each to serve and then pauses.
 * Both sides decide under m_lock by way of m_workerActive, so a message is never left without a
 * run to take it. The callbacks in a message run on the worker thread, not on the caller's.
 */
#include "LYRequestsThread.h"

#include "LYCurlSimple.h"
#include "SessionLogFile.h"

#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QMutexLocker>

#include <string>

namespace {



// The text up to its first NUL byte.
QString textOf(const std::string &bytes)
{
    return QString::fromUtf8(bytes.c_str(), int(qstrnlen(bytes.c_str(), uint(bytes.size()))));
}

} // namespace

LYRequestsThread::LYRequestsThread(QObject *parent)
    : QThread(parent)
    , m_client(new LYCurlSimple)
{
    connect(this, &LYRequestsThread::Result, this, &LYRequestsThread::upLoadFinished);
}

LYRequestsThread::~LYRequestsThread()
{
    {
        QMutexLocker locker(&m_lock);
        // Set under the lock, so the worker cannot test the flag, miss the wake-up and then sleep
        // through its whole pause.
        m_stopping = true;
        m_queue.clear();
        m_wake.wakeAll();
    }
    wait();
    // Only after the join, since a request in progress still uses the client.
    delete m_client;
}

void LYRequestsThread::setPauseMs(int ms)
{
    QMutexLocker locker(&m_lock);
    // QDeadlineTimer takes -1 as "never expires", so a negative pause becomes 0.
    m_pauseMs = ms < 0 ? 0 : ms;
}

void LYRequestsThread::addMessage(HttpMsg msg)
{
    bool startWorker = false;
    {
        QMutexLocker locker(&m_lock);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(msg));
        if (!m_workerActive) {
            m_workerActive = true;
            startWorker = true;
        }
    }
    // A callback that adds a message comes here while m_workerActive is still true and returns, so
    // the worker never reaches the wait() below and waits for itself.
    if (!startWorker) {
        LY_TRACE(QStringLiteral("LYRequestsThread is running"));
        return;
    }
    // A run that has just decided to end may not have returned yet; starting
    // a running thread would do nothing and strand the message.
    wait();
    start(QThread::InheritPriority);
}

void LYRequestsThread::run()
{
    {
        QMutexLocker locker(&m_lock);
        LY_TRACE(QStringLiteral("queued messages: %1").arg(m_queue.size()));
    }
    for (;;) {
        HttpMsg msg;
        {
            QMutexLocker locker(&m_lock);
            if (m_queue.empty() || m_stopping) {
                // Decided under the lock that addMessage takes, so a message
                // appended from now on starts a new run.
                m_workerActive = false;
                return;
            }
            msg = std::move(m_queue.front());
            m_queue.erase(m_queue.begin());
        }
        // Called without the lock, which is not recursive: a callback may call addMessage, and
        // other threads can go on queueing during a slow request.
        serve(msg);

        QMutexLocker locker(&m_lock);
        QDeadlineTimer pause(m_pauseMs);
        // A wait may end early, so the same deadline is tested again and the pause neither shrinks
        // nor grows. New messages do not wake the worker, which keeps the spacing between
        // requests.
        while (!m_stopping && !pause.hasExpired())
            m_wake.wait(&m_lock, pause);
    }
}

void LYRequestsThread::serve(const HttpMsg &msg)
{
    QString text;
    bool ok = false;
    const std::string cookie = msg.cookie.toUtf8().toStdString();
    if (msg.method == HttpMsg::Get) {
        text = m_client->GetSimple(msg.url, cookie, nullptr);
        ok = m_client->lastError() == CURLE_OK;
        if (!ok)
            text = m_client->lastErrorString();
    } else if (msg.method == HttpMsg::Post) {
        char error[CURL_ERROR_SIZE] = {0};
        std::string response;
        const CURLcode code = m_client->PostSimple(msg.url.toUtf8().toStdString(), msg.data.toUtf8().toStdString(),
                                                   error, response, cookie, nullptr);
        ok = code == CURLE_OK;
        // libcurl may leave the error buffer empty on failure; the client's own error text is used
        // then.
        text = ok ? textOf(response) : (error[0] ? QString::fromUtf8(error) : m_client->lastErrorString());
    } else {
        LY_TRACE(QStringLiteral("method %1 is neither GET nor POST; nothing sent").arg(msg.method));
        return;
    }

    // Bodies may carry tokens and libcurl's message may name the address: the
    // log gets the outcome and a length only.
    if (ok)
        LY_TRACE(QStringLiteral("%1 done, %2 characters").arg(msg.method == HttpMsg::Get ? "GET" : "POST").arg(text.size()));
    else
        LY_TRACE(QStringLiteral("%1 failed, curl code %2")
                     .arg(msg.method == HttpMsg::Get ? "GET" : "POST")
                     .arg(int(m_client->lastError())));

    // On failure callback gets an empty text, while onResult gets false and the error text. Both
    // run if both are set, callback first.
    if (msg.callback)
        msg.callback(ok ? text : QString());
    if (msg.onResult)
        msg.onResult(ok, text);
}

void LYRequestsThread::upLoadFinished(const QString &first, const QString &second)
{
    qDebug().noquote() << first;
    qDebug().noquote() << second;
}
