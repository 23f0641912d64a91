/*
 * Starts the updater and runs it until its last window closes.
 */
#include "Init.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Init init;
    init.initLyvpel();
    return app.exec();
}
