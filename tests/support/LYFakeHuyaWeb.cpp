/*
 * Serves a small web site and a user-centre API from two loopback HTTP servers, with a scripted
 * login between them and the test. The constructor fills in default answer bodies and installs one
 * handler per server; the handlers then pick an answer by path and, for the centre, by the "do"
 * query item. Handlers run on the servers' threads while tests change the answers from their own,
 * so the state that can change is reached under one mutex. The web handler uses constants only.
 */
#include "LYFakeHuyaWeb.h"

#include "LYLoginHop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

namespace LYTest {

namespace {

// The HTTP status is 200 even when the "status" inside the object reports a failure, so a client
// has to look into the body.
LYHttpAnswer jsonAnswer(const QJsonObject &object)
{
    return LYHttpAnswer::make(200, QJsonDocument(object).toJson(QJsonDocument::Compact),
                              "application/json; charset=utf-8");
}

QJsonObject streamData(const QString &rtmp, const QString &key)
{
    return {{"rtmpAddr", rtmp}, {"rtmpKey", key}};
}

} // namespace

LYFakeHuyaWeb::LYFakeHuyaWeb()
{
    // The answers are stored as finished bytes rather than objects, so a setter can replace them
    // with anything, including text that is not JSON.
    m_openAnswer = QJsonDocument(QJsonObject{{"status", 200},
                                             {"data", streamData(QString::fromLatin1(kRtmp), QString::fromLatin1(kRtmpKey))}})
                       .toJson(QJsonDocument::Compact);
    m_gameInfoAnswer = QJsonDocument(QJsonObject{{"status", 200}, {"data", gameInfo()}}).toJson(QJsonDocument::Compact);
    m_changeAnswer = QJsonDocument(QJsonObject{{"status", 200}, {"msg", QStringLiteral("操作成功")}}).toJson(QJsonDocument::Compact);
    m_web.setHandler([this](const LYHttpRequest &request) { return answerWeb(request); });
    m_centre.setHandler([this](const LYHttpRequest &request) { return answerCentre(request); });
}

void LYFakeHuyaWeb::setStreamOpen(bool open)
{
    // The lock is needed because a server thread may be reading the flag in answerCentre() at the
    // same moment.
    QMutexLocker lock(&m_mutex);
    m_open = open;
}

void LYFakeHuyaWeb::setOpenAnswer(const QByteArray &body)
{
    QMutexLocker lock(&m_mutex);
    m_openAnswer = body;
}

// Both values go into the markup as they are, so a name containing & or < must be passed already
// escaped.
QByteArray LYFakeHuyaWeb::centrePage(const QString &yy, const QString &name)
{
    return "<html><body><div class=\"user\"><h2 class=\"uesr_n\">" + name.toUtf8() + "</h2><em>（YY:" + yy.toUtf8()
           + "）</em></div></body></html>";
}

void LYFakeHuyaWeb::setGameInfoAnswer(const QByteArray &body)
{
    QMutexLocker lock(&m_mutex);
    m_gameInfoAnswer = body;
}

void LYFakeHuyaWeb::setChangeAnswer(const QByteArray &body)
{
    QMutexLocker lock(&m_mutex);
    m_changeAnswer = body;
}

QJsonObject LYFakeHuyaWeb::gameInfo()
{
    const auto game = [](const char *gid, const QString &name) { return QJsonObject{{"gid", gid}, {"game_name", name}}; };
    const QJsonObject info{{"game_id", kGameId},
                           {"game_name", QString::fromUtf8(kGameName)},
                           {"live_desc", QString::fromUtf8(kLiveDesc)},
                           {"live_flag", kLiveFlag}};
    // "3" is listed here but has no key at all in the games below, not even an empty array, so a
    // reader must cope with a missing entry.
    const QJsonObject types{{"1", QStringLiteral("网游竞技")},
                            {"2", QStringLiteral("单机热游")},
                            {"3", QStringLiteral("手游休闲")},
                            {"8", QStringLiteral("娱乐天地")}};
    // The entry for kGameId is named differently here than in "rtmpInfo", which has the longer
    // kGameName. A test can thus tell which of the two a client has shown.
    const QJsonObject games{
        {"1", QJsonArray{game("1", QStringLiteral("英雄联盟")), game("2", QStringLiteral("穿越火线")),
                         game("3", QStringLiteral("地下城与勇士")), game("4", QStringLiteral("魔兽")),
                         game("5", QStringLiteral("坦克世界")), game("6", QStringLiteral("梦幻西游")),
                         game("7", QStringLiteral("炉石传说"))}},
        {"2", QJsonArray{game("100", QStringLiteral("主机游戏"))}},
        {"8", QJsonArray{game("2135", QStringLiteral("户外")), game(kGameId, QStringLiteral("星秀"))}}};
    return {{"rtmpInfo", info}, {"gameType", types}, {"gamelist", games}};
}

QString LYFakeHuyaWeb::cookieText()
{
    // The names are in alphabetical order, not the order in which /login/ok sets them. Names and
    // values here must be kept in step with the cookies there.
    return QStringLiteral("udb_oar=") + QLatin1String(kSession) + QStringLiteral(";username=") + QLatin1String(kUsername)
        + QStringLiteral(";yyuid=") + QLatin1String(kUid) + QLatin1Char(';');
}

// The site's home page in small: a stand-in for its selector library that
// knows trigger, css and hide, the login link that opens the login box, and
// the box whose button logs in.
QByteArray LYFakeHuyaWeb::homePage()
{
    // Each function returns the same object, so calls can be chained. trigger sends an event that
    // does not bubble, which is enough because the onclick sits on the link itself. The box starts
    // hidden and half transparent: the click only makes it visible, and its opacity stays 0.5
    // until css changes it.
    return "<!DOCTYPE html><html><head><title>huya</title><script>"
           "function $(s){var n=Array.prototype.slice.call(document.querySelectorAll(s));var o={"
           "trigger:function(e){n.forEach(function(x){x.dispatchEvent(new Event(e));});return o;},"
           "css:function(m){n.forEach(function(x){for(var k in m)x.style.setProperty(k,m[k]);});return o;},"
           "hide:function(){n.forEach(function(x){x.style.display='none';});return o;}};return o;}"
           "</script></head><body><a id=\"nav-login\" "
           "onclick=\"document.querySelector('.account-login-mask').style.display='block'\">log in</a>"
           "<div class=\"account-login-mask\" style=\"display:none;opacity:0.5\"><span id=\"js-login-close\">x</span>"
           "<a id=\"log-in\" href=\"/login/go\">log in</a></div></body></html>";
}

LYHttpAnswer LYFakeHuyaWeb::answerWeb(const LYHttpRequest &request)
{
    if (request.path == QLatin1String("/"))
        return LYHttpAnswer::make(200, homePage(), "text/html; charset=utf-8");
    LYHttpAnswer hop;
    // Asked before the login paths below. The cookies given to it use the platform's names with
    // other values, so a client that mixes up the two sites can end up with yyuid 666 instead of
    // kUid.
    if (answerLoginHop(request, m_web.port(), {"yyuid=666", "username=forged"}, &hop))
        return hop;
    // The cookies come with this page, and its script moves on after 300 ms, so the login ends
    // with two page loads and the session is already set at the first. udb_oar is HttpOnly: page
    // scripts can't see it, and a client has to take it from the browser's cookie store.
    if (request.path == QLatin1String("/login/ok")) {
        return LYHttpAnswer::make(200, "<html><body>welcome<script>setTimeout(function(){location.href='/login/done';},300);"
                                       "</script></body></html>",
                                  "text/html; charset=utf-8")
            .cookie("yyuid=" + QByteArray(kUid) + "; Path=/")
            .cookie("username=" + QByteArray(kUsername) + "; Path=/")
            .cookie("udb_oar=" + QByteArray(kSession) + "; Path=/; HttpOnly");
    }
    if (request.path == QLatin1String("/login/done"))
        return LYHttpAnswer::make(200, "<html><body>signed in</body></html>", "text/html; charset=utf-8");
    // Success is status 0 here, unlike the 200 used by the user centre. A missing uid reads as
    // empty and so gets the same status 1 and empty data as a wrong one.
    if (request.path == QLatin1String("/user/getUserInfo")) {
        if (request.queryItems().queryItemValue(QStringLiteral("uid")) != QLatin1String(kUid))
            return jsonAnswer({{"status", 1}, {"data", QJsonObject()}});
        return jsonAnswer({{"status", 0}, {"data", QJsonObject{{"avatar", kAvatar}, {"uid", kUid}}}});
    }
    return LYHttpAnswer::make(404, "not found");
}

LYHttpAnswer LYFakeHuyaWeb::answerCentre(const LYHttpRequest &request)
{
    // Held until the answer is built, so a setter called meanwhile takes effect from the next
    // request and never halfway through one.
    QMutexLocker lock(&m_mutex);
    if (request.path == QLatin1String("/"))
        return LYHttpAnswer::make(200, centrePage(QString::fromLatin1(kYy), QString::fromUtf8(kNickname)),
                                  "text/html; charset=utf-8");
    if (request.path != QLatin1String("/index.php")
        || request.queryItems().queryItemValue(QStringLiteral("m")) != QLatin1String("ProfileSetting"))
        return LYHttpAnswer::make(404, "not found");
    const QString action = request.queryItems().queryItemValue(QStringLiteral("do"));
    // While the stream is closed the answer still has status 200 and both keys, only with empty
    // strings. Clients must therefore test the values, not the status.
    if (action == QLatin1String("ajaxQueryRtmpAddr")) {
        const QJsonObject data = m_open ? streamData(QString::fromLatin1(kRtmp), QString::fromLatin1(kRtmpKey))
                                        : streamData(QString(), QString());
        return jsonAnswer({{"status", 200}, {"data", data}});
    }
    if (action == QLatin1String("ajaxGetGameInfoNew"))
        return LYHttpAnswer::make(200, m_gameInfoAnswer, "application/json; charset=utf-8");
    if (action == QLatin1String("ajaxChangeLiveInfo"))
        return LYHttpAnswer::make(200, m_changeAnswer, "application/json; charset=utf-8");
    // Does not set m_open: after this request the address query above still answers empty until
    // the test calls setStreamOpen(true).
    if (action == QLatin1String("ajaxGetOpenRtmpAddr"))
        return LYHttpAnswer::make(200, m_openAnswer, "application/json; charset=utf-8");
    return LYHttpAnswer::make(404, "not found");
}

// Compares the "do" item alone, not the path or "m", so requests that were answered with 404 count
// too. An empty action matches requests without a "do", such as those for the root page.
QList<LYHttpRequest> LYFakeHuyaWeb::centreRequests(const QString &action) const
{
    QList<LYHttpRequest> found;
    for (const LYHttpRequest &r : m_centre.requests()) {
        if (r.queryItems().queryItemValue(QStringLiteral("do")) == action)
            found << r;
    }
    return found;
}

} // namespace LYTest
