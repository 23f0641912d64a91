#include "InkeLogin.h"

#include "InkeLive.h"
#include "InkeWebAddress.h"
#include "LYCookieText.h"
#include "LYSessionLog.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

// Cookie values and the cookie text never reach the log: names, counts and
// lengths do.

namespace {

const QString kLoginMarker = QStringLiteral("INKE_UUID");
const QString kTrigger = QStringLiteral("Hm_lpvt");
const QString kSessionCookies[] = {QStringLiteral("INKEUSERINFO"), QStringLiteral("INKEUSERLOGININFO"),
                                   QStringLiteral("INKEAPISESSION")};

} // namespace

InkeLogin::InkeLogin(LiveDataCallback liveDataCallback, QWidget *parent) : LYBasicLogin(parent)
{
    // Nothing is collected until a login page is asked for.
    cookieFilter.clear();
    // The record reaches the host first, then the dialog closes.
    live = new InkeLive(handOnThenClose(std::move(liveDataCallback), "closeSignal"));
    setUpPage(QStringLiteral("LYInkeLogingTiltle"));
}

InkeLogin::~InkeLogin()
{
    // Joins a running live start before the dialog it reports to goes.
    delete live;
    live = nullptr;
    delete networkManager;
    networkManager = nullptr;
}

QString InkeLogin::preparePage(const QString &page)
{
    return page + QStringLiteral("<style>*{overflow:hidden}</style>");
}

void InkeLogin::openWebGetCookie()
{
    beginOpening(QSize(720, 410), InkeWebAddress::siteDomain());
    if (!requestLoginPage(InkeWebAddress::webKey(), QStringLiteral("/live_flow.html")))
        showNetFailurePage();
}

void InkeLogin::startLive(QString cookie, QString roomName, QString rtmpType)
{
    live->startLive(cookie, roomName, rtmpType);
}

void InkeLogin::finishedSlot(QNetworkReply *reply)
{
    if (loginPageFailed(reply)) {
        if (reply)
            reply->deleteLater();
        return;
    }
    // The page keeps its own address, so that the site's scripts and cookies
    // apply; the view shows once it has loaded.
    webView->page()->setHtml(preparePage(QString::fromUtf8(reply->readAll())), reply->request().url());
    webView->hide();
    loadingWidget->show();
    showEvent(nullptr);
    reply->deleteLater();
}

void InkeLogin::webLoadFinishedSlots(bool ok)
{
    if (ok)
        showLoadedView();
}

void InkeLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    QString name;
    if (!keepSiteCookie(cookie, &name, nullptr))
        return;
    LY_SLOG << QStringLiteral("cookie:") << name;

    if (name == kLoginMarker) {
        LY_SLOG << "inke loging success!";
        webView->hide();
        loginSucceedWidget->show();
    }
    if (!name.contains(kTrigger) || !startPending)
        return;
    for (const QString &session : kSessionCookies) {
        if (cookieMap.value(session).isEmpty())
            return;
    }
    startPending = false;
    cookieString = LYCookieText::join(cookieMap);
    LY_SLOG << QStringLiteral("login complete: %1 cookies, cookie text of %2 characters, starting the live start")
                   .arg(cookieMap.size())
                   .arg(cookieString.size());
    live->startLive(cookieString, QString(), QStringLiteral("-1"));
}
