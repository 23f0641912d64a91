/*
 * Plays the platform's web side with four loopback HTTP servers, so that a client can log in, look
 * up and edit a room, start a broadcast and find the chat server. Three servers answer through
 * handlers that compare the request path, and the main site has one fixed page. Tests change the
 * room state through setters while the handlers read and change it on the servers' threads, so
 * both sides take m_mutex. The servers must be listening before any address is asked for, since
 * the addresses contain their ports. The login hands out the same cookies that the API handler
 * later checks.
 */
#include "LYFakeBilibiliWeb.h"

#include "LYFakeBilibiliServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

namespace LYTest {

namespace {

const char kJsonType[] = "application/json; charset=utf-8";
const char kHtmlType[] = "text/html; charset=utf-8";

// The HTTP status is 200 even for refusals; a client has to read "code" in the body to tell them
// apart.
LYHttpAnswer json(const QJsonObject &object)
{
    return LYHttpAnswer::make(200, QJsonDocument(object).toJson(QJsonDocument::Compact), kJsonType);
}

LYHttpAnswer notLoggedIn()
{
    return json({{"code", -101}, {"msg", QStringLiteral("账号未登录")}, {"data", QJsonArray()}});
}

// Returns the answer by value, so a caller can go on to add cookies to it.
LYHttpAnswer redirect(const QString &to)
{
    return LYHttpAnswer::make(302, QByteArray(), kHtmlType).header("Location", to.toUtf8());
}

// The cookies of a logged-in anchor, name to value, in name order.
const QList<QPair<const char *, const char *>> &loginCookies()
{
    // One table serves the login page, the text tests compare with and loginCookie(), so they
    // cannot drift apart. Of these, apiAnswer() checks DedeUserID and SESSDATA.
    static const QList<QPair<const char *, const char *>> cookies{
        {"DedeUserID", LYFakeBilibiliWeb::kUid},
        {"DedeUserID__ckMd5", "8d2e3f4a5b6c7d8e"},
        {"SESSDATA", LYFakeBilibiliWeb::kSessData},
        {"bili_jct", "c1d2e3f4a5b6"},
    };
    return cookies;
}

QString origin(const LYFakeHttpServer &server)
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(server.isTls() ? "https" : "http").arg(server.port());
}

} // namespace

// The area starts as the number 33, while the requests that change it store text; areaId() evens
// out the difference.
LYFakeBilibiliWeb::LYFakeBilibiliWeb()
    : m_title(QString::fromUtf8(kTitle))
    , m_areaId(QString::fromLatin1(kChosenArea).toInt())
    , m_areas(standardAreas())
{
    // The handlers capture this, so they depend on the object staying where it is for as long as
    // the servers run.
    m_api.setHandler([this](const LYHttpRequest &r) { return apiAnswer(r); });
    m_live.setHandler([this](const LYHttpRequest &r) { return liveAnswer(r); });
    m_account.setHandler([this](const LYHttpRequest &r) { return accountAnswer(r); });
    m_main.setAnswer("GET", QStringLiteral("/"),
                     LYHttpAnswer::make(200, "<html><body><p>home</p></body></html>", kHtmlType));
}

bool LYFakeBilibiliWeb::listen()
{
    // Stops at the first failure, and nothing here shuts down the servers already started.
    return m_api.listen() && m_live.listen() && m_account.listen() && m_main.listen();
}

bool LYFakeBilibiliWeb::start(const LYTempAppData &appData, const QList<QPair<QString, int>> &limits)
{
    if (!listen())
        return false;
    // Has to come after listen(), because addresses() reads the ports. If listening fails, appData
    // is left untouched.
    appData.writeServices(addresses(), limits);
    return true;
}

// All four hosts share one certificate and key. start() does not come through here, so a test
// using TLS has to write addresses() to the settings itself.
bool LYFakeBilibiliWeb::listenTls(const QSslCertificate &cert, const QSslKey &key)
{
    return m_api.listenTls(cert, key) && m_live.listenTls(cert, key) && m_account.listenTls(cert, key)
        && m_main.listenTls(cert, key);
}

