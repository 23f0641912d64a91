/*
 * Defines the one ly.wall category object that the header declares.
 */
#include "LYWallLog.h"

Q_LOGGING_CATEGORY(lyWall, "ly.wall")
