#pragma once

#include "KTTextTable.h"

namespace KTCenter {

// The draw centre's texts. Its own namespace: the tool library exports a
// table class of the same name with other texts.
class LYTranslation : public KTTextTable
{
    Q_OBJECT
public:
    LYTranslation();
    // Built on first use, lives until the program ends.
    static LYTranslation *instance();
};

} // namespace KTCenter
