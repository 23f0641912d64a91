/*
 * Runs the login dialog from the first page request to the handover to the live-start worker.
 * openWebGetCookie requests the login page, finishedSlot loads the reply with the decoration
 * script added, and cookieAddedSlots gathers the site's cookies until the marker cookie arrives.
 * The worker then runs the start with those cookies, and its callback passes on the record before
 * closing the dialog.
 */
#include "ZhanqiLogin.h"

#include "LYSessionLog.h"
#include "ZhanqiLive.h"
#include "ZhanqiSiteDomain.h"
#include "ZhanqiWebHost.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

const QString kLoginMarker = QStringLiteral("tj_uid");

} // namespace

ZhanqiLogin::ZhanqiLogin(LiveDataCallback liveDataCallback, QWidget *parent, ZhanqiLiveStart::Timing timing)
    : LYBasicLogin(parent)
{
    // Cookies count only when they come from the platform's own domain.
    cookieFilter = ZhanqiSiteDomain::ofWebHost();
    // The record reaches the host first, then the dialog closes.
    liveWorker = new ZhanqiLive(handOnThenClose(std::move(liveDataCallback), "closeSignals"), timing);

    setUpPage(QStringLiteral("LYZhanqiLogingTiltle"));
}

ZhanqiLogin::~ZhanqiLogin()
{
    deleteLiveWorker(liveWorker);
}

QString ZhanqiLogin::decorationScript()
{
    return QStringLiteral("<script>$(\".topBar-bg\").css(\"display\",\"none\");"
                          "$(\".login-page\").css(\"background\",\"none\");"
                          "$(\".login-page\").css(\"padding-top\",\"0\");"
                          "$(\".login-nav\").css(\"display\",\"none\");"
                          "$(\".footArea\").css(\"display\",\"none\");"
                          "$(\".up-area\").css(\"display\",\"none\");"
                          "$(\".wrap\").css(\"width\",\"auto\");</script>");
}

void ZhanqiLogin::openWebGetCookie()
{
    beginOpening(QSize(700, 450), ZhanqiSiteDomain::ofWebHost());
    // Each opening starts a new count, so failures from an earlier one do not bring up the failure
    // page.
    loadFailCount = 0;
    if (!requestLoginPage(ZhanqiWebHost::settingKey(), QStringLiteral("/common/login.html")))
        showNetFailurePage();
}

void ZhanqiLogin::startLive(QString cookie, QString channelSettingJson)
{
    liveWorker->startLive(cookie, channelSettingJson);
}

void ZhanqiLogin::finishedSlot(QNetworkReply *reply)
{
    loadLoginPage(reply, [](const QString &page) { return withPageScript(page, decorationScript()); });
}

void ZhanqiLogin::webLoadFinishedSlots(bool ok)
{
    // A failed load with a count below 2 changes nothing here; from 2 on the failure page replaces
    // the view.
    if (ok) {
        showLoadedView();
    } else if (loadFailCount >= 2) {
        showNetFailurePage();
    }
}

void ZhanqiLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    QString name;
    if (!keepSiteCookie(cookie, &name, nullptr))
        return;

    // The start uses cookieString as it stands when the marker arrives. A marker that comes while
    // startPending is false starts nothing.
    if (name == kLoginMarker && startPending) {
        completeLogin("zhanqi loging success!");
        // No channel setting has been chosen at login, so an empty one goes into the record.
        liveWorker->startLive(cookieString, QString());
    }
}

