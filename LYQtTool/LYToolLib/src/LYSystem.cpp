/*
 * Passes small system requests on to the platform classes; only the sleep and the date check
 * decide something here. The clock overload without a setter makes an LYSystemClock and calls the
 * other one, so both go through the same check.
 */
#include "LYSystem.h"

#include "platform/LYAdapterAddress.h"
#include "platform/LYAutostartEntry.h"
#include "platform/LYSystemClock.h"
#include "platform/LYWindowsVersion.h"

#include <QDebug>
#include <QThread>

namespace Rara {

void LYSystem::mSleep(int ms)
{
    // A negative count would be a near-endless wait once taken as unsigned.
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

QString LYSystem::getLocalmachineMac()
{
    return LYAdapterAddress::machine();
}

QString LYSystem::getWindowsPlatform()
{
    const QString word = LYWindowsVersion::current();
    qDebug().noquote() << "windowsPlatform:" + word;
    return word;
}

void LYSystem::AutoRunWithSystem(bool on, QString name, QString path)
{
    // When on is false, path is ignored and an empty command is handed over under name.
    LYAutostartEntry::setValue(name, on ? path : QString());
}

void LYSystem::SetSystemDateTime(int year, int month, int day, int hour, int minute, int second)
{
    LYSystemClock clock;
    SetSystemDateTime(year, month, day, hour, minute, second, clock);
}

void LYSystem::SetSystemDateTime(int year, int month, int day, int hour, int minute, int second,
                                 LYClockSetter &clock)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Checked apart: an invalid time would otherwise be taken as midnight.
    const QDateTime moment = date.isValid() && time.isValid() ? QDateTime(date, time, Qt::LocalTime) : QDateTime();
    // For 2023-02-29 the date is invalid, so moment stays null and the return comes before the
    // clock is touched; hour 24 ends the same way.
    if (!moment.isValid()) {
        qDebug() << "set date and time: not a valid local time";
        return;
    }
    clock.setDateTime(moment);
}

} // namespace Rara
