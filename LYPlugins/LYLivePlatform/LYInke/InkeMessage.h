#pragma once

#include "LYJsonView.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Rara {

// One element of a chat frame's "ms" list: a JSON object whose "tp" names
// what it is, with the sender under "from". The sender's user id is not in
// the element but at the top of the frame's payload, so it travels along.
// A codec's message is a view of the frame's text, valid during the codec's
// call only.
class InkeMessage
{
public:
    InkeMessage() = default;
    InkeMessage(const QJsonObject &object, const QJsonValue &userId) : m_object(object), m_userId(userId) {}
    InkeMessage(const LYJsonView::Object &object, const LYJsonView::Value &userId)
        : m_inView(true), m_viewObject(object), m_viewUserId(userId)
    {
    }

    QJsonObject object() const { return m_inView ? m_viewObject.toQtObject() : m_object; }
    // The payload's top-level "userid" (undefined when it has none).
    QJsonValue userId() const { return m_inView ? m_viewUserId.toJsonValue() : m_userId; }
    // "tp" when it is a JSON string; anything else names no type.
    QString type() const
    {
        QString type;
        visit([&type](const auto &object, const auto &) {
            const auto value = object.value(QLatin1String("tp"));
            if (value.isString())
                type = value.toString();
        });
        return type;
    }

    // f(object, userId): an LYJsonView::Object and LYJsonView::Value, or a
    // QJsonObject and QJsonValue.
    template <typename F>
    void visit(F &&f) const
    {
        if (m_inView)
            f(m_viewObject, m_viewUserId);
        else
            f(m_object, m_userId);
    }

private:
    bool m_inView = false;
    QJsonObject m_object;
    QJsonValue m_userId;
    LYJsonView::Object m_viewObject;
    LYJsonView::Value m_viewUserId;
};

} // namespace Rara
