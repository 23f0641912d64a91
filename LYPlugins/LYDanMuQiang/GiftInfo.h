#pragma once

#include "LYDanMuQiangGlobal.h"

#include <QMetaType>
#include <QString>

// One gift as the wall shows, records, animates and thanks it.
struct LYDANMUQIANG_EXPORT GiftInfo
{
    QString userName;
    QString giftName;
    QString giftIcon;
    double price = 0;
    int count = 0;
    // Ten or more: the animation's big lanes, and never dropped from its queue.
    bool bigGift = false;
    QString platformName;
};

Q_DECLARE_METATYPE(GiftInfo)
