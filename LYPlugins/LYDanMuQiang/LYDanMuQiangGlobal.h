#pragma once

#include <QtCore/qglobal.h>

// Export macro of libLYDanMuQiang: only the classes the main program
// constructs carry it; everything else stays inside the library.
#if defined(LYDANMUQIANG_LIBRARY)
#define LYDANMUQIANG_EXPORT Q_DECL_EXPORT
#else
#define LYDANMUQIANG_EXPORT Q_DECL_IMPORT
#endif
