#pragma once

#include "LYToolLibGlobal.h"

#include <QString>
#include <QVector>

namespace Rara {

// The desktop's top-level windows, top-most first, as handles that stay
// valid while the window lives.
class LYTOOLLIB_EXPORT LYTopLevelWindows
{
public:
    struct Info
    {
        QString className;
        // Path of the owning process's program; a null text for a window of
        // this process, "unknown" when it cannot be read.
        QString imageName;
        QString title;
        bool toolWindow = false;
        bool childWindow = false;
    };

    virtual ~LYTopLevelWindows();
    virtual QVector<quintptr> windows() = 0;
    // Default Info for a window that is gone.
    virtual Info info(quintptr window) = 0;
};

} // namespace Rara
