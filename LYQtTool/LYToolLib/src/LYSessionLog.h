#pragma once

// The session log of a source file. Including this header gives the source
// file its own SessionLogFile on the default session-log name, and the
// statements that write to it:
//
//     LY_SLOG << "connected" << url;           // header line, then one line each
//     LY_SLOG_TO(giftRecord) << text;          // the same on an object of one's own
//
// Never hand a cookie, token, password, signature or stream key to a
// statement: log the step, the outcome or the value's length.

#include "SessionLogFile.h"

static SessionLogFile lySessionLogFile(SessionLogFile::defaultName());

#define LY_SLOG_TO(logFile) \
    (logFile) << SessionLogFile::statementHeader(__FILE__, Q_FUNC_INFO, __LINE__)

#define LY_SLOG LY_SLOG_TO(lySessionLogFile)
