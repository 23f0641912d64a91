/*
 * Carries out one live start as a straight sequence of requests, with the result record made at
 * the beginning. The first reading of the anchor page gives the anchor's name and tells whether a
 * broadcast has to be taken offline; the second gives the push data for the online request. Each
 * early exit returns the record still unfilled or with the platform's message in it, except a
 * closed channel dialog, which returns none. The pauses also serve as the points where a stopping
 * worker leaves before a post.
 */
#include "ChushouLiveStart.h"

#include "ChushouAnchorPage.h"
#include "ChushouWebAddress.h"
#include "LYCurlSimple.h"
#include "LYJobThread.h"
#include "LYLiveDataRecord.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYWebRequest.h"

namespace ChushouLiveStart {

namespace {

const QString kClose = QStringLiteral("LYClose");

QString anchorPage(LYCurlSimple &curl, const QString &url, const QString &cookie)
{
    const QString page = curl.GetSimple(url, cookie.toUtf8().toStdString(), nullptr);
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "live start: anchor page failed:" << curl.lastErrorString();
    return page;
}

// The reply's body, or nothing when the transfer failed (logged with its
// error text).
std::optional<QString> post(const QString &path, const QString &body, const QString &cookie, const char *failure)
{
    const LYWebRequest::Reply reply =
        LYWebRequest::post(ChushouWebAddress::webUrl(path), body.toUtf8(), cookie.toUtf8().toStdString());
    if (!reply.ok()) {
        LY_SLOG << failure << reply.error;
        return std::nullopt;
    }
    return reply.body;
}

} // namespace

std::optional<QString> run(const QString &cookie, QString roomName, QString rtmpType, const AskChoice &ask,
                           int pauseMs)
{
    QString record = LYLiveDataRecord::initial(LYLiveDataRecord::Start::WithErrorMsg);
    const QString anchorUrl = ChushouWebAddress::anchorPageUrl();
    if (anchorUrl.isEmpty()) {
        LY_SLOG << "live start: no web host (services.ini chushou.web)";
        return record;
    }
    LYCurlSimple curl;
    // A failed reading is not an exit here: without a live flag the start goes on as if no
    // broadcast ran, and the check of the push data decides later.
    const QString firstPage = anchorPage(curl, anchorUrl, cookie);
    const QString rawNickname = ChushouAnchorPage::rawNickname(firstPage);
    const QString nickname = ChushouAnchorPage::decoded(rawNickname);
    if (ChushouAnchorPage::liveFlag(firstPage) == QLatin1String("true")) {
        LY_SLOG << "live start: a broadcast runs; taking it offline";
        // A given choice such as "Game" with "Title" is replaced by the running broadcast's own.
        // The pair "-1" and no title is left as it is, because the test below needs it to ask for
        // the channel.
        if (rtmpType != QLatin1String("-1") && !roomName.isEmpty()) {
            roomName = ChushouAnchorPage::title(firstPage);
            rtmpType = ChushouAnchorPage::game(firstPage);
        }
        if (!Rara::LYJobThread::pause(pauseMs)) {
            LY_SLOG << "live start: stopped before taking the broadcast offline";
            return record;
        }
        const std::optional<QString> reply = post(
            QStringLiteral("/obs-room/offline.htm"),
            ChushouWebAddress::formBody({{QStringLiteral("roomName"), nickname}}), cookie, "stop live Fail!");
        // A failed offline request is logged by post() and does not end the start.
        if (reply)
            LY_SLOG << QStringLiteral("live start: offline answered with %1 characters").arg(reply->size());
    }

    if (rtmpType == QLatin1String("-1") && roomName.isEmpty()) {
        // With nobody to ask, the start ends like one whose dialog was closed.
        const Choice choice = ask ? ask(anchorUrl, cookie) : Choice{kClose, kClose};
        roomName = choice.roomName;
        rtmpType = choice.rtmpType;
        LY_SLOG << QStringLiteral("live start: channel choice %1 / %2").arg(rtmpType, roomName);
        // Both texts must match, so a title that happens to be "LYClose" does not cancel the
        // start.
        if (roomName == kClose && rtmpType == kClose) {
            LY_SLOG << "live start: the channel dialog was closed; no live start";
            return std::nullopt;
        }
    }

    // Read again because the first page may predate the offline request and the user's time in the
    // dialog.
    const QString secondPage = anchorPage(curl, anchorUrl, cookie);
    const ChushouAnchorPage::PushData push =
        ChushouAnchorPage::pushData(secondPage, ChushouWebAddress::roomPagePrefix(), rawNickname);
    // Lengths only: the address carries the key, and the key is a secret.
    LY_SLOG << QStringLiteral("live start: push address of %1, key of %2 characters")
                   .arg(push.rtmp.size())
                   .arg(push.streamKey.size());
    if (push.rtmp.size() <= 7 || push.streamKey.isEmpty()) {
        LY_SLOG << "get stream code Fail!";
        return record;
    }

    if (!Rara::LYJobThread::pause(pauseMs)) {
        LY_SLOG << "live start: stopped before going online";
        return record;
    }
    const std::optional<QString> reply =
        post(QStringLiteral("/obs-room/online.htm"),
             ChushouWebAddress::formBody({{QStringLiteral("gameName"), rtmpType},
                                          {QStringLiteral("roomName"), roomName},
                                          {QStringLiteral("categoryName"), rtmpType},
                                          {QStringLiteral("liveSourceId"), push.liveSourceId}}),
             cookie, "get stream code Fail!");
    if (!reply)
        return record;
    // A message in the reply means refusal; a reply without one is taken as accepted.
    const QString message = LYResolveJson::instance()->getString(*reply, QStringLiteral("message"));
    if (!message.isEmpty()) {
        LY_SLOG << "live start: refused:" << message;
        LYLiveDataRecord::setError(record, message);
        return record;
    }
    LYLiveDataRecord::Success success;
    success.rtmp = push.rtmp;
    success.code = push.streamKey;
    success.roomUrl = push.roomUrl;
    success.iconUrl = push.avatar;
    success.uname = nickname;
    success.cookie = cookie;
    // Holds the title and category actually announced, which may come from the running broadcast
    // or the dialog instead of the arguments.
    success.channelSetting = LYLiveDataRecord::channelChoice(roomName, rtmpType);
    LYLiveDataRecord::setSuccess(record, success);
    LY_SLOG << "live start: push address and stream code obtained";
    return record;
}

} // namespace ChushouLiveStart
