/*
 * Plays a streaming site with two fake HTTP servers, one for its pages and one for its JSON
 * interface. The constructor installs answerWeb() and answerApi() as their handlers, which pick an
 * answer by path and build it from the class's constants, so tests can compare what a client read
 * with the same constants. A login passes through /login/ok and /login/done, which set its cookies
 * in two steps, and the settings page opens only with the user id from the second. The edit answer
 * is guarded by a mutex, because a test may change it while the web server's thread reads it.
 */
#include "LYFakeHuomaoWeb.h"

#include "LYLoginHop.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

namespace LYTest {

namespace {

// Failures use this too: the HTTP status stays 200 and the object's "status" member tells success
// from failure.
LYHttpAnswer jsonAnswer(const QJsonObject &object)
{
    return LYHttpAnswer::make(200, QJsonDocument(object).toJson(QJsonDocument::Compact),
                              "application/json; charset=utf-8");
}

LYHttpAnswer htmlAnswer(const QByteArray &page)
{
    return LYHttpAnswer::make(200, page, "text/html; charset=utf-8");
}

// As the site writes text into its markup.
QByteArray escaped(const char *utf8)
{
    // Turns '&' into "&amp;" and '"' into "&quot;", so a text with quotes cannot end the value
    // attribute it is put in.
    return QString::fromUtf8(utf8).toHtmlEscaped().toUtf8();
}

} // namespace

// The handlers capture this, so the object must stay in place as long as its servers answer
// requests.
LYFakeHuomaoWeb::LYFakeHuomaoWeb()
{
    m_editAnswer = jsonAnswer({{"status", true}, {"message", QStringLiteral("修改成功")}});
    m_web.setHandler([this](const LYHttpRequest &request) { return answerWeb(request); });
    m_api.setHandler([this](const LYHttpRequest &request) { return answerApi(request); });
}

// The same three cookies a finished login leaves, as one text of "name=value;" parts without
// spaces and with a closing semicolon.
QString LYFakeHuomaoWeb::cookieText()
{
    return QStringLiteral("huomao_session=") + QLatin1String(kSession) + QStringLiteral(";tj_thisuid=")
        + QLatin1String(kUid) + QStringLiteral(";user_frontloginstat=") + QLatin1String(kLoginStat) + QLatin1Char(';');
}

// Pairs of name and id, with names as plain text. The one with '&' reaches the page as "&amp;", so
// a client has to unescape it to get this name back; its id is also the room's current category.
QList<QPair<QString, QString>> LYFakeHuomaoWeb::categories()
{
    return {{QStringLiteral("英雄联盟"), QStringLiteral("11")},
            {QStringLiteral("户外"), QStringLiteral("12")},
            {QStringLiteral("单机 & 主机"), QString::fromLatin1(kCategory)},
            {QStringLiteral("炉石传说"), QStringLiteral("24")},
            {QStringLiteral("绝地求生大逃杀"), QStringLiteral("25")},
            {QStringLiteral("颜值"), QStringLiteral("26")},
            {QStringLiteral("王者荣耀"), QStringLiteral("27")}};
}

// Title, notice, content and category names are escaped, while the room address and push key go in
// as they are and so must hold no quotes or markup. The commit button's value carries the id of
// the current category, not a caption.
QByteArray LYFakeHuomaoWeb::settingsPage(const QString &roomAddress)
{
    QByteArray games;
    for (const auto &c : categories())
        games += "<li><a href=\"javascript:;\" class=\"jq_game_list\" gid=\"" + c.second.toUtf8() + "\">"
            + c.first.toHtmlEscaped().toUtf8() + "</a></li>\n";
    return "<!DOCTYPE html><html><body>\n"
           "<div class=\"room-head\"><a href=\"" + roomAddress.toUtf8() + "\" class=\"enter-room\">进入房间</a></div>\n"
           "<div class=\"liu-box\"><span>推流码</span><input type=\"text\" value=\"" + QByteArray(kPushKey) + "\" readonly></div>\n"
           "<input type=\"text\" name=\"channel\" placeholder=\"请输入房间标题\" value=\"" + escaped(kTitle)
        + "\" onblur=\"check(this)\">\n"
          "<ul class=\"game-list\">\n" + games + "</ul>\n"
          "<textarea name=\"notice\" class=\"notice\">" + escaped(kNotice) + "</textarea>\n"
          "<textarea name=\"content\" class=\"content\">" + escaped(kContent) + "</textarea>\n"
          "<input type=\"button\" class=\"commit-button\" value=\"" + QByteArray(kCategory) + "\">\n"
          "</body></html>";
}

QByteArray LYFakeHuomaoWeb::roomPage()
{
    // The channel text holds "};" on purpose: a reader that ends the object at the first "};" gets
    // broken JSON. The real end is the brace before ";\nvar other".
    const QJsonObject info{{"nickname", QString::fromUtf8(kNickname)},
                           {"headimg", QJsonObject{{"big", kAvatar}, {"small", "https://img.example/s.png"}}},
                           {"channel", QStringLiteral("a value with }; inside")}};
    return "<html><head><script>var channelOneInfo = " + QJsonDocument(info).toJson(QJsonDocument::Compact)
        + ";\nvar other = {};</script></head><body>room</body></html>";
}

// The site's home page in small: a stand-in for its selector library that
// knows trigger, css, attr and delegated on; links that open elsewhere; the
// login form behind "#login" with its cover, "log in" and the external-login
// buttons.
QByteArray LYFakeHuomaoWeb::homePage()
{
    // Each helper method returns o, so calls can be chained. trigger uses the element's own
    // click(), which also follows links and runs onclick; other events are dispatched as bubbling,
    // which the delegated on needs, as it listens on the outer element and finds the match with
    // closest(). css takes a name and value or a map. The "single" link has its target in single
    // quotes and the others in double, so a page rewrite that knows one form misses some.
    return "<!DOCTYPE html><html><head><title>huomao</title><script>"
           "function $(s){var n=s===document?[document]:typeof s==='string'?"
           "Array.prototype.slice.call(document.querySelectorAll(s)):[s];var o={"
           "trigger:function(e){n.forEach(function(x){if(e==='click'&&x.click)x.click();"
           "else x.dispatchEvent(new Event(e,{bubbles:true}));});return o;},"
           "css:function(k,v){var m=k;if(typeof k==='string'){m={};m[k]=v;}"
           "n.forEach(function(x){for(var p in m)x.style[p]=m[p];});return o;},"
           "attr:function(k,v){n.forEach(function(x){x.setAttribute(k,v);});return o;},"
           "on:function(e,sel,f){n.forEach(function(x){x.addEventListener(e,function(ev){"
           "var t=ev.target&&ev.target.closest?ev.target.closest(sel):null;if(t)f.call(t,ev);});});return o;}};"
           "return o;}</script></head><body>"
           "<div class=\"cs_header\">cs</div><div class=\"topbar-bigbox\">top</div>"
           "<div class=\"navbar-bigbox\">nav</div><div class=\"map-bigbox\">map</div>"
           "<div id=\"body-main\"><a id=\"news\" href=\"/news\" target=\"_blank\">news</a>"
           "<a id=\"single\" href=\"/single\" target='_blank'>single</a>"
           "<a id=\"other\" href=\"/other\" target=\"_blank\">other</a></div>"
           "<div class=\"footer-bigbox\">foot</div><div class=\"sroll-top\">up</div>"
           "<a id=\"login\" onclick=\"document.getElementById('zhezhao').style.display='block';"
           "document.getElementById('login-form').style.display='block'\">登录</a>"
           "<div id=\"zhezhao\" style=\"display:none;opacity:0.5;background:black\"></div>"
           "<div id=\"login-form\" style=\"display:none\"><a id=\"log-in\" href=\"/login/go\">log in</a>"
           "<a id=\"met-qq\" href=\"https://elsewhere.example/qq\" target=\"_blank\">QQ</a>"
           "<a id=\"met-weixin\" href=\"https://elsewhere.example/wx\" target=\"_blank\">WeChat</a>"
           "<a id=\"met-weibo\" href=\"https://elsewhere.example/wb\" target=\"_blank\">Weibo</a></div>"
           "</body></html>";
}

// Replaces the success message set by the constructor, for edit requests answered from now on.
void LYFakeHuomaoWeb::setEditAnswer(const LYHttpAnswer &answer)
{
    QMutexLocker lock(&m_mutex);
    m_editAnswer = answer;
}

// Compares the decoded path exactly, ignores the query and keeps the order of arrival. Requests to
// the API server are not included.
QList<LYHttpRequest> LYFakeHuomaoWeb::webRequests(const QString &path) const
{
    QList<LYHttpRequest> found;
    for (const LYHttpRequest &r : m_web.requests()) {
        if (r.path == path)
            found << r;
    }
    return found;
}

LYHttpAnswer LYFakeHuomaoWeb::answerWeb(const LYHttpRequest &request)
{
    const QString path = request.path;
    if (path == QLatin1String("/"))
        return htmlAnswer(homePage());
    LYHttpAnswer hop;
    // A true result means hop holds the finished answer; otherwise the checks below go on.
    if (answerLoginHop(request, m_web.port(), {"tj_thisuid=666", "user_frontloginstat=1", "huomao_x=forged"}, &hop))
        return hop;
    // HttpOnly keeps the session out of document.cookie, so a client has to take it from the
    // response or its cookie store, not from page script.
    if (path == QLatin1String("/login/ok")) {
        // The session first; the user id, which ends the login, on the next page.
        return htmlAnswer("<html><body>welcome<script>setTimeout(function(){location.href='/login/done';},300);"
                          "</script></body></html>")
            .cookie("huomao_session=" + QByteArray(kSession) + "; Path=/; HttpOnly")
            .cookie("user_frontloginstat=" + QByteArray(kLoginStat) + "; Path=/");
    }
    // The script of /login/ok comes here after 300 ms. Until then the client has a session but no
    // user id, so collecting the cookies at the first one would be too early.
    if (path == QLatin1String("/login/done"))
        return htmlAnswer("<html><body>signed in</body></html>").cookie("tj_thisuid=" + QByteArray(kUid) + "; Path=/");
    if (path.startsWith(QLatin1String("/myOauth/"), Qt::CaseInsensitive)) {
        // The external login's start goes on to the platform's return
        // address; a return address is a page of its own.
        const struct
        {
            const char *start;
            const char *back;
        } routes[] = {{"/myOauth/qqConnect", "/myOauth/qqconnect?code=q1&is_https=true"},
                      {"/myOauth/weChatConnect", "/myOauth/wxConnect?code=w1&is_https=true"},
                      {"/myOauth/sinaConnect", "/myOauth/sinaConnect?code=s1&is_https=true"}};
        // The query decides, because for sinaConnect start and return share one path: without
        // is_https it is sent on to "?code=s1&is_https=true", and with it the page below is shown
        // instead of another redirect.
        if (!request.query.contains(QLatin1String("is_https"))) {
            for (const auto &r : routes) {
                if (path == QLatin1String(r.start)) {
                    // The address has no host, so the client stays on this server.
                    LYHttpAnswer away = LYHttpAnswer::make(302, "");
                    away.header("Location", QByteArray(r.back));
                    return away;
                }
            }
        }
        return htmlAnswer("<html><body><p id=\"back\">returned</p></body></html>");
    }
    // Without the right user id the reply is still a 200 page, only with a request to log in, so a
    // client must tell by the content and not by the status.
    if (path == QLatin1String("/myroom/roominfo")) {
        if (request.cookies.value(QStringLiteral("tj_thisuid")) != QLatin1String(kUid))
            return htmlAnswer("<html><body>请先登录</body></html>");
        return htmlAnswer(settingsPage(roomAddress()));
    }
    // Any POST succeeds and its body is not checked; a test can read it through webRequests().
    // Other methods fall through to the 404.
    if (path == QLatin1String("/myroom/ShumNoomName") && request.method == "POST")
        return jsonAnswer({{"status", true}});
    if (path == QLatin1String("/myroom/editRoomInfo") && request.method == "POST") {
        // The copy to return is made before the lock is released, so a simultaneous
        // setEditAnswer() cannot change it halfway.
        QMutexLocker lock(&m_mutex);
        return m_editAnswer;
    }
    if (path == QLatin1Char('/') + QLatin1String(kRoomNumber))
        return htmlAnswer(roomPage());
    // Targets of the home page links that ask for a new window.
    if (path == QLatin1String("/news") || path == QLatin1String("/single") || path == QLatin1String("/other"))
        return htmlAnswer("<html><body>page</body></html>");
    return LYHttpAnswer::make(404, "not found");
}

// A lookup takes two calls: the room number gives the cid, and the cid gives the channel's data.
// Asking channelInfo with the room number instead fails unless the two are equal.
LYHttpAnswer LYFakeHuomaoWeb::answerApi(const LYHttpRequest &request)
{
    const QUrlQuery query = request.queryItems();
    if (request.path == QLatin1String("/channels/getCidbyRoomNumber")) {
        if (query.queryItemValue(QStringLiteral("room_number")) != QLatin1String(kRoomNumber))
            return jsonAnswer({{"status", false}, {"message", QStringLiteral("no room")}});
        return jsonAnswer({{"status", true}, {"data", kCid}});
    }
    if (request.path == QLatin1String("/channels/channelInfo")) {
        if (query.queryItemValue(QStringLiteral("cid")) != QLatin1String(kCid))
            return jsonAnswer({{"status", false}});
        // is_live is the number 1, while status is a real boolean. The follower count travels as
        // "desrc_count"; that spelling is part of the reply, so changing it changes what a client
        // finds.
        return jsonAnswer({{"status", true},
                           {"data", QJsonObject{{"is_live", 1},
                                                {"views", kViews},
                                                {"desrc_count", kFollowers},
                                                {"experience", kExperience},
                                                {"channel", QStringLiteral("room")}}}});
    }
    return LYHttpAnswer::make(404, "not found");
}

} // namespace LYTest
