#include "PandaLogin.h"

#include "LYSessionLog.h"
#include "PandaLive.h"
#include "PandaWebAddress.h"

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

const QString kLoginCookie = QStringLiteral("I");
const QString kCountCookie = QStringLiteral("monitor_count");
constexpr int kWidth = 400;
constexpr int kHeight = 530;

} // namespace

PandaLogin::PandaLogin(LiveDataCallback liveDataCallback, QWidget *parent) : LYBasicLogin(parent)
{
    // Nothing is collected until a login page is asked for.
    cookieFilter.clear();
    // The record reaches the host first, then the dialog closes.
    liveWorker = new PandaLive(handOnThenClose(std::move(liveDataCallback), "closeSignals"));
    // The failure page keeps the dialog's own size.
    failurePageSize = QSize(kWidth, kHeight);

    setUpPage(QStringLiteral("LYPandaLogingTiltle"));
}

PandaLogin::~PandaLogin()
{
    deleteLiveWorker(liveWorker);
}

QString PandaLogin::pageScript()
{
    return QStringLiteral("<script>window.onload=function(){$('.ph-func_login.js-ph-login').trigger('click');"
                          "$('#ruc-dialog-container').css({'background':'rgba(202,242,255,1)'});"
                          "$('.ruc-dialog-close').hide();}</script><style>*,html{overflow:hidden}</style>");
}

QString PandaLogin::preparePage(const QString &page)
{
    return withPageScript(page, pageScript());
}

bool PandaLogin::isEvenCount(const QString &value)
{
    bool ok = false;
    const qint64 count = value.toLongLong(&ok);
    return !ok || count % 2 == 0;
}

void PandaLogin::openWebGetCookie()
{
    beginOpening(QSize(kWidth, kHeight), PandaWebAddress::siteDomain());
    if (!requestLoginPage(PandaWebAddress::webKey(), QStringLiteral("/")))
        showNetFailurePage();
}

void PandaLogin::startLive(QString cookie, QString channelSettingJson)
{
    liveWorker->startLive(cookie, channelSettingJson);
}

void PandaLogin::finishedSlot(QNetworkReply *reply)
{
    loadLoginPage(reply, &PandaLogin::preparePage);
}

void PandaLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    // Only the platform's own domain: a name or a value elsewhere proves nothing.
    QString name;
    QString value;
    if (!takeSiteCookie(cookie, kLoginCookie, "panda loging success!", &name, &value))
        return;
    if (name != kCountCookie || !startPending || !isEvenCount(value))
        return;
    completeLogin();
    liveWorker->startLive(cookieString, QString());
}
