/*
 * Plays the Longzhu hosts over loopback HTTP. The constructor gives the eight servers their fixed
 * pages and their handlers; listen() must follow, since the login pages that lead from one host
 * name to another need the bound port. Chat polls and the settings page are worked out per request
 * from state the test may change meanwhile, so both sides take m_mutex. The chat keeps no position
 * for a client: the "next" in a poll decides what it gets. The page and message builders are
 * static and need no running server.
 */
#include "LYFakeLongzhuWeb.h"

#include <QJsonDocument>
#include <QMutexLocker>

namespace LYTest {

namespace {

const QByteArray kHtml = "text/html; charset=utf-8";
const QByteArray kJson = "application/json; charset=utf-8";

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

LYHttpAnswer jsonAnswer(const QJsonObject &object)
{
    return LYHttpAnswer::make(200, compact(object), kJson);
}

// The site's home page in small: a "tvp.$" of the page's own with the two
// calls the login fragment makes, the top bar's login button and the box it
// opens.
const QByteArray kHomePage =
    "<html><head><script>"
    "var tvp={$:function(s){var n=Array.prototype.slice.call(document.querySelectorAll(s));return{"
    "trigger:function(e){n.forEach(function(x){if(e==='click')x.click();});},"
    "css:function(o){n.forEach(function(x){for(var k in o)x.style.setProperty(k,o[k]);});}};}};"
    "</script></head><body>"
    "<div class=\"topbar\"><a id=\"topbar-login-button\" href=\"#\" "
    "onclick=\"document.getElementById('box').style.display='block';return false;\">登录</a></div>"
    "<div class=\"plu-login-dialog-bg\" id=\"box\" style=\"display:none;opacity:0.5\">"
    "<a id=\"login\" href=\"/login/ok\">log in</a></div>"
    "</body></html>";

const char *const kCategoryNames[] = {"英雄联盟", "王者荣耀", "绝地求生大逃杀", "户外", "炉石传说", "守望先锋"};

} // namespace

LYFakeLongzhuWeb::LYFakeLongzhuWeb()
{
    m_web.setAnswer(QStringLiteral("/"), LYHttpAnswer::make(200, kHomePage, kHtml));
    // The end of the login path. /decoy has set a p1u_id under localhost before, so a reader that
    // ignores the cookie's domain meets two values for one name. The cookies are set in the
    // reverse of the order cookieText() gives them.
    m_web.setAnswer(QStringLiteral("/login/done"),
                    LYHttpAnswer::make(200, "<html><body>welcome</body></html>", kHtml)
                        .cookie(QByteArray("visitor=") + kVisitor + "; Path=/")
                        .cookie(QByteArray("session=") + kSession + "; Path=/; HttpOnly")
                        .cookie(QByteArray("p1u_id=") + kP1uId + "; Path=/"));

    // The RoomForm values make the paths /form1 to /form3, so they must stay consecutive.
    for (int form = RoomIdJson; form <= RoomIdScript; ++form)
        m_room.setAnswer(QStringLiteral("/form%1").arg(form),
                         LYHttpAnswer::make(200, roomPage(form, QString::fromLatin1(kRoomId)), kHtml));
    m_room.setAnswer(QLatin1Char('/') + QString::fromLatin1(kDomain),
                     LYHttpAnswer::make(200, roomPage(RoomIdJson, QString::fromLatin1(kRoomId)), kHtml));

    m_items.setAnswer(QStringLiteral("/item/getallitems"),
                      LYHttpAnswer::make(200, "_c_1kjhzzr({\"items\":[{\"id\":11,\"name\":\"龙珠\"}]});",
                                         "application/javascript"));

    m_chat.setHandler([this](const LYHttpRequest &request) { return answerPoll(request); });

    m_user.setAnswer(QStringLiteral("/user/getcurrentuserinfo"),
                     jsonAnswer({{"uid", kUid},
                                 {"username", QString::fromUtf8(kUsername)},
                                 {"avatar", QString::fromLatin1(kAvatar)}}));
    // The number has to stay equal to kRoomId, the same id as text, from which the room pages are
    // built.
    m_user.setAnswer(QStringLiteral("/user/spaceheader"),
                     jsonAnswer({{"room", QJsonObject{{"domain", QString::fromLatin1(kDomain)}, {"id", 520520}}}}));

    m_anchor.setHandler([this](const LYHttpRequest &request) { return answerSettings(request); });

    // Figures for the fakes' room only.
    m_roomApi.setHandler([](const LYHttpRequest &request) {
        // A request without a roomid yields an empty string here and counts as a foreign room:
        // status 200 with {}, not a 404.
        const bool ours = request.queryItems().queryItemValue(QStringLiteral("roomid")) == QLatin1String(kRoomId);
        if (request.path == QLatin1String("/room/RoomAppStatusV2"))
            return jsonAnswer(ours ? QJsonObject{{"BaseRoomInfo", QJsonObject{{"SubscribeCount", 1024}}},
                                                 {"OnlineCount", 368},
                                                 {"FlowerCount", 77}}
                                   : QJsonObject());
        if (request.path == QLatin1String("/room/roomstatus"))
            return jsonAnswer(ours ? QJsonObject{{"Broadcast", QJsonObject{{"LiveId", 1}}}} : QJsonObject());
        return LYHttpAnswer::make(404, "not found");
    });
    m_gifts.setAnswer(QStringLiteral("/api/v1/platform_gift/info"),
                      jsonAnswer({{"code", 0},
                                  {"data", QJsonObject{{"11", QJsonObject{{"name", "龙珠"}, {"id", "11"},
                                                                          {"price", 0.5},
                                                                          {"iconUrl", "https://icon.test/11.png"}}},
                                                       {"12", QJsonObject{{"name", "火箭"}, {"id", "12"},
                                                                          {"price", 500},
                                                                          {"iconUrl", "https://icon.test/12.png"}}}}}}));
}

bool LYFakeLongzhuWeb::listen()
{
    // Stops at the first server that cannot listen. The servers before it are not closed here and
    // the two login pages below stay unset, so after a false result the login path is incomplete.
    for (LYFakeHttpServer *server : {&m_web, &m_room, &m_items, &m_chat, &m_user, &m_anchor, &m_roomApi, &m_gifts}) {
        if (!server->listen())
            return false;
    }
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
                        .cookie("p1u_id=decoy; Path=/"));
    return true;
}

