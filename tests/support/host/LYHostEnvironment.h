#pragma once

#include <QCoreApplication>
#include <QtGlobal>
#include <unistd.h>

// What a host must arrange before its application object exists so that a
// plug-in's login view (a web engine) can start inside it.
inline void lyPrepareHostEnvironment()
{
    // The web engine shares OpenGL contexts with the host's windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's own sandbox refuses to start as root (CI and containers);
    // the stand-in host is a development tool, so it runs without it there.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}
