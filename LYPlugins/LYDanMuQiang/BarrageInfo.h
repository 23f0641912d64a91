#pragma once

#include "LYDanMuQiangGlobal.h"

#include <QMetaType>
#include <QString>

// The two halves of a chat line offered for speech.
struct LYDANMUQIANG_EXPORT BarrageInfo
{
    QString name;
    QString message;
};

Q_DECLARE_METATYPE(BarrageInfo)
