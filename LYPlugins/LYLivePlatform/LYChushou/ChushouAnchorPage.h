#pragma once

#include <QString>

// What the live start and the channel dialog read from the anchor page
// (<web host>/anchor/obs.htm). Pure text scans, no transport.
namespace ChushouAnchorPage {

// Double quotes removed and decimal character references decoded, as the
// page writes its texts.
QString decoded(const QString &text);

// The anchor's name as the page writes it, quotes included (the avatar is
// found by it): between "data-nicename=" and " data-token=".
QString rawNickname(const QString &page);
// "true" while a broadcast runs: the text of "var isLive=...;".
QString liveFlag(const QString &page);
// The running broadcast's title and category, decoded; empty when missing.
QString title(const QString &page);
QString game(const QString &page);

// What the second reading of the page gives for a new broadcast.
struct PushData
{
    QString avatar;       // the anchor's picture, found by the name
    QString roomUrl;      // <web host>/room/<id>.htm
    QString rtmp;         // "rtmp://" + the address cell
    QString streamKey;    // a secret: never logged
    QString liveSourceId;
};
// roomPagePrefix: <web host>/room/, taken literally; rawNickname as
// rawNickname() read it, taken literally.
PushData pushData(const QString &page, const QString &roomPagePrefix, const QString &rawNickname);

// The cell after the first label cell (7 characters beginning with "OBS")
// that is no label cell itself; empty when there is none.
QString streamKeyOf(const QString &page);

} // namespace ChushouAnchorPage
