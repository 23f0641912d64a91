#include "LYFakePandaWeb.h"

#include <QJsonDocument>
#include <QMutexLocker>

namespace LYTest {

namespace {

LYHttpAnswer jsonAnswer(const QJsonObject &object)
{
    return LYHttpAnswer::make(200, QJsonDocument(object).toJson(QJsonDocument::Compact),
                              "application/json; charset=utf-8");
}

LYHttpAnswer page(const QByteArray &html)
{
    return LYHttpAnswer::make(200, html, "text/html; charset=utf-8");
}

} // namespace

LYFakePandaWeb::LYFakePandaWeb()
{
    m_chatInfo = {{"appid", kAppid}, {"rid", -77}, {"sign", kChatSign}, {"authType", kAuthType}, {"ts", kChatTs}};
    m_figures = {{"fans", "1024"}, {"person_num", "368"}, {"bamboos", "7788"}};
    m_liveAnswer = liveAnswer(0, QString::fromLatin1(kRtmp), QString::fromLatin1(kRoomKey));
    m_categories = defaultCategories();
    m_currentCategory = QStringLiteral("lol");
    m_liveSetAnswer = R"({"errno":0,"errmsg":"","data":""})";
    m_server.setHandler([this](const LYHttpRequest &request) { return answer(request); });
}

void LYFakePandaWeb::setChatServer(quint16 port)
{
    setChatAddresses(QJsonArray{QStringLiteral("127.0.0.1:%1").arg(port)});
}

void LYFakePandaWeb::setChatAddresses(const QJsonValue &list)
{
    QMutexLocker lock(&m_mutex);
    m_chatAddresses = list;
}

void LYFakePandaWeb::setChatInfo(const QJsonObject &data)
{
    QMutexLocker lock(&m_mutex);
    m_chatInfo = data;
}

void LYFakePandaWeb::setFigures(const QJsonValue &fans, const QJsonValue &personNum, const QJsonValue &bamboos)
{
    QMutexLocker lock(&m_mutex);
    m_figures = QJsonObject();
    if (!fans.isUndefined())
        m_figures.insert("fans", fans);
    if (!personNum.isUndefined())
        m_figures.insert("person_num", personNum);
    if (!bamboos.isUndefined())
        m_figures.insert("bamboos", bamboos);
}

void LYFakePandaWeb::setRoomStatus(const QString &status)
{
    QMutexLocker lock(&m_mutex);
    m_status = status;
}

void LYFakePandaWeb::setLiveAnswer(const QByteArray &body)
{
    QMutexLocker lock(&m_mutex);
    m_liveAnswer = body;
}

void LYFakePandaWeb::setCategories(const QJsonArray &categories, const QString &current)
{
    QMutexLocker lock(&m_mutex);
    m_categories = categories;
    m_currentCategory = current;
}

void LYFakePandaWeb::setLiveSetAnswer(const QByteArray &body)
{
    QMutexLocker lock(&m_mutex);
    m_liveSetAnswer = body;
}

QJsonArray LYFakePandaWeb::defaultCategories()
{
    const auto item = [](const QString &cname, const char *ename) { return QJsonObject{{"cname", cname}, {"ename", ename}}; };
    return {item(QStringLiteral("英雄联盟"), "lol"), item(QStringLiteral("守望先锋"), "overwatch"),
            item(QStringLiteral("主机游戏"), "zhuji"), item(QStringLiteral("户外直播"), "hwzb"),
            item(QStringLiteral("熊猫星秀"), "yzdr"), item(QStringLiteral("炉石传说"), "hearthstone"),
            item(QStringLiteral("绝地求生大逃杀"), "pubg")};
}

QByteArray LYFakePandaWeb::liveAnswer(const QJsonValue &errorNumber, const QString &rtmp, const QString &roomKey)
{
    const QJsonObject answer{{"errno", errorNumber},
                             {"errmsg", ""},
                             {"data", QJsonObject{{"rtmp", rtmp}, {"room_key", roomKey}, {"status", "2"}}}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The site's front page in small: a stand-in for its selector library that
// knows trigger, css and hide, a login link that opens the login box, and
// the box whose button logs in.
QByteArray LYFakePandaWeb::loginPage()
{
    return "<!DOCTYPE html><html><head><title>panda</title><script>"
           "function $(s){var n=Array.prototype.slice.call(document.querySelectorAll(s));var o={"
           "trigger:function(e){n.forEach(function(x){x.dispatchEvent(new Event(e));});return o;},"
           "css:function(m){n.forEach(function(x){for(var k in m)x.style.setProperty(k,m[k]);});return o;},"
           "hide:function(){n.forEach(function(x){x.style.display='none';});return o;}};return o;}"
           "</script></head><body><div class=\"ph-func_login js-ph-login\" "
           "onclick=\"document.getElementById('ruc-dialog-container').style.display='block'\">log in</div>"
           "<div id=\"ruc-dialog-container\" style=\"display:none\"><span class=\"ruc-dialog-close\">x</span>"
           "<button id=\"log-in\" onclick=\"location.href='/login/ok'\">log in</button></div></body></html>";
}

QByteArray LYFakePandaWeb::settingsPage(const QString &title, const QJsonArray &categories, const QString &current)
{
    QJsonObject now{{"cname", "?"}, {"ename", current}};
    for (const QJsonValue &c : categories) {
        if (c.toObject().value("ename").toString() == current)
            now = c.toObject();
    }
    QByteArray html = "<html><body><div class=\"title\"><input type=\"text\" placeholder=\"room title\" value=\""
                      + title.toUtf8() + "\" /></div><script>window._config = {\"roomid\":\"" + kRoomId
                      + "\",\"classification\":" + QJsonDocument(now).toJson(QJsonDocument::Compact)
                      + ",\"instroduction\":\"hello\"};\n";
    html += "var LIVE_TYPES = " + QJsonDocument(categories).toJson(QJsonDocument::Compact) + ",\n    other = 1;";
    return html + "</script></body></html>";
}

LYHttpAnswer LYFakePandaWeb::answer(const LYHttpRequest &request)
{
    QMutexLocker lock(&m_mutex);
    const QString &path = request.path;
    const bool ourRoom = request.queryItems().queryItemValue(QStringLiteral("roomid")) == QLatin1String(kRoomId);
    if ((path == QLatin1String("/ajax_chatroom") || path == QLatin1String("/chatroom/getinfo")) && !ourRoom)
        return jsonAnswer({{"errno", 1}, {"errmsg", "no such room"}, {"data", ""}});
    if (path == QLatin1String("/ajax_chatroom")) {
        return jsonAnswer({{"errno", 0},
                           {"data", QJsonObject{{"rid", -77}, {"sign", kRoomSign}, {"ts", kRoomTs}, {"roomid", kRoomId}}}});
    }
    if (path == QLatin1String("/chatroom/getinfo")) {
        QJsonObject data = m_chatInfo;
        if (!data.contains("chat_addr_list") && !m_chatAddresses.isUndefined())
            data.insert("chat_addr_list", m_chatAddresses);
        return jsonAnswer({{"errno", 0}, {"data", data}});
    }
    if (path == QLatin1String("/ajax_get_liveroom_baseinfo")) {
        const QJsonObject info{{"roominfo", QJsonObject{{"fans", m_figures.value("fans")},
                                                        {"person_num", m_figures.value("person_num")}}},
                               {"hostinfo", QJsonObject{{"bamboos", m_figures.value("bamboos")}}}};
        return jsonAnswer({{"errno", 0}, {"data", QJsonObject{{"info", info}}}});
    }
    if (path == QLatin1String("/ajax_get_myinfo")) {
        return jsonAnswer({{"errno", 0},
                           {"data", QJsonObject{{"roomId", kRoomId}, {"token", kToken},
                                                {"nickName", QString::fromUtf8(kNickname)}, {"avatar", kAvatar}}}});
    }
    if (path == QLatin1String("/live_status_set") && request.method == "POST")
        return LYHttpAnswer::make(200, m_liveAnswer, "application/json");
    if (path == QLatin1String("/setting"))
        return page(settingsPage(QString::fromUtf8(kTitle), m_categories, m_currentCategory));
    if (path == QLatin1String("/live_set") && request.method == "POST")
        return LYHttpAnswer::make(200, m_liveSetAnswer, "application/json");
    if (path == QLatin1String("/"))
        return page(loginPage());
    if (path == QLatin1String("/login/ok")) {
        // On to the same server under another name, a site of its own to the
        // browser, which sets its cookies there and sends the view back.
        const QByteArray foreign = "http://localhost:" + QByteArray::number(m_server.port()) + "/foreign";
        return page("<html><body>welcome<script>location.href = '" + foreign + "';</script></body></html>")
            .cookie(QByteArray(kSessionCookie) + "; Path=/")
            .cookie("R=r%3D77%26u%3DCnaqnGi; Path=/")
            .cookie("M=t%3D1500000000%26v%3D1.0; Path=/")
            .cookie("I=r%3D77%26t%3D0a1b2c; Path=/; HttpOnly")
            .cookie("monitor_count=1; Path=/");
    }
    if (path == QLatin1String("/foreign")) {
        LYHttpAnswer back = LYHttpAnswer::make(302, "");
        back.header("Location", "http://127.0.0.1:" + QByteArray::number(m_server.port()) + "/login/monitor");
        return back.cookie("I=forged; Path=/").cookie("monitor_count=4; Path=/");
    }
    if (path == QLatin1String("/login/monitor"))
        return page("<html><body>signed in</body></html>").cookie("monitor_count=2; Path=/");
    if (path == QLatin1Char('/') + QLatin1String(kRoomId)) {
        QByteArray html = "<html><script>var room = {\"id\":\"" + QByteArray(kRoomId) + "\",\"name\":\"r\"";
        if (!m_status.isEmpty())
            html += ",\"status\":\"" + m_status.toUtf8() + "\",\"display_type\":\"1\"";
        return page(html + "};</script></html>");
    }
    return LYHttpAnswer::make(404, "not found");
}

QList<LYHttpRequest> LYFakePandaWeb::requests(const QString &path) const
{
    QList<LYHttpRequest> out;
    for (const LYHttpRequest &r : m_server.requests()) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

} // namespace LYTest
