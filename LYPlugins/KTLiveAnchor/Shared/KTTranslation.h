#pragma once

#include "KTTextTable.h"

// The anchor console's texts.
class KTTranslation : public KTTextTable
{
    Q_OBJECT
public:
    KTTranslation();
    // Built on first use, lives until the program ends.
    static KTTranslation *instance();
};
