#pragma once

#include <QString>

// One live start against the platform's web host with the login cookie: the
// start request gives the push address and stream code, the user info the
// anchor's room, name and avatar. Blocking; runs on a worker thread.
class ZhanqiLiveStart
{
public:
    struct Timing
    {
        int userInfoAttempts = 3;   // the user info may lag behind the login
        int userInfoPauseMs = 2000; // after every attempt, the last one too
    };

    ZhanqiLiveStart() = default;
    explicit ZhanqiLiveStart(Timing timing) : m_timing(timing) {}

    // The live-start record. Without a push address and stream code it keeps
    // "rtmp", "code", "roomUrl", "iconUrl", "uname" and "cookie" empty and
    // has no "extra"; the record carries no "errorMsg" either way.
    QString run(const QString &cookie, const QString &channelSettingJson) const;

private:
    Timing m_timing{};
};
