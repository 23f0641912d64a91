#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// How the draw centre reads the lottery proxy's replies. Nothing here fails
// open: a body that is no JSON object, or lacks the field that decides, never
// gives the favourable verdict.
//
// Integers are taken from a JSON string of decimal digits or from an integral
// JSON number; anything else (a missing key, null, a boolean, a fraction,
// text that is no number) is unreadable, never 0.
namespace LotteryProxyReplies {

// The body as a JSON object; false when it is none, or when some object in it
// names a key twice.
bool object(const QByteArray &body, QJsonObject *out);

// The integer under key; false (and *out untouched) when unreadable.
bool integer(const QJsonObject &o, const QString &key, int *out);

// A string member, or the empty text.
QString text(const QJsonObject &o, const QString &key);

// Whether a ping reply lets the draw centre start: its first four bytes are
// "pong" (case-sensitive), whatever follows.
bool isPong(const QByteArray &body);

// /verify. Failed: no object or no readable "status" (the ticket is not
// drawn). Otherwise "status" 0 is NotDrawn, anything else DrawnBefore, with
// "result" as the prize (0 when unreadable: it only fills the row and the
// relay) and "msg".
enum class Verify { Failed, NotDrawn, DrawnBefore };
Verify verify(const QByteArray &body, int *prize, QString *message);

// /check. Failed: no object or no readable "exists". "exists" 0 accepts the
// scanned code; any other value means the proxy knows it already (refused,
// with "msg").
enum class Check { Failed, Accepted, Known };
Check check(const QByteArray &body, QString *message);

// /award. Success only with a readable "code" of 0 and a readable "prize" of
// 0 or more in the object "data"; *message is "msg" either way.
bool award(const QByteArray &body, int *prize, QString *message);

// /result. Success only with a readable "code" of 0; *message is "msg".
bool result(const QByteArray &body, QString *message);

// The body with the values of "pwd", "token" and "password" (at any depth)
// replaced, for diagnostics. A body that is no JSON is returned as it is; one
// that opens like JSON ('{' or '[') but cannot be read gives only its length.
QByteArray masked(const QByteArray &body);

} // namespace LotteryProxyReplies
