#include "HuomaoLogin.h"

#include "HuomaoLive.h"
#include "HuomaoWebAddress.h"
#include "LYCallJS.h"
#include "LYSessionLog.h"
#include "LYSiteDomain.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

// Cookie values, the cookie text and the return pages' addresses (which
// carry the external login's code) never reach the log: names, counts and
// lengths do.

namespace {

const QString kLoginCookie = QStringLiteral("tj_thisuid");
const QString kLoggedInCookie = QStringLiteral("user_frontloginstat");
const QSize kDialogSize(620, 360);

// Scheme, host and path: the query of a return page holds its code.
QString withoutQuery(const QUrl &page)
{
    return page.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

HuomaoLogin::HuomaoLogin(LiveDataCallback liveDataCallback, QWidget *parent) : LYBasicLogin(parent)
{
    // Cookies count only when they come from the web host's own domain.
    cookieFilter = HuomaoWebAddress::siteDomain();
    // The record reaches the host first, then the dialog closes.
    huomaoLive = new HuomaoLive(handOnThenClose(std::move(liveDataCallback), "closeSignal"));
    connect(this, SIGNAL(urlChangedSignal()), this, SLOT(urlChangedSlot()));
    setUpPage(QStringLiteral("LYHuomaoLogingTiltle"));
}

HuomaoLogin::~HuomaoLogin()
{
    deleteLiveWorker(huomaoLive);
}

QString HuomaoLogin::loginScript()
{
    const QString origin = HuomaoWebAddress::origin(HuomaoWebAddress::webKey());
    // The addresses go in as script literals.
    const QString setUp = LYCallJS::jsCall(
        QStringLiteral(
            "(function(qq,wx,wb){$('#login').trigger('click');"
            "['.cs_header','.topbar-bigbox','.navbar-bigbox','.map-bigbox','.footer-bigbox','.sroll-top','#body-main']"
            ".forEach(function(s){$(s).css('display','none');});"
            "$('#zhezhao').css({'background':'white','opacity':'1'});"
            "[['#met-qq',qq],['#met-weixin',wx],['#met-weibo',wb]].forEach(function(m){"
            "$(document).on('click',m[0],function(){$(this).attr('target','_self');$(this).attr('href',m[1]);});});})"),
        QJsonArray{origin + QStringLiteral("/myOauth/qqConnect"), origin + QStringLiteral("/myOauth/weChatConnect"),
                   origin + QStringLiteral("/myOauth/sinaConnect")});
    return QStringLiteral("<script>window.onload=function(){") + setUp
        + QStringLiteral("}</script><style>html{overflow:hidden}</style>");
}

QString HuomaoLogin::preparePage(QString page)
{
    page.replace(QLatin1String("target=\"_blank\""), QLatin1String("target=\"_self\""));
    return page + loginScript();
}

QString HuomaoLogin::externalReturn(const QUrl &page)
{
    // Only the site's own return pages: another site naming the path is
    // not bounced.
    if (!LYSiteDomain::belongsTo(page.host(), HuomaoWebAddress::siteDomain()))
        return QString();
    const QString address = page.toString(QUrl::FullyEncoded);
    if (!address.contains(QLatin1String("is_https=true")))
        return QString();
    if (address.contains(QLatin1String("myOauth/qqconnect")))
        return QStringLiteral("qq");
    if (address.contains(QLatin1String("myOauth/wxConnect")))
        return QStringLiteral("wx");
    if (address.contains(QLatin1String("myOauth/sinaConnect")))
        return QStringLiteral("wb");
    return QString();
}

void HuomaoLogin::openWebGetCookie()
{
    beginOpening(kDialogSize, HuomaoWebAddress::siteDomain());
    oauthUrl.clear();
    if (!requestLoginPage(HuomaoWebAddress::webKey(), QStringLiteral("/")))
        showNetFailurePage();
}

void HuomaoLogin::startLive(QString cookie, QString roomName, QString rtmpType)
{
    huomaoLive->startLive(cookie, roomName, rtmpType);
}

void HuomaoLogin::finishedSlot(QNetworkReply *reply)
{
    // The page keeps the web root's address, so that the site's scripts and
    // cookies apply.
    loadLoginPage(reply, &HuomaoLogin::preparePage, QUrl(HuomaoWebAddress::webRoot()));
}

void HuomaoLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    QString name;
    if (!takeSiteCookie(cookie, kLoggedInCookie, "huomao loging success!", &name))
        return;
    if (name != kLoginCookie || !startPending)
        return;
    completeLogin();
    huomaoLive->startLive(cookieString, QString(), QStringLiteral("-1"));
}

void HuomaoLogin::webLoadFinishedSlots(bool ok)
{
    if (!ok)
        return;
    showLoadedView();
    const QUrl page = webView->url();
    LY_SLOG << "page loaded:" << withoutQuery(page);
    const QString which = externalReturn(page);
    // A return page is bounced once: the bounce itself shows it again.
    if (which.isEmpty() || page.toString(QUrl::FullyEncoded) == oauthUrl)
        return;
    LY_SLOG << QStringLiteral("-----------%1--------").arg(which);
    oauthUrl = page.toString(QUrl::FullyEncoded);
    emit urlChangedSignal();
}

void HuomaoLogin::urlChangedSlot()
{
    LY_SLOG << "external login returned: back to the home page";
    const QString root = HuomaoWebAddress::webRoot();
    if (root.isEmpty())
        return;
    QPointer<HuomaoLogin> self(this);
    webView->page()->toHtml([self, root](const QString &html) {
        if (!self)
            return;
        LY_SLOG << QStringLiteral("return page of %1 characters").arg(html.size());
        self->webView->page()->setHtml(
            html + QStringLiteral("<script>") + LYCallJS::jsCall(QStringLiteral("location.assign"), QJsonArray{root})
                + QStringLiteral("</script>"),
            QUrl(self->oauthUrl));
    });
}
