#include "DouyuLogin.h"

#include "LYSiteDomain.h"

#include "DouyuLive.h"
#include "DouyuWebAddress.h"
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

const QString kLoginPath = QStringLiteral("/member/login");

// Leaves only the login box of the page, fixed in the dialog's 800 x 580
// (the page brings its own jQuery).
const char kPageScript[] =
    "<script>$(\".sign-header\").css(\"display\",\"none\");$(\".loginbox-con\").css(\"position\",\"fixed\");"
    "$(\".loginbox-con\").css(\"top\",\"0\");$(\".loginbox-con\").css(\"left\",\"200px\");"
    "$(\".mainbody\").css(\"background\",\"none\");$(\"#footer\").css(\"display\",\"none\");"
    "$(\"html\").css(\"overflow\",\"hidden\")</script>";

} // namespace

DouyuLogin::DouyuLogin(std::function<void(QString)> liveDataCallback, QWidget *parent)
    : LYBasicLogin(parent)
{
    // Nothing is collected until the login page has arrived.
    cookieFilter.clear();
    // The record reaches the host first, then the dialog closes.
    liveWorker = new DouyuLive(handOnThenClose(liveDataCallback, "closeSignal"));

    setUpPage(QStringLiteral("LYDouyuLogingTiltle"));
    webView->hide();

    startPending = true;
}

DouyuLogin::~DouyuLogin()
{
    // The worker's callback reaches this dialog: it goes first.
    deleteLiveWorker(liveWorker);
}

QUrl DouyuLogin::loginPageUrl()
{
    return LYBasicLogin::loginPageUrl(DouyuWebAddress::passportKey(), kLoginPath);
}

QString DouyuLogin::preparePage(QString page)
{
    page.remove(QStringLiteral("target=\"_blank\""), Qt::CaseSensitive);
    const QString script = QString::fromLatin1(kPageScript);
    const int end = page.indexOf(QLatin1String("</body>"));
    if (end < 0)
        return page + script;
    return page.insert(end, script);
}

void DouyuLogin::openWebGetCookie()
{
    // Nothing is collected until the login page is back.
    beginOpening(QSize(800, 580), QString());
    loadFailCount = 0;
    if (!requestLoginPage(DouyuWebAddress::passportKey(), kLoginPath))
        showNetFailurePage();
}

void DouyuLogin::finishedSlot(QNetworkReply *reply)
{
    // Cookies count from the page's arrival on, and only from its own site.
    loadLoginPage(reply, [this, reply](const QString &page) {
        cookieFilter = LYSiteDomain::registrableDomain(reply->request().url().host());
        return preparePage(page);
    });
}

void DouyuLogin::webLoadFinishedSlots(bool ret)
{
    if (ret) {
        showLoadedView();
        return;
    }
    // A failed load of the view changes nothing unless failures were counted.
    if (loadFailCount >= 2)
        showNetFailurePage();
}

void DouyuLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    // Only the platform's own cookies, and only once its login page is shown.
    if (cookieFilter.isEmpty() || !LYSiteDomain::belongsTo(cookie.domain(), cookieFilter))
        return;

    QString name;
    QString value;
    LYCookieText::splitPair(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)), &name, &value);

    if (name == QLatin1String("acf_username")) {
        LY_SLOG << "successed!";
        showLoginSucceeded();
    }
    cookieMap[name] = value;

    if (name != QLatin1String("msgUnread") || !startPending)
        return;
    // "msgUnread" comes with a completed login; without the "0" value the
    // device cookie must be there too.
    const bool complete = cookieMap.value(QStringLiteral("msgUnread")) == QLatin1String("0")
        || !cookieMap[QStringLiteral("acf_did")].isEmpty();
    if (!complete)
        return;

    completeLogin();
    liveWorker->startLive(cookieString, QString());
}

void DouyuLogin::startLive(QString cookie, QString channelSettingJson)
{
    liveWorker->startLive(cookie, channelSettingJson);
}
