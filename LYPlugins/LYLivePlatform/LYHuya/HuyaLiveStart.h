#pragma once

#include <QString>

// One live start on the user-centre host with the login cookie: the push
// address and stream key of a stream already open, or of one opened here.
// Blocking HTTP: call it on a worker thread.
namespace HuyaLiveStart {

// The live-start record; "extra" {"roomName", "rtmpType"} only when the
// stream was already open. Every member empty when no push address came.
QString run(const QString &cookie, const QString &roomName, const QString &rtmpType);

// What a stream's user-centre pages tell, read apart from the requests.
QString uidOf(const QString &cookie);
QString yyOf(const QString &userCentrePage);
QString nameOf(const QString &userCentrePage);

} // namespace HuyaLiveStart
