#pragma once

#include "LYToolLibGlobal.h"

#include <QPixmap>

namespace Rara {

// Small picture helpers for the dialogs and the chat wall.
class LYTOOLLIB_EXPORT LYUiTool
{
public:
    // source stretched to a 2·radius square and cut to its inscribed circle
    // (corners of 99 pixels when the square is larger than 198); source itself
    // is left as it is. A null source, or a radius below 1, gives a null pixmap.
    static QPixmap PixmapToRound(QPixmap &source, int radius);
};

} // namespace Rara
