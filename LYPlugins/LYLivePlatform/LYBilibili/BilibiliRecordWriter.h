#pragma once

#include "LYJsonView.h"

#include <QJsonObject>
#include <QString>

#include <functional>

namespace Rara {

// Turns the chat server's messages (by their "cmd", compared exactly) into
// chat records and lines:
//   DANMU_MSG       chat record (kind 4)
//   SEND_GIFT       gift record (kind 9), named and priced by the message
//   WELCOME         entry line (kind 1), then entry record (kind 10)
//   WELCOME_GUARD   entry line (kind 1), then entry record (kind 10)
//   ROOM_BLOCK_MSG  "<uname>被禁言." as a plain line of kind 4
// Every other message gives nothing. Ids, levels, counts and prices are
// read as number or text.
class BilibiliRecordWriter
{
public:
    // Receives each record or line with its DanMuKind.
    using Sink = std::function<void(const QString &text, int kind)>;

    explicit BilibiliRecordWriter(Sink sink);

    void write(const LYJsonMessage &message) const;
    void write(const QJsonObject &message) const;

private:
    // Object: a QJsonObject or an LYJsonView::Object.
    template <typename Object>
    void writeAny(const Object &message) const;
    template <typename Object>
    void writeChat(const Object &message) const;
    template <typename Object>
    void writeGift(const Object &data) const;
    template <typename Object>
    void writeWelcome(const Object &data) const;
    template <typename Object>
    void writeGuard(const Object &data) const;
    template <typename Object>
    void writeBlock(const Object &message) const;

    Sink m_sink;
    // The entry texts, looked up once.
    QString m_master;
    QString m_vipMaster;
    QString m_captain;
    QString m_intoRoom;
};

} // namespace Rara
