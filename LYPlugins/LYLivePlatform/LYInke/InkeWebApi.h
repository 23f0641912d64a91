#pragma once

#include <QJsonObject>
#include <QString>

class LYCurlSimple;

// The platform's requests that more than one part of the plug-in makes.
// Blocking; run them on worker threads.
namespace InkeWebApi {

// The room share on the web API host ("inke.webapi"): GET
// /web/live_share_pc?<room query>, without a cookie. Its "data" object; empty
// when there is no address, the request failed or the reply is unreadable.
// what names the caller in the log, which gets the reply's length only.
QJsonObject liveShare(const QString &roomQuery, const char *what);

// POST path on the open API host ("inke.openapi") with the form body (its
// values encoded already) and the login cookie. The answer's body, or the
// transfer's error text when it failed (then false). Neither the cookie nor
// the answer, which names the stream, reaches the log.
bool postOpenApi(LYCurlSimple &curl, const QString &path, const QString &body, const QString &cookie,
                 QString *answer);

// The push-stream request's body: id=&screen_orientation=<o>&name=<name>&gps_position=
QString pullStreamBody(const QString &orientation, const QString &name);

// "VideoOutPutType"/"videoVH" of <app-data>/Deveruv/config.ini, which the
// main program writes; empty when the file or key is missing.
QString videoVH();
// "landscape" for "1", "portrait" for anything else.
QString orientationOf(const QString &videoVH);

} // namespace InkeWebApi
