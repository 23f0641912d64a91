#include "PandaLogin.h"

#include "LYCookieText.h"
#include "LYSessionLog.h"
#include "LYSiteDomain.h"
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

    setUpPage(QStringLiteral("LYPandaLogingTiltle"));
}

PandaLogin::~PandaLogin()
{
    // Joins a running live start before the dialog it reports to goes.
    delete liveWorker;
    liveWorker = nullptr;
    delete networkManager;
    networkManager = nullptr;
}

QString PandaLogin::pageScript()
{
    return QStringLiteral("<script>window.onload=function(){$('.ph-func_login.js-ph-login').trigger('click');"
                          "$('#ruc-dialog-container').css({'background':'rgba(202,242,255,1)'});"
                          "$('.ruc-dialog-close').hide();}</script><style>*,html{overflow:hidden}</style>");
}

QString PandaLogin::preparePage(const QString &page)
{
    QString prepared = page;
    const int end = prepared.indexOf(QLatin1String("</body>"));
    if (end < 0)
        return prepared + pageScript();
    return prepared.insert(end, pageScript());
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
        showFailure();
}

void PandaLogin::startLive(QString cookie, QString channelSettingJson)
{
    liveWorker->startLive(cookie, channelSettingJson);
}

void PandaLogin::showFailure()
{
    loadingWidget->hide();
    webView->hide();
    setFixedSize(kWidth, kHeight);
    showEvent(nullptr);
    netFailureWidget->show();
}

void PandaLogin::finishedSlot(QNetworkReply *reply)
{
    if (!reply) {
        LY_SLOG << "reply is null";
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        LY_SLOG << QString::asprintf("found error ....code: %d %d\n", status, int(reply->error()));
        showFailure();
    } else {
        // The page keeps its own address, so that the site's scripts and
        // cookies apply; the view shows once it has loaded.
        webView->page()->setHtml(preparePage(QString::fromUtf8(reply->readAll())), reply->request().url());
        webView->hide();
        loadingWidget->show();
    }
    showEvent(nullptr);
    reply->deleteLater();
}

void PandaLogin::webLoadFinishedSlots(bool ok)
{
    if (!ok)
        return;
    loadingWidget->hide();
    if (loginSucceedWidget->isHidden())
        webView->show();
    netFailureWidget->hide();
}

void PandaLogin::cookieAddedSlots(const QNetworkCookie &cookie)
{
    // Only the platform's own domain: a name or a value elsewhere proves nothing.
    if (cookieFilter.isEmpty() || !LYSiteDomain::belongsTo(cookie.domain(), cookieFilter))
        return;
    QString name;
    QString value;
    LYCookieText::splitPair(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)), &name, &value);
    if (name.isEmpty())
        return;

    if (name == kLoginCookie) {
        LY_SLOG << "panda loging success!";
        webView->hide();
        loginSucceedWidget->show();
    }
    cookieMap.insert(name, value);

    if (name != kCountCookie || !startPending || !isEvenCount(value))
        return;
    startPending = false;
    cookieString = LYCookieText::join(cookieMap);
    LY_SLOG << QStringLiteral("login complete: %1 cookies, cookie text of %2 characters, starting the live start")
                   .arg(cookieMap.size())
                   .arg(cookieString.size());
    liveWorker->startLive(cookieString, QString());
}
