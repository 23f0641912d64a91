/*
 * Turns the login cookie into query strings and sends them as blocking requests to the web host.
 * The cookie is split into an identity, the query builders write that identity out, and get or
 * post puts the result behind the web origin and hands back a plain reply. An update of the room
 * needs the texts read from it beforehand, so roomTexts comes before updateRoom. No state is kept
 * between calls: identity and cookie are passed in each time.
 */
#include "QuanminWebApi.h"

#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"
#include "LYWebRequest.h"
#include "QuanminWebAddress.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QThread>
#include <QUrl>

namespace QuanminWebApi {

namespace {

// Keeps a value from breaking the query around it: "a&b" becomes "a%26b". The encoded form is pure
// ASCII, so the Latin-1 conversion loses nothing.
QString enc(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The request's address; empty, with the reason in the reply, without a web host.
QString url(const QString &path, const QString &query, Reply *reply)
{
    const QString origin = QuanminWebAddress::webOrigin();
    if (origin.isEmpty()) {
        reply->error = QStringLiteral("no web host (services.ini quanmin.web)");
        return QString();
    }
    // The "?" is written only when a query follows it.
    return query.isEmpty() ? origin + path : origin + path + QLatin1Char('?') + query;
}

Reply outcome(const LYWebRequest::Reply &done)
{
    Reply reply;
    reply.transferred = done.ok();
    reply.body = done.body;
    reply.error = done.error;
    return reply;
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// For "uid=7; sid=x=y" this gives uid "7" and sid "x=y". The blank after ";" is trimmed from the
// name, without which " sid" would not be found; the value is left untrimmed. A piece without "="
// is skipped.
QMap<QString, QString> cookieValues(const QString &cookie)
{
    QMap<QString, QString> values;
    const QStringList pairs = cookie.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The first pair of a name counts, as a server reads a Cookie header.
        const QString name = pair.left(eq).trimmed();
        if (!values.contains(name))
            values.insert(name, pair.mid(eq + 1));
    }
    return values;
}

// A cookie that lacks one of the names gives an empty text, not a failure, and the queries then
// carry that value empty.
Identity identityOf(const QString &cookie, const QPoint &screen)
{
    const QMap<QString, QString> values = cookieValues(cookie);
    Identity identity;
    identity.uid = values.value(QStringLiteral("uid"));
    identity.device = values.value(QStringLiteral("qm_di"));
    identity.sid = values.value(QStringLiteral("sid"));
    identity.viewId = values.value(QStringLiteral("qm_viewid"));
    identity.screen = screen;
    return identity;
}

// Call this on the GUI thread and pass the result to identityOf: a worker thread gets (0, 0)
// wherever the primary screen lies. Without an application object the cast fails first, so the
// thread comparison never touches a null instance.
QPoint screenOrigin()
{
    // QScreen belongs to the GUI thread; elsewhere the usual desktop's corner.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return QPoint();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().topLeft() : QPoint();
}

// The uid stands in the query bare, without "uid=" before it, unlike in pageQuery; an empty one
// leaves "&&" at its place.
QString userInfoQuery(const Identity &identity)
{
    return QStringLiteral("debug&cid=6&p=5&rid=-1&rcat=-1&") + enc(identity.uid)
           + QStringLiteral("&net=0&screen=3&device=") + enc(identity.device)
           + QStringLiteral("&refer=liveapply&sw=") + QString::number(identity.screen.x())
           + QStringLiteral("&sh=") + QString::number(identity.screen.y()) + QStringLiteral("&sid=")
           + enc(identity.sid);
}

// The timestamp is taken while the query is built, so build one for each request instead of
// reusing it. With the default web host, the page path "/my/#/liveset/" is sent as
// "https%3A%2F%2Fwww.quanmin.tv%2Fmy%2F%23%2Fliveset%2F".
QString pageQuery(const Identity &identity, const QString &refer, const QString &pagePath, bool productEnv)
{
    QString query = QStringLiteral("p=5&rid=-1&rcat=-1&uid=") + enc(identity.uid)
                    + QStringLiteral("&no=-1&net=0&screen=3&device=") + enc(identity.device)
                    + QStringLiteral("&refer=") + enc(refer) + QStringLiteral("&sw=")
                    + QString::number(identity.screen.x()) + QStringLiteral("&sh=")
                    + QString::number(identity.screen.y())
                    // The page address holds "#": unencoded it would cut the query short.
                    + QStringLiteral("&prepage=&url=") + enc(QuanminWebAddress::webOrigin() + pagePath)
                    + QStringLiteral("&viewid=") + enc(identity.viewId) + QStringLiteral("&timestamp=")
                    + LYDanMuRecord::timeNow();
    if (productEnv)
        query += QStringLiteral("&env=product");
    return query + QStringLiteral("&ch=quanmin&cv=quanmin_pc");
}

Reply get(const QString &path, const QString &query, const QString &cookie)
{
    Reply reply;
    // url() writes its reason into this reply, so the early return hands back the error with
    // transferred still false.
    const QString address = url(path, query, &reply);
    if (address.isEmpty())
        return reply;
    return outcome(LYWebRequest::get(address, cookie.toUtf8().toStdString()));
}

Reply post(const QString &path, const QString &query, const QByteArray &body, const QString &cookie)
{
    Reply reply;
    const QString address = url(path, query, &reply);
    if (address.isEmpty())
        return reply;
    return outcome(LYWebRequest::post(address, body, cookie.toUtf8().toStdString()));
}

// Text that is no JSON object, or a "data" that is not an object, ends as an empty object, so
// callers can read members without checking first.
QJsonObject dataOf(const QString &reply)
{
    return LYJsonText::readObject(reply).value(QLatin1String("data")).toObject();
}

QString textOf(const QJsonObject &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)), 15);
}

RoomTexts roomTexts(const Identity &identity, const QString &cookie)
{
    const Reply reply = post(QStringLiteral("/room/view"), pageQuery(identity, QStringLiteral("playpath"),
                                                                     QStringLiteral("/my/#/liveset/"), true),
                             compact({{QStringLiteral("p"), QString()}}).toUtf8(), cookie);
    // A failure is only logged. Reading goes on, and texts the body lacks come back empty, just as
    // for a room that has none.
    if (!reply.transferred)
        LY_SLOG << "room texts: request failed:" << reply.error;
    const QJsonObject data = dataOf(reply.body);
    RoomTexts texts;
    texts.announcement = textOf(data, "announcement");
    texts.intro = textOf(data, "intro");
    return texts;
}

Reply updateRoom(const Identity &identity, const QString &cookie, const QString &title, const QString &categoryId,
                 const RoomTexts &texts)
{
    // JSON escaping covers quotes and line breaks in the title and texts, so nothing here is
    // percent-encoded. QJsonObject writes its keys sorted, so the order of these lines does not
    // reach the server.
    const QJsonObject p{
        {QStringLiteral("title"), title},
        {QStringLiteral("categoryId"), categoryId},
        {QStringLiteral("announcement"), texts.announcement},
        {QStringLiteral("intro"), texts.intro},
        {QStringLiteral("slug"), QString()},
    };
    // A transferred reply means only that the request went through; whether the room was changed
    // has to be read from its body.
    return post(QStringLiteral("/room/update"),
                pageQuery(identity, QStringLiteral("liveset"), QStringLiteral("/my/#/liveset/"), true),
                compact({{QStringLiteral("p"), p}}).toUtf8(), cookie);
}

} // namespace QuanminWebApi
