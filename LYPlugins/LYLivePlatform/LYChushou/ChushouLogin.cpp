#include "ChushouLogin.h"

#include "ChushouLive.h"
#include "ChushouLiveChannel.h"
#include "ChushouWebAddress.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

// Cookie values and the cookie text never reach the log: names, counts and
// lengths do.

namespace {

const QString kHomePath = QStringLiteral("/home.htm");
const QString kLoginMarker = QStringLiteral("_t1");
const QString kCompleteMarker = QStringLiteral("sm_test_cookie_enable");

// The channel dialog for a live start, on the host's thread: what it sends
// is the choice; closed without sending, nothing was chosen ("-1", no title).
ChushouLiveStart::Choice chooseChannel(const QString &anchorPageUrl, const QString &cookie)
{
    auto choice = std::make_shared<ChushouLiveStart::Choice>(ChushouLiveStart::Choice{QString(), QStringLiteral("-1")});
    ChushouLiveChannel dialog;
    QObject::connect(&dialog, &LYBasicLiveChannel::sendType, &dialog, [choice, &dialog](QString record) {
        LYResolveJson *json = LYResolveJson::instance();
        choice->roomName = json->getString(record, QStringLiteral("roomName"));
        choice->rtmpType = json->getString(record, QStringLiteral("rtmpType"));
        LY_SLOG << QStringLiteral("channel choice: %1 / %2").arg(choice->rtmpType, choice->roomName);
        dialog.close();
    });
    if (dialog.initRtmpType(anchorPageUrl, cookie)) {
        dialog.show();
        dialog.exec();
    }
    return *choice;
}

} // namespace

ChushouLogin::ChushouLogin(LiveDataCallback liveDataCallback, QWidget *parent) : LYBasicLogin(parent)
{
    cookieFilter = ChushouWebAddress::siteDomain();
    // The record reaches the host first, then the dialog closes.
    live = new ChushouLive(handOnThenClose(std::move(liveDataCallback), "closeSignal"), chooseChannel);
    setUpPage(QStringLiteral("LYChushouLogingTiltle"));
}

ChushouLogin::~ChushouLogin()
{
    // Releases a wait for the channel choice, then joins the live start.
    deleteLiveWorker(live);
}

QString ChushouLogin::pageScript()
{
    const QString gap(26, QLatin1Char(' '));
    return QStringLiteral("<script>window.onload=function(){$('#chushou_login').trigger('click');"
                          "$('.cs_header').css('display','none');")
           + gap + QStringLiteral("$('.modal_mask').css('display','none');") + gap
           + QStringLiteral("$('.posterBlock').css('display','none');") + gap
           + QStringLiteral("$('.eventNotice_block').css('display','none');") + gap
           + QStringLiteral("$('.bigContainer').css('display','none');") + gap
           + QStringLiteral("$('.right_float_block').css('display','none');") + gap
           + QStringLiteral("$('.footer').css('display','none');") + gap
           + QStringLiteral("}</script><style>html{overflow:hidden}</style>");
}

void ChushouLogin::openWebGetCookie()
{
    beginOpening(QSize(430, 486), ChushouWebAddress::siteDomain());
    armed = false;
    if (!requestLoginPage(ChushouWebAddress::webKey(), kHomePath))
        showNetFailurePage();
}

void ChushouLogin::startLive(QString cookie, QString roomName, QString rtmpType)
{
    live->startLive(cookie, roomName, rtmpType);
}

void ChushouLogin::finishedSlot(QNetworkReply *reply)
{
    LY_SLOG << "home page arrived";
    // The page keeps the home page's address, by which the login is recognised.
    loadLoginPage(reply, [](const QString &page) { return page + pageScript(); });
}

void ChushouLogin::webLoadFinishedSlots(bool ok)
{
    if (!ok)
        return;
    const QUrl home = loginPageUrl(ChushouWebAddress::webKey(), kHomePath);
    LY_SLOG << QStringLiteral("page loaded, armed %1").arg(armed ? QStringLiteral("true") : QStringLiteral("false"));
    const bool complete = home.isValid() && webView->url() == home && !cookieMap.value(kCompleteMarker).isEmpty();
    if (complete && armed && startPending) {
        completeLogin();
        live->startLive(cookieString, QString(), QStringLiteral("-1"));
    }
    armed = true;
    showLoadedView();
}

void ChushouLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    takeSiteCookie(cookie, kLoginMarker, "chushou loging success!", nullptr);
}
