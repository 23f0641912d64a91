#pragma once

#include "LYToolLibGlobal.h"

#include <QImage>
#include <QRect>

namespace Rara {

// The picture of an area of another program's window.
class LYTOOLLIB_EXPORT LYWindowPicture
{
public:
    virtual ~LYWindowPicture();
    // area in the window's coordinates; a null image when there is no such
    // window or no way to read it.
    virtual QImage grab(quintptr window, const QRect &area) = 0;

    // As LYWindowProperties::processSource, with the screen form.
    static LYWindowPicture *processSource();
    static void installProcessSource(LYWindowPicture *source);
};

// Through the primary screen, on an X11 display only (other platforms
// cannot read a foreign window).
class LYTOOLLIB_EXPORT LYScreenWindowPicture : public LYWindowPicture
{
public:
    QImage grab(quintptr window, const QRect &area) override;
};

} // namespace Rara
