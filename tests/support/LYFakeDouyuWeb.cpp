/*
 * Answers HTTP requests as a small stateful web site with a login, a room page, live start,
 * channel setting and an open room API. The server's handler passes each request to answer(),
 * which picks the API, the passport pages or webAnswer(); the last hands channel requests on to
 * channelAnswer(). The answers read the anchor, rooms and categories, and successful POST requests
 * change the anchor, so later pages show the new state. Tests and the server's thread share that
 * state under m_lock. A client first loads /room/my for the acf_ccn cookie, starts the show, and
 * only then gets the stream address.
 */
#include "LYFakeDouyuWeb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrlQuery>

namespace LYTest {

namespace {

LYHttpAnswer json(const QJsonObject &object)
{
    return LYHttpAnswer::make(200, QJsonDocument(object).toJson(QJsonDocument::Compact),
                              "application/json; charset=utf-8");
}

// The plain {"error", "msg"} shape; with error 0 it also serves as the success answer of the
// updates and of first_show.
LYHttpAnswer refusal(int error, const QString &msg)
{
    return json({{QStringLiteral("error"), error}, {QStringLiteral("msg"), msg}});
}

// Reads one field of a URL-encoded body. Percent escapes are decoded but "+" is not turned into a
// space, so the "+" in the default ccn arrives intact either way. A missing field gives a null
// string, which compares equal to an empty one.
QString formValue(const LYHttpRequest &request, const QString &key)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    return form.hasQueryItem(key) ? form.queryItemValue(key, QUrl::FullyDecoded) : QString();
}

const QString kApiPrefix = QStringLiteral("/api/RoomApi/room/");

} // namespace

LYFakeDouyuWeb::LYFakeDouyuWeb()
{
    // The default anchor's channel, 1 / 270 / 33, exists in this tree. Column 77 has no tags and
    // tag 271 no children, so empty lists can be met too.
    m_categories.columns = {{QStringLiteral("1"), QStringLiteral("PCgame"), QStringLiteral("网游竞技")},
                            {QStringLiteral("2"), QStringLiteral("yl"), QStringLiteral("娱乐天地")},
                            {QStringLiteral("77"), QStringLiteral("xinlm"), QStringLiteral("新栏目")}};
    m_categories.tags.insert(QStringLiteral("1"),
                             {{QStringLiteral("270"), QString(), QStringLiteral("英雄联盟")},
                              {QStringLiteral("271"), QString(), QStringLiteral("绝地求生大逃杀")}});
    m_categories.tags.insert(QStringLiteral("2"), {{QStringLiteral("311"), QString(), QStringLiteral("颜值")}});
    m_categories.children.insert(QStringLiteral("270"), {{QStringLiteral("33"), QString(), QStringLiteral("上单")},
                                                         {QStringLiteral("34"), QString(), QStringLiteral("打野")}});
    m_categories.children.insert(QStringLiteral("311"), {{QStringLiteral("50"), QString(), QStringLiteral("舞蹈")}});

    // answer() takes m_lock itself and the mutex is not recursive, so the delay is read under a
    // lock of its own after answer() has returned.
    m_server.setHandler([this](const LYHttpRequest &request) {
        LYHttpAnswer a = answer(request);
        int delay = 0;
        {
            QMutexLocker locker(&m_lock);
            delay = m_delayMs;
        }
        if (delay > 0 && a.body.size() > 1) {
            // Rounding up keeps it to two pieces: 5 bytes go out as 3 and 2, where rounding down
            // would make 2, 2 and 1. A body of one byte cannot be split and goes out whole.
            a.pieceSize = (a.body.size() + 1) / 2;
            a.pieceDelayMs = delay;
        }
        return a;
    });
}

QString LYFakeDouyuWeb::baseUrl() const
{
    QString text = m_server.urlText(QStringLiteral("/"));
    // Paths are appended with their own leading "/", so the closing one is dropped.
    text.chop(1);
    return text;
}

void LYFakeDouyuWeb::setAnchor(const Anchor &anchor)
{
    QMutexLocker locker(&m_lock);
    m_anchor = anchor;
}

LYFakeDouyuWeb::Anchor LYFakeDouyuWeb::anchor() const
{
    QMutexLocker locker(&m_lock);
    return m_anchor;
}

QString LYFakeDouyuWeb::loginCookieText() const
{
    QString text;
    // Works on a copy, so the lock is not held while the text is built. The map's key order
    // decides the order of the cookies: acf_auth comes before acf_uid.
    const Anchor a = anchor();
    for (auto it = a.loginCookies.cbegin(); it != a.loginCookies.cend(); ++it)
        text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char(';');
    return text;
}

void LYFakeDouyuWeb::setRoom(const QString &id, const QJsonObject &data)
{
    QMutexLocker locker(&m_lock);
    m_rooms.insert(id, data);
}

void LYFakeDouyuWeb::setCategories(const Categories &categories)
{
    QMutexLocker locker(&m_lock);
    m_categories = categories;
}

LYFakeDouyuWeb::Categories LYFakeDouyuWeb::categories() const
{
    QMutexLocker locker(&m_lock);
    return m_categories;
}

