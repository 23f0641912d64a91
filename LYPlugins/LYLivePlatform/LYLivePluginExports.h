#pragma once

#include "LYBasicInterface.h"
#include "LYLiveCallback.h"

#include <QtGlobal>

// The two C exports of a platform plug-in. The callback's address crosses
// as a pointer-sized integer (an int would cut a 64-bit address).
extern "C" {
Q_DECL_EXPORT Rara::LYBasicInterface *newLYLiveInterface(quintptr callback);
Q_DECL_EXPORT void deleteLYLiveInterface();
}

// Defines both exports for a plug-in whose interface class is built from the
// callback's address. Every call of newLYLiveInterface makes a new object and
// remembers only the latest; deleteLYLiveInterface deletes that one, once.
#define LY_DEFINE_LIVE_PLUGIN(InterfaceClass)                                   \
    namespace {                                                                 \
    Rara::LYBasicInterface *g_lyLiveInterface = nullptr;                        \
    }                                                                           \
    extern "C" Q_DECL_EXPORT Rara::LYBasicInterface *newLYLiveInterface(quintptr callback) \
    {                                                                           \
        g_lyLiveInterface = new InterfaceClass(reinterpret_cast<LYLiveCallback *>(callback)); \
        return g_lyLiveInterface;                                               \
    }                                                                           \
    extern "C" Q_DECL_EXPORT void deleteLYLiveInterface()                       \
    {                                                                           \
        Rara::LYBasicInterface *object = g_lyLiveInterface;                     \
        g_lyLiveInterface = nullptr;                                            \
        delete object;                                                          \
    }
