#pragma once

#include <QLoggingCategory>

// The wall's diagnostics (debug output only); a flood test mutes them.
Q_DECLARE_LOGGING_CATEGORY(lyWall)
