#pragma once

#include "InstallFolder.h"
#include "LYBasicDialog.h"

class DeleteDirectoryThread;
class InstallFailure;
class InstallSuccess;
class QThread;
class QTimer;

namespace Ui {
class LyvpelUninstall;
}

// The uninstaller's window: a big uninstall button, the progress while the
// worker runs on its own thread, and the outcome. Dragged like the updater's
// window (the dialog base does that).
class LyvpelUninstall : public LYBasicDialog
{
    Q_OBJECT
public:
    // ownExecutable: the program's own file, which the uninstall entry must
    // name (a test stands in another).
    explicit LyvpelUninstall(QWidget *parent = nullptr,
                             const QString &ownExecutable = InstallFolder::runningExecutable());
    ~LyvpelUninstall() override;

    // The key the running main program holds.
    static QString runningKey();
    static QString runningMessage();
    static QString failureMessage();
    // The tick of the progress timer, in milliseconds.
    static int progressInterval();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private slots:
    void on_uninstallButton_clicked();
    void on_closeButton_clicked();
    void on_pushButton_url_clicked();
    void on_pushButton_clicked();
    void flushProcessSlots(int value);
    void timeOutSlots();
    void showDelStatusSlot(bool ok);

private:
    void applyStyleSheet();
    void fillVersionLabel();
    void fillContactRows();
    void startRun();
    // A close asked for during a run waits for its outcome: the files must
    // not be left half removed.
    bool deferCloseWhileRunning();

    Ui::LyvpelUninstall *ui;
    InstallSuccess *m_success;
    InstallFailure *m_failure;
    QTimer *m_timer;
    QThread *m_thread;
    DeleteDirectoryThread *m_worker;
    bool m_ready = true;
    bool m_running = false;
    bool m_closeAfterRun = false;
    int m_target = 0;
    int m_shown = 0;
};
