/*
 * Supplies window property values from an installed source or, when none is set, from one X11
 * reader created on first use.
 */
#include "platform/LYWindowProperties.h"

#include "platform/LYX11TopLevelWindows.h"

#include <atomic>

namespace Rara {

LYWindowProperties::~LYWindowProperties() = default;

namespace {
std::atomic<LYWindowProperties *> installedProperties{nullptr};
}

LYWindowProperties *LYWindowProperties::processSource()
{
    if (LYWindowProperties *installed = installedProperties.load())
        return installed;
    static LYX11WindowProperties x11;
    return &x11;
}

void LYWindowProperties::installProcessSource(LYWindowProperties *source)
{
    installedProperties.store(source);
}

LYX11WindowProperties::LYX11WindowProperties() : m_x(new LYX11TopLevelWindows) {}

// Defined here, where LYX11TopLevelWindows is complete, because unique_ptr must delete it.
LYX11WindowProperties::~LYX11WindowProperties() = default;

qint64 LYX11WindowProperties::value(quintptr window, const QString &name)
{
    // Only the first word counts: 0xFFFFFFF6 comes out as -10, where an unsigned reading would
    // give 4294967286.
    const QVector<quint32> words = m_x->propertyWords(window, name);
    // Published as 32-bit integers: coordinates may be negative.
    return words.isEmpty() ? 0 : qint64(qint32(words.first()));
}

} // namespace Rara
