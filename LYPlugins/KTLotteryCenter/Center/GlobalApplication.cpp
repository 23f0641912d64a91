#include "GlobalApplication.h"

#include "MYWidget.h"

#include <QKeyEvent>

GlobalApplication::GlobalApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GlobalApplication::notify(QObject *receiver, QEvent *event)
{
    // The window object through which input reaches a top-level widget: one
    // hand-over per key press, whichever widget it then goes to.
    if (event->type() == QEvent::KeyPress && drawWindow && receiver
        && qstrcmp(receiver->metaObject()->className(), "QWidgetWindow") == 0)
        drawWindow->keyInput(static_cast<QKeyEvent *>(event));
    return QApplication::notify(receiver, event);
}
