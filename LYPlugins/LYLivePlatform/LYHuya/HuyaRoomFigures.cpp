/*
 * Cuts the follower and viewer counts out of a room page's HTML by pattern and packs them, with a
 * live flag, into a room-figures record.
 */
#include "HuyaRoomFigures.h"

#include "LYDanMuRecord.h"

#include <QRegularExpression>

namespace HuyaRoomFigures {

QString fromPage(const QString &page)
{
    // The lazy match ends at the first closing tag; a pattern that finds nothing gives an empty
    // figure.
    static const QRegularExpression attention(QStringLiteral("id=\"activityCount\">(.+?)</div>"));
    static const QRegularExpression online(QStringLiteral(" id=\"live-count\">(.+?)</em>"));
    static const QLatin1String offlineMarker("<span class=\"host-prevStartTime\"><i></i><span>");
    QString viewers = online.match(page).captured(1);
    viewers.remove(QLatin1Char(','));
    return LYDanMuRecord::writeRoomInfo(attention.match(page).captured(1), viewers, QString(),
                                        page.contains(offlineMarker) ? QStringLiteral("0") : QStringLiteral("1"));
}

} // namespace HuyaRoomFigures
