/*
 * Collects the site's login cookies from an embedded web page and starts a live start once they
 * suffice. openWebGetCookie requests the page, finishedSlot loads it with the added style, and
 * cookieAddedSlots then sees each cookie as the page sets it. The InkeLive worker gets the cookie
 * text, and its callback closes the dialog after the record is handed on.
 */
#include "InkeLogin.h"

#include "InkeLive.h"
#include "InkeWebAddress.h"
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
    // The worker has to go while the dialog still exists, since its callback ends by closing the
    // dialog.
    deleteLiveWorker(live);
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
    loadLoginPage(reply, &InkeLogin::preparePage);
}

void InkeLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    QString name;
    if (!takeSiteCookie(cookie, kLoginMarker, "inke loging success!", &name))
        return;
    if (!name.contains(kTrigger) || !startPending)
        return;
    // If one of these is still empty, startPending stays set. Its later arrival does not start
    // anything by itself; the next cookie whose name holds the trigger does.
    for (const QString &session : kSessionCookies) {
        if (cookieMap.value(session).isEmpty())
            return;
    }
    completeLogin();
    // The record's room name is therefore empty for a start made by the login, and InkeLive
    // ignores the "-1".
    live->startLive(cookieString, QString(), QStringLiteral("-1"));
}
