#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QPoint>
#include <QString>

// The platform's web API on the web host ("quanmin.web"), as the live start
// and the channel dialog use it: every request carries the login cookie and
// a query of the streamer's values, written in the platform's order with
// each value percent-encoded. Blocking; for worker threads.
namespace QuanminWebApi {

// What the queries carry besides fixed pieces: values of the login cookie,
// taken by their exact names, and the primary screen's top-left corner.
struct Identity
{
    QString uid;    // cookie "uid"
    QString device; // cookie "qm_di"
    QString sid;    // cookie "sid"
    QString viewId; // cookie "qm_viewid"
    QPoint screen;
};

// "a=1;b=2;" as name -> value; a value is everything after the first "=".
QMap<QString, QString> cookieValues(const QString &cookie);
Identity identityOf(const QString &cookie, const QPoint &screen);
// The primary screen's top-left corner; (0, 0) without a screen. GUI thread.
QPoint screenOrigin();

// The user-information query: "debug&cid=6&p=5&rid=-1&rcat=-1&<uid>&net=0&
// screen=3&device=<qm_di>&refer=liveapply&sw=<x>&sh=<y>&sid=<sid>".
QString userInfoQuery(const Identity &identity);
// The query of a page's requests: "p=5&rid=-1&rcat=-1&uid=..&no=-1&net=0&
// screen=3&device=..&refer=<refer>&sw=..&sh=..&prepage=&url=<web address
// + pagePath>&viewid=..&timestamp=<now>", then "&env=product" when asked,
// then "&ch=quanmin&cv=quanmin_pc".
QString pageQuery(const Identity &identity, const QString &refer, const QString &pagePath, bool productEnv);

struct Reply
{
    bool transferred = false; // the request went through (whatever it says)
    QString body;
    QString error;            // why it did not
};
// One request on the web host with the cookie; a failure without a web host.
Reply get(const QString &path, const QString &query, const QString &cookie);
Reply post(const QString &path, const QString &query, const QByteArray &body, const QString &cookie);

// The "data" object of a reply; empty when there is none.
QJsonObject dataOf(const QString &reply);
// A member as text: a string as it stands, a number in decimal; else empty.
QString textOf(const QJsonObject &object, const char *key);

// The room's announcement and introduction, which an update must send back.
struct RoomTexts
{
    QString announcement;
    QString intro;
};
// POST /room/view with {"p": ""}.
RoomTexts roomTexts(const Identity &identity, const QString &cookie);
// POST /room/update with {"p": {"title", "categoryId", "announcement",
// "intro", "slug": ""}}.
Reply updateRoom(const Identity &identity, const QString &cookie, const QString &title, const QString &categoryId,
                 const RoomTexts &texts);

} // namespace QuanminWebApi
