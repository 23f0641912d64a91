#pragma once

#include <QString>

// One live start with the login cookie: the push key and the room's address
// from the streamer's room-settings page, the nickname and avatar from the
// room page. Blocking HTTP: call it on a worker thread.
namespace HuomaoLiveStart {

// The live-start record: "rtmp" (the ingest host's push address), "code",
// "roomUrl", "iconUrl", "uname", "errorMsg" (empty), "cookie" and "extra"
// {"roomName", "rtmpType"} when the key, the room and the nickname were
// found; otherwise only the six first members, all empty.
QString run(const QString &cookie, const QString &roomName, const QString &rtmpType);

} // namespace HuomaoLiveStart
