/*
 * Runs the update behind a frameless window. Showing the window starts a worker thread whose Task
 * fetches and applies the package, while a timer on the window's own thread moves the progress
 * bar. The worker's signals set m_target and the label; timeOutSlots walks m_shown up to that
 * target and calls finish once it passes 100. Success therefore ends through the bar, failure
 * through taskReslutSlots and updateFail. setUpdataParam has to come before the first show,
 * because the worker reads the address and kind without a lock.
 */
#include "LyvpelUpdate.h"

#include "ui_LyvpelUpdate.h"

#include "LYFile.h"
#include "ShadowPainter.h"
#include "platform/LYAppDataFolder.h"
#include "platform/LYProcessLauncher.h"
#include "platform/LYRegistryStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

namespace {

const QString EditionLabel = QStringLiteral("Deveruv V ");

} // namespace

LyvpelUpdate::LyvpelUpdate(Rara::LYProcessLauncher *launcher, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LyvpelUpdate)
    , m_launcher(launcher)
    , m_thread(new QThread)
    , m_task(new Task(launcher))
    , m_timer(new QTimer)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    // Task has no parent, which moveToThread requires; its downloaders are its children and move
    // along. Its signals then reach this window as queued calls, so widgets are touched on the
    // window's thread.
    m_task->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_task, &Task::doWork);
    // The worker and its network objects belong to the worker thread, so
    // they are deleted there, as the thread ends.
    connect(m_thread, &QThread::finished, m_task, &QObject::deleteLater);
    connect(m_task, &Task::flushProcess, this, &LyvpelUpdate::flushProcessSlots);
    connect(m_task, &Task::flushLabel, this, &LyvpelUpdate::flushLabelSlots);
    connect(m_task, &Task::taskReslut, this, &LyvpelUpdate::taskReslutSlots);
    connect(m_timer, &QTimer::timeout, this, &LyvpelUpdate::timeOutSlots);

    ui->progressBar->setTextVisible(false);
    ui->stackedWidget->setCurrentIndex(0);
    ui->textEdit->setFocusPolicy(Qt::NoFocus);
    ui->label_version->setText(EditionLabel);
}

LyvpelUpdate::~LyvpelUpdate()
{
    // An unpacking in progress is finished first: a half-written
    // installation is worse than a late exit.
    m_thread->quit();
    // The thread object may not be deleted while it runs, so the destructor blocks until doWork
    // has returned.
    m_thread->wait();
    delete m_thread;
    if (!m_started)
        delete m_task; // never ran, so never deleted by its thread
    delete m_timer;
    delete ui;
}

void LyvpelUpdate::setUpdataParam(QString built, QString url, QString version, QString info)
{
    m_built = std::move(built);
    m_version = std::move(version);
    m_info = std::move(info);
    // Appended to the label's present text, so this is meant to be called once: "Deveruv V " with
    // version "5.1" becomes "Deveruv V 5.1".
    ui->label_version->setText(ui->label_version->text() + m_version);
    if (!m_info.isEmpty())
        ui->textEdit->setPlainText(m_info);
    m_kind = Task::packageKind(url);
    // Written before the worker thread starts, read only on it afterwards.
    m_task->setKind(m_kind);
    m_task->setDownloadUrl(url);
}

void LyvpelUpdate::setTickInterval(int ms)
{
    m_tickMs = ms;
    // An idle timer is left alone; showEvent starts it with the stored interval.
    if (m_timer->isActive())
        m_timer->start(m_tickMs);
}

void LyvpelUpdate::taskReslutSlots(bool ok)
{
    // Ends the worker's event loop, which in turn deletes the task. On success nothing else
    // happens here: the bar still has to reach its end.
    m_thread->quit();
    if (!ok)
        emit updateFail();
}

void LyvpelUpdate::flushProcessSlots(int value)
{
    m_target = value;
}

void LyvpelUpdate::flushLabelSlots(QString text)
{
    ui->label->setText(text + QLatin1Char('%'));
}

