/*
 * Runs the login in two stages held in loginStage. openWebGetCookie sets stage 1 and requests the
 * home page, finishedSlot shows it with the login script, and cookieAddedSlots collects cookies
 * until the login cookie arrives. That moves to stage 2 and starts the account look-up on the
 * worker; onAccount then either asks the worker for the refusal record or requests the room page,
 * which finishedSlot shows with the bridge attached. A reply carries no mark of its own, so
 * loginStage has to be right before each request goes out.
 */
#include "WyccLogin.h"

#include "LYSessionLog.h"
#include "WyccLive.h"
#include "WyccWebAddress.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

// Cookie values and the cookie text never reach the log: names, counts and
// lengths do.

namespace {

const QString kLoginCookie = QStringLiteral("userinfo");
const QSize kLoginSize(570, 458);
const QSize kRoomSize(1570, 458);

} // namespace

void WyccRoomBridge::recvRtmpAndCode(const QString &rtmp, const QString &code)
{
    ++m_calls;
    LY_SLOG << QStringLiteral("room page called recvRtmpAndCode (%1 and %2 characters)").arg(rtmp.size()).arg(code.size());
    emit called();
}

void WyccRoomBridge::reciveDMMsg(const QString &msg)
{
    ++m_calls;
    LY_SLOG << QStringLiteral("room page called reciveDMMsg (%1 characters)").arg(msg.size());
    emit called();
}

WyccLogin::WyccLogin(LiveDataCallback liveDataCallback, QWidget *parent)
    : LYBasicLogin(parent)
    , webChannel(new QWebChannel(this))
    , roomBridge(new WyccRoomBridge(this))
{
    cookieFilter = WyccWebAddress::siteDomain();
    // The name has to match channel.objects.WYCC in roomBootstrap. Registering alone exposes
    // nothing: a page reaches the bridge only after setWebChannel.
    webChannel->registerObject(QStringLiteral("WYCC"), roomBridge);
    // The record reaches the host first, then the dialog closes.
    wyccLive = new WyccLive(handOnThenClose(std::move(liveDataCallback), "closeSignal"));
    setUpPage(QStringLiteral("LYWyccLogingTiltle"));
}

WyccLogin::~WyccLogin()
{
    // Joins a running look-up or start before the dialog it reports to goes.
    deleteLiveWorker(wyccLive);
    // The channel is a child of this dialog and is destroyed with it, so the page lets go of it
    // first.
    webView->page()->setWebChannel(nullptr);
}

// Relies on the site's own jQuery and runs at window load, when the login button exists to be
// clicked. The style rule hides the scroll bars, which would otherwise show in the small fixed
// window.
QString WyccLogin::loginScript()
{
    return QStringLiteral(
        "<script>window.onload=function(){$('.js-need-log-now').trigger('click');$('#header').css('display','none');"
        "            $('#footer').css('display','none');            $('#win_cover').css('display','none');"
        "            $('.bg-container').css('display','none');            "
        "$('.live-recommand-container').css('display','none');            "
        "$('.cat-recommand-container').css('display','none');            "
        "$('.main-list-container').css('visibility','hidden');            "
        "$('.right-tool-container').css('visibility','hidden');            "
        "$('.footer-nav-container').css('visibility','hidden');            $('body').css('background-color','white');"
        "            }</script><style>html{overflow:hidden}</style>");
}

QString WyccLogin::roomBootstrap()
{
    // The channel may come up before or after the page's load: whichever is
    // second makes the one call.
    return QStringLiteral("new QWebChannel(qt.webChannelTransport, function(channel) {window.WYCC = "
                          "channel.objects.WYCC;if (document.readyState === 'complete'){WYCC.recvRtmpAndCode('','');}});"
                          "  window.addEventListener('load', function(){if (window.WYCC){"
                          "WYCC.recvRtmpAndCode('','');}});");
}

QString WyccLogin::loginPage(const QString &page)
{
    // The script goes after the page's closing tags; HTML parsers still run it there, so no
    // insertion point has to be found.
    return page + loginScript();
}

