/*
 * Runs one live start as a blocking sequence of requests over a single LYCurlSimple and fills a
 * JSON record on the way. Every early return hands back the record as it stands, so the caller
 * gets one in any case. The pull address decides the outcome, but it is tested only at the end,
 * after the payment host has been asked for cookies and user data. The static helpers take
 * cookies, addresses and answers apart without touching the network.
 */
#include "InkeLiveStart.h"

#include "InkeWebAddress.h"
#include "InkeWebApi.h"
#include "LYCurlSimple.h"
#include "LYJobThread.h"
#include "LYJsonText.h"
#include "LYLiveDataRecord.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <string>
#include <vector>

// Nothing here logs a cookie, the open API's answers (they name the stream)
// or the pull address: steps, outcomes and lengths only.

namespace {

// The payment login's cookies arrive through a buffer of this size; a list
// that does not fit fails the start rather than cut a cookie.
constexpr std::size_t kCookieListSize = 4096;

QJsonObject objectOf(const QString &reply)
{
    return LYJsonText::readObject(reply);
}

QJsonObject member(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

// A failed request gives an empty text, so the callers need no error path of their own: they read
// it like an answer without the wanted fields.
QString post(LYCurlSimple &curl, const QString &path, const QString &body, const QString &cookie)
{
    QString answer;
    if (!InkeWebApi::postOpenApi(curl, path, body, cookie, &answer))
        answer.clear();
    return answer;
}

} // namespace

InkeLiveStart::Waits InkeLiveStart::Waits::configured()
{
    Waits waits;
    waits.liveStopMs = InkeWebAddress::timing("inke.liveStopWaitMs", waits.liveStopMs);
    waits.pushRetryMs = InkeWebAddress::timing("inke.pushRetryWaitMs", waits.pushRetryMs);
    return waits;
}

QString InkeLiveStart::userInfoOf(const QString &cookie)
{
    for (const QString &pair : cookie.split(QLatin1Char(';'))) {
        // Cutting at the first "=" keeps any further "=" in the value. The first pair of that name
        // wins: "a=1; INKEUSERINFO=%7B%7D" gives "{}".
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq >= 0 && pair.leftRef(eq).trimmed() == QLatin1String("INKEUSERINFO"))
            return QUrl::fromPercentEncoding(pair.mid(eq + 1).trimmed().toUtf8());
    }
    return QString();
}

QString InkeLiveStart::streamNameOf(const QString &pullUrl)
{
    // Without a slash lastIndexOf gives -1, so mid(0) takes the whole text. "x/live/abc?sign=1"
    // gives "abc", and an empty address gives an empty name.
    const QString last = pullUrl.mid(pullUrl.lastIndexOf(QLatin1Char('/')) + 1);
    const int sign = last.indexOf(QLatin1String("?sign"));
    return sign < 0 ? last : last.left(sign);
}

QString InkeLiveStart::pullUrlInText(const QString &answer)
{
    // Works on the raw text, so the field is found at any depth, but only when no space stands
    // around the colon. The capture is lazy and ends at the next quote.
    static const QRegularExpression pattern(QStringLiteral("\"pull_stream_url\":\"(.+?)\""));
    const QString raw = pattern.match(answer).captured(1);
    if (raw.isEmpty())
        return QString();
    // A JSON string's escapes ("\/", "\u0026"), read as JSON reads them.
    const QJsonDocument decoded = LYJsonText::read((QStringLiteral("[\"") + raw + QStringLiteral("\"]")).toUtf8());
    // The captured text was wrapped as a one-element array so that the JSON reader undoes its
    // escapes: "a\/b" becomes "a/b". If it does not parse, the backslashes are simply dropped.
    if (decoded.isArray())
        return decoded.array().at(0).toString();
    return QString(raw).remove(QLatin1Char('\\'));
}

QString InkeLiveStart::withListedCookies(const QString &cookie, const QString &cookieList)
{
    QString extended = cookie;
    // Stays true once the inke_uid line has been seen, so the order of the list matters: earlier
    // lines are dropped, later ones are kept whatever their name.
    bool from = false;
    for (const QString &line : cookieList.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // domain, subdomains, path, secure, expiry, name, value
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 7)
            continue;
        const QString &name = fields.at(5);
        from = from || name == QLatin1String("inke_uid");
        if (!from)
            continue;
        // Adds the separator only where it is missing: "a=1" with the listed cookie inke_uid of
        // value 7 becomes "a=1;inke_uid=7;".
        if (!extended.isEmpty() && !extended.endsWith(QLatin1Char(';')))
            extended += QLatin1Char(';');
        extended += name + QLatin1Char('=') + fields.at(6) + QLatin1Char(';');
    }
    return extended;
}

