#include "LYFakeQuanminWeb.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace LYTest {

namespace {

LYHttpAnswer jsonAnswer(const QByteArray &body)
{
    return LYHttpAnswer::make(200, body, "application/json; charset=utf-8");
}

const QByteArray kHtml = "text/html; charset=utf-8";

// The site's home page in small: a selector function of the page's own, the
// parts the login script hides or restyles, and the login box.
const QByteArray kHomePage =
    "<html><head><script>"
    "function $(s){var n=Array.prototype.slice.call(document.querySelectorAll(s));"
    "n.css=function(k,v){n.forEach(function(e){e.style.setProperty(k,v);});return n;};return n;}"
    "</script></head><body>"
    "<div class=\"main\">the site</div>"
    "<a class=\"js-login\" href=\"#\" onclick=\"document.getElementById('box').style.display='block';return false;\">"
    "open</a>"
    "<div class=\"common_w-dialog_mask\"><div class=\"common_w-dialog_inner_wrap\">"
    "<div class=\"common_w-dialog_body\" id=\"box\" style=\"display:none\">"
    "<a id=\"login\" href=\"/login/ok\">log in</a></div></div></div>"
    "</body></html>";

} // namespace

LYFakeQuanminWeb::LYFakeQuanminWeb()
{
    m_mobile.setAnswer(lookUpPath(QString::fromLatin1(kRoomKey)),
                       jsonAnswer(json({{"uid", kRoomUid}, {"title", "room"}})));

    m_web.setAnswer(QStringLiteral("/"), LYHttpAnswer::make(200, kHomePage, kHtml));
    m_web.setAnswer(QStringLiteral("/login/done"),
                    LYHttpAnswer::make(200, "<html><body>welcome</body></html>", kHtml)
                        .cookie(QByteArray("qm_di=") + kDevice + "; Path=/")
                        .cookie(QByteArray("sid=") + kSid + "; Path=/")
                        .cookie(QByteArray("qm_viewid=") + kViewId + "; Path=/")
                        .cookie(QByteArray("token=") + kToken + "; Path=/; HttpOnly")
                        .cookie(QByteArray("uid=") + kCookieUid + "; Path=/"));
    m_web.setAnswer(QStringLiteral("/shouyin_api/user/info"),
                    jsonAnswer(json({{"code", 0},
                                     {"data", QJsonObject{{"nickname", QString::fromUtf8(kNickname)},
                                                          {"portrait", QString::fromLatin1(kPortrait)},
                                                          {"no", QString::fromLatin1(kRoomNumber).toInt()}}}})));
    m_web.setAnswer(QStringLiteral("/room/viewSecretKey"),
                    jsonAnswer(json({{"code", 0},
                                     {"data", QJsonObject{{"domesticServer", QString::fromLatin1(kRtmp)},
                                                          {"secretKey", QString::fromLatin1(kSecretKey)}}}})));
    m_web.setAnswer(QStringLiteral("/room/view"),
                    jsonAnswer(json({{"code", 0},
                                     {"data", QJsonObject{{"announcement", QString::fromUtf8(kAnnouncement)},
                                                          {"intro", QString::fromUtf8(kIntro)},
                                                          {"title", QString::fromUtf8(kTitle)}}}})));
    m_web.setAnswer(QStringLiteral("/room/update"), jsonAnswer(json({{"error", ""}, {"data", QJsonObject()}})));
    m_web.setAnswer(figuresPath(QString::fromLatin1(kRoomNumber)),
                    jsonAnswer(figuresBody(1024, 368, 77, true)));
    m_web.setAnswer(QStringLiteral("/json/categories/list.json"), jsonAnswer(categoriesBody()));
    m_web.setAnswer(QLatin1Char('/') + QString::fromLatin1(kRoomNumber),
                    LYHttpAnswer::make(200, roomPage(QString::fromUtf8(kTitle), QString::fromLatin1(kCategoryId)),
                                       kHtml));
}

bool LYFakeQuanminWeb::listen()
{
    if (!m_web.listen() || !m_mobile.listen())
        return false;
    // The decoy is a page of another host name of this same server, visited
    // on the way: its cookie belongs to that name's domain.
    const QByteArray port = QByteArray::number(m_web.port());
    m_web.setAnswer(QStringLiteral("/login/ok"),
                    LYHttpAnswer::make(200,
                                       "<html><body><script>location.href='http://localhost:" + port
                                           + "/decoy';</script></body></html>",
                                       kHtml));
    m_web.setAnswer(QStringLiteral("/decoy"),
                    LYHttpAnswer::make(200,
                                       "<html><body><script>location.href='http://127.0.0.1:" + port
                                           + "/login/done';</script></body></html>",
                                       kHtml)
                        .cookie("uid=666; Path=/"));
    return true;
}

QString LYFakeQuanminWeb::webOrigin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_web.port());
}

QString LYFakeQuanminWeb::mobileOrigin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_mobile.port());
}

QString LYFakeQuanminWeb::cookieText()
{
    return QStringLiteral("qm_di=%1;qm_viewid=%2;sid=%3;token=%4;uid=%5;")
        .arg(QString::fromLatin1(kDevice), QString::fromLatin1(kViewId), QString::fromLatin1(kSid),
             QString::fromLatin1(kToken), QString::fromLatin1(kCookieUid));
}

QString LYFakeQuanminWeb::figuresPath(const QString &roomNumber)
{
    return QStringLiteral("/json/rooms/") + roomNumber + QStringLiteral("/noinfo4.json");
}

QString LYFakeQuanminWeb::lookUpPath(const QString &roomKey)
{
    return QStringLiteral("/json/rooms/") + roomKey + QStringLiteral("/noinfo6.json");
}

QByteArray LYFakeQuanminWeb::json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray LYFakeQuanminWeb::figuresBody(const QJsonValue &follow, const QJsonValue &view, const QJsonValue &weight,
                                         const QJsonValue &playStatus)
{
    QJsonObject o{{"uid", kRoomUid}};
    if (!follow.isUndefined())
        o.insert("follow", follow);
    if (!view.isUndefined())
        o.insert("view", view);
    if (!weight.isUndefined())
        o.insert("weight", weight);
    if (!playStatus.isUndefined())
        o.insert("play_status", playStatus);
    return json(o);
}

QByteArray LYFakeQuanminWeb::roomPage(const QString &title, const QString &categoryId)
{
    return "<html><body><div class='room_w-title'><span class='room_w-title_namecontent'>" + title.toUtf8()
           + "</span></div><script>var room = {\"uid\":123456,\"category_id\":\"" + categoryId.toUtf8()
           + "\",\"category_name\":\"游戏\"};</script></body></html>";
}

QByteArray LYFakeQuanminWeb::categoriesBody()
{
    const QJsonArray list{QJsonObject{{"id", 1}, {"name", QStringLiteral("英雄联盟")}},
                          QJsonObject{{"id", 2}, {"name", QStringLiteral("绝地求生大逃杀")}},
                          QJsonObject{{"id", 3}, {"name", QStringLiteral("户外")}}};
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QList<LYHttpRequest> LYFakeQuanminWeb::requests(const QString &path) const
{
    QList<LYHttpRequest> out;
    for (const LYHttpRequest &r : m_web.requests()) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

} // namespace LYTest