void LyvpelUpdate::timeOutSlots()
{
    // With a target of 3 the ticks draw 0, 1, 2 and 3, then m_shown rests at 4 until the target
    // grows. A target of 100 takes it to 101, which triggers finish; at 30 ms a step the full way
    // lasts about three seconds.
    if (m_shown <= m_target) {
        ui->progressBar->setValue(m_shown);
        // One line each time the bar has caught up with the worker, not one
        // per tick.
        if (m_shown == m_target)
            qDebug().noquote() << QStringLiteral("LyvpelUpdate: progress bar at %1%, where the worker is").arg(m_shown);
        ++m_shown;
    }
    if (m_shown > 100) {
        qDebug() << "LyvpelUpdate: progress bar full, finishing the update";
        finish();
    }
}

void LyvpelUpdate::finish()
{
    // m_shown stays above 100, so another tick would run finish again.
    m_timer->stop();
    m_thread->quit();
    Rara::LYRegistryStore key(Rara::LYRegistryStore::uninstallKey());
    // An empty version or edition leaves the recorded value as it is, and a failed write is logged
    // without stopping the rest.
    if (!m_version.isEmpty() && !key.setValue(QStringLiteral("DisplayVersion"), m_version))
        qDebug() << "LyvpelUpdate: DisplayVersion not written";
    if (!m_built.isEmpty() && !key.setValue(QStringLiteral("DisplayVersionType"), m_built))
        qDebug() << "LyvpelUpdate: DisplayVersionType not written";
    if (m_kind == Task::Kind::Archive) {
        delWebCookie();
        execLyvpel();
    }
    close();
}

void LyvpelUpdate::execLyvpel()
{
    // Also reached from Init after a failed run. The program is started in its own folder, and an
    // empty path or a null launcher makes this a no-op.
    const QString path = Rara::LYRegistryStore(Rara::LYRegistryStore::uninstallKey()).value(QStringLiteral("DeveruvPath"));
    qDebug() << "LyvpelUpdate: DeveruvPath" << path;
    if (path.isEmpty() || !m_launcher)
        return;
    const bool started = m_launcher->startDetached(path, {}, QFileInfo(path).absolutePath());
    qDebug() << "LyvpelUpdate: main program started:" << started;
}

void LyvpelUpdate::delWebCookie()
{
    qDebug() << "============================";
    const QString appData = Rara::LYAppDataFolder::path();
    // cleanPath resolves the ".." in the text: with /data/Roaming as the app-data folder this
    // gives /data/Local/Deveruv32.
    const QString browser = QDir::cleanPath(appData + QLatin1String("/../Local/Deveruv32"));
    const QString plugin = QDir::cleanPath(appData + QLatin1String("/Deveruv/plugin_config/lyvad-browser"));
    qDebug() << "del cookie -->" << browser;
    qDebug() << "del cookie -->" << plugin;
    qDebug() << "del cookie result" << Rara::LYFile::DeleteDirectory(browser) << Rara::LYFile::DeleteDirectory(plugin);
    QFile::remove(appData + QLatin1String("/Deveruv/Guidance"));
}

void LyvpelUpdate::on_pushButton_close_clicked()
{
    // With the timer stopped, finish cannot run from a later tick; quit also ends a download wait
    // on the worker.
    m_timer->stop();
    m_thread->quit();
    close();
}

void LyvpelUpdate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // One run per window: showing it again does not download again.
    if (!m_started) {
        m_started = true;
        m_thread->start();
    }
    // Restarted on each show, unlike the run, so the bar goes on from m_shown.
    m_timer->start(m_tickMs);
}

void LyvpelUpdate::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    ShadowPainter::paint(this);
}

void LyvpelUpdate::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton) {
        m_dragging = true;
        // Keeps the grip point under the cursor: a window at (100, 80) pressed at (130, 90) gives
        // the offset (30, 10), and a cursor at (150, 100) then moves it to (120, 90).
        m_dragOffset = event->globalPos() - pos();
    }
    QWidget::mousePressEvent(event);
}

void LyvpelUpdate::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_dragging)
        move(event->globalPos() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void LyvpelUpdate::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