QList<QPair<QString, QString>> LYFakeBilibiliWeb::addresses() const
{
    return {{QStringLiteral("bilibili.api"), origin(m_api)},
            {QStringLiteral("bilibili.live"), origin(m_live)},
            {QStringLiteral("bilibili.account"), origin(m_account)},
            {QStringLiteral("bilibili.web"), origin(m_main)}};
}

QString LYFakeBilibiliWeb::liveRoot() const
{
    return origin(m_live) + QLatin1Char('/');
}

QString LYFakeBilibiliWeb::mainRoot() const
{
    return origin(m_main) + QLatin1Char('/');
}

// Joins the pairs without spaces and keeps the semicolon after the last one:
// "DedeUserID=2046;DedeUserID__ckMd5=..." and so on.
QString LYFakeBilibiliWeb::loginCookieText()
{
    QString text;
    for (const auto &c : loginCookies())
        text += QString::fromLatin1(c.first) + QLatin1Char('=') + QString::fromLatin1(c.second) + QLatin1Char(';');
    return text;
}

QString LYFakeBilibiliWeb::loginCookie(const char *name)
{
    for (const auto &c : loginCookies()) {
        if (qstrcmp(c.first, name) == 0)
            return QString::fromLatin1(c.second);
    }
    // An unknown name gives a null string.
    return QString();
}

void LYFakeBilibiliWeb::setChatServer(const QString &server, const QString &port)
{
    // Server and port change under one lock, so a player request sees the old pair or the new pair
    // but no mixture.
    QMutexLocker lock(&m_mutex);
    m_chatServer = server;
    m_chatPort = port;
}

void LYFakeBilibiliWeb::setOpenRefusals(int count)
{
    QMutexLocker lock(&m_mutex);
    // Replaces what is left of an earlier count. With 2, two valid open requests are refused and
    // the third is accepted.
    m_openRefusals = count;
}

void LYFakeBilibiliWeb::setLiveStatus(const QString &status)
{
    QMutexLocker lock(&m_mutex);
    m_liveStatus = status;
}

void LYFakeBilibiliWeb::setRoom(const QString &title, const QJsonValue &areaId)
{
    QMutexLocker lock(&m_mutex);
    m_title = title;
    // An undefined area makes get_info leave out "area_id"; areaId() then reports "0".
    m_areaId = areaId;
}

void LYFakeBilibiliWeb::setAreas(const QJsonArray &areas)
{
    QMutexLocker lock(&m_mutex);
    m_areas = areas;
}

// The ids are text except for 86, which is a number, so a reader has to accept both. The last
// category has no entries, and kChosenArea is found in the second.
QJsonArray LYFakeBilibiliWeb::standardAreas()
{
    const auto entry = [](const QJsonValue &id, const QString &name) {
        return QJsonObject{{"id", id}, {"name", name}, {"pinyin", "x"}};
    };
    return QJsonArray{
        QJsonObject{{"id", "1"},
                    {"name", QStringLiteral("娱乐")},
                    {"list", QJsonArray{entry("21", QStringLiteral("视频唱见")), entry("145", QStringLiteral("视频聊天")),
                                        entry("207", QStringLiteral("舞见"))}}},
        QJsonObject{{"id", "2"},
                    {"name", QStringLiteral("网游")},
                    {"list", QJsonArray{entry(86, QStringLiteral("英雄联盟")), entry("33", QStringLiteral("主机游戏")),
                                        entry("92", QStringLiteral("地下城与勇士"))}}},
        QJsonObject{{"id", "3"}, {"name", QStringLiteral("手游")}, {"list", QJsonArray{}}},
    };
}

QString LYFakeBilibiliWeb::title() const
{
    QMutexLocker lock(&m_mutex);
    return m_title;
}

QString LYFakeBilibiliWeb::areaId() const
{
    QMutexLocker lock(&m_mutex);
    // Text is returned as it is, and a number is turned into text: 33 gives "33". Values that are
    // neither give "0".
    return m_areaId.isString() ? m_areaId.toString() : QString::number(m_areaId.toInt());
}

