#pragma once

#include <QString>

// One live start with the login cookie. On the open API host
// ("inke.openapi"): the live status; a broadcast not reported as off is
// stopped first, and the start waits for the platform; then the push stream
// (asked once more after a wait when refused). On the payment host
// ("inke.pay"): the platform login with the user id from the cookie's
// INKEUSERINFO, whose cookies complete the login cookie, and the nickname and
// avatar. Blocking; runs on a worker thread.
class InkeLiveStart
{
public:
    // The waits after stopping a broadcast and before asking again for the
    // push stream; [Limits] "inke.liveStopWaitMs" and "inke.pushRetryWaitMs"
    // replace them.
    struct Waits
    {
        int liveStopMs = 6000;
        int pushRetryMs = 1000;
        static Waits configured();
    };

    // The live-start record: "rtmp", "code", "roomUrl", "iconUrl", "uname",
    // "cookie" and "errorMsg" (the platform's msg when the push stream was
    // refused); all but "errorMsg" empty unless a push stream was found.
    // With one, "extra" holds the room name.
    static QString run(const QString &cookie, const QString &roomName, const Waits &waits = Waits::configured());

    // The INKEUSERINFO cookie's value, found by name and percent-decoded.
    static QString userInfoOf(const QString &cookie);
    // The stream name of a pull address: its last path part, before "?sign".
    static QString streamNameOf(const QString &pullUrl);
    // The pull address in a refused push-stream answer: its
    // "pull_stream_url" text wherever it stands, unescaped.
    static QString pullUrlInText(const QString &answer);
    // The cookie with the cookies of a cookie list (libcurl's lines, each
    // ended by ';') appended as "name=value;", from the line of inke_uid on;
    // nothing is appended when there is none.
    static QString withListedCookies(const QString &cookie, const QString &cookieList);
};
