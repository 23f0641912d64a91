#pragma once

#include "LYGiftLoader.h"
#include "LYHostQueue.h"
#include "LYPollingDanMuReceiver.h"
#include "LongzhuRecordWriter.h"

#include <QString>

namespace Rara {

// Receives the chat of one Longzhu room by polling the platform's chat
// endpoint over HTTP, on the framework's polling life cycle.
//
// At the start (receiver's thread): the gift-items host ("longzhu.items") is
// called once ("房间连接成功!准备开始同步弹幕~" follows whatever it answers),
// then the room page itself, whose room id the chat is polled with
// ("房间登录成功!" follows, also when the page names no id).
//
// Then turn after turn, 100 ms apart: five polls of the chat-polling host
// ("longzhu.chat") GET /chatroom/msgsv2/<room id>/<from>/<next>/_c_1wt078i,
// and one turn without a poll. Each reply's messages go to the record
// writer; its "from" and "next" are the next poll's cursor. A failed, empty
// or unreadable poll keeps the cursor, so nothing is shown twice. A room
// without a usable id (or without a chat-polling host) is never polled.
// Every start begins with "0" and "0".
class LongzhuDM : public LYPollingDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kPollPauseMs = 100;
    // Polls between two turns without one.
    static constexpr int kPollsPerRest = 5;

    LongzhuDM();
    ~LongzhuDM() override;

    // Blocks: fetches the table now, on the caller's thread. The chat
    // itself loads it beside the chat (LYGiftLoader): a gift that comes while
    // the first fetch is on its way waits for it (LYHostQueue), and one that
    // comes later while none is held gets the default entry.
    QString getPlatformGiftInfo() { return m_gifts.table().load(); }
    QString giftInfo(const QString &giftId) { return m_gifts.table().entry(giftId); }

    // The room page address asked for the room id: the room's address with
    // "from=challcontent" added to its query.
    static QString roomPageUrl(const QString &room);
    // The poll's address for a room id and a cursor; empty without a
    // chat-polling host.
    static QString pollUrl(const QString &roomId, const QString &cursor);

protected:
    void beginPolling(quint64 session, const QString &room) override;
    QString pollTurn(quint64 session, int turn, const QString &cursor) override;
    QString initialCursor() const override;

private:
    // The writer's records and gift look-ups pass the gift wait.
    LYGiftLoader m_gifts;
    LongzhuRecordWriter m_writer;
    // Receiver's thread only: the room id of the chat being polled.
    QString m_roomId;
};

} // namespace Rara
