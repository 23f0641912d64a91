#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

namespace Rara {

class LYClockSetter;

// Small operating-system helpers: a millisecond sleep, the machine's adapter
// address and version word, start with the system, set the date and time.
class LYTOOLLIB_EXPORT LYSystem
{
public:
    // Blocks the calling thread; a negative time does not block.
    void mSleep(int ms);
    // "AA:BB:CC:DD:EE:FF"; "00:00:00:00:00:00" when the machine lists no adapter.
    QString getLocalmachineMac();
    // "windows7" and the like; "unknow" elsewhere.
    QString getWindowsPlatform();

    // on: the session starts path (one program path) at log-in under name;
    // off: the entry stays, without a command. A refused write is not reported.
    static void AutoRunWithSystem(bool on, QString name, QString path);
    // Sets the machine's clock to the given local date and time, without any
    // shell; an impossible date or time, or a refusal, changes nothing.
    static void SetSystemDateTime(int year, int month, int day, int hour, int minute, int second);
    static void SetSystemDateTime(int year, int month, int day, int hour, int minute, int second,
                                  LYClockSetter &clock);
};

} // namespace Rara
