/*
 * Picks single values out of text fetched elsewhere: quoted members out of a room page's script by
 * pattern, and one string out of a JSON reply. Whatever is not found comes back empty, so callers
 * test the result.
 */
#include "WyccRoomPage.h"

#include "LYJsonText.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace WyccRoomPage {

namespace {

QString firstMatch(const QString &page, const char *member)
{
    // The shortest value up to the next single quote, on one line.
    const QRegularExpression re(QStringLiteral("%1s{0,}: '(.+?)'").arg(QLatin1String(member)));
    // The optional s accepts both spellings: "roomIds: '123'" and "roomId: '123'" each give 123.
    const QRegularExpressionMatch m = re.match(page);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

Numbers numbers(const QString &page)
{
    Numbers n;
    n.roomId = firstMatch(page, "roomId");
    n.gameType = firstMatch(page, "gameType");
    n.subcId = firstMatch(page, "subcId");
    n.anchorId = firstMatch(page, "anchorId");
    return n;
}

QString uuid(const QString &reply)
{
    const QByteArray utf8 = reply.toUtf8();
    QJsonObject object;
    if (!LYJsonText::parseObject(utf8.constData(), utf8.size(), &object))
        return QString();
    const QJsonValue v = object.value(QLatin1String("uuid"));
    return v.isString() ? v.toString() : QString();
}

} // namespace WyccRoomPage
