#pragma once

#include "LYTestMain.h"

#include <QApplication>

// Like LY_TEST_MAIN, for tests that show web pages: the web engine needs
// shared OpenGL contexts set before the application object exists.
#define LY_WEB_TEST_MAIN(TestObject)                               \
    int main(int argc, char *argv[])                               \
    {                                                              \
        LYTest::prepareAppData();                                  \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);\
        QApplication app(argc, argv);                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                   \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        return QTest::qExec(&tc, argc, argv);                      \
    }
