#pragma once

#include "LYModalDialogs.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace LYTest {

// Drives a login dialog's modal exec() headless: while it lives, it clicks
// the element of that id once in the open dialog's view as soon as the view
// shows it, and closes the dialog once limitMs have passed, so a failing
// test ends instead of hanging. Include from tests that link the web engine.
class LYLoginPresser
{
public:
    explicit LYLoginPresser(const QString &elementId, int limitMs = 90000) : m_limitMs(limitMs)
    {
        m_waited.start();
        const QString script = QStringLiteral("var b = document.getElementById('%1');"
                                              " if (b && !window.pressed) { window.pressed = 1; b.click(); }")
                                   .arg(elementId);
        QObject::connect(&m_timer, &QTimer::timeout, [this, script] {
            QDialog *d = openDialog();
            auto *view = d ? d->findChild<QWebEngineView *>() : nullptr;
            if (view && view->isVisible())
                view->page()->runJavaScript(script);
            if (d && timedOut())
                d->close();
        });
        m_timer.start(100);
    }

    bool timedOut() const { return m_waited.elapsed() > m_limitMs; }

private:
    const int m_limitMs;
    QElapsedTimer m_waited;
    QTimer m_timer;
};

} // namespace LYTest
