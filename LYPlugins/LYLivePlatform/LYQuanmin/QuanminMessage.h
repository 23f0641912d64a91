#pragma once

#include "LYJsonView.h"

#include <QByteArray>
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
    // The inner message's text, read up to its first zero byte; a view of
    // it when the framework's view reads it. A text that
    // LYJsonText::parseObject refuses (no object, a key named twice) gives
    // an empty message.
    static QuanminMessage fromText(const QByteArray &text);

    QJsonObject inner() const { return m_inView ? m_view.toQtObject() : m_inner; }
    // The sender ("user"); empty when missing or not an object.
    QJsonObject user() const { return inner().value(QLatin1String("user")).toObject(); }

    Kind kind() const { return m_kind; }
    // The type number of a gift (1 to 999999); 0 for every other kind.
    int giftType() const { return m_kind == Kind::Gift ? m_type : 0; }

    // f(inner), inner being an LYJsonView::Object or a QJsonObject.
    template <typename F>
    void visit(F &&f) const
    {
        if (m_inView)
            f(m_view.object());
        else
            f(m_inner);
    }

private:
    template <typename Object>
    void readKind(const Object &inner);

    bool m_inView = false;
    LYJsonView m_view;
    QJsonObject m_inner;
    Kind m_kind = Kind::Entry;
    int m_type = -1;
};

} // namespace Rara
