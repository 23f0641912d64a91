/*
 * Serves the fixed pages and JSON that a login, a room lookup and a gift lookup ask for. The
 * constructor registers the login-identifier and room answers on m_server once; other requests
 * reach answer(), which builds its reply each time and ends in a 404. cookieText() states what the
 * login leaves a client with, so its names, values and order must match the cookies set at
 * /login/ok.
 */
#include "LYFakeWyccWeb.h"

#include "LYLoginHop.h"

#include <QUrlQuery>

namespace LYTest {

// The values go in unescaped between single quotes, so one holding a single quote would end its
// string early. One arg() call puts in all five, which leaves a %1 inside a value alone.
QByteArray LYFakeWyccWeb::roomPage(const QString &roomId, const QString &gameType, const QString &subcId,
                                   const QString &anchorId, bool plural)
{
    const QString s = plural ? QStringLiteral("s") : QString();
    return QStringLiteral("<html><head><script>\nwindow.roomData = {\n"
                          "  roomId%1: '%2',\n  gameType%1: '%3',\n  subcId%1: '%4',\n  anchorId%1: '%5'\n};\n"
                          "</script></head><body>room</body></html>")
        .arg(s, roomId, gameType, subcId, anchorId)
        .toUtf8();
}

QByteArray LYFakeWyccWeb::giftList(const QString &word)
{
    // "huomao" gives names that start with "huomao-". A request without a platform gives a bare
    // "-", since the missing value reads as empty.
    const QString prefix = word == QLatin1String("cc") ? QString() : word + QLatin1Char('-');
    return QStringLiteral("{\"code\":0,\"data\":{"
                          "\"1001\":{\"name\":\"%1火箭\",\"price\":50000,\"iconUrl\":\"https://img.test/1001.png\"},"
                          "\"1002\":{\"name\":\"%1鲜花\",\"price\":10,\"iconUrl\":\"https://img.test/1002.png\"},"
                          "\"1003\":{\"name\":\"%1星星\",\"price\":1234567,\"iconUrl\":\"\"}}}")
        .arg(prefix)
        .toUtf8();
}

LYFakeWyccWeb::LYFakeWyccWeb()
{
    m_server.setAnswer(QStringLiteral("/login/"),
                       LYHttpAnswer::make(200, QByteArray("{\"uuid\":\"") + kUuid + "\"}", "application/json"));
    m_server.setAnswer(QStringLiteral("/361433"),
                       LYHttpAnswer::make(200, roomPage(kRoomId, kGameType, kSubcId, kAnchorId, true), "text/html"));
    // The page still names room 361433; just the member names differ from the page above.
    m_server.setAnswer(QStringLiteral("/361434"),
                       LYHttpAnswer::make(200, roomPage(kRoomId, kGameType, kSubcId, kAnchorId, false), "text/html"));
    // The double quotes sit inside the page's single-quoted string, so the whole text is one room
    // id there. A reader that puts it into a script has to quote it anew.
    m_server.setAnswer(QStringLiteral("/361435"),
                       LYHttpAnswer::make(200,
                                          roomPage(QStringLiteral("361435\"); stopDanMu(1e9); (\""),
                                                   kGameType, kSubcId, kAnchorId, true),
                                          "text/html"));
    m_server.setHandler([this](const LYHttpRequest &request) { return answer(request); });
}

QString LYFakeWyccWeb::cookieText()
{
    return QStringLiteral("ccuid=%1;sid=%2;userinfo=%3;").arg(QLatin1String(kAnchorId), QLatin1String(kSession),
                                                                 QLatin1String(kUserInfo));
}

// The site's home page in small: a stand-in for its selector library that
// knows trigger and css, the link whose click opens the login form, and the
// form whose button logs in.
QByteArray LYFakeWyccWeb::homePage()
{
    // trigger and css both return o, so calls can be chained. css goes through setProperty, which
    // takes hyphenated property names. The form's link stays hidden until the click handler on
    // js-need-log-now shows its box.
    return "<!DOCTYPE html><html><head><title>cc</title><script>"
           "function $(s){var n=Array.prototype.slice.call(document.querySelectorAll(s));var o={"
           "trigger:function(e){n.forEach(function(x){x.dispatchEvent(new Event(e));});return o;},"
           "css:function(k,v){n.forEach(function(x){x.style.setProperty(k,v);});return o;}};return o;}"
           "</script></head><body><div id=\"header\">header</div><a class=\"js-need-log-now\" "
           "onclick=\"document.getElementById('login-box').style.display='block'\">log in</a>"
           "<div id=\"login-box\" style=\"display:none\"><a id=\"log-in\" href=\"/login/go\">log in</a></div>"
           "<div id=\"footer\">footer</div></body></html>";
}

QByteArray LYFakeWyccWeb::accountPage(bool certified)
{
    // Both texts contain 网页认证主播, so a reader has to go by the words in front of it to tell the two
    // states apart.
    const QByteArray state = certified ? QStringLiteral("\r\n\t\t您已是网页认证主播，可以进入房间开始直播咯～").toUtf8()
                                       : QStringLiteral("\r\n\t\t申请成为网页认证主播").toUtf8();
    // The state is in the second pc-anchor block, not the first, with white space before it and a
    // link after it.
    return "<html><head><script>var config = {};\nconfig.myCcId = " + QByteArray("361433")
        + ";\nconfig.myNick = '" + QByteArray(kNick) + "';\n</script></head><body>"
        + "<div class=\"middle-photo\"><img src=\"" + kAvatar + "\" alt=\"\"></div>"
        + "<div class=\"pc-anchor\">old</div>"
        + "<div class=\"pc-anchor\">" + state + "<a href=\"/apply\">more</a></div></body></html>";
}

// Goes by the path alone, so requests for different platforms come back together, in recorded
// order.
QList<LYHttpRequest> LYFakeWyccWeb::giftListRequests() const
{
    QList<LYHttpRequest> asked;
    for (const LYHttpRequest &r : m_server.requests())
        if (r.path == giftListPath())
            asked.append(r);
    return asked;
}

LYHttpAnswer LYFakeWyccWeb::answer(const LYHttpRequest &request) const
{
    if (request.path == giftListPath())
        return LYHttpAnswer::make(200, giftList(request.queryItems().queryItemValue(QStringLiteral("platform"))),
                                  "application/json");
    if (request.path == QLatin1String("/"))
        return LYHttpAnswer::make(200, homePage(), "text/html; charset=utf-8");
    LYHttpAnswer hop;
    // These cookies use the platform's names with other values, so a test can tell whether a
    // client mixed up the two sites.
    if (answerLoginHop(request, m_server.port(), {"userinfo=forged", "ccuid=666"}, &hop))
        return hop;
    // sid is HttpOnly: a page script can't read it, so a client has to take it from the cookie
    // store.
    if (request.path == QLatin1String("/login/ok")) {
        return LYHttpAnswer::make(200, "<html><body>welcome</body></html>", "text/html; charset=utf-8")
            .cookie("ccuid=" + QByteArray(kAnchorId) + "; Path=/")
            .cookie("sid=" + QByteArray(kSession) + "; Path=/; HttpOnly")
            .cookie("userinfo=" + QByteArray(kUserInfo) + "; Path=/");
    }
    // m_anchor is read per request, so setAnchor() shows on the next load.
    if (request.path == QLatin1String("/user/info/"))
        return LYHttpAnswer::make(200, accountPage(m_anchor), "text/html; charset=utf-8");
    return LYHttpAnswer::make(404, "not here");
}

} // namespace LYTest
