/*
 * Plays the web site and the room API on two loopback HTTP servers, m_web and m_api. Most answers
 * are fixed and set on the servers; the anchor page is built by webAnswer() for each request from
 * the live flag and the tabs, which tests change under m_mutex. listen() has to succeed before a
 * login can run, because the login pages contain the port. The login then goes through /login/ok,
 * /decoy and /login/done back to /home.htm, each page sending the browser on by script.
 */
#include "LYFakeChushouWeb.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace LYTest {

namespace {

// The charset has to be in the header: the pages contain Chinese text and no meta tag that names
// their encoding.
const QByteArray kHtml = "text/html; charset=utf-8";

LYHttpAnswer jsonAnswer(const QByteArray &body)
{
    return LYHttpAnswer::make(200, body, "application/json; charset=utf-8");
}

// The site's home page in small: a selector function of the page's own with
// the two calls the login script makes, the blocks it hides, and the login
// link that opens the box.
const QByteArray kHomePage =
    "<html><head><script>"
    "function $(s){var n=Array.prototype.slice.call(document.querySelectorAll(s));"
    "n.css=function(k,v){n.forEach(function(e){e.style.setProperty(k,v);});return n;};"
    "n.trigger=function(t){n.forEach(function(e){if(t==='click')e.click();});return n;};return n;}"
    "</script></head><body>"
    "<div class=\"cs_header\">header</div><div class=\"modal_mask\">mask</div>"
    "<div class=\"posterBlock\">poster</div><div class=\"eventNotice_block\">notice</div>"
    "<div class=\"bigContainer\">rooms</div><div class=\"right_float_block\">float</div>"
    "<a id=\"chushou_login\" href=\"#\" onclick=\"document.getElementById('box').style.display='block';return false;\">"
    "登录</a>"
    "<div id=\"box\" style=\"display:none\"><a id=\"login\" href=\"/login/ok\">log in</a></div>"
    "<div class=\"footer\">footer</div>"
    "</body></html>";

// The redirect is a script in a normal page, so a client that runs no scripts stops here. The
// address goes between single quotes unescaped and must not contain one.
QByteArray redirectPage(const QByteArray &to)
{
    return "<html><body><script>location.href='" + to + "';</script></body></html>";
}

} // namespace

LYFakeChushouWeb::LYFakeChushouWeb() : m_tabs(defaultTabs())
{
    m_web.setHandler([this](const LYHttpRequest &request) { return webAnswer(request); });
    m_web.setAnswer(QStringLiteral("/home.htm"), LYHttpAnswer::make(200, kHomePage, kHtml));
    m_web.setAnswer("POST", QStringLiteral("/obs-room/offline.htm"), jsonAnswer("{\"code\":0}"));
    m_web.setAnswer("POST", QStringLiteral("/obs-room/online.htm"), jsonAnswer("{\"code\":0}"));
    // Starting figures; setFigures() replaces them under the same path.
    m_api.setAnswer(QStringLiteral("/api/room/get.htm"),
                    jsonAnswer(figuresBody(2048, 365, QStringLiteral("正在直播"))));
}

bool LYFakeChushouWeb::listen()
{
    // Stops at the first server that cannot listen; the login pages are then not set.
    if (!m_web.listen() || !m_api.listen())
        return false;
    // The decoy is a page of another host name of this same server, visited
    // on the way: its cookies belong to that name's domain.
    const QByteArray port = QByteArray::number(m_web.port());
    m_web.setAnswer(QStringLiteral("/login/ok"),
                    LYHttpAnswer::make(200, redirectPage("http://localhost:" + port + "/decoy"), kHtml));
    // Uses two cookie names that /login/done sets as well, with other values. A client that looks
    // at names and ignores the domain can end up with "foreign" in place of kT1.
    m_web.setAnswer(QStringLiteral("/decoy"),
                    LYHttpAnswer::make(200, redirectPage("http://127.0.0.1:" + port + "/login/done"), kHtml)
                        .cookie("_t1=foreign; Path=/")
                        .cookie("sm_test_cookie_enable=9; Path=/"));
    // Sets the four cookies of cookieText(), but in another order, so joining them as they arrive
    // does not give that text. _t1 is HttpOnly: a script in the page cannot read it, and it has to
    // come from the browser's cookie store.
    m_web.setAnswer(QStringLiteral("/login/done"),
                    LYHttpAnswer::make(200, redirectPage("http://127.0.0.1:" + port + "/home.htm"), kHtml)
                        .cookie(QByteArray("_a2=") + kA2 + "; Path=/")
                        .cookie(QByteArray("sid=") + kSid + "; Path=/")
                        .cookie(QByteArray("sm_test_cookie_enable=") + kEnable + "; Path=/")
                        .cookie(QByteArray("_t1=") + kT1 + "; Path=/; HttpOnly"));
    return true;
}

