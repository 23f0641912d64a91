#include "LYFakeDouyuWeb.h"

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

LYHttpAnswer refusal(int error, const QString &msg)
{
    return json({{QStringLiteral("error"), error}, {QStringLiteral("msg"), msg}});
}

QString formValue(const LYHttpRequest &request, const QString &key)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    return form.hasQueryItem(key) ? form.queryItemValue(key, QUrl::FullyDecoded) : QString();
}

const QString kApiPrefix = QStringLiteral("/api/RoomApi/room/");

} // namespace

LYFakeDouyuWeb::LYFakeDouyuWeb()
{
    m_server.setHandler([this](const LYHttpRequest &request) {
        LYHttpAnswer a = answer(request);
        int delay = 0;
        {
            QMutexLocker locker(&m_lock);
            delay = m_delayMs;
        }
        if (delay > 0 && a.body.size() > 1) {
            a.pieceSize = (a.body.size() + 1) / 2;
            a.pieceDelayMs = delay;
        }
        return a;
    });
}

QString LYFakeDouyuWeb::baseUrl() const
{
    QString text = m_server.urlText(QStringLiteral("/"));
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

void LYFakeDouyuWeb::setAnswerDelayMs(int delayMs)
{
    QMutexLocker locker(&m_lock);
    m_delayMs = delayMs;
}

LYHttpAnswer LYFakeDouyuWeb::answer(const LYHttpRequest &request)
{
    if (request.method == "GET" && request.path.startsWith(kApiPrefix)) {
        const QString id = request.path.mid(kApiPrefix.size());
        QMutexLocker locker(&m_lock);
        if (!m_rooms.contains(id))
            return json({{QStringLiteral("error"), 101}, {QStringLiteral("data"), QStringLiteral("房间未找到")}});
        return json({{QStringLiteral("error"), 0}, {QStringLiteral("data"), m_rooms.value(id)}});
    }
    return webAnswer(request);
}

LYHttpAnswer LYFakeDouyuWeb::webAnswer(const LYHttpRequest &request)
{
    QMutexLocker locker(&m_lock);
    Anchor &a = m_anchor;
    bool loggedIn = true;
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

    const bool known = request.path == QLatin1String("/room/my/getAnchorMenu")
        || request.path == QLatin1String("/room/my/first_show")
        || request.path == QLatin1String("/room/my/get_live_code");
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
    if (formValue(request, QStringLiteral("ctn")) != a.ccn)
        return refusal(2, QStringLiteral("ctn错误"));
    if (request.path == QLatin1String("/room/my/first_show")) {
        a.showStatus = QStringLiteral("1");
        return refusal(0, QStringLiteral("开播成功"));
    }
    if (formValue(request, QStringLiteral("room_id")) != a.roomId)
        return refusal(3, QStringLiteral("房间号错误"));
    if (a.showStatus != QLatin1String("1"))
        return refusal(4, QStringLiteral("未开播"));
    return json({{QStringLiteral("error"), 0},
                 {QStringLiteral("rtmp_send"),
                  QJsonObject{{QStringLiteral("rtmp_url"), a.rtmpUrl}, {QStringLiteral("rtmp_val"), a.rtmpVal}}}});
}

} // namespace LYTest
