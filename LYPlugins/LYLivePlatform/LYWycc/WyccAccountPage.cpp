/*
 * Picks the account's fields out of the page by text search, without parsing its HTML or script.
 * Each field has its own pattern, so one that is not found stays empty and leaves the others as
 * they are.
 */
#include "WyccAccountPage.h"

#include "LYTranslation.h"

#include <QRegularExpression>

namespace WyccAccountPage {

namespace {

QString firstMatch(const QString &page, const QString &pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(page);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString anchorState(const QString &page)
{
    static const QString block = QStringLiteral("<div class=\"pc-anchor\">");
    const int at = page.lastIndexOf(block);
    if (at < 0)
        return QString();
    // The 50 characters may run into the link that follows the state, hence the cut; read()
    // compares for equality, so the line break with its tabs has to go too.
    QString state = page.mid(at + block.size(), 50);
    const int link = state.indexOf(QLatin1String("<a href="));
    if (link >= 0)
        state.truncate(link);
    state.remove(QStringLiteral("\r\n\t\t"));
    return state;
}

Account read(const QString &page)
{
    Account a;
    // An empty page has an empty state, which would equal an empty translation.
    a.certified = !page.isEmpty()
        && anchorState(page) == LYTranslation::instance()->getTranlation(QStringLiteral("LYIsWebAnchor"));
    const QString id = firstMatch(page, QStringLiteral("config.myCcId = (.+?);")).trimmed();
    // The number becomes a path on the web host: digits only.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    if (digits.match(id).hasMatch())
        a.ccId = id;
    a.avatar = firstMatch(page, QStringLiteral("<div class=\"middle-photo\"><img src=\"(.+?)\" alt=\"\"></div>"));
    a.nick = firstMatch(page, QStringLiteral("config.myNick = '(.+?)';"));
    return a;
}

} // namespace WyccAccountPage
