#pragma once

#include <QString>

class LYCurlSimple;

// One live start on Douyu's web host, blocking the calling thread: opens the
// show when the room is not live yet, then reads the push address and stream
// key, the room address and the anchor's name and avatar. The result is one
// live-start record, a failure included ("errorMsg" set, the other keys as
// they were). Once the live code is read the start counts: a failed look-up
// of the name and avatar leaves only those two empty.
class DouyuLiveJob
{
public:
    // The text key of a live start that could not get the anchor's data.
    static QString failureKey() { return QStringLiteral("oneKeySteamingFailure"); }

    // cookie: the login cookie, name=value pairs each followed by ";".
    // channelSettingJson: the channel setting to report as "extra".
    QString run(const QString &cookie, const QString &channelSettingJson);

    // The cookie the requests sent after the room page: the login cookie
    // with "acf_ccn" appended once the job got that far.
    QString cookie() const { return m_cookie; }

private:
    QString m_cookie;
};
