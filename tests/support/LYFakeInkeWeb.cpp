/*
 * Plays a small web site with fixed pages and JSON answers. Pages of the login chain are
 * registered as routes in listen(), since their scripts need the port; the API paths are computed
 * per request by answer(), from state that the setters replace under the mutex. The login chain
 * leads through a second host name that sets cookies of the same names with other values, before
 * the real ones are set.
 */
#include "LYFakeInkeWeb.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrl>

namespace LYTest {

namespace {

const QByteArray kHtml = "text/html; charset=utf-8";

LYHttpAnswer jsonAnswer(const QJsonObject &object)
{
    return LYHttpAnswer::make(200, QJsonDocument(object).toJson(QJsonDocument::Compact),
                              "application/json; charset=utf-8");
}

LYHttpAnswer page(const QByteArray &html)
{
    return LYHttpAnswer::make(200, html, kHtml);
}

// The live-start page in small: a button that logs in, no "</body>".
const QByteArray kLoginPage = "<!DOCTYPE html><html><head><title>inke</title></head><body>"
                              "<div class=\"flow\">start your show</div>"
                              "<button id=\"log-in\" onclick=\"location.href='/login/ok'\">log in</button>";

} // namespace

// Sets the defaults before the server listens, so no lock is needed yet. m_sioIp is left as JSON
// null, which the room share sends as null.
LYFakeInkeWeb::LYFakeInkeWeb()
{
    m_share = {{"sec", kSec}, {"nonce", kNonce}, {"time", kTime}};
    m_figures = {{"online_users", 368}, {"status", 1}};
    m_server.setHandler([this](const LYHttpRequest &request) { return answer(request); });
}

bool LYFakeInkeWeb::listen()
{
    if (!m_server.listen())
        return false;
    const QByteArray port = QByteArray::number(m_server.port());
    // The same user as in loginCookieText(), so that the cookies collected after a login can be
    // compared with that text.
    const QByteArray session = QByteArray("INKEUSERINFO=") + userInfoCookie(kUid) + "; Path=/";
    m_server.setAnswer(QStringLiteral("/live_flow.html"), page(kLoginPage));
    m_server.setAnswer(QStringLiteral("/login/ok"),
                       page("<html><body><script>location.href='http://localhost:" + port
                            + "/decoy';</script></body></html>"));
    // Another host name of this server: its cookies belong to another domain.
    m_server.setAnswer(QStringLiteral("/decoy"),
                       page("<html><body><script>document.cookie='" + QByteArray(kTrigger)
                            + "=1; path=/';location.href='http://127.0.0.1:" + port
                            + "/login/done';</script></body></html>")
                           .cookie("INKE_UUID=foreign; Path=/")
                           .cookie("INKEUSERINFO=" + userInfoCookie(666) + "; Path=/")
                           .cookie("INKEUSERLOGININFO=foreign; Path=/")
                           .cookie("INKEAPISESSION=foreign; Path=/"));
    // The trigger cookie is set by the page's script, so a browser has already taken the four from
    // the headers when it appears. INKEUSERLOGININFO is HttpOnly: document.cookie does not show
    // it, and it has to be read from the browser's cookie store.
    m_server.setAnswer(QStringLiteral("/login/done"),
                       page("<html><body>welcome<script>document.cookie='" + QByteArray(kTrigger)
                            + "=1500000000; path=/';</script></body></html>")
                           .cookie(QByteArray("INKE_UUID=") + kUuid + "; Path=/")
                           .cookie(session)
                           .cookie(QByteArray("INKEUSERLOGININFO=") + kLoginInfo + "; Path=/; HttpOnly")
                           .cookie(QByteArray("INKEAPISESSION=") + kApiSession + "; Path=/"));
    return true;
}

// With the defaults the path is "/live.html?uid=700123&id=abc123". Nothing is escaped, so the
// arguments must already fit a query.
QString LYFakeInkeWeb::roomAddress(const QString &uid, const QString &stream) const
{
    return origin() + QStringLiteral("/live.html?uid=") + uid + QStringLiteral("&id=") + stream;
}

void LYFakeInkeWeb::setChatServer(const QJsonValue &sioIp)
{
    QMutexLocker lock(&m_mutex);
    m_sioIp = sioIp;
}

// Replaces the whole object: "sec", "nonce" and "time" are gone unless given again. A "file" in it
// has no effect, as answer() puts the figures there.
void LYFakeInkeWeb::setRoomShare(const QJsonObject &data)
{
    QMutexLocker lock(&m_mutex);
    m_share = data;
}

// Starts from an empty object, so a figure left undefined disappears even if an earlier call set
// it.
void LYFakeInkeWeb::setFigures(const QJsonValue &onlineUsers, const QJsonValue &status)
{
    QMutexLocker lock(&m_mutex);
    m_figures = QJsonObject();
    if (!onlineUsers.isUndefined())
        m_figures.insert("online_users", onlineUsers);
    if (!status.isUndefined())
        m_figures.insert("status", status);
}

void LYFakeInkeWeb::setLiveStatus(const QJsonValue &status)
{
    QMutexLocker lock(&m_mutex);
    m_liveStatus = status;
}

// Replaces bodies still waiting from an earlier call; it does not add to them.
void LYFakeInkeWeb::setPullAnswers(const QList<QByteArray> &bodies)
{
    QMutexLocker lock(&m_mutex);
    m_pullAnswers = bodies;
}

// Percent-encoding keeps the JSON's quotes and commas out of the cookie. Members come out in name
// order, so the value begins with %7B%22gender%22%3A1.
QByteArray LYFakeInkeWeb::userInfoCookie(const QJsonValue &viewId)
{
    const QJsonObject user{{"view_id", viewId}, {"nick", QString::fromUtf8(kNick)}, {"gender", 1}};
    return QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
}

QString LYFakeInkeWeb::loginCookieText()
{
    // Name order: "Hm_..." before "INKE...", "INKEU..." before "INKE_".
    return QStringLiteral("%1=1500000000;INKEAPISESSION=%2;INKEUSERINFO=%3;INKEUSERLOGININFO=%4;INKE_UUID=%5;")
        .arg(QLatin1String(kTrigger), QLatin1String(kApiSession), QString::fromLatin1(userInfoCookie(kUid)),
             QLatin1String(kLoginInfo), QLatin1String(kUuid));
}

// A null pullUrl leaves "data" out altogether, while an empty but non-null one gives a
// "pull_stream_url" of "".
QByteArray LYFakeInkeWeb::pullAnswer(const QJsonValue &errorCode, const QString &msg, const QString &pullUrl)
{
    QJsonObject answer{{"error_code", errorCode}, {"msg", msg}};
    if (!pullUrl.isNull())
        answer.insert("data", QJsonObject{{"pull_stream_url", pullUrl}});
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QList<LYHttpRequest> LYFakeInkeWeb::requests(const QString &path) const
{
    QList<LYHttpRequest> out;
    for (const LYHttpRequest &r : m_server.requests()) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

// Chooses by path alone and ignores the request's method. The lock is held throughout, because
// taking a pull answer changes the list.
LYHttpAnswer LYFakeInkeWeb::answer(const LYHttpRequest &request)
{
    QMutexLocker lock(&m_mutex);
    const QString &path = request.path;
    if (path == QLatin1String("/web/live_share_pc")) {
        QJsonObject data = m_share;
        // A "sio_ip" from setRoomShare() wins over setChatServer(). An undefined value leaves the
        // member out; null is sent.
        if (!data.contains("sio_ip") && !m_sioIp.isUndefined())
            data.insert("sio_ip", m_sioIp);
        data.insert("file", m_figures);
        return jsonAnswer({{"error_code", 0}, {"data", data}});
    }
    if (path == QLatin1String("/stream/get_stream"))
        return jsonAnswer({{"error_code", 0}, {"data", QJsonObject{{"live_status", m_liveStatus}}}});
    if (path == QLatin1String("/stream/live_stop"))
        return jsonAnswer({{"error_code", 0}, {"msg", "success"}});
    if (path == QLatin1String("/stream/get_pull_stream")) {
        // Uses up one body per request: with two set, the third request gets the success answer.
        const QByteArray body = m_pullAnswers.isEmpty()
                                    ? pullAnswer(0, QStringLiteral("success"), QString::fromLatin1(kPullUrl))
                                    : m_pullAnswers.takeFirst();
        return LYHttpAnswer::make(200, body, "application/json; charset=utf-8");
    }
    // inke_uid has an expiry date, while the other two are session cookies.
    if (path == QLatin1String("/user/index/login")) {
        return jsonAnswer({{"code", 0}})
            .cookie(QByteArray("PHPSESSID=") + kPaySession + "; Path=/")
            .cookie("inke_uid=" + QByteArray::number(kUid) + "; Path=/; Expires=Wed, 01 Jan 2031 00:00:00 GMT")
            .cookie(QByteArray("inke_token=") + kPayToken + "; Path=/");
    }
    if (path == QLatin1String("/Index/index/getPaymentInfoNew")) {
        return jsonAnswer({{"data", QJsonObject{{"user_info", QJsonObject{{"nick", QString::fromUtf8(kNick)},
                                                                           {"portrait", kPortrait}}}}}});
    }
    return LYHttpAnswer::make(404, "not found");
}

} // namespace LYTest
