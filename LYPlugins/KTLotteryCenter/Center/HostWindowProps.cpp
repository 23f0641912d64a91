/*
 * Looks up each property by name on the host window and narrows it to the member's type; without a
 * host or a property reader the zeros stay and usable() is false.
 */
#include "HostWindowProps.h"

#include "platform/LYWindowProperties.h"

HostWindowProps HostWindowProps::read(Rara::LYWindowProperties *properties, quintptr host)
{
    HostWindowProps p;
    if (!properties || !host)
        return p;
    p.source = quintptr(properties->value(host, QStringLiteral("HWND")));
    p.x = int(properties->value(host, QStringLiteral("X")));
    p.y = int(properties->value(host, QStringLiteral("Y")));
    p.cx = int(properties->value(host, QStringLiteral("CX")));
    p.cy = int(properties->value(host, QStringLiteral("CY")));
    return p;
}
