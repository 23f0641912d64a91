#include "LYBasicLogin.h"
#include <QWebEngineCookieStore>
#include <QNetworkAccessManager>

#include "LYLoadingWidget.h"
#include "LYLoginSucceedWidget.h"
#include "LYNetFailureWidget.h"
#include "LYPlatformResources.h"
#include "ui_LYWebGetCookie.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QNetworkRequest>
#include <QScreen>
#include <QShowEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

LYBasicLogin::LYBasicLogin(QWidget *parent)
    : LYBasicDialog(parent)
    , loginForm(new Ui::LYWebGetCookie)
{
    lyPlatformInitResources();
    loginForm->setupUi(this);

    // No storage name: an off-the-record profile, memory only.
    webProfile = new QWebEngineProfile(this);
    webView = new QWebEngineView(this);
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
    delete loginRequest;
    delete loginForm;
}

void LYBasicLogin::on_pushButton_close_clicked()
{
    close();
}

void LYBasicLogin::webRefreshSlots()
{
    loadingWidget->show();
    netFailureWidget->hide();
}

void LYBasicLogin::closeEvent(QCloseEvent *event)
{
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

void LYBasicLogin::connectPlatformSlots()
{
    connect(webView, SIGNAL(loadFinished(bool)), this, SLOT(webLoadFinishedSlots(bool)));
    connect(webProfile->cookieStore(), SIGNAL(cookieAdded(QNetworkCookie)), this,
            SLOT(cookieAddedSlots(const QNetworkCookie &)));
    networkManager = new QNetworkAccessManager;
    connect(networkManager, SIGNAL(finished(QNetworkReply *)), this, SLOT(finishedSlot(QNetworkReply *)));
    networkManager->clearAccessCache();
    connect(this, &LYBasicDialog::ncActive, this, [this](bool active) {
        setStyleSheet(active ? QStringLiteral("QDialog{background-color: rgb(239, 50, 50);}")
                             : QStringLiteral("QDialog{background-color: rgb(50, 50, 50);}"));
    });
}
