/*
 * Splits a raw cookie into name and value, and joins collected cookies into one text.
 */
#include "LYCookieText.h"

namespace LYCookieText {

bool splitPair(const QString &rawForm, QString *name, QString *value)
{
    // "sid=ab==; path=/" is cut to "sid=ab==", which gives "sid" and "ab=="; either output pointer
    // may be null.
    const QString pair = rawForm.section(QLatin1Char(';'), 0, 0);
    const int eq = pair.indexOf(QLatin1Char('='));
    if (name)
        *name = eq < 0 ? pair : pair.left(eq);
    if (value)
        *value = eq < 0 ? QString() : pair.mid(eq + 1);
    return eq >= 0;
}

QString join(const QMap<QString, QString> &cookies)
{
    QString text;
    for (auto it = cookies.constBegin(); it != cookies.constEnd(); ++it)
        text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char(';');
    return text;
}

} // namespace LYCookieText
