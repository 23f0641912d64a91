/*
 * Plays a business server over HTTP for tests. The constructor registers answer() as the handler,
 * which builds a "svc/cmd" key from the query, records the request under it and then picks a
 * refusal, a scripted answer or a built-in one, in that order. setError and setAnswer fill the
 * script table under the same key. One mutex guards the scripts, the records and the room counter,
 * which the handler shares with the accessors.
 */
#include "LYFakeBusinessServer.h"

#include "LYJsonAnswer.h"

#include <QJsonDocument>
#include <QMutexLocker>

namespace LYTest {

LYFakeBusinessServer::LYFakeBusinessServer()
{
    m_http.setHandler([this](const LYHttpRequest &r) { return answer(r); });
}

void LYFakeBusinessServer::setError(const QString &svc, const QString &cmd, int code, const QString &info)
{
    setAnswer(svc, cmd, jsonAnswer({{QStringLiteral("errorCode"), code}, {QStringLiteral("errorInfo"), info}}));
}

void LYFakeBusinessServer::setAnswer(const QString &svc, const QString &cmd, const LYHttpAnswer &answer)
{
    QMutexLocker lock(&m_lock);
    m_scripted.insert(svc + QLatin1Char('/') + cmd, answer);
}

QStringList LYFakeBusinessServer::calls() const
{
    QMutexLocker lock(&m_lock);
    return m_calls;
}

QJsonObject LYFakeBusinessServer::lastBody(const QString &svc, const QString &cmd) const
{
    QMutexLocker lock(&m_lock);
    return m_bodies.value(svc + QLatin1Char('/') + cmd);
}

LYHttpAnswer LYFakeBusinessServer::answer(const LYHttpRequest &request)
{
    const QUrlQuery q = request.queryItems();
    const QString call = q.queryItemValue(QStringLiteral("svc")) + QLatin1Char('/') + q.queryItemValue(QStringLiteral("cmd"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QMutexLocker lock(&m_lock);
    // Recorded before the method and path check, so a request refused with 404 still shows in
    // calls() and lastBody().
    m_calls.append(call);
    m_bodies.insert(call, body);
    if (request.method != "POST" || request.path != QLatin1String("/index.php"))
        return LYHttpAnswer::make(404, "not here");
    // A script is read, not removed: it answers each later request for its key until setAnswer
    // replaces it.
    if (m_scripted.contains(call))
        return m_scripted.value(call);
    QJsonObject data;
    if (call == QLatin1String("account/login")) {
        const QString id = body.value(QStringLiteral("id")).toString();
        data = {{QStringLiteral("userSig"), QStringLiteral("sig-") + id}, {QStringLiteral("token"), QStringLiteral("tok-") + id}};
    } else if (call == QLatin1String("live/create")) {
        // The first create gives roomnum 100001 and groupid "100001", the next 100002.
        const int room = m_nextRoom++;
        data = {{QStringLiteral("roomnum"), room}, {QStringLiteral("groupid"), QString::number(room)}};
    }
    return jsonAnswer({{QStringLiteral("errorCode"), 0}, {QStringLiteral("errorInfo"), QString()}, {QStringLiteral("data"), data}});
}

} // namespace LYTest