QString LYFakeChushouWeb::roomAddress() const
{
    return webOrigin() + QStringLiteral("/room/") + QString::fromLatin1(kRoomId) + QStringLiteral(".htm");
}

QString LYFakeChushouWeb::cookieText()
{
    // The names stand in alphabetical order, and the last pair ends with a semicolon too. The
    // arg() call with several texts fills the markers in one pass, so a percent sign inside a
    // value is not taken for a marker.
    return QStringLiteral("_a2=%1;_t1=%2;sid=%3;sm_test_cookie_enable=%4;")
        .arg(QString::fromLatin1(kA2), QString::fromLatin1(kT1), QString::fromLatin1(kSid),
             QString::fromLatin1(kEnable));
}

void LYFakeChushouWeb::setLive(bool live)
{
    // Takes effect with the next request for the anchor page, unless setAnchorPage() has put a
    // fixed page in its place.
    QMutexLocker lock(&m_mutex);
    m_live = live;
}

void LYFakeChushouWeb::setTabs(const QList<Tab> &tabs)
{
    QMutexLocker lock(&m_mutex);
    m_tabs = tabs;
}

void LYFakeChushouWeb::setAnchorPage(const QByteArray &page)
{
    // A non-empty page hides the built one, together with the live flag and the tabs; an empty one
    // brings the built page back.
    QMutexLocker lock(&m_mutex);
    m_anchorPage = page;
}

void LYFakeChushouWeb::setOnlineAnswer(const LYHttpAnswer &answer)
{
    m_web.setAnswer("POST", QStringLiteral("/obs-room/online.htm"), answer);
}

void LYFakeChushouWeb::setFigures(const QJsonValue &subscribers, const QJsonValue &online,
                                  const QJsonValue &lastLiveTimeDesc)
{
    m_api.setAnswer(QStringLiteral("/api/room/get.htm"), jsonAnswer(figuresBody(subscribers, online, lastLiveTimeDesc)));
}

QList<LYFakeChushouWeb::Tab> LYFakeChushouWeb::defaultTabs()
{
    return {{QStringLiteral("热门"), {QStringLiteral("英雄联盟"), QStringLiteral("王者荣耀"), QStringLiteral("绝地求生大逃杀")}},
            {QStringLiteral("网游"), {QStringLiteral("梦幻西游"), QStringLiteral("剑网3")}},
            {QStringLiteral("娱乐"), {QStringLiteral("户外"), QStringLiteral("唱歌跳舞")}}};
}