void LYFakeDouyuWeb::setAnswerDelayMs(int delayMs)
{
    QMutexLocker locker(&m_lock);
    m_delayMs = delayMs;
}

// Only the API branch locks here, and its locker ends with the block; passportAnswer() and
// webAnswer() lock for themselves and would deadlock if called with m_lock held.
LYHttpAnswer LYFakeDouyuWeb::answer(const LYHttpRequest &request)
{
    if (request.method == "GET" && request.path.startsWith(kApiPrefix)) {
        const QString id = request.path.mid(kApiPrefix.size());
        QMutexLocker locker(&m_lock);
        if (!m_rooms.contains(id))
            return json({{QStringLiteral("error"), 101}, {QStringLiteral("data"), QStringLiteral("房间未找到")}});
        return json({{QStringLiteral("error"), 0}, {QStringLiteral("data"), m_rooms.value(id)}});
    }
    if (request.path.startsWith(QLatin1String("/member/")))
        return passportAnswer(request);
    return webAnswer(request);
}

LYHttpAnswer LYFakeDouyuWeb::passportAnswer(const LYHttpRequest &request)
{
    QMutexLocker locker(&m_lock);
    const Anchor &a = m_anchor;
    if (request.method != "GET")
        return LYHttpAnswer::make(405, "method not allowed");
    const QByteArray html = "text/html; charset=utf-8";
    if (request.path == QLatin1String("/member/login")) {
        return LYHttpAnswer::make(200,
                                  "<html><head><title>login</title></head><body><div class=\"loginbox-con\">"
                                  "<a id=\"login\" href=\"/member/do_login\" target=\"_blank\">login</a>"
                                  "</div></body></html>",
                                  html);
    }
    if (request.path == QLatin1String("/member/do_login")) {
        LYHttpAnswer answer = LYHttpAnswer::make(
            200, "<html><body><p>signed in</p><script>location.href = \"/member/unread\";</script></body></html>",
            html);
        // Each cookie gets a Set-Cookie header of its own. The page's script then leads to
        // /member/unread, which sets the last cookie of the login.
        for (auto it = a.loginCookies.cbegin(); it != a.loginCookies.cend(); ++it)
            answer.cookie(it.key().toUtf8() + '=' + it.value().toUtf8() + "; Path=/");
        answer.cookie("acf_username=" + a.userName.toUtf8() + "; Path=/");
        answer.cookie("acf_did=" + a.deviceId.toUtf8() + "; Path=/");
        return answer;
    }
    if (request.path == QLatin1String("/member/unread"))
        return LYHttpAnswer::make(200, "<html><body><p>welcome</p></body></html>", html).cookie("msgUnread=0; Path=/");
    return LYHttpAnswer::make(404, "not found");
}

// Serves the category lists without looking at the login or the method; only the two updates below
// check both. It must not lock again, since webAnswer() already holds the mutex.
LYHttpAnswer LYFakeDouyuWeb::channelAnswer(const LYHttpRequest &request, bool loggedIn)
{
    // Called with m_lock held.
    Anchor &a = m_anchor;
    const Categories &c = m_categories;
    const QUrlQuery query = request.queryItems();
    // Tags and children share one answer shape and differ only in the names of the id and name
    // members.
    auto list = [](const QList<Category> &items, const QString &idKey, const QString &nameKey) {
        QJsonArray data;
        for (const Category &item : items)
            data.append(QJsonObject{{idKey, item.id}, {nameKey, item.name}});
        return json({{QStringLiteral("error"), 0}, {QStringLiteral("data"), data}});
    };

    if (request.path == QLatin1String("/CateList/getColumnList")) {
        QByteArray page = "<ul>";
        for (const Category &column : c.columns) {
            page += "<li><a data-short=\"" + column.shortName.toUtf8() + "\" data-id=\"" + column.id.toUtf8()
                + "\" data-total=\"120\">" + column.name.toUtf8() + "</a></li>";
        }
        return LYHttpAnswer::make(200, page + "</ul>", "text/html; charset=utf-8");
    }
    // An id that is not in the map gives an empty list with error 0, not a refusal.
    if (request.path == QLatin1String("/CateList/getColumnDetail"))
        return list(c.tags.value(query.queryItemValue(QStringLiteral("column_id"))), QStringLiteral("tag_id"),
                    QStringLiteral("tag_name"));
    if (request.path == QLatin1String("/CateList/getchild"))
        return list(c.children.value(query.queryItemValue(QStringLiteral("tagId"))), QStringLiteral("id"),
                    QStringLiteral("name"));

    // The two updates.
    if (request.method != "POST")
        return LYHttpAnswer::make(405, "method not allowed");
    // The ccn must arrive twice, as the cookie and as the form's ctn, besides the login cookies.
    if (!loggedIn || request.cookies.value(QStringLiteral("acf_ccn")) != a.ccn
        || formValue(request, QStringLiteral("ctn")) != a.ccn)
        return refusal(-1, QStringLiteral("请先登录"));
    if (request.path == QLatin1String("/room/my/update_room_name")) {
        a.title = formValue(request, QStringLiteral("new_name"));
        return refusal(0, QString());
    }
    const QString tagId = formValue(request, QStringLiteral("tag_id"));
    // The form names only the tag, so the column is found by searching for the one that holds it:
    // tag_id 311 sets categoryId to "2". The child id is stored as sent. An unknown tag falls
    // through to error 5 and leaves the room unchanged.
    for (auto it = c.tags.cbegin(); it != c.tags.cend(); ++it) {
        for (const Category &tag : it.value()) {
            if (tag.id == tagId) {
                a.categoryId = it.key();
                a.cateId = tagId;
                a.childId = formValue(request, QStringLiteral("id"));
                return refusal(0, QString());
            }
        }
    }
    return refusal(5, QStringLiteral("分类错误"));
}