QList<QPair<QString, QString>> LYFakeLongzhuWeb::addresses() const
{
    return {{QStringLiteral("longzhu.web"), m_web.urlText(QString())},
            {QStringLiteral("longzhu.room"), m_room.urlText(QString())},
            {QStringLiteral("longzhu.items"), m_items.urlText(QString())},
            {QStringLiteral("longzhu.chat"), m_chat.urlText(QString())},
            {QStringLiteral("longzhu.user"), m_user.urlText(QString())},
            {QStringLiteral("longzhu.anchor"), m_anchor.urlText(QString())},
            {QStringLiteral("longzhu.roomapi"), m_roomApi.urlText(QString())},
            {QStringLiteral("giftlist.api"), m_gifts.urlText(QString())}};
}

QString LYFakeLongzhuWeb::roomAddress(int form) const
{
    return m_room.urlText(QStringLiteral("/form%1").arg(form));
}

QString LYFakeLongzhuWeb::cookieText()
{
    // One arg() call takes all three values, so a "%1" inside a value would not be replaced in
    // turn.
    return QStringLiteral("p1u_id=%1;session=%2;visitor=%3;")
        .arg(QString::fromLatin1(kP1uId), QString::fromLatin1(kSession), QString::fromLatin1(kVisitor));
}

void LYFakeLongzhuWeb::pushChat(const QJsonObject &message)
{
    QMutexLocker lock(&m_mutex);
    m_messages.append(message);
}

void LYFakeLongzhuWeb::pushChat(const QList<QJsonObject> &messages)
{
    QMutexLocker lock(&m_mutex);
    m_messages.append(messages);
}

int LYFakeLongzhuWeb::pushed() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages.size();
}

void LYFakeLongzhuWeb::setBatchSize(int size)
{
    QMutexLocker lock(&m_mutex);
    // At least 1: with 0 every poll would answer no messages and its own "next", and a client
    // would never move on.
    m_batch = qMax(1, size);
}

void LYFakeLongzhuWeb::failPolls(const QList<Failure> &failures)
{
    QMutexLocker lock(&m_mutex);
    m_failures.append(failures);
}

// Starts the count afresh: with n = 3 the third poll from now fails, then the sixth. Polls that
// use up a failure from failPolls() are not counted.
void LYFakeLongzhuWeb::failEvery(int n)
{
    QMutexLocker lock(&m_mutex);
    m_failEvery = n;
    m_failTurn = 0;
}

QList<LYFakeLongzhuWeb::Poll> LYFakeLongzhuWeb::polls() const
{
    QMutexLocker lock(&m_mutex);
    return m_polls;
}

// The function is kept and called later from answerPoll() with m_mutex held. It must not call
// pushChat(), polls() or another method that locks, because the mutex is not recursive and the
// call would never return.
void LYFakeLongzhuWeb::startFlood(std::function<QJsonObject(int i)> message)
{
    QMutexLocker lock(&m_mutex);
    m_flood = std::move(message);
    m_floodFrom = m_messages.size();
}

