#pragma once

#include <QString>

// What the logged-in user's account page (/user/info/ on the web host) says:
// the anchor state after the last "<div class=\"pc-anchor\">", the user's
// CC number, avatar and nickname.
namespace WyccAccountPage {

struct Account
{
    bool certified = false; // a web-certified anchor
    QString ccId;           // digits only, else empty
    QString avatar;
    QString nick;
};

Account read(const QString &page);

// The 50 characters after the last anchor-state block, cut before a link,
// without "\r\n\t\t": what the certified text is compared with.
QString anchorState(const QString &page);

} // namespace WyccAccountPage
