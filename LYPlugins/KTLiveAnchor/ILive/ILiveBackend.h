#pragma once

#include "ILiveSdk.h"

#include <QString>

#include <memory>

// The room service the lottery programs use. Here it is always the hub:
// the programs of this machine meet in the one served at services.ini
// [Addresses] ilive.hub. The first program to start serves it from its own
// process and writes its key file (ILiveHubKey); the others connect to it
// there, and go on only once it proved that it holds the key of that file.
namespace ILiveBackend {

// A client of the hub, or null with *error set when the setting is unusable
// or the hub can be neither reached nor served, or refuses this program, or
// what holds its address does not prove that it is this user's hub.
// Waits at most timeoutMs for each connection to a hub to be welcomed.
std::unique_ptr<ilive::ILiveSdk> open(QString *error = nullptr, int timeoutMs = 3000);

// A client of the hub served on port, once the hub proved that it holds the
// key of its key file and let this program in; null with *error set
// otherwise. Tries again, with the key file read afresh, while there is no
// key yet, what answers does not prove it, or the connection is closed at
// the door: a program that has just won the port may write its key only
// after this one read the file, and a crowd at the door, or a hub out of
// descriptors, may close a connection before the hub could show itself. The
// tries are spaced, each pause twice the one before, so that a crowd of a
// second or two does not turn the program away: kTries of them over
// kFirstPauseMs * (2^(kTries-1) - 1) ms of pauses (3.1 s), each waiting at
// most timeoutMs. Only when the last try met something that answered
// without the hub's proof does it warn of something other than the hub.
constexpr int kTries = 6;
constexpr int kFirstPauseMs = 100;
std::unique_ptr<ilive::ILiveSdk> reach(quint16 port, QString *error = nullptr, int timeoutMs = 3000);

// Whether this process serves the hub.
bool servesHub();

} // namespace ILiveBackend
