#pragma once

#include "ILiveSdk.h"

#include <QString>

#include <memory>

// The room service the lottery programs use. Here it is always the hub:
// the programs of this machine meet in the one served at services.ini
// [Addresses] ilive.hub. The first program to start serves it from its own
// process and writes its key file (ILiveHubKey); the others connect to it
// there with the key they read from that file.
namespace ILiveBackend {

// A client of the hub, or null with *error set when the setting is unusable
// or the hub can be neither reached nor served, or refuses this program.
// Waits at most timeoutMs for each connection to a hub to be welcomed.
std::unique_ptr<ilive::ILiveSdk> open(QString *error = nullptr, int timeoutMs = 3000);

// Whether this process serves the hub.
bool servesHub();

} // namespace ILiveBackend
