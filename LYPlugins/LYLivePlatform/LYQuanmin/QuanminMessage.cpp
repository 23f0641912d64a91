#include "QuanminMessage.h"

#include "LYJsonText.h"

#include <QJsonValue>

#include <cmath>

namespace Rara {

namespace {
constexpr int kLastGiftType = 999999;
} // namespace

QuanminMessage::QuanminMessage(const QJsonObject &inner) : m_inner(inner)
{
    readKind(m_inner);
}

QuanminMessage QuanminMessage::fromText(const QByteArray &text)
{
    QuanminMessage message;
    if (message.m_view.read(text)) {
        message.m_inView = true;
        message.readKind(message.m_view.object());
        return message;
    }
    // Refused by the kit's reader (no object, or a key named twice): no
    // object, an empty message.
    const int zero = text.indexOf('\0');
    QJsonObject inner;
    LYJsonText::parseObject(text.constData(), zero < 0 ? text.size() : zero, &inner);
    return QuanminMessage(inner);
}

template <typename Object>
void QuanminMessage::readKind(const Object &inner)
{
    // The type names what a message is, so it is read exactly: only a JSON
    // number counts, and one that is not a whole number names nothing.
    const auto type = inner.value(QLatin1String("type"));
    if (!type.isDouble()) {
        m_kind = Kind::Entry;
        return;
    }
    const double n = type.toDouble();
    if (std::floor(n) != n || std::fabs(n) > double(kLastGiftType) + 1) {
        m_kind = Kind::Unknown;
        return;
    }
    m_type = int(n);
    if (m_type == 0)
        m_kind = Kind::Chat;
    else if (m_type > 0 && m_type <= kLastGiftType)
        m_kind = Kind::Gift;
    else if (m_type == -1)
        m_kind = Kind::Entry;
    else
        m_kind = Kind::Unknown;
}

} // namespace Rara