QString WyccLogin::roomPage(const QString &page, const QString &channelScript)
{
    const int end = page.indexOf(QLatin1String("</body>"));
    if (end < 0)
        return page;
    // The client script goes before the bootstrap, which calls the QWebChannel constructor that
    // the client defines.
    return page.left(end) + QStringLiteral("<script>") + channelScript + QStringLiteral("</script><script>")
        + roomBootstrap() + QStringLiteral("</script>") + page.mid(end);
}

void WyccLogin::openWebGetCookie()
{
    // An earlier opening may have ended on the room page with the channel attached; the login page
    // must not inherit it.
    webView->page()->setWebChannel(nullptr);
    roomUrl.clear();
    beginOpening(kLoginSize, WyccWebAddress::siteDomain());
    loginStage = 1;
    if (!requestLoginPage(WyccWebAddress::webKey(), QStringLiteral("/"))) {
        showNetFailurePage();
        // Called directly with a null event, here, in finishedSlot and in onAccount, so an
        // override of showEvent must not dereference its argument.
        showEvent(nullptr);
    }
}

void WyccLogin::startLive(QString cookie)
{
    wyccLive->startLive(cookie);
}

void WyccLogin::finishedSlot(QNetworkReply *reply)
{
    // A null reply has to count as failed here, since the branch reads from it; the null check
    // further down only guards the clean-up.
    if (!loginPageFailed(reply)) {
        const QString body = QString::fromUtf8(reply->readAll());
        if (loginStage == 1) {
            // The base URL gives the page its site origin, so relative links resolve and its
            // scripts run as the site's own.
            webView->page()->setHtml(loginPage(body), reply->request().url());
            cookieFilter = WyccWebAddress::siteDomain();
        } else if (loginStage == 2) {
            QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
            // Stays empty when the resource cannot be opened; the room page then still shows, but
            // without a working bridge.
            QString channelScript;
            if (client.open(QIODevice::ReadOnly))
                channelScript = QString::fromUtf8(client.readAll());
            else
                LY_SLOG << "Can't open the file!";
            // Only the user's own room page reaches the bridge.
            webView->page()->setWebChannel(webChannel);
            webView->page()->setHtml(roomPage(body, channelScript), QUrl(roomUrl));
        }
        webView->hide();
        loadingWidget->show();
    }
    if (!reply)
        return;
    showEvent(nullptr);
    reply->deleteLater();
}

void WyccLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    // Cookies the room page sets in stage 2 are ignored, so cookieString stays as it was at login.
    if (loginStage != 1)
        return;
    QString name;
    // keepSiteCookie comes first in the chain so that it sees every stage 1 cookie; the other two
    // tests only decide whether this one completes the login.
    if (!keepSiteCookie(cookie, &name, nullptr) || name != kLoginCookie || !startPending)
        return;
    completeLogin("wycc loging success!");
    setFixedSize(kRoomSize);
    loginStage = 2;
    QPointer<WyccLogin> self(this);
    wyccLive->lookUpAccount(cookieString, [self](WyccAccountPage::Account account) {
        // The answer comes on the worker's thread. It is posted to the application object, which
        // outlives the dialog, and the pointer is tested only there, on the thread where the
        // dialog is destroyed.
        QMetaObject::invokeMethod(qApp, [self, account] {
            if (self)
                self->onAccount(account);
        }, Qt::QueuedConnection);
    });
}

void WyccLogin::onAccount(const WyccAccountPage::Account &account)
{
    // A reopening during the look-up has put the stage back to 1, so the late answer belongs to
    // the previous login and is dropped.
    if (loginStage != 2)
        return;
    if (!account.certified || account.ccId.isEmpty()) {
        LY_SLOG << (account.certified ? "web anchor without a room number" : "not a web anchor");
        wyccLive->startLive(WyccLive::notLive());
        return;
    }
    LY_SLOG << "web anchor: loading the room page";
    roomUrl = WyccWebAddress::webUrl(QLatin1Char('/') + account.ccId);
    if (!requestLoginPage(WyccWebAddress::webKey(), QLatin1Char('/') + account.ccId)) {
        showNetFailurePage();
        showEvent(nullptr);
    }
}