// Flood messages were never added to m_messages. With 10 pushed, a client that has reached 110 now
// gets empty replies with "from" and "next" 110 until more than 110 have been pushed.
void LYFakeLongzhuWeb::stopFlood()
{
    QMutexLocker lock(&m_mutex);
    m_flood = nullptr;
}

// Checks the path, then picks a failure, then collects messages. A path of the wrong shape gets
// 404 and is not recorded; a failed poll is recorded with its flag set. A failure loses no
// message, since the position comes with the request and a retry with the same "next" starts at
// the same place.
LYHttpAnswer LYFakeLongzhuWeb::answerPoll(const LYHttpRequest &request)
{
    // /chatroom/msgsv2/<room>/<from>/<next>/_c_1wt078i
    const QStringList parts = request.path.split(QLatin1Char('/'));
    if (parts.size() != 7 || parts.at(1) != QLatin1String("chatroom") || parts.at(2) != QLatin1String("msgsv2")
        || parts.at(6) != QLatin1String("_c_1wt078i"))
        return LYHttpAnswer::make(404, "not found");

    QMutexLocker lock(&m_mutex);
    Poll poll{parts.at(3), parts.at(4), parts.at(5), request.target, false};
    bool fail = false;
    Failure failure = Failure::ServerError;
    if (!m_failures.isEmpty()) {
        fail = true;
        failure = m_failures.takeFirst();
    } else if (m_failEvery > 0 && ++m_failTurn % m_failEvery == 0) {
        fail = true;
        // With m_failEvery 3, turn 3 gives 1 % 5 = 1, Closed, and turn 15 gives 5 % 5 = 0,
        // ServerError, so the round starts at the second value. The 5 is the number of Failure
        // values and has to follow the enum.
        failure = Failure((m_failTurn / m_failEvery) % 5);
    }
    poll.failed = fail;
    m_polls.append(poll);
    if (fail) {
        switch (failure) {
        case Failure::ServerError:
            return LYHttpAnswer::make(500, "server error");
        case Failure::Closed:
            return LYHttpAnswer::close();
        case Failure::Garbage:
            return LYHttpAnswer::make(200, "<html><body>502 Bad Gateway</body></html>", kHtml);
        case Failure::Empty:
            return LYHttpAnswer::make(200, QByteArray(), "application/javascript");
        case Failure::CutShort:
            // The cut text still holds a large "next": a client that picked it out without parsing
            // the whole reply would jump far past the pushed messages.
            return LYHttpAnswer::make(200, "_c_1wt078i({\"from\":1,\"next\":99999999,\"msgs\":[{\"type\":\"ch",
                                      "application/javascript");
        }
    }

    // Text that is no number converts to 0 and a negative number is raised to 0, so such polls
    // start at the first message.
    const qint64 after = qMax<qint64>(0, poll.next.toLongLong());
    QJsonArray msgs;
    qint64 last = after;
    // Message number k sits at index k - 1, so the messages after n begin at index n. With 3
    // pushed and "next" 1, indexes 1 and 2 are taken, last becomes 3 and the reply says from 2,
    // next 3.
    for (qint64 i = after; i < m_messages.size() && msgs.size() < m_batch; ++i) {
        msgs.append(m_messages.at(int(i)));
        last = i + 1;
    }
    // Fills the rest of the batch once the pushed messages run out. With 30 pushed before the
    // flood, a batch of 50 and "next" 0, the loop above takes 30, this one calls m_flood(0) to
    // m_flood(19), and last becomes 50.
    for (qint64 i = qMax<qint64>(after, m_messages.size()); m_flood && msgs.size() < m_batch; ++i) {
        msgs.append(m_flood(int(i) - m_floodFrom));
        last = i + 1;
    }
    const qint64 first = msgs.isEmpty() ? after : after + 1;
    return LYHttpAnswer::make(200, pollReply(QJsonValue(double(first)), QJsonValue(double(last)), msgs),
                              "application/javascript");
}

LYHttpAnswer LYFakeLongzhuWeb::answerSettings(const LYHttpRequest &request)
{
    if (request.path != settingsPath())
        return LYHttpAnswer::make(404, "not found");
    QMutexLocker lock(&m_mutex);
    if (request.method == "POST") {
        // The "&" on both sides keeps lines=120 from matching, and also means the field can be
        // neither first nor last in the body. Once set, the key stays on later pages until
        // setStreamKeyShown(false).
        if (request.body.contains("&lines=12&"))
            m_keyShown = true;
        return jsonAnswer({{"code", 0}});
    }
    return LYHttpAnswer::make(
        200, settingsPage(QString::fromUtf8(kTitle), QString::fromLatin1(kGameId), m_categories, m_keyShown), kHtml);
}

