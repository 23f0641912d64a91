/*
 * Looks down the top-level windows for a known music player and returns its title behind a fixed
 * prefix. The constructor puts scanWindow on the first usable window, getCurrentMusicName tests
 * that window against kPlayers, and usableFrom finds the next one. A match leaves scanWindow in
 * place, so the next call reads the same window's current title. Once scanWindow is 0 the search
 * is over.
 */
#include "LYMusicBGM.h"

#include "platform/LYTopLevelWindows.h"
#include "platform/LYX11TopLevelWindows.h"

#include <QDebug>
#include <QThread>

namespace Rara {

namespace {

struct Player
{
    const char *image;
    const char *windowClass;
    const char *prefix;
    bool needsKuGouMark;
};

// Tested in this order for each window.
const Player kPlayers[] = {
    {"QQMusic.exe", "TXGuiFoundation", "[QQMusic.exe]", false},
    {"KuGou.exe", "kugou_ui", "[KuGou.exe]", true},
    {"cloudmusic.exe", "OrpheusBrowserHost", "[163Music.exe]", false},
    {"BaiduMusic.exe", "#32770", "[BaiduMusic.exe]", false},
    {"KwMusic.exe", "kwmusicmaindlg", "[KwMusic.exe]", false},
};

bool titleHolds(const Player &p, const QString &title)
{
    // A player window without a title does not count, so the search goes on below it.
    if (title.isEmpty())
        return false;
    // KuGou's other windows share the class; its player window names the brand.
    return !p.needsKuGouMark || (title.contains(QChar(0x9177)) && title.contains(QChar(0x72D7)));
}

void pause(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace

LYMusicBGM::LYMusicBGM()
    : LYMusicBGM(std::make_shared<LYX11TopLevelWindows>())
{
}

LYMusicBGM::LYMusicBGM(std::shared_ptr<LYTopLevelWindows> windows, int passPauseMs, int stepPauseMs)
    : m_windows(std::move(windows))
    , m_passPauseMs(passPauseMs)
    , m_stepPauseMs(stepPauseMs)
{
    const QVector<quintptr> list = m_windows->windows();
    scanWindow = list.isEmpty() ? 0 : usableFrom(list.first(), true);
}

quintptr LYMusicBGM::usableFrom(quintptr from, bool inclusive)
{
    // Fetched anew and searched by window, not by position, since positions shift as windows open,
    // close or are raised. With A, B, C in the list, from = A and inclusive false, the search
    // starts at B; if B is a tool window, C is returned after one pause.
    const QVector<quintptr> list = m_windows->windows();
    int i = list.indexOf(from);
    if (i < 0)
        return 0; // the window is gone: there is no "below it" any more
    if (!inclusive)
        ++i;
    for (; i < list.size(); ++i) {
        const LYTopLevelWindows::Info info = m_windows->info(list.at(i));
        if (!info.toolWindow && !info.childWindow)
            return list.at(i);
        pause(m_passPauseMs);
    }
    return 0;
}

QString LYMusicBGM::getCurrentMusicName()
{
    while (scanWindow) {
        const LYTopLevelWindows::Info info = m_windows->info(scanWindow);
        // Keeps what follows the last slash: "/opt/x/KuGou.exe" gives "KuGou.exe". A name without
        // a slash is taken whole.
        const int cut = info.imageName.lastIndexOf(QLatin1Char('/'));
        const QString image = cut < 0 ? info.imageName : info.imageName.mid(cut + 1);

        for (const Player &p : kPlayers) {
            if (image != QLatin1String(p.image) || info.className != QLatin1String(p.windowClass))
                continue;
            if (qstrcmp(p.image, "QQMusic.exe") == 0)
                qDebug() << "======" << scanWindow;
            if (titleHolds(p, info.title)) {
                qDebug() << "music window:" << info.className << image << info.title;
                return QLatin1String(p.prefix) + info.title;
            }
            // No two rows share an image name, so no later row could match this window.
            break;
        }
        scanWindow = usableFrom(scanWindow, false);
        pause(m_stepPauseMs);
    }
    return QString();
}

} // namespace Rara
