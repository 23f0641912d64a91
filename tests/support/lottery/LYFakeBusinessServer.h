#pragma once

#include "LYFakeHttpServer.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>

namespace LYTest {

// The room service's business server on loopback HTTP: POST /index.php with
// "svc" and "cmd". Unscripted requests succeed: account/login gives a
// "userSig" and a "token" made from the "id", live/create the next room
// number (from 100001), every other {"errorCode": 0}. Any svc/cmd can be
// scripted with an error code, a raw answer, or a stall (no answer: the
// client's time-out). Accessors work from any thread.
class LYFakeBusinessServer
{
public:
    LYFakeBusinessServer();

    bool listen() { return m_http.listen(); }
    // The base address for services.ini.
    QString base() const { return m_http.urlText(QStringLiteral("/index.php")); }

    void setError(const QString &svc, const QString &cmd, int code, const QString &info);
    void setAnswer(const QString &svc, const QString &cmd, const LYHttpAnswer &answer);
    void stall(const QString &svc, const QString &cmd) { setAnswer(svc, cmd, LYHttpAnswer::stall()); }

    // "svc/cmd" of every request, in order, and the body of the last of each.
    QStringList calls() const;
    QJsonObject lastBody(const QString &svc, const QString &cmd) const;
    LYFakeHttpServer &http() { return m_http; }

private:
    LYHttpAnswer answer(const LYHttpRequest &request);

    mutable QMutex m_lock;
    QHash<QString, LYHttpAnswer> m_scripted;
    QStringList m_calls;
    QHash<QString, QJsonObject> m_bodies;
    int m_nextRoom = 100001;
    // Last, so that it is the first to go: its thread stops answering
    // before the state its handler reads is destroyed.
    LYFakeHttpServer m_http;
};

} // namespace LYTest
