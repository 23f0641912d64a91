#pragma once

#include "LYToolLibGlobal.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QString>

// One session-log file. Each piece written with << goes to the debug output
// and, when the object writes, is appended to the file as one line (the file
// is opened and closed per piece, so nothing is buffered). A file that cannot
// be opened (its folder missing, say) loses the piece from the file only.
//
// An object on the default session-log name writes only when debug.ini's
// "ENV"/"LOG" is "ly"; an object on any other name always writes. The
// decision is taken once, at construction. An object that does not write
// never touches the file system: no open, no stat, no empty file. Nothing
// here creates the logs folder.
class LYTOOLLIB_EXPORT SessionLogFile : public QFile
{
public:
    explicit SessionLogFile(const QString &name);

    SessionLogFile &operator<<(const QString &text);
    // Fixed texts of the source code, taken as UTF-8.
    SessionLogFile &operator<<(const char *text);
    // In decimal.
    SessionLogFile &operator<<(int value);
    // Taken as UTF-8, all of it.
    SessionLogFile &operator<<(const QByteArray &text);

    // Whether pieces are written into the file.
    bool isEnabled() const { return enabled; }

    // <app-data>/Deveruv/logs/Qt_<yyyy-MM-dd_hh-mm-ss>.txt, named once from
    // the local time at which the library was loaded.
    static QString defaultName();

    // The first line of a statement: "[<local time>]:<file> <function>():<line>".
    // prettyFunction is the compiler's full signature; only the qualified
    // name is kept.
    static QString statementHeader(const char *file, const char *prettyFunction, int line);
    // "void Rara::A::f(int) const" -> "Rara::A::f".
    static QString qualifiedFunctionName(const char *prettyFunction);

    // A diagnostic line for the debug output only: local time, file,
    // qualified function with "():" and line, then the message.
    static void debugTrace(const char *file, const char *prettyFunction, int line, const QString &message);

private:
    void writePiece(const QString &text);

    const bool enabled;
    // Serialises the open-write-close of one piece.
    QMutex m_lock;
};

// The debug-output diagnostic of the enclosing function (no session log).
#define LY_TRACE(message) SessionLogFile::debugTrace(__FILE__, Q_FUNC_INFO, __LINE__, (message))
