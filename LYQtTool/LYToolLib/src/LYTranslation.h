#pragma once

#include "LYToolLibGlobal.h"

#include <QMap>
#include <QObject>
#include <QString>

// The fixed table of user-interface texts: one Simplified-Chinese text per
// ASCII key, filled when the object is built and never changed afterwards,
// so lookups from any thread need no lock.
class LYTOOLLIB_EXPORT LYTranslation : public QObject
{
    Q_OBJECT
public:
    LYTranslation();
    ~LYTranslation() override;

    // The module's own table. Hidden and inline on purpose: every library or
    // program that includes this header gets a table of its own, built on
    // first use (thread-safe static initialisation) and freed when it unloads.
    Q_DECL_HIDDEN static LYTranslation *instance()
    {
        static LYTranslation table;
        return &table;
    }

    // The key's text; an unknown key comes back unchanged, an empty key gives
    // an empty text. (The name's spelling is what every caller binds.)
    QString getTranlation(QString key);

private:
    QMap<QString, QString> m_table;
};
