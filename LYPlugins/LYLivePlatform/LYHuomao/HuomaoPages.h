#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// What the plug-in reads out of the platform's pages and API answers, apart
// from the requests: the streamer's room-settings page, a room page and the
// channel API's answers.
namespace HuomaoPages {

struct Category
{
    QString name; // as shown, entities decoded
    QString gid;  // the key the platform takes back
};

// Room-settings page: the address of the streamer's room ("enter-room" link),
// as written in the page.
QString roomAddress(const QString &settingsPage);
// Room-settings page: the push key, the first value="..." within 80
// characters of the first "liu-box"; empty without that marker.
QString pushKey(const QString &settingsPage);
// Room-settings page: the room's present title, category key, the category
// list in page order, and the notice and introduction texts (which may run
// over several lines). Texts come with their HTML entities decoded.
QString currentTitle(const QString &settingsPage);
QString currentCategory(const QString &settingsPage);
QList<Category> categories(const QString &settingsPage);
QString notice(const QString &settingsPage);
QString introduction(const QString &settingsPage);

// Room page: the "channelOneInfo" object the page's script holds; empty when
// it is missing or no JSON object.
QJsonObject channelInfo(const QString &roomPage);

// The room number of a room string: the first "/" followed by digits (up to
// 15 of them) in its path (in the whole text when it is no address with a
// host); empty when there is none.
QString roomNumber(const QString &room);

// The room-figures record of a channel-information answer: "attention",
// "online", "weight" and "isLive" from "data"'s "desrc_count", "views",
// "experience" and "is_live"; "-1" for what is missing or no number.
QString roomFigures(const QString &channelInfoAnswer);

// HTML character references (named &amp; &lt; &gt; &quot; &apos; &nbsp;,
// decimal and hexadecimal) replaced by their characters; others stay.
QString decodeEntities(const QString &text);

} // namespace HuomaoPages
