#pragma once

#include "ChushouPoll.h"
#include "ChushouRecordWriter.h"
#include "LYPollingDanMuReceiver.h"

#include <QString>

namespace Rara {

// Receives the chat of one Chushou room by polling the chat host
// ("chushou.chat") with the platform's breakpoint cursor, on the framework's
// polling life cycle: a turn every kPollPauseMs plus the request's time.
//
// Each chat finds the room id in the room page address (<web host>/room/
// <id>.htm) and reports the room as joined. Its first readable reply only
// positions the cursor, so nothing older than the start is shown; every
// later reply's chat, gifts and special items go out as records, in order.
// A failed, empty or unreadable reply keeps the cursor, so the next poll
// asks from the same place and nothing is shown twice or skipped; a reply
// whose items come without a cursor has them shown and keeps the cursor
// too. The cursor is kept across a stop: a new start positions it afresh
// from there.
//
// A room address that names no positive room id gets one positioning poll
// and then idles until stopped.
class ChushouDM : public LYPollingDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kPollPauseMs = 500;

    ChushouDM();
    ~ChushouDM() override;

protected:
    void beginPolling(quint64 session, const QString &room) override;
    QString pollTurn(quint64 session, int turn, const QString &cursor) override;

private:
    // One request to the chat host; an unreadable poll when it fails.
    ChushouPoll poll(const QString &cursor) const;

    // Receiver's thread only.
    QString m_roomId;
    bool m_positioned = false;
    quint64 m_session = 0;
    ChushouRecordWriter m_writer;
};

} // namespace Rara
