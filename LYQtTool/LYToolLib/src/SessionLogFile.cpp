#include "SessionLogFile.h"

#include "LYConfig.h"
#include "platform/LYAppDataFolder.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QTextStream>

#include <limits>

namespace {

bool switchedOnByDebugIni()
{
    return Rara::LYConfig(Rara::debugIniPath()).getConfigStr(QStringLiteral("ENV"), QStringLiteral("LOG"))
        == QLatin1String("ly");
}

// The local time as log lines carry it. The offset from UTC is asked of the
// C library at most once a second per thread: with TZ unset, every such
// question stats the time-zone file, and statements run on hot paths.
QString clockText()
{
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local qint64 offsetMs = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now / 1000;
    if (second != cachedSecond) {
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime).offsetFromUtc()) * 1000;
        cachedSecond = second;
    }
    return QDateTime::fromMSecsSinceEpoch(now + offsetMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Fix the name while the library loads, as every file-scope object of the
// module must share it.
const QString g_loadTimeName = SessionLogFile::defaultName();

} // namespace

SessionLogFile::SessionLogFile(const QString &name)
    : QFile(name)
    , enabled(name != defaultName() || switchedOnByDebugIni())
{
}

QString SessionLogFile::defaultName()
{
    static const QString name = Rara::LYAppDataFolder::file(
        QStringLiteral("Deveruv/logs/Qt_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"))
        + QStringLiteral(".txt"));
    return name;
}

SessionLogFile &SessionLogFile::operator<<(const QString &text)
{
    writePiece(text);
    return *this;
}

SessionLogFile &SessionLogFile::operator<<(const char *text)
{
    writePiece(QString::fromUtf8(text));
    return *this;
}

SessionLogFile &SessionLogFile::operator<<(int value)
{
    writePiece(QString::number(value));
    return *this;
}

SessionLogFile &SessionLogFile::operator<<(const QByteArray &text)
{
    writePiece(QString::fromUtf8(text.constData(), text.size()));
    return *this;
}

void SessionLogFile::writePiece(const QString &text)
{
    QMutexLocker locker(&m_lock);
    qDebug().noquote() << text;
    // Logging off costs the debug line only: statements run on hot paths.
    if (!enabled || !open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream stream(this);
    stream << text << '\n';
    stream.flush();
    close();
}

QString SessionLogFile::statementHeader(const char *file, const char *prettyFunction, int line)
{
    return QLatin1Char('[') + clockText()
        + QStringLiteral("]:") + QString::fromUtf8(file) + QLatin1Char(' ')
        + qualifiedFunctionName(prettyFunction) + QStringLiteral("():") + QString::number(line);
}

void SessionLogFile::debugTrace(const char *file, const char *prettyFunction, int line, const QString &message)
{
    qDebug().noquote() << clockText() << QString::fromUtf8(file)
                       << qualifiedFunctionName(prettyFunction) + QStringLiteral("():") + QString::number(line)
                       << message;
}

QString SessionLogFile::qualifiedFunctionName(const char *prettyFunction)
{
    const QString s = QString::fromUtf8(prettyFunction);
    const QString anonymous = QStringLiteral("(anonymous namespace)");
    const QString op = QStringLiteral("operator");

    // The parameter list opens at the first '(' outside template brackets;
    // operator names and clang's anonymous namespace carry parentheses or
    // brackets of their own and are stepped over.
    int open = -1;
    int nameEnd = -1; // where the backward scan for the name's start begins
    int depth = 0;
    for (int i = 0; i < s.size() && open < 0; ++i) {
        if (s.midRef(i).startsWith(anonymous)) {
            i += anonymous.size() - 1;
            continue;
        }
        if (depth == 0 && s.midRef(i).startsWith(op)
            && (i == 0 || !(s.at(i - 1).isLetterOrNumber() || s.at(i - 1) == QLatin1Char('_')))) {
            int j = i + op.size();
            while (j < s.size() && s.at(j) == QLatin1Char(' '))
                ++j;
            if (s.midRef(j).startsWith(QLatin1String("()")))
                j += 2;
            while (j < s.size() && s.at(j) != QLatin1Char('('))
                ++j;
            open = j < s.size() ? j : -1;
            nameEnd = i;
            break;
        }
        const QChar c = s.at(i);
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>') && depth > 0)
            --depth;
        else if (c == QLatin1Char('(') && depth == 0)
            open = i;
    }
    if (open < 0)
        return s.trimmed();
    if (nameEnd < 0)
        nameEnd = open;

    // The name starts after the last blank outside brackets (searched before
    // any operator token, whose characters are not brackets); a result
    // type's '&' or '*' written against the name (clang) is not part of it.
    int start = 0;
    depth = 0;
    for (int i = nameEnd - 1; i >= 0; --i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('>') || c == QLatin1Char(')'))
            ++depth;
        else if ((c == QLatin1Char('<') || c == QLatin1Char('(')) && depth > 0)
            --depth;
        else if (c == QLatin1Char(' ') && depth == 0) {
            start = i + 1;
            break;
        }
    }
    while (start < open && (s.at(start) == QLatin1Char('&') || s.at(start) == QLatin1Char('*')))
        ++start;
    return s.mid(start, open - start);
}
