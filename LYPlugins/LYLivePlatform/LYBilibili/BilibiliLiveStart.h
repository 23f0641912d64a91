#pragma once

#include <QString>

// One live start against the live API host with the login cookie: the
// anchor's room and profile, the room's chosen category, the broadcast
// opened (asked again while the platform refuses it, up to 12 times in all),
// the push address and stream code. Every step goes on after a failed one
// and a record always comes back. Blocking; runs on a worker thread.
class BilibiliLiveStart
{
public:
    static constexpr int kOpenAttempts = 12;
    // The category used when the room has chosen none.
    static QString defaultArea() { return QStringLiteral("32"); }

    // The live-start record: "rtmp", "code", "roomUrl" (the live site's room
    // address, empty without a room), "iconUrl", "uname", "cookie" and
    // "extra" {"roomName", "rtmpType"}; never "errorMsg".
    static QString run(const QString &cookie, const QString &roomName, const QString &rtmpType);
};
