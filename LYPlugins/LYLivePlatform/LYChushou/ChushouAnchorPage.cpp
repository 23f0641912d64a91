/*
 * Cuts single values out of the anchor page's HTML with lazy regular expressions instead of
 * parsing it. The one-value scans go through first(), while the stream key is found by walking the
 * table cells in order. A pattern that does not match yields an empty text, not an error, so the
 * caller has to judge the result.
 */
#include "ChushouAnchorPage.h"

#include "LYHtmlText.h"

#include <QRegularExpression>
#include <QStringList>

namespace ChushouAnchorPage {

namespace {

// Capture group 1 of the first match; empty when none.
QString first(const QString &page, const QString &pattern)
{
    // The newline verb counts only at the very start of a pattern, so it is put in front here.
    // With it the dot stops at a CR as well as at an LF.
    const QRegularExpression re(QStringLiteral("(*ANYCRLF)") + pattern);
    return re.match(page).captured(1);
}

bool isLabelCell(const QString &cell)
{
    return cell.size() == 7 && cell.startsWith(QLatin1String("OBS"));
}

} // namespace

QString decoded(const QString &text)
{
    return LYHtmlText::decodeReferencesInText(text);
}

QString rawNickname(const QString &page)
{
    return first(page, QStringLiteral("data-nicename=(.+?) data-token="));
}

QString liveFlag(const QString &page)
{
    return first(page, QStringLiteral("var isLive=(.+?);"));
}

QString title(const QString &page)
{
    return decoded(first(page, QStringLiteral("value=(.+?)  id=\"liveTitle\"/>")));
}

QString game(const QString &page)
{
    return decoded(first(page, QStringLiteral("liveStatusGameName\">(.+?)</span>")));
}

QString streamKeyOf(const QString &page)
{
    const QStringList cells = LYHtmlText::allMatches(page, QStringLiteral("<td>(.+?)</td>"));
    bool afterLabel = false;
    // Cells "a", "OBSabcd", "OBSefgh", "k1" give "k1": "a" comes before a label, and the second
    // label is passed over.
    for (const QString &cell : cells) {
        if (isLabelCell(cell))
            afterLabel = true;
        else if (afterLabel)
            return cell;
    }
    return QString();
}

PushData pushData(const QString &page, const QString &roomPagePrefix, const QString &rawNickname)
{
    PushData data;
    // Both texts come from outside: taken literally, never as patterns.
    data.avatar = first(page, QStringLiteral("img src=(.+?) alt=") + QRegularExpression::escape(rawNickname))
                      .remove(QLatin1Char('"'));
    const QString roomId = first(page, QStringLiteral("<td>") + QRegularExpression::escape(roomPagePrefix)
                                           + QStringLiteral("(.+?)\\.htm</td>"));
    if (!roomPagePrefix.isEmpty())
        data.roomUrl = roomPagePrefix + roomId + QStringLiteral(".htm");
    data.rtmp = QStringLiteral("rtmp://") + first(page, QStringLiteral("<td>rtmp://(.+?)</td>"));
    data.streamKey = streamKeyOf(page);
    data.liveSourceId =
        first(page, QStringLiteral("id=\"liveSourceId\" value=(.+?)/>")).remove(QLatin1Char('"'));
    return data;
}

} // namespace ChushouAnchorPage
