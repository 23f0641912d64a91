#include "LongzhuLogin.h"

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
    failurePageSize = QSize(400, 530);

    setUpPage(QStringLiteral("LYLongzhuLogingTiltle"));
}

LongzhuLogin::~LongzhuLogin()
{
    deleteLiveWorker(live);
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
        showNetFailurePage();
}

void LongzhuLogin::startLive(QString cookie, QString roomName, QString rtmpType)
{
    live->startLive(cookie, roomName, rtmpType);
}

void LongzhuLogin::finishedSlot(QNetworkReply *reply)
{
    loadLoginPage(reply, &LongzhuLogin::preparePage);
}

void LongzhuLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    QString name;
    if (!keepSiteCookie(cookie, &name, nullptr))
        return;
    LY_SLOG << QStringLiteral("cookie:") << name;
    if (name != kLoginCookie || !startPending)
        return;
    completeLogin("longzhu loging success!");
    // No title or category: the live start asks for them.
    live->startLive(cookieString, QString(), QString());
}
