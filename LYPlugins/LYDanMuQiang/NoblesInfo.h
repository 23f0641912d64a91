#pragma once

#include <QMetaType>
#include <QString>

// One VIP entry, for the welcome banner.
struct NoblesInfo
{
    QString name;
    QString noble;
    QString nobleSymbol;
    QString avatar;
    QString platform;
};

Q_DECLARE_METATYPE(NoblesInfo)
