/*
 * Drives the login dialog from the page request to the end of the live start. openWebGetCookie
 * requests the page, finishedSlot loads it with the script in front, and cookieAddedSlots then
 * watches the cookies the site sets. A numeric uid cookie completes the login and queues a start
 * on the worker. The worker's callback hands the record on and emits closeSignals, which closes
 * the dialog.
 */
#include "QuanminLogin.h"

#include "LYSessionLog.h"
#include "QuanminLive.h"
#include "QuanminWebAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

const QString kLoginMarker = QStringLiteral("token");
const QString kStartMarker = QStringLiteral("uid");

// Only ASCII 0 to 9 pass, unlike QChar::isDigit, which accepts digits of other scripts. The loop
// runs to the end, so each other character logs its own line.
bool allDigits(const QString &value)
{
    bool all = true;
    for (const QChar c : value) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            LY_SLOG << "valueStr not all value!";
            all = false;
        }
    }
    return all;
}

} // namespace

QuanminLogin::QuanminLogin(LiveDataCallback liveDataCallback, QWidget *parent)
    : LYBasicLogin(parent)
{
    // Cookies count only when they come from the platform's own domain.
    cookieFilter = QuanminWebAddress::siteDomain();
    connect(this, SIGNAL(closeSignals()), this, SLOT(close()));
    // The record reaches the host first; the close then comes queued from the
    // worker's thread.
    live = new QuanminLive([this, liveDataCallback = std::move(liveDataCallback)](QString record) {
        if (liveDataCallback)
            liveDataCallback(record);
        emit closeSignals();
    });

    setUpPage(QStringLiteral("LYQuanminLogingTiltle"));
}

QuanminLogin::~QuanminLogin()
{
    // The worker's callback uses this dialog, so the worker has to be gone before the dialog is.
    deleteLiveWorker(live);
}

// The work waits for window.onload because the script stands before the markup it searches. The
// test on login keeps the hiding steps running when the page has no such button.
QString QuanminLogin::loginBoxScript()
{
    return QStringLiteral("<script>window.onload=function(){"
                          "var login=$(\".js-login\")[0];if(login){login.click();}"
                          "$(\".main\").css(\"display\",\"none\");"
                          "$(\".common_w-dialog_mask\").css(\"background-color\",\"white\");"
                          "$(\".common_w-dialog_body\").css(\"box-shadow\",\"none\");"
                          "$(\".common_w-dialog_inner_wrap\").css(\"vertical-align\",\"top\");"
                          "};</script>");
}

void QuanminLogin::openWebGetCookie()
{
    beginOpening(QSize(400, 530), QuanminWebAddress::siteDomain());
    if (!requestLoginPage(QuanminWebAddress::webKey(), QStringLiteral("/")))
        showNetFailurePage();
}

void QuanminLogin::startLive(QString cookie, QString roomName, QString rtmpType)
{
    live->startLive(cookie, roomName, rtmpType);
}

void QuanminLogin::finishedSlot(QNetworkReply *reply)
{
    LY_SLOG << "login page arrived";
    loadLoginPage(reply, [](const QString &page) { return loginBoxScript() + page; });
}

void QuanminLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    QString name;
    QString value;
    if (!takeSiteCookie(cookie, kLoginMarker, "quanmin loging success!", &name, &value))
        return;
    // Other accepted cookies, the token included, end here; only the uid cookie can start a live,
    // and only while a start is pending.
    if (name != kStartMarker || !startPending)
        return;
    if (!allDigits(value)) {
        // A later uid cookie is looked at again.
        LY_SLOG << "quanmin loging fail!";
        return;
    }
    completeLogin();
    // No title or category has been chosen at login, so an empty name and the type "-1" are
    // passed.
    live->startLive(cookieString, QString(), QStringLiteral("-1"));
}
