#pragma once

#include "LYJsonText.h"
#include "LongzhuMessage.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class QJsonValue;

// Where the next chat poll asks from: the "from" and "next" values the last
// readable reply handed back, "0" and "0" at the start of a chat. They go
// into the poll's path percent-encoded.
struct LongzhuCursor
{
    QString from = QStringLiteral("0");
    QString next = QStringLiteral("0");

    // "<from>/<next>", each encoded: the tail of a poll's path.
    QString text() const;
    // The reverse of text(); the start cursor for a text that is not one.
    static LongzhuCursor fromText(const QString &text);
    bool operator==(const LongzhuCursor &other) const { return from == other.from && next == other.next; }
};

// One reply of the chat-polling host, decoded: a JSONP call around one JSON
// object, {"from": n, "next": n, "msgs": [{"type": ..., "msg": {...}}, ...]}.
//
// The body runs from the first "{" to the last "}", so whatever wraps it
// (the callback's name, ")", ";", a line break) is left out. A reply whose
// body is not one object, or whose object names a key twice, is unreadable:
// it carries no messages and moves no cursor. A readable one moves each
// cursor value it carries as a whole number (or the text of one); one it
// lacks stays where it was. Each message is read on its own through
// LYJsonText::parseObject: one it refuses (not JSON, a key named twice at
// any depth) is dropped alone.
struct LongzhuPollReply
{
    bool readable = false;
    QString from; // empty: not in the reply
    QString next;
    QVector<LongzhuMessage> messages;

    static LongzhuPollReply decode(const QByteArray &reply);
    // The cursor for the poll after this reply.
    LongzhuCursor advance(const LongzhuCursor &current) const;

    // The text between the first "{" and the last "}", both included; empty
    // when there is no such pair.
    static QByteArray body(const QByteArray &reply);
    // The whole seconds of a time text "/Date(<ms>+0800)/": the milliseconds
    // between the first "(" and the first "+" after it, divided by 1000 and
    // truncated; 0 when there is no such number.
    static qint64 secondsOf(const QString &time);
    // A whole number (up to 2^53) or the text of one (up to 15 digits, kept
    // as sent), in decimal; empty for anything else.
    static QString integerText(const QJsonValue &value);
    // How the platform's ids, counts and figures read (LYJsonText::integerText).
    static LYJsonText::IntegerRule integerRule();
};
