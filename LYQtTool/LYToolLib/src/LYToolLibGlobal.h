#pragma once

#include <QtCore/qglobal.h>

// Export macro of libRaraTool: classes marked with it are the library's interface.
#if defined(LYTOOLLIB_LIBRARY)
#define LYTOOLLIB_EXPORT Q_DECL_EXPORT
#else
#define LYTOOLLIB_EXPORT Q_DECL_IMPORT
#endif
