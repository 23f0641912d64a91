#pragma once

// Registers the framework's images and animations (":/Image/...",
// ":/rara/LYImages/..."). The framework is a static library, so nothing would
// pull its resource object into a plug-in unless a constructor calls this.
// Safe to call any number of times, from any thread.
void lyPlatformInitResources();