QString LYFakeLongzhuWeb::settingsPath()
{
    return QLatin1Char('/') + QString::fromLatin1(kDomain) + QStringLiteral("/Play/Live");
}

void LYFakeLongzhuWeb::setStreamKeyShown(bool shown)
{
    QMutexLocker lock(&m_mutex);
    m_keyShown = shown;
}

// With 0 or less the page lists no categories; with 1 it lists only id 21, so kGameId is absent
// and none is checked.
void LYFakeLongzhuWeb::setCategories(int count)
{
    QMutexLocker lock(&m_mutex);
    m_categories = count;
}

QJsonObject LYFakeLongzhuWeb::user(int uid, const QString &name, int grade)
{
    return {{"uid", uid},
            {"username", name},
            {"avatar", QStringLiteral("https://img.test/u%1.png").arg(uid)},
            {"newGrade", grade}};
}

QJsonObject LYFakeLongzhuWeb::chatMessage(const QJsonObject &user, const QString &content, qint64 ms)
{
    return {{"type", "chat"},
            {"msg", QJsonObject{{"content", content},
                                {"time", QStringLiteral("/Date(%1+0800)/").arg(ms)},
                                {"user", user}}}};
}

QJsonObject LYFakeLongzhuWeb::giftMessage(const QJsonObject &user, const QString &itemType, int number)
{
    return {{"type", "gift"},
            {"msg", QJsonObject{{"itemType", itemType},
                                {"number", number},
                                {"time", "/Date(1507012345678+0800)/"},
                                {"user", user}}}};
}

QJsonObject LYFakeLongzhuWeb::entryMessage(const QString &type, const QJsonObject &user)
{
    return {{"type", type}, {"msg", QJsonObject{{"user", user}}}};
}

// The positions are QJsonValue so that a caller can also send them as text or null. QJsonObject
// keeps its keys sorted, so "msgs" is written between "from" and "next".
QByteArray LYFakeLongzhuWeb::pollReply(const QJsonValue &from, const QJsonValue &next, const QJsonArray &msgs)
{
    return "_c_1wt078i(" + compact({{"from", from}, {"next", next}, {"msgs", msgs}}) + ");";
}

QByteArray LYFakeLongzhuWeb::homePage()
{
    return kHomePage;
}

// The id ends differently in each form: at a comma, at an "&" or at a single quote. Any other form
// number gives a page without an id.
QByteArray LYFakeLongzhuWeb::roomPage(int form, const QString &roomId)
{
    const QByteArray id = roomId.toUtf8();
    QByteArray marker;
    switch (form) {
    case RoomIdJson:
        marker = "<script>var roomInfo = {\"RoomId\":" + id + ",\"Domain\":\"longzhu-anchor\"};</script>";
        break;
    case RoomIdQuery:
        marker = "<iframe src=\"/chat?roomId=" + id + "&env=prod\"></iframe>";
        break;
    case RoomIdScript:
        marker = "<script>window.__ROOMID = '" + id + "';</script>";
        break;
    default:
        break;
    }
    return "<html><head><title>room</title></head><body><div class=\"room\">" + marker + "</div></body></html>";
}

QByteArray LYFakeLongzhuWeb::settingsPage(const QString &title, const QString &checked, int categories, bool withKey)
{
    // A help link first: its "&amp;" must not be taken for the stream key's query.
    QByteArray page = "<html><body><a href=\"/help?a=1&amp;b=2\" class=\"help\">help</a><form>"
                      "<input type=\"text\" class=\"plu-text-width-video\" value=\""
                      + title.toUtf8() + "\">\n";
    const int names = int(sizeof(kCategoryNames) / sizeof(kCategoryNames[0]));
    for (int i = 0; i < categories; ++i) {
        const QByteArray id = QByteArray::number(21 + i);
        // Past the six known names the id makes the name: i = 6 gives id 27 and 分类27.
        const QByteArray name = i < names ? QByteArray(kCategoryNames[i]) : "分类" + QByteArray::number(21 + i);
        page += "<label><input type=\"radio\" name=\"gameId\" value=\"" + id + "\""
                + (id == checked.toUtf8() ? QByteArray("  checked />") : QByteArray("   />")) + name + "</label>\n";
    }
    if (withKey) {
        // The host gets a slash that kPushAddress lacks. The key's value has no quotes, so the
        // space before class ends it; with the entity decoded it reads key-8f2c&token=abc123.
        page += "<input type=\"text\" id=\"up_stream_host\" value=\"" + QByteArray(kPushAddress) + "/\" readonly>\n"
                "<input type=\"text\" id=\"up_stream_key\" value=" + QByteArray(kStreamKey) + "&amp;"
                + QByteArray(kStreamQuery) + " class=\"key\" readonly>\n";
    }
    return page + "</form></body></html>";
}

} // namespace LYTest
