/*
 * Drives the uninstall window: a press of the uninstall button checks that the main program is not
 * running, switches to the progress page and starts a thread on which the worker does one run. The
 * worker's signals come back to the UI thread, where one sets the progress target that a timer
 * climbs towards and the other reports the outcome. m_ready says whether the button starts a run
 * or closes the window. m_running and m_closeAfterRun hold back a close until the outcome has
 * arrived.
 */
#include "LyvpelUninstall.h"

#include "DeleteDirectoryThread.h"
#include "InstallFailure.h"
#include "InstallSuccess.h"
#include "LYServiceConfig.h"
#include "ShadowPainter.h"
#include "platform/LYInstanceLock.h"
#include "platform/LYRegistryStore.h"
#include "ui_LyvpelUninstall.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

const char kSiteKey[] = "support.web";
const char kMailKey[] = "support.email";
// The worker thread has returned from its run when the outcome arrives, so
// joining it takes no time; the bound only keeps a fault from hanging the UI.
const int kJoinIdleThreadMs = 5000;

} // namespace

LyvpelUninstall::LyvpelUninstall(QWidget *parent, const QString &ownExecutable)
    : LYBasicDialog(parent)
    , ui(new Ui::LyvpelUninstall)
{
    Rara::LYServiceConfig::registerAddress(QString::fromLatin1(kSiteKey), QString());
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->setupUi(this);
    m_success = new InstallSuccess(this);
    m_failure = new InstallFailure(this);
    applyStyleSheet();

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &LyvpelUninstall::timeOutSlots);
    m_timer->start(progressInterval());

    // Made without a parent, since moveToThread() refuses an object that has one. The destructor
    // deletes it instead.
    m_worker = new DeleteDirectoryThread(nullptr, ownExecutable);
    m_thread = new QThread;
    m_worker->moveToThread(m_thread);
    // The worker lives on the other thread, so these two signals are queued and their slots run on
    // the UI thread, where widgets may be touched.
    connect(m_worker, &DeleteDirectoryThread::flushProcess, this, &LyvpelUninstall::flushProcessSlots);
    connect(m_worker, &DeleteDirectoryThread::delStatusSignal, this, &LyvpelUninstall::showDelStatusSlot);
    // Each start of the thread triggers exactly one run, which is why a retry needs the thread to
    // have ended first.
    connect(m_thread, &QThread::started, m_worker, &DeleteDirectoryThread::doTheDeleteAction);

    ui->stackedWidget_2->setCurrentIndex(0);
    fillVersionLabel();
    fillContactRows();
}

// After a successful run the thread still sits in its event loop, so it has to be told to quit
// before it is joined. The worker goes last, when no thread can be running its slots.
LyvpelUninstall::~LyvpelUninstall()
{
    delete m_success;
    delete m_failure;
    delete ui;
    // A close during a run waits for the outcome, so the thread is idle here.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    delete m_worker;
}

QString LyvpelUninstall::runningKey()
{
    return QStringLiteral("Deveruv");
}

QString LyvpelUninstall::runningMessage()
{
    return QStringLiteral("Deveruv软件正在运行，请关闭后重试!");
}

QString LyvpelUninstall::failureMessage()
{
    return QStringLiteral("请确定是否有权限删除相关文件!");
}

int LyvpelUninstall::progressInterval()
{
    // In milliseconds: at 3 points a tick, a stretch of 60 points takes 20 ticks, about 0.4
    // seconds.
    return 20;
}

