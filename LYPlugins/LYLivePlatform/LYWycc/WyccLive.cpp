/*
 * Answers a request to start a live with a record that carries the "LYNotAllowLive" error in every
 * case. startLive replies at once when it is given the not-an-anchor marker; otherwise it starts a
 * job with the cookie, and runJob adds the room address, avatar and name read from the account
 * page. lookUpAccount posts the same page read for callers that want the account itself.
 */
#include "WyccLive.h"

#include "LYCurlSimple.h"
#include "LYLiveDataRecord.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"
#include "WyccWebAddress.h"

namespace {

// The one record every start ends in: whatever was read, and the refusal.
QString refusal(QString record)
{
    LYLiveDataRecord::setError(record, LYTranslation::instance()->getTranlation(QStringLiteral("LYNotAllowLive")));
    return record;
}

} // namespace

// The base is initialised before the members, so it gets the callback while it is still whole;
// only then is it moved into m_callback.
WyccLive::WyccLive(std::function<void(QString)> callback)
    : Rara::LYLiveStartWorker(callback)
    , m_callback(std::move(callback))
{
}

WyccLive::~WyccLive()
{
    // runJob belongs to this class, so a running job must end before this part of the object is
    // gone.
    stopAndJoin();
}

void WyccLive::startLive(QString cookie)
{
    // The argument doubles as a marker: notLive() stands in place of a cookie. The callback then
    // runs before startLive returns, without a request.
    if (cookie == notLive()) {
        LY_SLOG << "live start asked (not an anchor)";
        if (m_callback)
            m_callback(refusal(LYLiveDataRecord::initial()));
        return;
    }
    LY_SLOG << "live start asked (with a cookie)";
    startJob({cookie});
}

void WyccLive::lookUpAccount(QString cookie, std::function<void(WyccAccountPage::Account)> answer)
{
    // The answer is called from within the job, so it must not count on the caller's thread.
    post([cookie, answer] { answer(WyccAccountPage::read(fetchAccountPage(cookie))); });
}

QString WyccLive::fetchAccountPage(const QString &cookie)
{
    const QString url = WyccWebAddress::webUrl(QStringLiteral("/user/info/"));
    if (url.isEmpty()) {
        LY_SLOG << QStringLiteral("services.ini %1 is empty or not an http(s) address").arg(WyccWebAddress::webKey());
        return QString();
    }
    LYCurlSimple curl;
    const QString page = curl.GetSimple(url, cookie.toStdString(), nullptr);
    // Like a missing address, a failed transfer gives an empty page, which read() turns into an
    // account with no field set.
    if (curl.lastError() != CURLE_OK) {
        LY_SLOG << "account page request failed:" << curl.lastErrorString();
        return QString();
    }
    LY_SLOG << QStringLiteral("account page: %1 characters").arg(page.size());
    return page;
}

QString WyccLive::runJob(const QStringList &arguments)
{
    const QString cookie = arguments.value(0);
    QString record = LYLiveDataRecord::initial();
    const WyccAccountPage::Account a = WyccAccountPage::read(fetchAccountPage(cookie));
    LYResolveJson *json = LYResolveJson::instance();
    // Without a number the path would be a bare "/", so roomUrl stays as initial() left it; the
    // number 123 gives the path "/123".
    if (!a.ccId.isEmpty())
        json->setString(record, QStringLiteral("roomUrl"), WyccWebAddress::webUrl(QLatin1Char('/') + a.ccId));
    json->setString(record, QStringLiteral("iconUrl"), a.avatar);
    json->setString(record, QStringLiteral("uname"), a.nick);
    // Logs only whether each value was found, not the value itself.
    LY_SLOG << QStringLiteral("account read: room %1, avatar %2, name %3")
                   .arg(a.ccId.isEmpty() ? "no" : "yes", a.avatar.isEmpty() ? "no" : "yes",
                        a.nick.isEmpty() ? "no" : "yes");
    return refusal(record);
}
