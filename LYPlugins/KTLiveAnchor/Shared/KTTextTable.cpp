/*
 * Stores texts under their keys and returns the key itself when a lookup finds nothing.
 */
#include "KTTextTable.h"

QString KTTextTable::getTranlation(const QString &key) const
{
    if (key.isEmpty() || m_table.isEmpty())
        return QString();
    return m_table.value(key, key);
}

void KTTextTable::insert(const char *key, const char *text)
{
    // Inserting an existing key replaces its text.
    m_table.insert(QString::fromUtf8(key), QString::fromUtf8(text));
}
