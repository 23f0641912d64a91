/*
 * Answers the draw centre's proxy requests from tables that a test fills beforehand. A request is
 * first recorded, then answered by the next queued reply for its path, else by the fixed one, else
 * by built-in rules that look tickets and codes up in the marked tables. The handler and the
 * accessors share these tables under one mutex, which is not recursive, so code that holds it must
 * not call a method that locks it again.
 */
#include "LYFakeLotteryProxy.h"

#include "LYJsonAnswer.h"
#include "LYConfig.h"
#include "LotteryConfig.h"

#include <QJsonDocument>
#include <QMutexLocker>

namespace LYTest {

LYFakeLotteryProxy::LYFakeLotteryProxy()
{
    m_http.setHandler([this](const LYHttpRequest &r) { return answer(r); });
}

QString LYFakeLotteryProxy::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_http.port());
}

void LYFakeLotteryProxy::writeSetting() const
{
    // Stores the port as it is at this call, so the server has to be listening before the setting
    // is written.
    Rara::LYConfig(LotteryConfig::path()).setConfigStr(QStringLiteral("ENV"), QStringLiteral("proxy"), address());
}

void LYFakeLotteryProxy::setPingBody(const QByteArray &body)
{
    QMutexLocker lock(&m_lock);
    m_pingBody = body;
}

void LYFakeLotteryProxy::markDrawn(const QString &lotteryNo, const QString &result, const QString &msg)
{
    QMutexLocker lock(&m_lock);
    m_drawn.insert(lotteryNo, {result, msg});
}

void LYFakeLotteryProxy::markKnownCode(const QString &code, const QString &msg)
{
    QMutexLocker lock(&m_lock);
    m_known.insert(code, msg);
}

void LYFakeLotteryProxy::setPrize(const QString &lotteryNo, const QString &prize)
{
    QMutexLocker lock(&m_lock);
    m_prizes.insert(lotteryNo, prize);
}

void LYFakeLotteryProxy::queue(const QString &path, const LYHttpAnswer &answer)
{
    QMutexLocker lock(&m_lock);
    // operator[] creates the path's queue on first use.
    m_queued[path].enqueue(answer);
}

void LYFakeLotteryProxy::setFixed(const QString &path, const LYHttpAnswer &answer)
{
    QMutexLocker lock(&m_lock);
    m_fixed.insert(path, answer);
}

void LYFakeLotteryProxy::clearScripts()
{
    QMutexLocker lock(&m_lock);
    // Only the scripts go: drawn tickets, known codes, prizes, the ping body and the recorded
    // requests stay.
    m_queued.clear();
    m_fixed.clear();
}

QList<LYHttpRequest> LYFakeLotteryProxy::requests(const QString &path) const
{
    QMutexLocker lock(&m_lock);
    if (path.isEmpty())
        return m_requests;
    QList<LYHttpRequest> out;
    for (const LYHttpRequest &r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

QJsonObject LYFakeLotteryProxy::lastBody(const QString &path) const
{
    // requests() takes the lock itself and returns a copy, so this method must not hold m_lock;
    // locking here too would deadlock.
    const QList<LYHttpRequest> all = requests(path);
    return all.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(all.last().body).object();
}

QList<QByteArray> LYFakeLotteryProxy::pictures() const
{
    QMutexLocker lock(&m_lock);
    return m_pictures;
}

LYHttpAnswer LYFakeLotteryProxy::answer(const LYHttpRequest &request)
{
    QMutexLocker lock(&m_lock);
    m_requests.append(request);
    const QString path = request.path;
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonObject data = body.value(QStringLiteral("data")).toObject();
    // Done before an answer is chosen, so the picture is kept even when a script answers with an
    // error or silence. A request without "lottery_image" adds an empty entry.
    if (path == QLatin1String("/result")) {
        m_pictures.append(QByteArray::fromBase64(data.value(QStringLiteral("lottery_image")).toString().toLatin1()));
    }
    // A used-up queue stays in the table, hence the isEmpty() test before dequeue(). With two
    // replies queued and a fixed one set for "/check", the first two requests get the queued ones
    // and the third the fixed one.
    if (m_queued.contains(path) && !m_queued[path].isEmpty())
        return m_queued[path].dequeue();
    if (m_fixed.contains(path))
        return m_fixed.value(path);

    const QUrlQuery query = request.queryItems();
    // Fully decoded, so that a "%25" in the query compares as "%" with the plain text given to
    // markDrawn or markKnownCode.
    auto value = [&query](const char *key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    if (path == QLatin1String("/ping.txt") && request.method == "GET")
        return LYHttpAnswer::make(200, m_pingBody);
    if (path == QLatin1String("/verify") && request.method == "GET") {
        const QString no = value("no");
        if (m_drawn.contains(no))
            return jsonAnswer({{QStringLiteral("status"), QStringLiteral("1")},
                               {QStringLiteral("result"), m_drawn.value(no).first},
                               {QStringLiteral("msg"), m_drawn.value(no).second}});
        return jsonAnswer({{QStringLiteral("status"), QStringLiteral("0")}, {QStringLiteral("msg"), QString()}});
    }
    if (path == QLatin1String("/check") && request.method == "GET") {
        const QString code = value("qr_code");
        if (m_known.contains(code))
            return jsonAnswer({{QStringLiteral("exists"), QStringLiteral("1")}, {QStringLiteral("msg"), m_known.value(code)}});
        return jsonAnswer({{QStringLiteral("exists"), QStringLiteral("0")}, {QStringLiteral("msg"), QString()}});
    }
    if (path == QLatin1String("/award") && request.method == "POST") {
        // The ticket number sits inside the body's "data" object. An unknown or missing number
        // still succeeds, with prize "0".
        const QString prize = m_prizes.value(data.value(QStringLiteral("lottery_no")).toString(), QStringLiteral("0"));
        return jsonAnswer({{QStringLiteral("code"), QStringLiteral("0")},
                           {QStringLiteral("msg"), QString()},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("prize"), prize}}}});
    }
    if (path == QLatin1String("/result") && request.method == "POST")
        return jsonAnswer({{QStringLiteral("code"), QStringLiteral("0")}, {QStringLiteral("msg"), QString()}});
    // Also reached by a known path with the wrong method, such as a GET of "/award".
    return LYHttpAnswer::make(404, "not here");
}

} // namespace LYTest
