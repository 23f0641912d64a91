#include "HuyaLogin.h"

#include "HuyaLive.h"
#include "HuyaWebAddress.h"
#include "LYSessionLog.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

// Cookie values and the cookie text never reach the log: names, counts and
// lengths do.

namespace {

const QString kLoginCookie = QStringLiteral("yyuid");
const QString kNameCookie = QStringLiteral("username");
const QSize kLoadingSize(530, 340);

} // namespace

HuyaLogin::HuyaLogin(LiveDataCallback liveDataCallback, QWidget *parent) : LYBasicLogin(parent)
{
    // Cookies count only when they come from the web root's own domain.
    cookieFilter = HuyaWebAddress::siteDomain();
    // The record reaches the host first, then the dialog closes.
    huyaLive = new HuyaLive(handOnThenClose(std::move(liveDataCallback), "closeSignal"));

    setUpPage(QStringLiteral("LYHuyaLogingTiltle"));
}

HuyaLogin::~HuyaLogin()
{
    deleteLiveWorker(huyaLive);
}

QString HuyaLogin::pageScript()
{
    return QStringLiteral("<script>window.onload=function(){$('#nav-login').trigger('click');"
                          "$('.account-login-mask').css({'opacity':'1','background-color':'#fff'});"
                          "$('#js-login-close').hide();}</script><style>html{overflow:hidden}</style>");
}

QString HuyaLogin::popUpScript()
{
    return QStringLiteral("<script>window.open=function(url){location.href=url;}</script>");
}

QString HuyaLogin::preparePage(const QString &page)
{
    return withPageScript(page, pageScript()) + popUpScript();
}

bool HuyaLogin::isLoggedIn(const QMap<QString, QString> &cookies)
{
    const QString uid = cookies.value(kLoginCookie);
    bool number = false;
    uid.toLongLong(&number, 10);
    // toLongLong takes blanks around the digits and a sign; a login number is digits only.
    for (const QChar c : uid)
        number = number && c.isDigit() && c.unicode() < 128;
    return number && !cookies.value(kNameCookie).isEmpty();
}

bool HuyaLogin::isOnWebRoot(const QUrl &page, const QUrl &webRoot)
{
    if (!page.isValid() || !webRoot.isValid() || webRoot.host().isEmpty())
        return false;
    const QString scheme = webRoot.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return page.scheme().toLower() == scheme && page.host().toLower() == webRoot.host().toLower()
        && page.port(defaultPort) == webRoot.port(defaultPort);
}

void HuyaLogin::openWebGetCookie()
{
    beginOpening(kLoadingSize, HuyaWebAddress::siteDomain());
    if (!requestLoginPage(HuyaWebAddress::webKey(), QStringLiteral("/"))) {
        showNetFailurePage();
        showEvent(nullptr);
    }
}

void HuyaLogin::startLive(QString cookie, QString roomName, QString rtmpType)
{
    huyaLive->startLive(cookie, roomName, rtmpType);
}

void HuyaLogin::finishedSlot(QNetworkReply *reply)
{
    loadLoginPage(reply, &HuyaLogin::preparePage);
}

void HuyaLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    takeSiteCookie(cookie, kLoginCookie, "huya loging success!", nullptr);
}

void HuyaLogin::webLoadFinishedSlots(bool ok)
{
    if (!ok)
        return;
    showLoadedView();
    const QUrl page = webView->url();
    // Scheme, host and port only: the rest of the address may hold tokens.
    LY_SLOG << "page loaded:" << page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
    if (!startPending || !isOnWebRoot(page, QUrl(HuyaWebAddress::webRoot())) || !isLoggedIn(cookieMap))
        return;
    completeLogin();
    huyaLive->startLive(cookieString, QString(), QStringLiteral("-1"));
    close();
}
