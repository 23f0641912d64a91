/*
 * Reads the chat's two channel numbers out of a room page's text and checks whether a text can
 * serve as a room number.
 */
#include "HuyaRoomPage.h"

#include <QRegularExpression>

namespace HuyaRoomPage {

Numbers numbers(const QString &page)
{
    static const QRegularExpression id(QStringLiteral("\"id\":(.+?),\"sid\""));
    static const QRegularExpression sid(QStringLiteral("\"sid\":(.+?),\"channel\""));
    return Numbers{id.match(page).captured(1), sid.match(page).captured(1)};
}

bool isRoomNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
    if (!digits.match(text).hasMatch())
        return false;
    // Nineteen digits can still overflow: 9223372036854775808 passes the pattern but fails here.
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok && value > 0;
}

} // namespace HuyaRoomPage
