#pragma once

#include <QPoint>
#include <QString>

// One live start against the platform's web API with the login cookie: the
// user information gives the anchor's name, portrait and room number, the
// room's secret key the push address and stream code; then the room's title
// and category are set to the chosen ones. Blocking; runs on a worker thread.
class QuanminLiveStart
{
public:
    // The live-start record: "rtmp", "code" (uid "?key=" secret key),
    // "roomUrl" (web host name "/" room number, no scheme), "iconUrl",
    // "uname", "cookie" and "extra" {"roomName", "rtmpType"}. Without a push
    // address, secret key, room number or name the six are empty and there
    // is no "extra". No "errorMsg" either way.
    static QString run(const QString &cookie, const QString &roomName, const QString &rtmpType,
                       const QPoint &screen);

    // The anchor's avatar on the portrait image host: the portrait text
    // after its first ":" (all of it without one). Empty without a host.
    static QString iconUrl(const QString &portrait);
};
