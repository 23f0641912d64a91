#pragma once

#include "LotteryProgram.h"

#include <QString>
#include <QVariantMap>

class QByteArray;
class QWidget;

// The room service's business server: one POST of a JSON object per call to
// services.ini's ilive.business address with "svc" and "cmd" in the query.
// The reply's "errorCode" (0 success), "errorInfo" and "data" reach the
// callback, or the request's own codes with the program's table texts:
// 1 no reply in time, 2 network error (also: no address set), 3 reply not a
// JSON object or without a numeric "errorCode". The callback runs once, on
// the caller's thread, after request() returned. Nothing is shown here.
class SxbServerHelper
{
public:
    enum RequestError { Timeout = 1, NetworkError = 2, ParseError = 3 };
    using Callback = void (*)(int errorCode, QString errorInfo, QVariantMap data, void *userData);
    static constexpr int kTimeoutMs = 5000;

    // The draw centre also writes a diagnostic line: svc, cmd and the body's
    // length, never the body ("pwd", "token" ride in it) nor the query.
    static void request(LotteryProgram program, const QVariantMap &body, const QString &svc, const QString &cmd,
                        Callback callback, void *userData, int timeoutMs = kTimeoutMs);

    // The body as sent: indented, keys in ascending order; "{}" for no keys.
    static QString bodyText(const QVariantMap &body);
    // What a reply body gives the callback (status 0 of the transfer).
    static void readReply(LotteryProgram program, const QByteArray &reply, int *errorCode, QString *errorInfo,
                          QVariantMap *data);

    // The critical box of a failed call, with its title; the console's
    // wording keeps three blanks after "错误码:", the centre's one, and the
    // centre looks the text up in its table first (and logs the box).
    static QString errorCodeMessage(LotteryProgram program, int code, const QString &text);
    static void showErrorCodeBox(LotteryProgram program, int code, const QString &text, QWidget *parent,
                                 const QString &title);
    // Console: a critical box titled "Error".
    static void showErrorBox(const QString &text, QWidget *parent);

    // The program's text of a table key.
    static QString tableText(LotteryProgram program, const QString &key);
};
