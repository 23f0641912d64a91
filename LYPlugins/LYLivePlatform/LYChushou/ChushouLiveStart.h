#pragma once

#include <QString>

#include <functional>
#include <optional>

// One live start on the web host ("chushou.web") with the login cookie,
// blocking, on a worker thread: the anchor page tells whether a broadcast
// runs (it is taken offline first), the channel choice is asked for when
// none was given, the anchor page read again gives the push data, and the
// online request announces the broadcast with its title and category.
namespace ChushouLiveStart {

// What the channel dialog gave back. Both "LYClose": it was closed with its
// close button.
struct Choice
{
    QString roomName;
    QString rtmpType;
};
// Runs the channel dialog on the anchor page with the cookie and waits for
// the user.
using AskChoice = std::function<Choice(const QString &anchorPageUrl, const QString &cookie)>;

// The pause before each of the two posts.
constexpr int kPauseMs = 500;

// The live-start record, or none when the user closed the channel dialog.
//
// The dialog is asked for only when nothing was chosen (type "-1", no
// title). A running broadcast's own title and category replace a given
// choice. Success: "rtmp", "code", "roomUrl", "iconUrl", "uname" (decoded),
// "errorMsg" empty, "cookie", "extra" {"roomName", "rtmpType"}. The
// platform's refusal: its "message" as "errorMsg", the rest empty. No push
// address or key, or a failed online request: the six texts empty.
std::optional<QString> run(const QString &cookie, QString roomName, QString rtmpType, const AskChoice &ask,
                           int pauseMs = kPauseMs);

} // namespace ChushouLiveStart
