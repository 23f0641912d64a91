#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// A fixed table of user-visible texts with the tool library's lookup rule:
// an empty key or an empty table gives the empty text, an unknown key comes
// back unchanged. Filled once by the derived table, never changed, so
// lookups need no lock.
class KTTextTable : public QObject
{
    Q_OBJECT
public:
    // The name's spelling is the one every caller binds.
    QString getTranlation(const QString &key) const;
    int size() const { return m_table.size(); }

protected:
    KTTextTable() = default;
    void insert(const char *key, const char *text);

private:
    QMap<QString, QString> m_table;
};
