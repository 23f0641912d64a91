#include "ChushouPoll.h"

#include "LYJsonText.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace Rara {

namespace {

QString textOf(const QJsonObject &object, QLatin1String key)
{
    return object.value(key).toString();
}

// A type is compared exactly: only a whole JSON number counts.
int typeOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return -1;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 2147483647.0)
        return -1;
    return int(d);
}

// A number, or a number's text; -1 for anything else.
double pointOf(const QJsonValue &value)
{
    bool ok = value.isDouble();
    const double d = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : -1.0;
}

ChushouItem itemOf(const QJsonObject &o)
{
    ChushouItem item;
    item.type = typeOf(o.value(QLatin1String("type")));
    const QJsonObject user = o.value(QLatin1String("user")).toObject();
    item.nickname = textOf(user, QLatin1String("nickname"));
    item.avatar = textOf(user, QLatin1String("avatar"));
    item.content = textOf(o, QLatin1String("content"));
    const QJsonObject gift =
        o.value(QLatin1String("metaInfo")).toObject().value(QLatin1String("gift")).toObject();
    item.giftName = textOf(gift, QLatin1String("name"));
    item.giftIcon = textOf(gift, QLatin1String("icon"));
    const QJsonValue id = gift.value(QLatin1String("id"));
    item.giftId = id.isDouble() || id.isString() ? LYJsonText::text(id) : QStringLiteral("-1");
    item.giftPoint = pointOf(gift.value(QLatin1String("point")));
    return item;
}

} // namespace

ChushouPoll ChushouPoll::decode(const QByteArray &reply)
{
    ChushouPoll poll;
    // A reply that repeats a key is refused like any unreadable one.
    QJsonObject whole;
    LYJsonText::parseObject(reply.constData(), reply.size(), &whole);
    const QJsonValue dataValue = whole.value(QLatin1String("data"));
    if (!dataValue.isObject())
        return poll;
    const QJsonObject data = dataValue.toObject();
    poll.readable = true;
    poll.breakpoint = data.value(QLatin1String("breakpoint")).toString();
    const QJsonArray items = data.value(QLatin1String("items")).toArray();
    poll.items.reserve(items.size());
    for (const QJsonValue &item : items)
        poll.items.append(itemOf(item.toObject()));
    return poll;
}

} // namespace Rara
