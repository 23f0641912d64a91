#pragma once

#include <QCoreApplication>
#include <QtGlobal>

// What a host must arrange before its application object exists so that a
// plug-in's login view (a web engine) can start inside it.
void lyPrepareHostEnvironment();

// Ctrl-C and SIGTERM end the event loop, so the host can stop the plug-in
// and delete its interface before leaving.
void lyQuitOnSignals(QCoreApplication &app);
