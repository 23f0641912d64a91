#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

namespace LYTest {

// The dialog a test is waiting for: the active modal widget, or else any
// visible top-level dialog (an offscreen platform activates nothing).
inline QDialog *openDialog()
{
    if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        return d;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QDialog *>(w))
            return static_cast<QDialog *>(w);
    return nullptr;
}

// Runs fn once on the first open dialog for which ready() holds, polled from
// the event loop that runs the dialog (so a modal exec() can be driven).
// Gives up after a minute, closing any dialog, so a failing test ends
// instead of hanging.
inline void whenOpen(std::function<bool(QDialog *)> ready, std::function<void(QDialog *)> fn)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, ready, fn, started] {
        QDialog *d = openDialog();
        if (d && ready(d)) {
            timer->stop();
            timer->deleteLater();
            fn(d);
        } else if (started->elapsed() > 60000) {
            timer->stop();
            timer->deleteLater();
            if (d)
                d->close();
        }
    });
    timer->start();
}

// Runs fn once on the first dialog that opens.
inline void whenModal(std::function<void(QWidget *)> fn)
{
    whenOpen([](QDialog *) { return true; }, [fn](QDialog *d) { fn(d); });
}

} // namespace LYTest
