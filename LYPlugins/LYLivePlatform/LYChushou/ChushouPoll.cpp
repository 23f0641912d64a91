#include "ChushouPoll.h"

#include "LYJsonText.h"
#include "LYJsonView.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace Rara {

namespace {

// Replies are read from a view of their text or, for the forms the view
// leaves to Qt's parser, from a QJsonObject: the same code for both.
template <typename Object>
QString textOf(const Object &object, QLatin1String key)
{
    return object.value(key).toString();
}

// A type is compared exactly: only a whole JSON number counts.
template <typename Value>
int typeOf(const Value &value)
{
    if (!value.isDouble())
        return -1;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 2147483647.0)
        return -1;
    return int(d);
}

// A number, or a number's text; -1 for anything else.
template <typename Value>
double pointOf(const Value &value)
{
    bool ok = value.isDouble();
    const double d = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : -1.0;
}

template <typename Object>
ChushouItem itemOf(const Object &o)
{
    ChushouItem item;
    item.type = typeOf(o.value(QLatin1String("type")));
    const auto user = o.value(QLatin1String("user")).toObject();
    item.nickname = textOf(user, QLatin1String("nickname"));
    item.avatar = textOf(user, QLatin1String("avatar"));
    item.content = textOf(o, QLatin1String("content"));
    const auto gift = o.value(QLatin1String("metaInfo")).toObject().value(QLatin1String("gift")).toObject();
    item.giftName = textOf(gift, QLatin1String("name"));
    item.giftIcon = textOf(gift, QLatin1String("icon"));
    const auto id = gift.value(QLatin1String("id"));
    item.giftId = id.isDouble() || id.isString() ? LYJsonText::text(id) : QStringLiteral("-1");
    item.giftPoint = pointOf(gift.value(QLatin1String("point")));
    return item;
}

template <typename Object>
void readPoll(const Object &whole, ChushouPoll *poll)
{
    const auto dataValue = whole.value(QLatin1String("data"));
    if (!dataValue.isObject())
        return;
    const auto data = dataValue.toObject();
    poll->readable = true;
    poll->breakpoint = data.value(QLatin1String("breakpoint")).toString();
    const auto items = data.value(QLatin1String("items")).toArray();
    poll->items.reserve(items.size());
    for (const auto &item : items)
        poll->items.append(itemOf(item.toObject()));
}

} // namespace

ChushouPoll ChushouPoll::decode(const QByteArray &reply)
{
    ChushouPoll poll;
    // A reply that repeats a key is refused like any unreadable one.
    LYJsonView::withObject(reply.constData(), reply.size(), [&poll](const auto &whole) { readPoll(whole, &poll); });
    return poll;
}

} // namespace Rara