// The path is compared whole, without the query, so requests that differ only in their query all
// match.
QList<LYHttpRequest> LYFakeBilibiliWeb::requests(const LYFakeHttpServer &server, const QString &path)
{
    QList<LYHttpRequest> out;
    for (const LYHttpRequest &r : server.requests()) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

// Works in three stages: paths open to everyone, then the login check, then the anchor's own
// paths. The order matters, as an unknown path gets "not logged in" without the cookies and 404
// with them.
LYHttpAnswer LYFakeBilibiliWeb::apiAnswer(const LYHttpRequest &request)
{
    const QUrlQuery query = request.queryItems();
    const QString id = QString::number(kRoomId);
    // Held until the answer is built. QMutex is not recursive by default, so calling title() or
    // areaId() from here would deadlock.
    QMutexLocker lock(&m_mutex);
    if (request.path == QLatin1String("/AppRoom/index")) {
        const QString asked = query.queryItemValue(QStringLiteral("room_id"), QUrl::FullyDecoded);
        // Accepts the public number 5440 as well as the id 1029, and answers with the id in both
        // cases.
        if (asked != QLatin1String(kRoomNumber) && asked != id)
            return json({{"code", -1}, {"msg", QStringLiteral("房间不存在")}, {"data", QJsonArray()}});
        return json({{"code", 0}, {"data", QJsonObject{{"room_id", kRoomId}, {"short_id", 5440}}}});
    }
    if (request.path == QLatin1String("/room/v1/Room/getRoomInfoMain"))
        return json({{"code", 0}, {"data", QJsonObject{{"LIVE_STATUS", m_liveStatus}, {"ROOMID", kRoomId}}}});
    if (request.path == QLatin1String("/room/v1/Room/get_info")) {
        QJsonObject data{{"room_id", kRoomId}, {"title", m_title}};
        if (!m_areaId.isUndefined())
            data.insert("area_id", m_areaId);
        return json({{"code", 0}, {"msg", "ok"}, {"data", data}});
    }
    if (request.path == QLatin1String("/room/v1/Area/getList"))
        return json({{"code", 0}, {"msg", "success"}, {"data", m_areas}});

    // The anchor's own requests want the login.
    const QMap<QString, QString> &c = request.cookies;
    // Both values must match, so the "forged" DedeUserID that the login detour sets does not pass.
    if (c.value(QStringLiteral("DedeUserID")) != QLatin1String(kUid)
        || c.value(QStringLiteral("SESSDATA")) != QLatin1String(kSessData))
        return notLoggedIn();
    // QUrlQuery decodes percent escapes but leaves "+" alone: "a%20b" is read as "a b", while
    // "a+b" stays "a+b".
    const QUrlQuery form(QString::fromUtf8(request.body));
    const auto field = [&form](const char *name) {
        return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    if (request.path == QLatin1String("/i/api/liveinfo")) {
        return json({{"code", 0},
                     {"data", QJsonObject{{"roomid", id},
                                          {"userInfo", QJsonObject{{"uid", 2046},
                                                                   {"uname", QString::fromUtf8(kAnchorName)},
                                                                   {"face", QString::fromLatin1(kFace)}}}}}});
    }
    // Stays the same whatever area the room has been given since.
    if (request.path == QLatin1String("/room/v1/Area/getMyChooseArea"))
        return json({{"code", 0}, {"data", QJsonArray{QJsonObject{{"id", kChosenArea}, {"name", "主机游戏"}}}}});
    if (request.path == QLatin1String("/liveact/live_status_mng") && request.method == "POST") {
        // Checked before the refusal count, so a malformed request does not use up a refusal.
        if (field("status") != QLatin1String("1") || field("roomid") != id)
            return json({{"code", 1}, {"msg", QStringLiteral("参数错误")}});
        // A refused request leaves the area unchanged. With a count of 1, this answer brings it to
        // 0 and the next valid request gets through.
        if (m_openRefusals > 0) {
            --m_openRefusals;
            return json({{"code", 60009}, {"msg", QStringLiteral("请稍后再试")}});
        }
        // Only the area changes; LIVE_STATUS keeps the value given by setLiveStatus().
        m_areaId = field("area_v2");
        return json({{"code", 0}, {"msg", ""}, {"data", QJsonObject{{"status", "LIVE"}}}});
    }
    if (request.path == QLatin1String("/liveact/getrtmp") && request.method == "POST") {
        if (field("roomid") != id)
            return json({{"code", 1}, {"msg", QStringLiteral("参数错误")}});
        return json({{"code", 0},
                     {"data", QJsonObject{{"addr", QString::fromLatin1(kRtmpAddr)},
                                          {"code", QString::fromLatin1(kStreamCode)}}}});
    }
    if (request.path == QLatin1String("/liveact/edit_room") && request.method == "POST") {
        // An empty or missing area is refused before anything is stored, whereas an empty title is
        // accepted.
        if (field("roomid") != id || field("area").isEmpty())
            return json({{"code", 1}, {"msg", QStringLiteral("参数错误")}});
        m_title = field("title");
        m_areaId = field("area");
        return json({{"code", 0}, {"msg", ""}, {"data", QJsonArray()}});
    }
    return LYHttpAnswer::make(404, "not found");
}

// Needs no login. The room is matched by its id alone here, so asking for 5440 gives 404, or the
// answer without a chat server from the player path.
LYHttpAnswer LYFakeBilibiliWeb::liveAnswer(const LYHttpRequest &request)
{
    const QUrlQuery query = request.queryItems();
    const QString id = QString::number(kRoomId);
    QMutexLocker lock(&m_mutex);
    if (request.path == QLatin1String("/api/player")) {
        // The id must read "cid:1029". A wrong id and an unset chat server give the same answer,
        // which has no server tags.
        if (query.queryItemValue(QStringLiteral("id")) != QStringLiteral("cid:") + id || m_chatServer.isEmpty())
            return LYHttpAnswer::make(200, "<uid>0</uid><state>PREPARING</state>", "text/plain");
        return LYHttpAnswer::make(200, LYFakeBilibiliServer::playerAnswer(m_chatServer, m_chatPort), "text/plain");
    }
    if (request.path == QLatin1String("/AppRoom/index") && query.queryItemValue(QStringLiteral("room_id")) == id)
        return json({{"code", 0}, {"data", QJsonObject{{"attention", 1024}, {"online", "368"}, {"title", m_title}}}});
    if (request.path == QLatin1String("/live/getInfo") && query.queryItemValue(QStringLiteral("roomid")) == id)
        return json({{"code", 0}, {"data", QJsonObject{{"RCOST", 77}, {"ROOMID", kRoomId}}}});
    return LYHttpAnswer::make(404, "not found");
}

// Leads through /login, localhost's /login/elsewhere and /login/done to the main site. It takes no
// lock because it reads none of the guarded state.
LYHttpAnswer LYFakeBilibiliWeb::accountAnswer(const LYHttpRequest &request)
{
    const quint16 port = m_account.port();
    const QString scheme = m_account.isTls() ? QStringLiteral("https") : QStringLiteral("http");
    if (request.path == QLatin1String("/login")) {
        // A stand-in for the page's selector library, the decoration the
        // dialog hides, and the way to log in.
        const QString elsewhere = QStringLiteral("%1://localhost:%2/login/elsewhere").arg(scheme).arg(port);
        // The script defines just enough of $ for css() to set a style property on the matching
        // elements. The second "</body>" sits inside an HTML comment, so a search for the last one
        // lands there and not at the real end of the body.
        return LYHttpAnswer::make(
            200,
            "<html><head><script>function $(s){var n=document.querySelectorAll(s);"
            "return {css:function(k,v){n.forEach(function(e){e.style.setProperty(k,v);});}};}</script></head>"
            "<body><div class=\"z-top-container\">top</div><div class=\"top-banner\">banner</div>"
            "<a id=\"login\" href=\"" + elsewhere.toUtf8() + "\">log in</a><div class=\"footer\">foot</div></body>"
            "<!-- </body> --></html>",
            kHtmlType);
    }
    if (request.path == QLatin1String("/login/elsewhere")) {
        // Another domain's cookies, one named like the login's marker.
        return redirect(QStringLiteral("%1://127.0.0.1:%2/login/done").arg(scheme).arg(port))
            .cookie("DedeUserID=forged; Path=/")
            .cookie("elsewhere_sid=e1; Path=/");
    }
    if (request.path == QLatin1String("/login/done")) {
        LYHttpAnswer answer = redirect(mainRoot());
        for (const auto &c : loginCookies())
            answer.cookie(QByteArray(c.first) + '=' + QByteArray(c.second) + "; Path=/");
        return answer;
    }
    return LYHttpAnswer::make(404, "not found");
}

} // namespace LYTest
