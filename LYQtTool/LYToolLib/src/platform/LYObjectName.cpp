/*
 * Refuses, with an empty result, a name unfit to be one file name, and turns a null wide pointer
 * into empty text.
 */
#include "platform/LYObjectName.h"

namespace Rara {

QByteArray LYObjectName::checked(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QByteArray();
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QByteArray();
    }
    const QByteArray utf8 = name.toUtf8();
    // Counted in bytes, not characters: 22 three-byte characters make 66 and are refused.
    if (utf8.size() > MaxBytes)
        return QByteArray();
    return utf8;
}

QString LYObjectName::fromWide(const wchar_t *name)
{
    return name ? QString::fromWCharArray(name) : QString();
}

} // namespace Rara
