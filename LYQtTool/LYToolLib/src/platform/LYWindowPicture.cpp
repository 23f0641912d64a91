/*
 * Picks the process's picture source, an installed one before the built-in screen grabber, and
 * grabs a window area, giving a null image when it cannot.
 */
#include "platform/LYWindowPicture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <atomic>

namespace Rara {

LYWindowPicture::~LYWindowPicture() = default;

namespace {
std::atomic<LYWindowPicture *> installedPicture{nullptr};
}

LYWindowPicture *LYWindowPicture::processSource()
{
    if (LYWindowPicture *installed = installedPicture.load())
        return installed;
    static LYScreenWindowPicture screen;
    return &screen;
}

void LYWindowPicture::installProcessSource(LYWindowPicture *source)
{
    installedPicture.store(source);
}

QImage LYScreenWindowPicture::grab(quintptr window, const QRect &area)
{
    // To grabWindow, window 0 means the whole screen and a negative size means everything up to
    // the edge, so neither is passed on.
    if (!window || area.width() <= 0 || area.height() <= 0 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return QImage();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    return screen->grabWindow(WId(window), area.x(), area.y(), area.width(), area.height()).toImage();
}

} // namespace Rara
