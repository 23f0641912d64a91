#pragma once

#include "LYBasicDialog.h"
// Included here so that platform dialogs reach the form's widgets without
// naming the generated header themselves.
#include "ui_LYWebGetCookie.h"
// The platforms switch the pages themselves.
#include "LYLoadingWidget.h"
#include "LYLoginSucceedWidget.h"
#include "LYNetFailureWidget.h"

#include <QMap>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

class QCloseEvent;
class QKeyEvent;
class QNetworkAccessManager;
class QNetworkCookie;
class QNetworkReply;
class QNetworkRequest;
class QShowEvent;
class QWebEngineProfile;
class QWebEngineView;

// Base of every platform's web-login dialog: a red title bar over one page
// area that shows the platform's login page in a web view, a loading page, a
// network-failure page or a login-succeeded page. The base owns the pages and
// the switching that is the same everywhere (refresh, close, centring); the
// platform loads its page, collects cookies and decides when the login is
// complete.
//
// The view runs in an off-the-record profile of this dialog's own: session
// cookies never reach a file and are not shared with any other plug-in's
// view. Subclasses hook webProfile's cookie store (cookieAdded).
class LYBasicLogin : public LYBasicDialog
{
    Q_OBJECT
public:
    explicit LYBasicLogin(QWidget *parent = nullptr);
    ~LYBasicLogin() override;

    // Starts a login: reset the pages and the captured cookies, request the
    // platform's login page.
    virtual void openWebGetCookie() = 0;

public slots:
    virtual void cookieAddedSlots(const QNetworkCookie &cookie) = 0;
    virtual void finishedSlot(QNetworkReply *reply) = 0;
    // The view's page has loaded: by default it shows once loaded well.
    virtual void webLoadFinishedSlots(bool ret);

    void on_pushButton_close_clicked();
    // Back to the loading page. Starts nothing: the next openWebGetCookie()
    // makes the new attempt.
    void webRefreshSlots();

protected:
    // Leaves the view visible and empty, so the next opening shows no old page.
    void closeEvent(QCloseEvent *event) override;
    // Centres the dialog on the primary screen, also when a subclass calls it
    // itself (with a null event) after changing the size. A dialog larger
    // than the screen gets negative coordinates: nothing is clamped.
    void showEvent(QShowEvent *event) override;
    // Escape closes like the title bar's button; a plain reject() would skip
    // closeEvent and leave the succeeded page in the way of the next login.
    void keyPressEvent(QKeyEvent *event) override;

    // A new opening: the loading page alone at size, no cookies of the last
    // opening (the view's store emptied too), cookies kept from then on only
    // from cookieDomain, and one live start allowed. The platform then asks
    // for its login page.
    void beginOpening(const QSize &size, const QString &cookieDomain);
    // The platform's login page: path on the scheme, host and port of the
    // services.ini address addressKey (the defaults are https addresses).
    // Invalid when the setting is empty or not an http(s) address.
    static QUrl loginPageUrl(const QString &addressKey, const QString &path);
    // Builds loginRequest for loginPageUrl() and GETs it with networkManager:
    // the [TLS] caFile authorities trusted in place of the system's when
    // set, certificate checks on, and the request aborted when it has not
    // finished within [Limits] http.totalTimeoutMs, which the platform's
    // finishedSlot receives as a failed reply. False (logged, nothing sent)
    // when there is no page address.
    bool requestLoginPage(const QString &addressKey, const QString &path);
    // The network-failure page alone, at failurePageSize, centred.
    void showNetFailurePage();
    // The login page with script inserted before its first "</body>", or
    // appended when it has none.
    static QString withPageScript(QString page, const QString &script);

    // What every platform's dialog wires up the same way: creates
    // networkManager and connects, by name, the view's page loads, the
    // cookie store's new cookies and the manager's replies to the three
    // platform slots; the frame turns grey while the dialog is inactive.
    void connectPlatformSlots();
    // Puts the view into the page area with scripts on, names the dialog
    // (title bar and window) by the text of titleKey, and
    // connectPlatformSlots().
    void setUpPage(const QString &titleKey);
    // The live-start worker's result callback: each record goes to handOn
    // (the host), then the dialog's own close signal, named without its
    // parentheses ("closeSignals"), is emitted; connected here to close(), it
    // reaches the dialog queued from the worker's thread.
    std::function<void(QString)> handOnThenClose(std::function<void(QString)> handOn, const char *closeSignal);
    // Keeps a cookie of the platform's own domain (cookieFilter, a
    // registrable domain) in cookieMap, its value whole. False, keeping
    // nothing, for any other cookie or one without a name.
    bool keepSiteCookie(const QNetworkCookie &cookie, QString *name, QString *value);
    // The login page's reply failed (or there is none): logged, and the
    // failure page shown for a failed one. True then; the reply is the caller's.
    bool loginPageFailed(QNetworkReply *reply);
    // The page the view loaded is ready: it shows, unless the login already
    // succeeded.
    void showLoadedView();
    // The login page's reply in the view: a failed one (or none) shows the
    // failure page; otherwise prepare(body) goes into the view at base (by
    // default the page's own address, so that the site's scripts and
    // cookies apply), which shows once it has loaded. The reply is deleted
    // later.
    void loadLoginPage(QNetworkReply *reply, const std::function<QString(const QString &)> &prepare,
                       const QUrl &base = QUrl());
    // keepSiteCookie, with the kept cookie's name logged ("cookie: <name>").
    // When it is the login's marker, succeeded is logged too and the
    // login-succeeded page takes the view's place.
    bool takeSiteCookie(const QNetworkCookie &cookie, const QString &marker, const char *succeeded, QString *name,
                        QString *value = nullptr);
    // The login-succeeded page in the view's place.
    void showLoginSucceeded();
    // The login of this opening is complete: no other live start for it, and
    // cookieMap joined into cookieString, which is returned; logged with the
    // counts only. With succeeded, that text is logged first and the
    // login-succeeded page shown.
    QString completeLogin(const char *succeeded = nullptr);
    // First thing in a platform's destructor: joins its live-start worker
    // (a running start still reports to the whole dialog), then deletes the
    // network manager, so that no reply reaches a half-gone dialog.
    template <class Worker>
    void deleteLiveWorker(Worker *&worker)
    {
        delete worker;
        worker = nullptr;
        delete networkManager;
        networkManager = nullptr;
    }

    Ui::LYWebGetCookie *loginForm;
    QWebEngineView *webView;             // not in the page grid: the subclass adds it
    QMap<QString, QString> cookieMap;    // captured cookies, name to value
    QString cookieFilter;                // text a cookie's raw form must hold to be kept
    QNetworkAccessManager *networkManager = nullptr; // the subclass's
    bool startPending = false;           // the live start is still to be made
    LYLoadingWidget *loadingWidget;
    LYNetFailureWidget *netFailureWidget;
    LYLoginSucceedWidget *loginSucceedWidget;
    QNetworkRequest *loginRequest = nullptr; // set by the subclass; deleted here
    QString cookieString;                // "name=value;" pairs for the live start
    int loadFailCount = 0;
    QWebEngineProfile *webProfile;       // off-the-record, outlives the view's page
    QSize failurePageSize{530, 540};     // the dialog's size on the failure page
};
