#pragma once

#include <QString>

#include <functional>

// One live start with the login cookie. Blocking; runs on a worker thread.
//
// The user API host ("longzhu.user") names the anchor
// (/user/getcurrentuserinfo?with=9163: uid, username, avatar) and its room
// (/user/spaceheader?userid=<uid>: room.domain). The room's anchor-settings
// page (<"longzhu.anchor">/<domain>/Play/Live) is read; when it shows a stream
// key already, its present title and category are posted back first. Without
// a title and a category the user is asked for them (the channel dialog);
// closing the dialog ends the start without a record. The choice is posted
// ("liveStreamType=12&BoardCastTitle=<title>&lines=12&gameId=<category>",
// values encoded) and the page, read again, gives the push address and the
// stream code.
class LongzhuLiveStart
{
public:
    // Shows the channel dialog for the settings page and the cookie and gives
    // its choice: {"roomName", "rtmpType"}, both "LYClose" when it was closed.
    using AskChoice = std::function<QString(const QString &settingsUrl, const QString &cookie)>;

    static constexpr int kBeforeSetMs = 500;  // before the choice is posted
    static constexpr int kBeforeReadMs = 300; // before the page is read again
    struct Pauses
    {
        int beforeSetMs = kBeforeSetMs;
        int beforeReadMs = kBeforeReadMs;
    };

    // The live-start record: "rtmp", "code", "roomUrl" (<"longzhu.room">/<domain>),
    // "iconUrl", "uname", "cookie" and "extra" {"roomName", "rtmpType",
    // "roomId": domain}. Without a push address, a stream code, a room
    // address or a name the six are empty and there is no "extra". Empty
    // (no record at all) when the user closed the channel dialog.
    static QString run(const QString &cookie, const QString &roomName, const QString &rtmpType,
                       const AskChoice &ask, const Pauses &pauses);

    // What the settings page shows.
    static QString streamKeyOf(const QString &page);
    // The stream key, "&" and the query that follows it on the page.
    static QString streamCodeOf(const QString &page);
    // The push address, without its final "/".
    static QString pushAddressOf(const QString &page);
    static QString titleOf(const QString &page);
    static QString checkedGameOf(const QString &page);

    // The form body of a setting; every value encoded.
    static QString settingBody(const QString &title, const QString &gameId, bool withLines);
};
