/*
 * Shows the uninstaller's window and runs the event loop until it ends.
 */
#include "LyvpelUninstall.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LyvpelUninstall window;
    window.show();
    return app.exec();
}
