#pragma once

#include <QRect>

namespace Rara {
class LYWindowProperties;
}

// What the main program publishes on its own window (the host window, whose
// handle the launch key "winid" gives): the window whose picture is shown
// and photographed, and the area of it. Read anew at every use; whatever is
// missing reads 0.
struct HostWindowProps
{
    quintptr source = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;

    static HostWindowProps read(Rara::LYWindowProperties *properties, quintptr host);
    QRect area() const { return QRect(x, y, cx, cy); }
    bool usable() const { return source != 0 && cx > 0 && cy > 0; }
};