QString InkeLiveStart::run(const QString &cookie, const QString &roomName, const Waits &waits)
{
    QString record = LYLiveDataRecord::initial();
    // Set before the first return, so that even a start that fails at once has a "cookie" entry.
    LYResolveJson::instance()->setString(record, QStringLiteral("cookie"), QString());
    if (InkeWebAddress::origin(InkeWebAddress::openApiKey()).isEmpty()) {
        LY_SLOG << "live start: no open API host (services.ini inke.openapi)";
        return record;
    }
    LYCurlSimple curl;
    const QString orientation = InkeWebApi::orientationOf(InkeWebApi::videoVH());

    const QString status = LYJsonText::integerText(
        member(objectOf(post(curl, QStringLiteral("/stream/get_stream"), QString(), cookie)), "data")
            .value(QLatin1String("live_status")));
    LY_SLOG << "live start: live status" << status;
    // Only a reported "0" skips the stop. The answer to the stop request is not looked at; the
    // wait that follows is what gives the earlier broadcast time to end.
    if (status != QLatin1String("0")) {
        post(curl, QStringLiteral("/stream/live_stop"), InkeWebApi::pullStreamBody(QString(), QString()), cookie);
        // pause returns false when the worker is being stopped; the start then gives up before it
        // asks for a stream.
        if (!Rara::LYJobThread::pause(waits.liveStopMs)) {
            LY_SLOG << "live start: stopped while waiting for the earlier broadcast to end";
            return record;
        }
    }

    // Both attempts send this same body. Its title is empty: the room name is not sent to the
    // platform here, but goes into the record further down.
    const QString body = InkeWebApi::pullStreamBody(orientation, QString());
    QJsonObject answer = objectOf(post(curl, QStringLiteral("/stream/get_pull_stream"), body, cookie));
    QString errorCode = LYJsonText::integerText(answer.value(QLatin1String("error_code")));
    QString pullUrl;
    // The two attempts are read differently: the first must report error code "0", while the
    // second counts as soon as its text holds an address, whatever its error code.
    if (errorCode == QLatin1String("0")) {
        pullUrl = LYJsonText::text(member(answer, "data"), "pull_stream_url", 17);
    } else {
        LY_SLOG << "live start: push stream refused, error" << errorCode << "; asking once more";
        if (!Rara::LYJobThread::pause(waits.pushRetryMs)) {
            LY_SLOG << "live start: stopped before asking again";
            return record;
        }
        const QString again = post(curl, QStringLiteral("/stream/get_pull_stream"), body, cookie);
        pullUrl = pullUrlInText(again);
        // The message comes from the second answer and is stored whether or not that answer held
        // an address.
        LYResolveJson::instance()->setString(record, QStringLiteral("errorMsg"),
                                             LYJsonText::text(objectOf(again), "msg", 17));
    }
    LY_SLOG << QStringLiteral("live start: pull address of %1 characters").arg(pullUrl.size());

    const QString streamName = streamNameOf(pullUrl);
    const QString uid =
        LYJsonText::integerText(LYJsonText::readObject(userInfoOf(cookie)).value(QLatin1String("view_id")));
    LY_SLOG << "live start: user" << uid;

    // The platform login completes the cookie with its own.
    QString extended = cookie;
    const QString login = InkeWebAddress::url(InkeWebAddress::payKey(), QStringLiteral("/user/index/login"));
    const QString payOrigin = InkeWebAddress::origin(InkeWebAddress::payKey());
    if (login.isEmpty()) {
        LY_SLOG << "live start: no payment host (services.ini inke.pay)";
    } else {
        // Filled with zeros so that reading the buffer as a C string finds its end even when no
        // cookie was written; the list is then empty and the cookie stays as it was.
        std::vector<char> list(kCookieListSize, '\0');
        std::string response;
        const CURLcode result =
            curl.PostSimple(login.toStdString(), InkeWebAddress::param(QStringLiteral("uid"), uid).toStdString(),
                            nullptr, response, cookie.toUtf8().toStdString(), list.data(), list.size());
        // This code stands for a cookie list larger than the buffer and ends the start, even if a
        // pull address was found. Other failures are only logged, and the start goes on with the
        // cookies it has.
        if (result == CURLE_WRITE_ERROR) {
            LY_SLOG << "live start: the platform login's cookies do not fit; no live start";
            return record;
        }
        if (result != CURLE_OK)
            LY_SLOG << "live start: platform login failed, code" << int(result);
        extended = withListedCookies(cookie, QString::fromUtf8(list.data()));
        LY_SLOG << QStringLiteral("live start: cookie of %1 characters after the platform login").arg(extended.size());
    }

    QString uname;
    QString iconUrl;
    if (!payOrigin.isEmpty()) {
        // Sent with the extended cookie, so it has to follow the login. Without a payment host the
        // name and avatar stay empty, which does not keep the start from succeeding.
        const QString info = curl.GetSimple(payOrigin + QStringLiteral("/Index/index/getPaymentInfoNew"),
                                            extended.toUtf8().toStdString(), nullptr);
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "live start: user data failed:" << curl.lastErrorString();
        const QJsonObject user = member(member(objectOf(info), "data"), "user_info");
        uname = LYJsonText::text(user, "nick", 17);
        iconUrl = LYJsonText::text(user, "portrait", 17);
        // Also covers a reply without user data, since member then yields an empty object and the
        // portrait is empty.
        if (iconUrl.isEmpty())
            iconUrl = payOrigin + QStringLiteral("/Public/pay/pc/images/default_user.png");
    }

    // Tested this late, a missing address still lets the login and user data requests run, but
    // none of their results enter the record.
    if (pullUrl.isEmpty()) {
        LY_SLOG << "live start: no push stream";
        return record;
    }
    LYLiveDataRecord::Success success;
    success.rtmp = pullUrl;
    success.roomUrl = InkeWebAddress::roomUrl(uid, streamName);
    success.iconUrl = iconUrl;
    success.uname = uname;
    success.cookie = extended;
    // Built with QJsonDocument so that quotes and backslashes in the room name are escaped: the
    // name abc gives {"roomName":"abc"}.
    success.channelSetting =
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("roomName"), roomName}}).toJson(QJsonDocument::Compact));
    LYLiveDataRecord::setSuccess(record, success);
    LY_SLOG << "live start: push stream obtained";
    return record;
}
