/*
 * Runs a web login in an embedded browser view and gathers the site's cookies into one text for
 * the live start. setUpPage comes first, since it creates the networkManager that requestLoginPage
 * uses. For each login beginOpening resets pages and cookies, requestLoginPage fetches the page,
 * loadLoginPage puts the reply into the view, takeSiteCookie fills cookieMap and completeLogin
 * joins it into cookieString. The view and the loading, failure and succeeded pages share one grid
 * layout, so each switch hides some and shows another.
 */
#include "LYBasicLogin.h"
#include <QWebEngineCookieStore>
#include <QNetworkAccessManager>

#include "LYCookieText.h"

#include "LYLoadingWidget.h"
#include "LYLoginSucceedWidget.h"
#include "LYNetFailureWidget.h"
#include "LYPlatformResources.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"
#include "LYSiteDomain.h"
#include "LYTranslation.h"
#include "ui_LYWebGetCookie.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QShowEvent>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The whole login page, as for every blocking request of the tool library.
constexpr int kTotalTimeoutMs = 60000;

} // namespace

LYBasicLogin::LYBasicLogin(QWidget *parent)
    : LYBasicDialog(parent)
    , loginForm(new Ui::LYWebGetCookie)
{
    lyPlatformInitResources();
    loginForm->setupUi(this);

    // No storage name: an off-the-record profile, memory only.
    webProfile = new QWebEngineProfile(this);
    webView = new QWebEngineView(this);
    // The profile is tied to the page. As the view's child the page is deleted with the view,
    // which the destructor's order relies on.
    webView->setPage(new QWebEnginePage(webProfile, webView));
    webView->setContextMenuPolicy(Qt::NoContextMenu);

    loadingWidget = new LYLoadingWidget(this);
    netFailureWidget = new LYNetFailureWidget(this);
    loginSucceedWidget = new LYLoginSucceedWidget(this);
    connect(netFailureWidget, SIGNAL(webRefreshSignal()), this, SLOT(webRefreshSlots()));

    loginForm->gridLayout->addWidget(loadingWidget);
    loginForm->gridLayout->addWidget(netFailureWidget);
    netFailureWidget->hide();
    webView->hide();
    loginSucceedWidget->hide();
    loginForm->gridLayout->addWidget(loginSucceedWidget);

    setModal(true);
}

LYBasicLogin::~LYBasicLogin()
{
    // The page must go before its profile.
    delete webView;
    webView = nullptr;
    delete webProfile;
    webProfile = nullptr;
    delete loadingWidget;
    delete netFailureWidget;
    delete loginSucceedWidget;
    // A network request is no QObject, so no parent would free it. It is null when no page was
    // ever requested.
    delete loginRequest;
    delete loginForm;
}

void LYBasicLogin::on_pushButton_close_clicked()
{
    close();
}

void LYBasicLogin::beginOpening(const QSize &size, const QString &cookieDomain)
{
    LY_SLOG << "openWebGetCookie";
    cookieString.clear();
    loadingWidget->show();
    webView->hide();
    netFailureWidget->hide();
    loginSucceedWidget->hide();

    cookieMap.clear();
    // cookieMap is the dialog's own copy and this store is the browser's; clearing the map alone
    // would leave the view logged in from the last opening.
    webProfile->cookieStore()->deleteAllCookies();
    cookieFilter = cookieDomain;
    // Also undoes the size that showNetFailurePage may have left behind.
    setFixedSize(size);
    startPending = true;
}

// The failure page has already hidden the view, so only two pages are swapped here. The dialog
// keeps failurePageSize until beginOpening sets a size again.
void LYBasicLogin::webRefreshSlots()
{
    loadingWidget->show();
    netFailureWidget->hide();
}

void LYBasicLogin::closeEvent(QCloseEvent *event)
{
    // showLoadedView holds the view back as long as this page is not hidden, so it must not stay
    // up after the dialog closes.
    loginSucceedWidget->hide();
    webView->show();
    webView->page()->setHtml(QString(), QUrl());
    LYBasicDialog::closeEvent(event);
}

void LYBasicLogin::showEvent(QShowEvent *event)
{
    if (event)
        LYBasicDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        // On a 1920 by 1080 screen at 0,0 a dialog of 530 by 540 goes to 695,270. The screen's own
        // x and y count too, as a primary screen need not start at 0,0.
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
}

void LYBasicLogin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        on_pushButton_close_clicked();
        return;
    }
    LYBasicDialog::keyPressEvent(event);
}

