#include "platform/LYAutostartEntry.h"

#include <QDir>
#include <QSaveFile>
#include <QUrl>

namespace Rara {

namespace {

// Escapes of every string value of a desktop entry; a leading blank would
// otherwise be trimmed by readers.
QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case ' ':
            out += i == 0 ? QLatin1String("\\s") : QLatin1String(" ");
            break;
        default: out += c;
        }
    }
    return out;
}

// One Exec argument, always quoted so blanks and shell characters stay
// inside it; '%' is doubled so nothing reads as a field code.
QString quoteExecArgument(const QString &argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        switch (c.unicode()) {
        case '"': case '`': case '$': case '\\':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '%': out += QLatin1String("%%"); break;
        default: out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

QString LYAutostartEntry::folder()
{
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const QString base = QDir::isAbsolutePath(config) ? config : QDir::homePath() + QLatin1String("/.config");
    return QDir::cleanPath(base + QLatin1String("/autostart"));
}

QString LYAutostartEntry::entryPath(const QString &name)
{
    if (name.isEmpty())
        return {};
    // '.' is encoded too, so no name becomes a hidden file or a parent step.
    const QString file = QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), "."));
    return folder() + QLatin1Char('/') + file + QLatin1String(".desktop");
}

bool LYAutostartEntry::setValue(const QString &name, const QString &program)
{
    const QString path = entryPath(name);
    if (path.isEmpty() || !QDir().mkpath(folder()))
        return false;

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapeValue(name) + QLatin1Char('\n');
    if (program.isEmpty())
        text += QLatin1String("Hidden=true\n");
    else
        text += QLatin1String("Exec=") + escapeValue(quoteExecArgument(program)) + QLatin1Char('\n');

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace Rara
