#include "LongzhuLogin.h"

#include "LYCookieText.h"
#include "LYSessionLog.h"
#include "LongzhuLive.h"
#include "LongzhuLiveChannel.h"
#include "LongzhuWebAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

// Cookie values and the cookie text never reach the log: names, counts and
// lengths do.

namespace {

const QString kLoginCookie = QStringLiteral("p1u_id");

} // namespace

LongzhuLogin::LongzhuLogin(LiveDataCallback liveDataCallback, QWidget *parent) : LYBasicLogin(parent)
{
    // Cookies count only when they come from the platform's own domain.
    cookieFilter = LongzhuWebAddress::siteDomain();
    // The record reaches the host first, then the dialog closes. The live
    // start shows the channel dialog on this dialog's thread.
    live = new LongzhuLive(handOnThenClose(std::move(liveDataCallback), "closeSignals"),
                           &LongzhuLiveChannel::askChoice);

    setUpPage(QStringLiteral("LYLongzhuLogingTiltle"));
}

LongzhuLogin::~LongzhuLogin()
{
    // Joins a running live start before the dialog it reports to goes.
    delete live;
    live = nullptr;
    delete networkManager;
    networkManager = nullptr;
}

QString LongzhuLogin::pageFragment()
{
    return QStringLiteral("<style>html{overflow:hidden}</style><script>window.onload=function(){"
                          "tvp.$('#topbar-login-button').trigger('click');"
                          "tvp.$('.plu-login-dialog-bg').css({'opacity':'1','background':'#fff'})}</script>");
}

QString LongzhuLogin::preparePage(const QString &page)
{
    return withPageScript(page, pageFragment());
}

void LongzhuLogin::openWebGetCookie()
{
    beginOpening(QSize(440, 520), LongzhuWebAddress::siteDomain());
    if (!requestLoginPage(LongzhuWebAddress::webKey(), QStringLiteral("/")))
        showFailure();
}

void LongzhuLogin::startLive(QString cookie, QString roomName, QString rtmpType)
{
    live->startLive(cookie, roomName, rtmpType);
}

void LongzhuLogin::showFailure()
{
    showNetFailurePage();
    setFixedSize(400, 530);
    showEvent(nullptr);
}

void LongzhuLogin::finishedSlot(QNetworkReply *reply)
{
    if (loginPageFailed(reply)) {
        if (reply)
            showFailure();
    } else {
        // The page keeps the home page's address, so that the site's scripts
        // and cookies apply; the view shows once it has loaded.
        webView->page()->setHtml(preparePage(QString::fromUtf8(reply->readAll())), reply->request().url());
        webView->hide();
        loadingWidget->show();
        cookieFilter = LongzhuWebAddress::siteDomain();
    }
    if (!reply)
        return;
    showEvent(nullptr);
    reply->deleteLater();
}

void LongzhuLogin::webLoadFinishedSlots(bool ok)
{
    if (ok)
        showLoadedView();
}

void LongzhuLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    QString name;
    if (!keepSiteCookie(cookie, &name, nullptr))
        return;
    LY_SLOG << QStringLiteral("cookie:") << name;
    if (name != kLoginCookie || !startPending)
        return;
    startPending = false;
    cookieString = LYCookieText::join(cookieMap);
    LY_SLOG << QStringLiteral("longzhu loging success! %1 cookies, cookie text of %2 characters")
                   .arg(cookieMap.size())
                   .arg(cookieString.size());
    webView->hide();
    loginSucceedWidget->show();
    // No title or category: the live start asks for them.
    live->startLive(cookieString, QString(), QString());
}
