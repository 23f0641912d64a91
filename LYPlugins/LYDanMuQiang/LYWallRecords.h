#pragma once

#include "GiftInfo.h"
#include "NoblesInfo.h"

#include <QDateTime>
#include <QString>

class LYDataBase;

// The one place where the wall turns a chat record text (the plug-ins'
// {"event", "data"} record) into its own records, and a gift into its
// ledger row.
class LYWallRecords
{
public:
    // From the record's "data": name, giftName, giftIcon, giftPrice (a
    // number, 0 when it is none or not finite), giftCount (a decimal
    // integer, 0 otherwise) and platform.
    static GiftInfo gift(const QString &record);
    static NoblesInfo nobles(const QString &record);

    // One ledger row for the gift, as the walls store it: the time, the
    // price with six significant digits, and the wall's platform word (not
    // the record's).
    static bool recordGift(LYDataBase &ledger, const GiftInfo &gift, const QString &platformWord,
                           const QDateTime &when = QDateTime::currentDateTime());
};