QString LYFakeChushouWeb::pageNickname(const QString &nickname)
{
    // The quotes are part of the result, so the callers end their markup at the equals sign and
    // add none.
    QString out = QStringLiteral("\"");
    for (const QChar c : nickname) {
        // Only codes from 10000 up become decimal references: U+4E2D turns into &#20013; while
        // Latin letters and digits stay as they are. A reader has to cope with both forms in one
        // name.
        if (c.unicode() >= 10000)
            out += QStringLiteral("&#%1;").arg(c.unicode());
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

QByteArray LYFakeChushouWeb::anchorPage(const QString &webOrigin, bool live, const QList<Tab> &tabs)
{
    QString page = QStringLiteral("<html><body>\n<div class=\"anchor_info\" data-nicename=")
                   + pageNickname(QString::fromUtf8(kNickname)) + QStringLiteral(" data-token=\"tk-51\"></div>\n")
                   + QStringLiteral("<script>var uid=10086;var isLive=") + (live ? QStringLiteral("true") : QStringLiteral("false"))
                   + QStringLiteral(";</script>\n<input type=\"text\" value=") + pageNickname(QString::fromUtf8(kTitle))
                   + QStringLiteral("  id=\"liveTitle\"/>\n<span id=\"liveStatusGameName\">") + QString::fromUtf8(kGame)
                   + QStringLiteral("</span>\n<div class=\"sign_tabs\">");
    for (int i = 0; i < tabs.size(); ++i) {
        // The first tab alone carries select_item, so the class text differs between it and the
        // others.
        page += i == 0 ? QStringLiteral("<span class=\"sign_tab_items  select_item \" style=\"width: 131px;\" >")
                       : QStringLiteral("<span class=\"sign_tab_items \" style=\"width: 131px;\" >");
        page += tabs.at(i).name + QStringLiteral("</span>");
    }
    page += QStringLiteral("</div>\n<div id=\"hot_sign_container\">");
    // The blocks carry no tab name; position alone links them to the tabs above. A tab without
    // items still gets its empty block, otherwise the later ones would shift to the wrong tab.
    for (const Tab &tab : tabs) {
        page += QStringLiteral("<div class=\"sign_items\">");
        for (const QString &item : tab.items)
            page += QStringLiteral("<span class=\"sign_item_text\" >") + item + QStringLiteral("</span>");
        page += QStringLiteral("</div>");
    }
    // What closes the container: 48 characters the page reader leaves out.
    page += QStringLiteral("</div>") + QString(42, QLatin1Char(' '));
    // The 48 characters are the 6 of the closing tag and the 42 spaces; a change to either has to
    // keep the sum.
    page += QStringLiteral("<div class=\"input_livesign\"><input id=\"defineSign\"/></div>\n");
    page += QStringLiteral("<img src=\"") + QString::fromLatin1(kAvatar) + QStringLiteral("\" alt=")
            + pageNickname(QString::fromUtf8(kNickname)) + QStringLiteral(">\n");
    // Each value stands in the cell after its label. The room address is put together like
    // roomAddress(), from the origin, the room id and the .htm ending, and the two have to stay
    // alike.
    page += QStringLiteral("<table><tr><td>推流地址</td><td>") + QString::fromLatin1(kRtmp)
            + QStringLiteral("</td></tr><tr><td>OBS串流密钥</td><td>") + QString::fromLatin1(kStreamKey)
            + QStringLiteral("</td></tr><tr><td>房间地址</td><td>") + webOrigin + QStringLiteral("/room/")
            + QString::fromLatin1(kRoomId) + QStringLiteral(".htm</td></tr></table>\n");
    page += QStringLiteral("<input type=\"hidden\" id=\"liveSourceId\" value=\"") + QString::fromLatin1(kLiveSourceId)
            + QStringLiteral("\"/>\n</body></html>");
    // Encoded as UTF-8 to match the charset that kHtml announces.
    return page.toUtf8();
}

QByteArray LYFakeChushouWeb::figuresBody(const QJsonValue &subscribers, const QJsonValue &online,
                                         const QJsonValue &lastLiveTimeDesc)
{
    // An undefined argument leaves its key out; for online the whole liveStatus object goes with
    // it. A null is not undefined and is written as null, so tests can tell a missing value from
    // an empty one.
    QJsonObject room{{"id", 12345}, {"name", QStringLiteral("小丸子的直播间")}};
    if (!subscribers.isUndefined())
        room.insert("subscriberCount", subscribers);
    if (!online.isUndefined())
        room.insert("liveStatus", QJsonObject{{"onlineCount", online}});
    if (!lastLiveTimeDesc.isUndefined())
        room.insert("lastLiveTimeDesc", lastLiveTimeDesc);
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", QJsonObject{{"room", room}}}}).toJson(QJsonDocument::Compact);
}

QList<LYHttpRequest> LYFakeChushouWeb::requests(const QString &path) const
{
    QList<LYHttpRequest> out;
    // Looks at the web server only, so calls to the room API do not show up here. The order of
    // m_web's list is kept, and the method is not compared.
    for (const LYHttpRequest &r : m_web.requests()) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

LYHttpAnswer LYFakeChushouWeb::webAnswer(const LYHttpRequest &request)
{
    if (request.path != QLatin1String("/anchor/obs.htm"))
        return LYHttpAnswer::make(404, "not found");
    QMutexLocker lock(&m_mutex);
    // Built with the lock held, so setTabs() cannot replace the list while the page is being put
    // together.
    const QByteArray page = m_anchorPage.isEmpty() ? anchorPage(webOrigin(), m_live, m_tabs) : m_anchorPage;
    return LYHttpAnswer::make(200, page, kHtml);
}

} // namespace LYTest
