#pragma once

// The room a plug-in's records reach the host with, when a start moves the
// chat from one room to another while records of the first wait to go out.
// Include from tests only.

#include "LYBasicInterface.h"
#include "LYDanMuRecord.h"
#include "LYStandInHost.h"
#include "LYWaitFor.h"

#include <QList>
#include <QString>

#include <functional>

namespace LYTest {

// calls: what the host got from the moment the old room's records began to
// queue. Empty when the old room's records (oldRecords of them) reached the
// host first, each with oldRoom, and the new start's lines, from its first
// (firstLine) on, with newRoom; else what is wrong.
inline QString roomLabelsWrong(const QList<LYHostCall> &calls, const QString &oldRoom, int oldRecords,
                               const QString &newRoom, const QString &firstLine = LYDanMuStatusText::prepareDanMu())
{
    int records = 0;
    int labelledNew = 0;
    bool started = false;
    for (const LYHostCall &call : calls) {
        if (call.callback != QLatin1String("recvDanMu"))
            continue;
        const bool status = call.kind == DanMuStatus;
        started = started || (status && call.text == firstLine);
        if (!started) {
            if (status)
                continue;
            ++records;
            labelledNew += call.room == newRoom;
            if (call.room != oldRoom && call.room != newRoom)
                return QStringLiteral("a record of the old room came with \"%1\"").arg(call.room);
            continue;
        }
        if (!status)
            return QStringLiteral("a record came after the new start's first line");
        if (call.room != newRoom)
            return QStringLiteral("the new start's line \"%1\" came with \"%2\"").arg(call.text, call.room);
    }
    if (!started)
        return QStringLiteral("no \"%1\"").arg(firstLine);
    if (labelledNew > 0)
        return QStringLiteral("%1 of %2 records of the old room came with the new room").arg(labelledNew).arg(records);
    if (records != oldRecords)
        return QStringLiteral("%1 records of the old room came where %2 were read").arg(records).arg(oldRecords);
    return QString();
}

// A platform's interface object built into the test, with its chat receiver
// at hand.
template <class Live>
class LYLiveAtHand : public Live
{
public:
    using Live::Live;
    auto *receiver()
    {
        this->initLiveInterface();
        return this->dm;
    }
};

// With the chat in oldRoom and its start's lines out: push() makes the chat
// bring records of oldRoom (records of them), which wait for the host, held
// behind a gift that waits for the first gift list or (not held) read while
// the host's thread is busy; then the host starts the chat in newRoom. Empty
// when the records reached the host with oldRoom, before the new start's
// lines with newRoom; else what is wrong.
template <class Receiver>
QString startElsewhereWhileRecordsWait(Rara::LYBasicInterface &iface, Receiver &receiver, LYStandInHost &host,
                                       const QString &oldRoom, const QString &newRoom, int records, bool held,
                                       const std::function<void()> &push,
                                       const QString &firstLine = LYDanMuStatusText::prepareDanMu())
{
    const int before = host.count();
    push();
    const auto waiting = [&] { return receiver.queuedRecords() >= records && (!held || receiver.isHoldingRecords()); };
    // Busy: the host's thread turns no event until the start.
    if (!(held ? waitFor(waiting) : waitWithoutEvents(waiting)))
        return QStringLiteral("%1 records wait of %2").arg(receiver.queuedRecords()).arg(records);
    iface.startDanMu(newRoom);
    const auto started = [&] {
        const QList<LYHostCall> calls = host.calls().mid(before);
        for (const LYHostCall &call : calls)
            if (call.kind == DanMuStatus && call.text == firstLine)
                return true;
        return false;
    };
    if (!waitFor(started, 60000))
        return QStringLiteral("no \"%1\" after the new start").arg(firstLine);
    return roomLabelsWrong(host.calls().mid(before), oldRoom, records, newRoom, firstLine);
}

} // namespace LYTest
