#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

#include <memory>

namespace Rara {

class LYX11TopLevelWindows;

// Integer properties another program publishes on one of its windows, read
// anew at every call.
class LYTOOLLIB_EXPORT LYWindowProperties
{
public:
    virtual ~LYWindowProperties();
    // 0 when the window, the property or the source is missing.
    virtual qint64 value(quintptr window, const QString &name) = 0;

    // What a window of this program reads when it is given no source: the
    // X11 form, unless a stand-in host installed its own before (not owned;
    // null brings the X11 form back).
    static LYWindowProperties *processSource();
    static void installProcessSource(LYWindowProperties *source);
};

// X11 form: a 32-bit property of that name on the window. The X client
// library is loaded when first needed; without it or without a display every
// value reads 0.
class LYTOOLLIB_EXPORT LYX11WindowProperties : public LYWindowProperties
{
public:
    LYX11WindowProperties();
    ~LYX11WindowProperties() override;
    LYX11WindowProperties(const LYX11WindowProperties &) = delete;
    LYX11WindowProperties &operator=(const LYX11WindowProperties &) = delete;

    qint64 value(quintptr window, const QString &name) override;

private:
    std::unique_ptr<LYX11TopLevelWindows> m_x;
};

} // namespace Rara
