#pragma once

#include <QString>

// The live-start record a platform hands the host: push address, stream key,
// room, anchor, cookie, the channel setting it was given ("extra", always an
// object) and "errorMsg" (empty on success).
namespace LYLiveDataRecord {

// Which key a platform's first record carries beside the five shared ones.
enum class Start { WithErrorMsg, WithCookie };

// "rtmp", "code", "roomUrl", "iconUrl", "uname" and "errorMsg" (or "cookie")
// as empty texts, so that every record carries them whatever the outcome.
QString initial(Start start = Start::WithErrorMsg);

// What a successful start fills in.
struct Success
{
    QString rtmp;
    QString code;
    QString roomUrl;
    QString iconUrl;
    QString uname;
    QString cookie;
    QString channelSetting; // becomes "extra"; empty or unparsable gives {}
    // Only platforms whose live start asks for the channel choice set these.
    bool withChannelChoice = false;
    QString roomName;
    QString rtmpType;
};
void setSuccess(QString &record, const Success &success);
// Only the six texts of success ("rtmp" to "cookie"), nothing else.
void setTexts(QString &record, const Success &success);

// A channel choice as the compact JSON object {"roomName", "rtmpType"}.
QString channelChoice(const QString &roomName, const QString &rtmpType);

// "extra" := the channel setting as an object ({} when empty or unparsable).
void setExtra(QString &record, const QString &channelSetting);

// A failure: "errorMsg" := message (a text key or the platform's text).
void setError(QString &record, const QString &message);

} // namespace LYLiveDataRecord
