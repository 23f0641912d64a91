/*
 * Keeps the table from platform word to room factory: static registrations fill it before main
 * runs, and the main job then lists the words or has one room made.
 */
#include "LYSimulatedRoom.h"

#include <map>

namespace {
std::map<QString, LYSimulatedRoom::Factory> &rooms()
{
    // Built on first use, so a registration in another source file finds it ready whatever the
    // order of static initialisation.
    static std::map<QString, LYSimulatedRoom::Factory> table;
    return table;
}
} // namespace

LYSimulatedRoom::Registration::Registration(const QString &platform, Factory factory)
{
    rooms()[platform] = std::move(factory);
}

QStringList LYSimulatedRoom::platforms()
{
    QStringList words;
    for (const auto &entry : rooms())
        words << entry.first;
    return words;
}

std::unique_ptr<LYSimulatedRoom> LYSimulatedRoom::make(const QString &platform)
{
    // Uses find, as operator[] would add an empty factory for an unknown word.
    const auto found = rooms().find(platform);
    return found == rooms().end() ? nullptr : found->second();
}