// Holds the lock for the whole answer, so the checks and the change that follows them see one
// state. The order of the branches matters: the room pages come before the common check for
// acf_ccn, because /room/my is what hands that cookie out.
LYHttpAnswer LYFakeDouyuWeb::webAnswer(const LYHttpRequest &request)
{
    QMutexLocker locker(&m_lock);
    Anchor &a = m_anchor;
    bool loggedIn = true;
    // The default "\n" makes a missing cookie differ even from an expected empty value. With no
    // login cookies set, every request counts as logged in.
    for (auto it = a.loginCookies.cbegin(); it != a.loginCookies.cend(); ++it)
        loggedIn = loggedIn && request.cookies.value(it.key(), QStringLiteral("\n")) == it.value();

    if (request.method == "GET" && request.path == QLatin1String("/room/my")) {
        if (!loggedIn)
            return LYHttpAnswer::make(302, QByteArray()).header("Location", "/member/login");
        const QByteArray page = "<html><script>\nvar $ROOM = {\n    roomid: " + a.roomId.toUtf8()
            + ",\n    show_status: " + a.showStatus.toUtf8() + "\n};\n</script></html>";
        return LYHttpAnswer::make(200, page, "text/html; charset=utf-8")
            .cookie("acf_did=d41d8cd98f00b204; Path=/")
            .cookie("acf_ccn=" + a.ccn.toUtf8() + "; Path=/")
            .cookie("acf_ltkid=33871; Path=/");
    }

    // The public room page needs no login. It writes cate_id as a bare number but category_id and
    // child_id as quoted strings, so a reader has to accept both forms.
    if (request.method == "GET" && request.path == QLatin1Char('/') + a.roomId) {
        const QByteArray page = "<html><body><h2>" + a.title.toUtf8() + "</h2><script>var room = {\"category_id\":\""
            + a.categoryId.toUtf8() + "\",\"cate_id\":" + a.cateId.toUtf8() + ",\"child_id\":\""
            + a.childId.toUtf8() + "\",\"owner\":1};</script></body></html>";
        return LYHttpAnswer::make(200, page, "text/html; charset=utf-8");
    }
    if (request.path.startsWith(QLatin1String("/CateList/"))
        || request.path == QLatin1String("/room/my/update_room_name")
        || request.path == QLatin1String("/room/my/update_room_cate"))
        return channelAnswer(request, loggedIn);

    const bool known = request.path == QLatin1String("/room/my/getAnchorMenu")
        || request.path == QLatin1String("/room/my/first_show")
        || request.path == QLatin1String("/room/my/get_live_code");
    // Unknown paths get 404 before the login is checked, so a wrong address is not mistaken for a
    // missing login.
    if (!known)
        return LYHttpAnswer::make(404, "not found");
    if (!loggedIn || request.cookies.value(QStringLiteral("acf_ccn")) != a.ccn)
        return refusal(-1, QStringLiteral("请先登录"));

    if (request.path == QLatin1String("/room/my/getAnchorMenu")) {
        if (request.method != "GET")
            return LYHttpAnswer::make(405, "method not allowed");
        return json({{QStringLiteral("error"), 0},
                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("show_status"), a.showStatus}}}});
    }
    if (request.method != "POST")
        return LYHttpAnswer::make(405, "method not allowed");
    // The cookie has already matched; a wrong form token gets its own error 2, which tells the two
    // cases apart.
    if (formValue(request, QStringLiteral("ctn")) != a.ccn)
        return refusal(2, QStringLiteral("ctn错误"));
    if (request.path == QLatin1String("/room/my/first_show")) {
        // From here on getAnchorMenu and /room/my report "1", and get_live_code passes its live
        // check.
        a.showStatus = QStringLiteral("1");
        return refusal(0, QStringLiteral("开播成功"));
    }
    // Only get_live_code gets this far. The room id is checked before the live state, so a wrong
    // id gives error 3 even when the room is not live.
    if (formValue(request, QStringLiteral("room_id")) != a.roomId)
        return refusal(3, QStringLiteral("房间号错误"));
    if (a.showStatus != QLatin1String("1"))
        return refusal(4, QStringLiteral("未开播"));
    return json({{QStringLiteral("error"), 0},
                 {QStringLiteral("rtmp_send"),
                  QJsonObject{{QStringLiteral("rtmp_url"), a.rtmpUrl}, {QStringLiteral("rtmp_val"), a.rtmpVal}}}});
}

} // namespace LYTest
