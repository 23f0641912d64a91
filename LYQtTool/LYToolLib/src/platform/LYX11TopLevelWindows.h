#pragma once

#include "platform/LYTopLevelWindows.h"

#include <memory>

namespace Rara {

// The top-level windows an X11 window manager lists (_NET_CLIENT_LIST_STACKING,
// else _NET_CLIENT_LIST). The X client library is loaded when first needed;
// without it, without a display or without such a window manager (a Wayland
// session, a headless run) there are no windows.
class LYTOOLLIB_EXPORT LYX11TopLevelWindows : public LYTopLevelWindows
{
public:
    LYX11TopLevelWindows();
    ~LYX11TopLevelWindows() override;
    LYX11TopLevelWindows(const LYX11TopLevelWindows &) = delete;
    LYX11TopLevelWindows &operator=(const LYX11TopLevelWindows &) = delete;

    QVector<quintptr> windows() override;
    Info info(quintptr window) override;
    // The 32-bit values of a window's property of any type; empty when it is
    // missing or there is no display.
    QVector<quint32> propertyWords(quintptr window, const QString &name);

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
};

} // namespace Rara