// Meant to run once for a dialog: a second call would connect the view and the cookie store twice,
// so each cookie would arrive twice, and would replace networkManager with a new one.
void LYBasicLogin::connectPlatformSlots()
{
    connect(webView, SIGNAL(loadFinished(bool)), this, SLOT(webLoadFinishedSlots(bool)));
    connect(webProfile->cookieStore(), SIGNAL(cookieAdded(QNetworkCookie)), this,
            SLOT(cookieAddedSlots(const QNetworkCookie &)));
    // Owned by the dialog, so a subclass that leaves it alone does not leak it.
    networkManager = new QNetworkAccessManager(this);
    connect(networkManager, SIGNAL(finished(QNetworkReply *)), this, SLOT(finishedSlot(QNetworkReply *)));
    networkManager->clearAccessCache();
    connect(this, &LYBasicDialog::ncActive, this, [this](bool active) {
        setStyleSheet(active ? QStringLiteral("QDialog{background-color: rgb(239, 50, 50);}")
                             : QStringLiteral("QDialog{background-color: rgb(50, 50, 50);}"));
    });
}

void LYBasicLogin::setUpPage(const QString &titleKey)
{
    webView->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    loginForm->gridLayout->addWidget(webView);
    const QString title = LYTranslation::instance()->getTranlation(titleKey);
    loginForm->label_appName->setText(title);
    setWindowTitle(title);
    connectPlatformSlots();
}

std::function<void(QString)> LYBasicLogin::handOnThenClose(std::function<void(QString)> handOn,
                                                          const char *closeSignal)
{
    // By name, as the dialogs declare their own signal.
    connect(this, (QByteArray("2") + closeSignal + "()").constData(), this, SLOT(close()));
    // Copied, so the callback does not depend on how long the caller's text lives.
    const QByteArray name(closeSignal);
    return [this, handOn = std::move(handOn), name](QString record) {
        if (handOn)
            handOn(record);
        // Emits the signal at once on the calling thread. It comes after handOn, so the host is
        // given the record before the dialog is told to close.
        QMetaObject::invokeMethod(this, name.constData(), Qt::DirectConnection);
    };
}

bool LYBasicLogin::keepSiteCookie(const QNetworkCookie &cookie, QString *name, QString *value)
{
    // Only the platform's own domain: a name in the raw form would let any
    // site that mentions the platform hand in a login.
    if (!LYSiteDomain::belongsTo(cookie.domain(), cookieFilter))
        return false;
    QString n;
    QString v;
    LYCookieText::splitPair(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)), &n, &v);
    if (n.isEmpty())
        return false;
    // A cookie set again under the same name replaces the earlier value, so the map holds the
    // latest one.
    cookieMap.insert(n, v);
    if (name)
        *name = n;
    if (value)
        *value = v;
    return true;
}

bool LYBasicLogin::takeSiteCookie(const QNetworkCookie &cookie, const QString &marker, const char *succeeded,
                                  QString *name, QString *value)
{
    // A local name, because the caller may pass a null name while the log and the marker test
    // still need it.
    QString n;
    if (!keepSiteCookie(cookie, &n, value))
        return false;
    // Names only: values are secrets.
    LY_SLOG << QStringLiteral("cookie:") << n;
    // The marker only switches the page. cookieString is not built until completeLogin, so cookies
    // that arrive after the marker can still be included.
    if (n == marker) {
        LY_SLOG << succeeded;
        showLoginSucceeded();
    }
    if (name)
        *name = n;
    return true;
}

void LYBasicLogin::showLoginSucceeded()
{
    webView->hide();
    loginSucceedWidget->show();
}

QString LYBasicLogin::completeLogin(const char *succeeded)
{
    // Only cleared here, not tested: a caller that must start once has to check startPending
    // before calling.
    startPending = false;
    // A snapshot: cookies kept later still enter cookieMap but do not reach this text.
    cookieString = LYCookieText::join(cookieMap);
    if (succeeded)
        LY_SLOG << succeeded;
    LY_SLOG << QStringLiteral("login complete: %1 cookies, cookie text of %2 characters")
                   .arg(cookieMap.size())
                   .arg(cookieString.size());
    if (succeeded)
        showLoginSucceeded();
    return cookieString;
}

bool LYBasicLogin::loginPageFailed(QNetworkReply *reply)
{
    if (!reply) {
        LY_SLOG << "reply is null";
        return true;
    }
    if (reply->error() == QNetworkReply::NoError)
        return false;
    // Zero when no HTTP answer came. A page that was not found logs 404 and 203, while a request
    // aborted before any answer logs 0 and 5.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    LY_SLOG << QString::asprintf("found error ....code: %d %d\n", status, int(reply->error()));
    // The failure page offers the way back (refresh, then a new login)
    // instead of a loading page that never ends.
    showNetFailurePage();
    return true;
}

