#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

#include <memory>

namespace Rara {

class LYTopLevelWindows;

// Tells which song a known desktop music player shows, from its main
// window's title. Walks the top-level windows from the top down and keeps
// its place between calls; copies share the window source and copy the place.
class LYTOOLLIB_EXPORT LYMusicBGM
{
public:
    static constexpr int kPassPauseMs = 10; // after each tool or child window passed over
    static constexpr int kStepPauseMs = 30; // after each window stepped over

    LYMusicBGM();
    explicit LYMusicBGM(std::shared_ptr<LYTopLevelWindows> windows,
                        int passPauseMs = kPassPauseMs, int stepPauseMs = kStepPauseMs);

    // "[<player>]" followed by the title of the first player window from the
    // current place on; the empty text once the end of the list is reached
    // (then for good, until constructed anew).
    QString getCurrentMusicName();

private:
    // The first window at or below from (or below it when inclusive is false)
    // that is neither a tool nor a child window; 0 when none.
    quintptr usableFrom(quintptr from, bool inclusive);

    std::shared_ptr<LYTopLevelWindows> m_windows;
    quintptr scanWindow = 0;
    int m_passPauseMs;
    int m_stepPauseMs;
};

} // namespace Rara
