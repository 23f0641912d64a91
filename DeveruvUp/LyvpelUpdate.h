#pragma once

#include "Task.h"

#include <QPoint>
#include <QWidget>

class QThread;
class QTimer;

namespace Rara {
class LYProcessLauncher;
}

namespace Ui {
class LyvpelUpdate;
}

// The updater's window: version, release notes and a progress bar that
// counts up one step per tick towards what the worker reports. When the bar
// has passed 100 it records the new version, and after an archive clears the
// embedded browser's data and starts the main program again.
class LyvpelUpdate : public QWidget
{
    Q_OBJECT
public:
    // launcher starts the main program and installers; it must outlive the
    // window.
    explicit LyvpelUpdate(Rara::LYProcessLauncher *launcher, QWidget *parent = nullptr);
    ~LyvpelUpdate() override;

    void setUpdataParam(QString built, QString url, QString version, QString info);
    // Starts the main program from the path in the uninstall entry.
    void execLyvpel();
    // Removes the embedded browser's data folders and the guidance mark.
    void delWebCookie();

    // Milliseconds per step of the bar (30).
    void setTickInterval(int ms);

signals:
    void updateFail();

public slots:
    void taskReslutSlots(bool ok);
    void flushProcessSlots(int value);
    void flushLabelSlots(QString text);
    void timeOutSlots();

private slots:
    void on_pushButton_close_clicked();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void finish();

    Ui::LyvpelUpdate *ui;
    Rara::LYProcessLauncher *m_launcher;
    QThread *m_thread;
    Task *m_task;
    QTimer *m_timer;
    int m_tickMs = 30;
    bool m_started = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    int m_target = 0;
    int m_shown = 0;
    QString m_built;
    QString m_version;
    QString m_info;
    Task::Kind m_kind = Task::Kind::Unknown;
};