void LYBasicLogin::webLoadFinishedSlots(bool ret)
{
    if (ret)
        showLoadedView();
}

void LYBasicLogin::showLoadedView()
{
    loadingWidget->hide();
    // isHidden() tells whether the page itself was hidden; isVisible() would also be false while
    // the whole dialog is closed.
    if (loginSucceedWidget->isHidden())
        webView->show();
    netFailureWidget->hide();
}

void LYBasicLogin::loadLoginPage(QNetworkReply *reply, const std::function<QString(const QString &)> &prepare,
                                 const QUrl &base)
{
    if (loginPageFailed(reply)) {
        if (reply)
            reply->deleteLater();
        return;
    }
    // setHtml returns before the page has loaded, so the view stays hidden behind the loading page
    // until webLoadFinishedSlots reports success.
    webView->page()->setHtml(prepare(QString::fromUtf8(reply->readAll())),
                             base.isValid() ? base : reply->request().url());
    webView->hide();
    loadingWidget->show();
    showEvent(nullptr);
    // Deleted later because this may run inside the reply's own finished signal, where deleting it
    // directly would break Qt's handling of the signal.
    reply->deleteLater();
}

QUrl LYBasicLogin::loginPageUrl(const QString &addressKey, const QString &path)
{
    // Read as every other user of the key reads it, so the page and the
    // platform's cookie domain never disagree.
    const QUrl setting = Rara::LYServiceConfig::url(addressKey);
    const QString scheme = setting.scheme().toLower();
    if (!setting.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    // The page's path is fixed; the setting gives scheme, host and port.
    QUrl page;
    // A setting with port 8443, a path and a query keeps only its scheme, host and 8443. Without a
    // port, port() gives -1, which setPort() takes as unset, so the scheme's default applies.
    page.setScheme(scheme);
    page.setHost(setting.host());
    page.setPort(setting.port());
    page.setPath(path);
    return page;
}

bool LYBasicLogin::requestLoginPage(const QString &addressKey, const QString &path)
{
    // Each attempt builds its request anew; resetting the pointer keeps the destructor from
    // deleting the old one again when there is no valid address.
    delete loginRequest;
    loginRequest = nullptr;
    const QUrl url = loginPageUrl(addressKey, path);
    if (!url.isValid()) {
        LY_SLOG << QStringLiteral("login: no login page, services.ini %1 is empty or not an http(s) address")
                       .arg(addressKey);
        return false;
    }
    loginRequest = new QNetworkRequest(url);
    const QString caFile = Rara::LYServiceConfig::caFile();
    if (!caFile.isEmpty()) {
        // The configured authorities replace the system's; checks stay on.
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (authorities.isEmpty())
            LY_SLOG << QStringLiteral("login: no certificate in the CA file %1; nothing will be trusted").arg(caFile);
        QSslConfiguration tls = loginRequest->sslConfiguration();
        tls.setCaCertificates(authorities);
        loginRequest->setSslConfiguration(tls);
    }
    int limitMs = Rara::LYServiceConfig::limit(QStringLiteral("http.totalTimeoutMs"), kTotalTimeoutMs);
    // A zero or negative setting falls back to 60000 ms, so the limit cannot be switched off and
    // the request is not aborted at once.
    if (limitMs <= 0)
        limitMs = kTotalTimeoutMs;

    QNetworkReply *reply = networkManager->get(*loginRequest);
    // Aborting finishes the reply with an error, so the platform's
    // finishedSlot shows the failure page as for any failed request.
    QTimer::singleShot(limitMs, reply, [reply, limitMs]() {
        // The reply is the timer's context object, so this does not run once the reply is deleted.
        // A reply that has finished but still awaits deletion is left alone.
        if (!reply->isRunning())
            return;
        LY_SLOG << QStringLiteral("login: no login page within %1 ms").arg(limitMs);
        reply->abort();
    });
    // True means only that the request was sent; its outcome comes later through finishedSlot.
    return true;
}

void LYBasicLogin::showNetFailurePage()
{
    loadingWidget->hide();
    webView->hide();
    setFixedSize(failurePageSize);
    // Called directly because a dialog already on screen gets no new show event when its size
    // changes, and it would sit off centre.
    showEvent(nullptr);
    netFailureWidget->show();
}

QString LYBasicLogin::withPageScript(QString page, const QString &script)
{
    // Placed at the end of the body, the script runs when the elements before it already exist.
    // The search is case-sensitive, so a closing tag in capitals counts as none and the script is
    // appended.
    const int end = page.indexOf(QLatin1String("</body>"));
    if (end < 0)
        return page + script;
    return page.insert(end, script);
}
