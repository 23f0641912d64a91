#include "ZhanqiLogin.h"

#include "LYCookieText.h"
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
    // Joins a running live start before the dialog it reports to goes.
    delete liveWorker;
    liveWorker = nullptr;
    delete networkManager;
    networkManager = nullptr;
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
    if (!reply) {
        loginPageFailed(reply);
        return;
    }
    if (!loginPageFailed(reply)) {
        QString html = QString::fromUtf8(reply->readAll());
        const int end = html.indexOf(QLatin1String("</body>"));
        if (end >= 0)
            html.insert(end, decorationScript());
        else
            html.append(decorationScript());
        webView->page()->setHtml(html, reply->request().url());
        webView->hide();
        loadingWidget->show();
        cookieFilter = ZhanqiSiteDomain::ofWebHost();
    }
    showEvent(nullptr);
    reply->deleteLater();
}

void ZhanqiLogin::webLoadFinishedSlots(bool ok)
{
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

    if (name == kLoginMarker && startPending) {
        cookieString = LYCookieText::join(cookieMap);
        startPending = false;
        LY_SLOG << "zhanqi loging success!" << QStringLiteral("%1 cookies").arg(cookieMap.size());
        webView->hide();
        loginSucceedWidget->show();
        liveWorker->startLive(cookieString, QString());
    }
}

