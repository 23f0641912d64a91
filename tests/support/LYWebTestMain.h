#pragma once

#include "LYTestMain.h"

#include <QApplication>

// Like LY_TEST_MAIN, for tests that show web pages: the web engine needs
// shared OpenGL contexts set before the application object exists.
#define LY_WEB_TEST_MAIN(TestObject)                                                      \
    int main(int argc, char *argv[])                                                      \
    {                                                                                     \
        LYTest::prepareAppData();                                                         \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                       \
        return LYTest::exec<QApplication, TestObject>(argc, argv, __FILE__, LYTest::use96Dpi); \
    }