void LyvpelUninstall::applyStyleSheet()
{
    QFile sheet(QStringLiteral(":/srcImage/srcImage.qss"));
    if (!sheet.open(QIODevice::ReadOnly)) {
        qDebug() << "Can't open the style sheet file.";
        return;
    }
    // Set on the application rather than on this window, so it styles the result dialogs as well.
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

void LyvpelUninstall::fillVersionLabel()
{
    const Rara::LYRegistryStore entry(Rara::LYRegistryStore::uninstallKey());
    // The form's text is the edition label.
    ui->label_version->setText(ui->label_version->text() + entry.value(QStringLiteral("DisplayVersionType"))
                               + entry.value(QStringLiteral("DisplayVersion")));
}

void LyvpelUninstall::fillContactRows()
{
    // Read now: the settings file lies in the user's data, which the run removes.
    const QUrl site = Rara::LYServiceConfig::url(QString::fromLatin1(kSiteKey));
    // Only web addresses are shown, because a click hands the button's text to the desktop, which
    // would also open other schemes.
    const bool web = site.isValid() && (site.scheme() == QLatin1String("http") || site.scheme() == QLatin1String("https"));
    ui->pushButton_url->setText(web ? site.toString() : QString());
    ui->label_2->setVisible(web);
    ui->pushButton_url->setVisible(web);

    const QString mail = Rara::LYServiceConfig::address(QString::fromLatin1(kMailKey));
    ui->label_4->setText(mail);
    const bool hasMail = !mail.isEmpty();
    ui->label_3->setVisible(hasMail);
    ui->label_4->setVisible(hasMail);
    ui->pushButton->setVisible(hasMail);
}

void LyvpelUninstall::on_pushButton_url_clicked()
{
    QDesktopServices::openUrl(QUrl(ui->pushButton_url->text()));
}

void LyvpelUninstall::on_pushButton_clicked()
{
    // The label filled by fillContactRows() is the only source of the address; scheme and path
    // together form a mailto link.
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(ui->label_4->text());
    QDesktopServices::openUrl(mail);
}

void LyvpelUninstall::on_uninstallButton_clicked()
{
    // False once a run has begun, and set again only by a failed one. After a success the same
    // button therefore closes the window.
    if (!m_ready) {
        close();
        return;
    }
    // Held by the running main program; let go again when this handler ends.
    Rara::LYInstanceLock running(runningKey());
    if (!running.tryLock()) {
        m_failure->showMessage(runningMessage());
        return;
    }
    m_ready = false;
    ui->stackedWidget_2->setCurrentIndex(1);
    startRun();
}

void LyvpelUninstall::startRun()
{
    // Set before the thread starts, so that a close is deferred from the very beginning of the
    // run.
    m_running = true;
    // A thread told to quit after a failed run may not have ended yet; a
    // start on a running thread would be lost.
    if (m_thread->isRunning())
        m_thread->wait(kJoinIdleThreadMs);
    m_thread->start();
}

void LyvpelUninstall::on_closeButton_clicked()
{
    // The last window closing ends the program with the code 0.
    close();
}

void LyvpelUninstall::closeEvent(QCloseEvent *event)
{
    if (deferCloseWhileRunning()) {
        event->ignore();
        return;
    }
    LYBasicDialog::closeEvent(event);
}

// Escape reaches a QDialog through reject() and not as a close event, so the same check is needed
// here.
void LyvpelUninstall::reject()
{
    if (deferCloseWhileRunning())
        return;
    LYBasicDialog::reject();
}

bool LyvpelUninstall::deferCloseWhileRunning()
{
    if (!m_running)
        return false;
    // Only notes the wish; showDelStatusSlot() carries it out once the run has ended.
    m_closeAfterRun = true;
    return true;
}

void LyvpelUninstall::flushProcessSlots(int value)
{
    m_target = value;
}

void LyvpelUninstall::timeOutSlots()
{
    // Progress moves in steps of 3 and waits when the next value is beyond the target: with a
    // target of 80, 78 is shown, and 81 has to wait until the target rises to 90.
    if (m_shown <= m_target) {
        ui->label->setText(QString::number(m_shown) + QLatin1Char('%'));
        ui->progressBar->setValue(m_shown);
        m_shown += 3;
    }
    if (m_shown >= 100)
        m_timer->stop();
}

void LyvpelUninstall::showDelStatusSlot(bool ok)
{
    // Cleared first, because the close() at the end would otherwise be deferred again by
    // closeEvent().
    m_running = false;
    if (ok) {
        ui->stackedWidget_2->setCurrentIndex(0);
        ui->uninstallButton->setStyleSheet(
            QStringLiteral("QPushButton#uninstallButton{border-image: url(:/srcImage/btn_close_normal.png);}"
                           "QPushButton#uninstallButton:hover{border-image: url(:/srcImage/btn_close_hover.png);}"));
    } else {
        m_failure->showMessage(failureMessage());
        // Ends the thread's event loop so that the next press can start it afresh; a thread still
        // running would not emit started() again.
        m_thread->quit();
        m_thread->wait(kJoinIdleThreadMs);
        ui->stackedWidget_2->setCurrentIndex(0);
        m_ready = true;
    }
    // Applies to both outcomes: a user who asked to close during the run is not kept waiting for
    // another click.
    if (m_closeAfterRun)
        close();
}

void LyvpelUninstall::paintEvent(QPaintEvent *)
{
    // The window is frameless with a translucent background, so its shadow has to be painted here.
    ShadowPainter::paint(this);
}
