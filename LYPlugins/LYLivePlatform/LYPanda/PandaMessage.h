#pragma once

#include "LYJsonView.h"

#include <QJsonObject>

namespace Rara {

// One message of the chat server: a JSON object whose "type" names what it
// is and whose "data" carries the sender and the content. A codec's message
// is a view of its text, valid during the codec's call only.
class PandaMessage
{
public:
    PandaMessage() = default;
    explicit PandaMessage(const QJsonObject &object) : m_message(object) {}
    explicit PandaMessage(const LYJsonMessage &message) : m_message(message) {}

    QJsonObject object() const { return m_message.toObject(); }
    const LYJsonMessage &message() const { return m_message; }

private:
    LYJsonMessage m_message;
};

} // namespace Rara
