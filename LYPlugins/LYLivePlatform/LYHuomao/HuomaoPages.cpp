/*
 * Extracts single values from the platform's HTML and JSON by text search, without parsing the
 * HTML as a document. Most page readers cut out a stretch around a fixed marker and then capture
 * the value inside it; human-readable texts go through decodeEntities afterwards. What is not
 * found comes back empty, so callers test for emptiness and not for an error. The markers are the
 * site's own markup, so a change there shows up as empty results.
 */
#include "HuomaoPages.h"

#include "LYHtmlText.h"
#include "LYJsonObjectScanner.h"
#include "LYJsonText.h"
#include "LYResolveJson.h"

#include <QRegularExpression>
#include <QUrl>

namespace HuomaoPages {

namespace {

// Gives the first group of the first match. Unless the options say otherwise, "." stops at a line
// end, so a pattern matches within one line only.
QString capture(const QString &text, const QString &pattern,
                QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern, options).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The text of the textarea named name, over all its lines: the channel
// dialog sends it back, and a text cut at its first line end would replace
// the room's own.
QString textArea(const QString &page, const QString &name)
{
    // Two steps, since other attributes may follow the name: from textarea name="notice"
    // rows="3">Hi</textarea> the first capture takes rows="3">Hi</ and the second takes Hi. An
    // empty textarea gives an empty text.
    const QString area = capture(page, QStringLiteral("textarea name=\"%1\"(.+?)textarea>").arg(name),
                                 QRegularExpression::DotMatchesEverythingOption);
    return decodeEntities(capture(area, QStringLiteral(">(.+?)<"), QRegularExpression::DotMatchesEverythingOption));
}

} // namespace

QString roomAddress(const QString &settingsPage)
{
    return decodeEntities(capture(settingsPage, QStringLiteral("<a href=\"(.+?)\" class=\"enter-room")));
}

QString pushKey(const QString &settingsPage)
{
    const int at = settingsPage.indexOf(QLatin1String("liu-box"));
    if (at < 0)
        return QString();
    // The closing quote must lie within the 80 characters too: a value running past them gives an
    // empty key, not a shortened one.
    return capture(settingsPage.mid(at, 80), QStringLiteral("value=\"(.+?)\""));
}

QString currentTitle(const QString &settingsPage)
{
    // Narrowing to the stretch between the two attributes keeps the value of another input from
    // being taken as the title.
    const QString input = capture(settingsPage, QStringLiteral("placeholder=(.+?)onblur="));
    return decodeEntities(capture(input, QStringLiteral("value=\"(.+?)\"")));
}

QString currentCategory(const QString &settingsPage)
{
    const int at = settingsPage.indexOf(QLatin1String("commit-button"));
    if (at < 0)
        return QString();
    return capture(settingsPage.mid(at, at + 70), QStringLiteral("value=\"(.+?)\""));
}

QList<Category> categories(const QString &settingsPage)
{
    QList<Category> list;
    const QStringList items = LYHtmlText::allMatches(settingsPage, QStringLiteral("jq_game_list\" (.+?)/a></li>"));
    // An item such as gid="7">Chess< gives the name Chess and the key 7. The key's pattern ends at
    // the quote and bracket together, so gid has to be the last attribute of its tag.
    for (const QString &item : items)
        list.append({decodeEntities(capture(item, QStringLiteral(">(.+?)<"))), capture(item, QStringLiteral("gid=\"(.+?)\">"))});
    return list;
}

QString notice(const QString &settingsPage)
{
    return textArea(settingsPage, QStringLiteral("notice"));
}

QString introduction(const QString &settingsPage)
{
    return textArea(settingsPage, QStringLiteral("content"));
}

QJsonObject channelInfo(const QString &roomPage)
{
    const int marker = roomPage.indexOf(QLatin1String("channelOneInfo"));
    if (marker < 0)
        return QJsonObject();
    const int open = roomPage.indexOf(QLatin1Char('{'), marker);
    if (open < 0)
        return QJsonObject();
    // The whole object, braces in its strings included: "};" may stand
    // inside a value.
    QJsonObject found;
    // The callback has to halt the scanner that is constructed with it, so it reaches the scanner
    // through this pointer, which must be set before feed. Halting after the first object keeps
    // later objects on the page from replacing it.
    Rara::LYJsonObjectScanner *self = nullptr;
    Rara::LYJsonObjectScanner scanner(
        [&found, &self](const char *object, int size) {
            LYJsonText::parseObject(object, size, &found);
            self->halt();
        },
        []() {});
    self = &scanner;
    scanner.feed(roomPage.mid(open).toUtf8());
    return found;
}

QString roomNumber(const QString &room)
{
    const QUrl url(room, QUrl::StrictMode);
    const QString where = url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty() ? url.path() : room;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("/[0-9]{1,15}")).match(where);
    return match.hasMatch() ? match.captured(0).mid(1) : QString();
}

QString roomFigures(const QString &channelInfoAnswer)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QString data = json->getObject(channelInfoAnswer, QStringLiteral("data"));
    QString record;
    json->setString(record, QStringLiteral("attention"), json->getInt(data, QStringLiteral("desrc_count")));
    json->setString(record, QStringLiteral("online"), json->getInt(data, QStringLiteral("views")));
    json->setString(record, QStringLiteral("weight"), json->getInt(data, QStringLiteral("experience")));
    json->setString(record, QStringLiteral("isLive"), json->getInt(data, QStringLiteral("is_live")));
    return record;
}

QString decodeEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    // The digit limits keep both conversions within 32 bits.
    static const QRegularExpression reference(
        QStringLiteral("&(?:#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6})|(amp|lt|gt|quot|apos|nbsp));"));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        uint code = 0;
        if (m.capturedLength(1))
            code = m.captured(1).toUInt();
        else if (m.capturedLength(2))
            code = m.captured(2).toUInt(nullptr, 16);
        else {
            // The pattern lets six names through, so the last branch can only be nbsp, the
            // no-break space.
            const QString name = m.captured(3);
            code = name == QLatin1String("amp") ? '&'
                : name == QLatin1String("lt")   ? '<'
                : name == QLatin1String("gt")   ? '>'
                : name == QLatin1String("quot") ? '"'
                : name == QLatin1String("apos") ? '\''
                                                : 0xA0;
        }
        // No character for 0, surrogates or beyond Unicode: left as written.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            continue;
        // A reference skipped above did not move last, so it is copied here with the text before
        // the next one: "a&#0;&lt;" becomes "a&#0;<". Replaced text is not scanned again, so
        // "&amp;lt;" ends as "&lt;".
        out += text.midRef(last, m.capturedStart() - last);
        out += QString::fromUcs4(&code, 1);
        last = m.capturedEnd();
    }
    out += text.midRef(last);
    return out;
}

} // namespace HuomaoPages
