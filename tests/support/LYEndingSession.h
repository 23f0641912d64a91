#pragma once

// What a chat session's end lets out of what the session read, for a
// receiver's tests: they build the platform's frames of chats whose
// messages are lineText(i) and afterTheGift(), and hand what receiveMsg gave
// (in order: items with text and kind, or pairs of them) to the checks
// below. Include from tests only.

#include "LYDanMuReceiver.h"
#include "LYDanMuRecord.h"
#include "LYHostOrder.h"
#include "LYWaitFor.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QtTest>

namespace LYTest {

class LYEndingSession
{
public:
    // OwnRestart: the receiver restarts by itself, on what the chat brought
    // after the records (the test pushes it with them).
    enum class End { Stop, StartAgain, OwnRestart };

    static QString lineText(int i) { return QStringLiteral("line %1").arg(i); }
    static QString afterTheGift() { return QStringLiteral("after the gift"); }
    // The frames of the chats lineText(0) to lineText(count - 1), in order;
    // chat(i, message) builds one.
    template <class Chat>
    static auto chats(int count, const Chat &chat)
    {
        decltype(chat(0, QString())) all;
        for (int i = 0; i < count; ++i)
            all += chat(i, lineText(i));
        return all;
    }

    // A session that ends while the host's thread is busy: the chat brings
    // kLines chats, then a gift that waits for the first gift list and a
    // chat after it, all read while the host's thread processes no events.
    static constexpr int kLines = 2000;
    // The chats, the gift and the chat after it.
    static constexpr int kRecords = kLines + 2;

    // A table's rows: the session ends with a stop, or with a start
    // without a stop (column "end").
    static void addEnds()
    {
        QTest::addColumn<End>("end");
        QTest::newRow("stop") << End::Stop;
        QTest::newRow("a start without a stop") << End::StartAgain;
    }
    // Once the chat has brought kRecords (a gift among them that waits):
    // keeps the host's thread busy until the receiver has read them all,
    // then ends the session (StartAgain: starts room). Empty when all of
    // them went out, each once and in order, before the end's first line;
    // else what is wrong.
    template <class Lines>
    static QString endWhileBusy(Rara::LYDanMuReceiver &receiver, const Lines &lines, End end, const QString &room)
    {
        // The host's thread does nothing else, and processes no events,
        // until the receiver has read them all and queued them for it.
        if (!waitWithoutEvents([&] { return receiver.queuedRecords() >= kRecords; }))
            return QStringLiteral("%1 records read of %2").arg(receiver.queuedRecords()).arg(kRecords);
        if (!receiver.isHoldingRecords())
            return QStringLiteral("no gift waits for the list");
        if (end == End::StartAgain)
            receiver.startDanMu(room);
        else if (end == End::Stop)
            receiver.stopDanMu();
        const QString endLine =
            end == End::StartAgain ? LYDanMuStatusText::prepareDanMu() : LYDanMuStatusText::prepareLeave();
        if (!waitFor([&] { return contains(lines, endLine); }, 30000))
            return QStringLiteral("no \"%1\"").arg(endLine);
        return notAllBefore(lines, endLine);
    }

    // The flood of chats a stop cuts into.
    static constexpr int kFlood = 20000;
    // Once the chat is bringing a flood of chats: stops the receiver when
    // a hundred of them have gone out, and lets what it still had queued go
    // out or be dropped. Empty when the lines are the flood's first chats,
    // each once and in order, then the stop's two lines, and nothing else;
    // else what is wrong.
    template <class Lines>
    static QString stopDuringAFlood(Rara::LYDanMuReceiver &receiver, const Lines &lines)
    {
        if (!waitFor([&] { return lines.size() >= 100; }))
            return QStringLiteral("%1 lines of the flood").arg(lines.size());
        receiver.stopDanMu();
        if (!waitFor([&] { return receiver.queuedRecords() == 0; }))
            return QStringLiteral("%1 records still queued").arg(receiver.queuedRecords());
        return notABeginningThenTheStop(lines);
    }

private:
    using Record = QPair<QString, int>;

    template <class Lines>
    static bool contains(const Lines &lines, const QString &statusLine)
    {
        for (const auto &line : lines)
            if (kindOf(line) == DanMuStatus && textOf(line) == statusLine)
                return true;
        return false;
    }

    template <class Lines>
    static QString notAllBefore(const Lines &lines, const QString &endLine)
    {
        QList<Record> records;
        bool ended = false;
        for (const auto &line : lines) {
            if (kindOf(line) != DanMuStatus)
                records.append({textOf(line), kindOf(line)});
            else if ((ended = textOf(line) == endLine))
                break;
        }
        if (!ended)
            return QStringLiteral("no \"%1\"").arg(endLine);
        if (records.size() != kRecords)
            return QStringLiteral("%1 records before \"%2\" where %3 came; the first: %4")
                .arg(records.size())
                .arg(endLine)
                .arg(kRecords)
                .arg(records.isEmpty() ? QStringLiteral("none") : describe(records.first()));
        for (int i = 0; i < kRecords; ++i) {
            const Record &record = records.at(i);
            const bool right = i < kLines ? isChat(record, lineText(i))
                                          : i == kLines ? record.second == DanMuGift : isChat(record, afterTheGift());
            if (!right)
                return QStringLiteral("record %1 is %2").arg(i).arg(describe(record));
        }
        return QString();
    }

    template <class Lines>
    static QString notABeginningThenTheStop(const Lines &lines)
    {
        const QString leave = LYDanMuStatusText::prepareLeave();
        QList<Record> all;
        for (const auto &line : lines)
            all.append({textOf(line), kindOf(line)});
        const int end = all.indexOf({leave, DanMuStatus});
        if (end < 0)
            return QStringLiteral("no \"%1\"").arg(leave);
        for (int i = 0; i < end; ++i) {
            if (!isChat(all.at(i), lineText(i)))
                return QStringLiteral("line %1 before \"%2\" is %3").arg(i).arg(leave).arg(describe(all.at(i)));
        }
        if (all.size() != end + 2 || all.at(end + 1) != Record{LYDanMuStatusText::left(), DanMuStatus})
            return QStringLiteral("%1 lines after \"%2\" where the stop gives 1; the first: %3")
                .arg(all.size() - end - 1)
                .arg(leave)
                .arg(end + 1 < all.size() ? describe(all.at(end + 1)) : QStringLiteral("none"));
        return QString();
    }

    template <class Line>
    static QString textOf(const Line &line)
    {
        return line.text;
    }
    static QString textOf(const Record &line) { return line.first; }
    template <class Line>
    static int kindOf(const Line &line)
    {
        return line.kind;
    }
    static int kindOf(const Record &line) { return line.second; }

    static bool isChat(const Record &record, const QString &message)
    {
        return describe(record) == QStringLiteral("chat ") + message;
    }
    static QString describe(const Record &record) { return describedRecord(record.first, record.second); }
};

} // namespace LYTest

Q_DECLARE_METATYPE(LYTest::LYEndingSession::End)
