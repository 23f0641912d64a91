#pragma once

#include <QCoreApplication>
#include <QtGlobal>

// What a host must arrange before its application object exists so that a
// plug-in's login view (a web engine) can start inside it, and so that it
// runs (off screen) where there is no display.
void lyPrepareHostEnvironment();

// A host ends only when Ctrl-C or SIGTERM ends its event loop (so it can
// stop the plug-in and delete its interface before leaving) or when its own
// time is up: never because its last window closed, as a plug-in's hidden
// login dialog does after the live start, which would take the chat with it.
void lyEndOnlyWhenStopped(QCoreApplication &app);
