#pragma once

#include <QJsonObject>
#include <QString>

namespace Rara {

// One chat message: the inner message that a server frame carries as the
// text of its "chat"."json" member, read as a JSON object (empty when that
// text is missing or is no object).
class QuanminMessage
{
public:
    // What the message is, by its "type": 0 chat, 1 to 999999 a gift (the
    // number names it), and a missing or non-number type an entry.
    enum class Kind { Chat, Gift, Entry, Unknown };

    QuanminMessage() = default;
    explicit QuanminMessage(const QJsonObject &inner);

    const QJsonObject &inner() const { return m_inner; }
    // The sender ("user"); empty when missing or not an object.
    QJsonObject user() const { return m_inner.value(QLatin1String("user")).toObject(); }

    Kind kind() const { return m_kind; }
    // The type number of a gift (1 to 999999); 0 for every other kind.
    int giftType() const { return m_kind == Kind::Gift ? m_type : 0; }

private:
    QJsonObject m_inner;
    Kind m_kind = Kind::Entry;
    int m_type = -1;
};

} // namespace Rara
