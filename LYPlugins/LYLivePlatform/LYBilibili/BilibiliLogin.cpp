#include "BilibiliLogin.h"

#include "BilibiliLive.h"
#include "BilibiliWeb.h"
#include "LYSessionLog.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

// Cookie values and the cookie text never reach the log: names and counts do.

namespace {

const QString kLoginPath = QStringLiteral("/login");
// Set on the platform's domain once the streamer is logged in.
const QString kLoginMarker = QStringLiteral("DedeUserID");

const char kPageScript[] = "<script>$(\".z-top-container\").css(\"display\",\"none\");"
                           "$(\".top-banner\").css(\"display\",\"none\");"
                           "$(\".footer\").css(\"display\",\"none\");</script>";

} // namespace

BilibiliLogin::BilibiliLogin(LiveDataCallback liveDataCallback, QWidget *parent)
    : LYBasicLogin(parent)
{
    // Nothing is collected before the first opening names the site.
    cookieFilter.clear();
    // The record reaches the host first, then the dialog closes.
    liveWorker = new BilibiliLive(handOnThenClose(std::move(liveDataCallback), "closeSignal"));
    // Wires the view, the cookie store and the network manager once.
    setUpPage(QStringLiteral("LYBiliLogingTiltle"));
    startPending = true;
}

BilibiliLogin::~BilibiliLogin()
{
    deleteLiveWorker(liveWorker);
}

QString BilibiliLogin::preparePage(QString page)
{
    return withPageScript(std::move(page), QString::fromLatin1(kPageScript));
}

void BilibiliLogin::openWebGetCookie()
{
    beginOpening(QSize(1000, 480), BilibiliWeb::siteDomain());
    if (!requestLoginPage(BilibiliWeb::accountKey(), kLoginPath))
        showNetFailurePage();
}

void BilibiliLogin::startLive(QString cookie, QString roomName, QString rtmpType)
{
    liveWorker->startLive(cookie, roomName, rtmpType);
}

void BilibiliLogin::finishedSlot(QNetworkReply *reply)
{
    if (loginPageFailed(reply)) {
        if (reply)
            reply->deleteLater();
        return;
    }
    webView->page()->setHtml(preparePage(QString::fromUtf8(reply->readAll())), reply->request().url());
    webView->show();
    netFailureWidget->hide();
    loadingWidget->hide();
    showEvent(nullptr);
    reply->deleteLater();
}

void BilibiliLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    // Only the platform's own domain: a text search in the raw form would let
    // another site's cookie, or a value holding the marker, pass for a login.
    QString name;
    if (cookieFilter.isEmpty() || !keepSiteCookie(cookie, &name, nullptr))
        return;
    LY_SLOG << QStringLiteral("cookie %1").arg(name);
    if (name == kLoginMarker) {
        LY_SLOG << "bilibili login successed!";
        showLoginSucceeded();
    }
}

void BilibiliLogin::webLoadFinishedSlots(bool ok)
{
    const QString address = webView->url().toString();
    LY_SLOG << QStringLiteral("page loaded: %1").arg(ok ? "yes" : "no");
    const QString mainRoot = BilibiliWeb::mainRoot();
    if (!ok || !startPending || mainRoot.isEmpty() || address != mainRoot)
        return;
    completeLogin();
    liveWorker->startLive(cookieString, QString(), QStringLiteral("-1"));
}
