#pragma once

#include "LYDanMuRecord.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>

class QTimer;

namespace Rara {

// What every chat receiver shares, whatever its transport: the signal the
// interface object listens to, status lines, restarts and the keep-alive
// clock, all kept on the thread that owns the receiver, and a stop after
// which nothing more is reported.
//
// A chat runs as a session: a subclass's startDanMu opens one (openSession)
// and its stopDanMu closes it (closeSession) after its last status line.
// Reports and restarts made on another thread travel to the owning thread
// and are dropped there when their session has ended in the meantime.
//
// A subclass whose run() or receive callback may still be busy calls
// stopAndJoin() first thing in its own destructor.
class LYDanMuReceiver : public QThread
{
    Q_OBJECT
public:
    // keepAliveMs: the platform's keep-alive period. limitKey: a key of
    // services.ini [Limits] that replaces it (tests make it short there).
    explicit LYDanMuReceiver(int keepAliveMs, const QString &limitKey = QString());
    ~LYDanMuReceiver() override;

    virtual void startDanMu(QString room) = 0;
    virtual void stopDanMu() = 0;

    int keepAlivePeriod() const { return m_keepAliveMs; }
    void setKeepAlivePeriod(int ms);
    bool isKeepAliveActive() const;
    // True between openSession and closeSession; readable from any thread
    // (a polling loop's stop flag).
    bool isSessionOpen() const { return m_open.load(); }

signals:
    void receiveMsg(QString strTmp, int type);

protected:
    void openSession(const QString &room);
    void closeSession();
    // The room the session was opened with; a restart starts it again.
    QString sessionRoom() const;

    // Any thread. On the owning thread the signal goes out at once; from
    // another thread it goes out on the owning thread, in order, unless the
    // session has ended by then.
    void report(const QString &text, int kind);
    void reportStatus(const QString &text) { report(text, DanMuStatus); }

    // Any thread: restartDanMu() on the owning thread, once per session,
    // unless the session ended first.
    void requestRestart();
    // Stop, then start again with the session's room.
    virtual void restartDanMu();

    // Any thread; the timer itself is touched only on the owning thread. A
    // start asked for from another thread is dropped when its session ended.
    void startKeepAlive();
    void stopKeepAlive();
    // Called by the keep-alive timer, on the owning thread.
    virtual void keepAliveTick() {}

    // Ends the session, stops the timer, asks run() to end and waits for it.
    void stopAndJoin();

    bool onOwnerThread() const { return QThread::currentThread() == thread(); }

private:
    // Runs fn on the owning thread if the session that is current now is
    // still current then.
    template <class Fn>
    void onOwnerThreadInSession(Fn fn);

    QTimer *m_keepAlive;
    int m_keepAliveMs;
    std::atomic<quint64> m_session{0};
    std::atomic<bool> m_open{false};
    mutable QMutex m_roomMutex;
    QString m_room;
};

} // namespace Rara
