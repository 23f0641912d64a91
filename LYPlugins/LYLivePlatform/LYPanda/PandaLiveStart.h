#pragma once

#include <QString>

// One live start on the web host ("panda.web") with the login cookie: the
// user request names the anchor's room, token, name and avatar; the status
// request with the token switches the room to live and answers with the push
// address and stream key. Blocking; runs on a worker thread.
class PandaLiveStart
{
public:
    // The live-start record: exactly "rtmp", "code", "roomUrl", "iconUrl",
    // "uname" and "cookie", all empty unless the platform answered the
    // status request with the number 0 in "errno".
    static QString run(const QString &cookie);

    // The status request's answer switched the room to live.
    static bool isStarted(const QString &answer);
};
