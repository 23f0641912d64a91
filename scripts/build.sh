#!/usr/bin/env bash
# Configures and builds the whole tree into ./build with all cores.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LY_BUILD_DIR:-$root/build}"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
# Headers picked up by the source globs after the first configure are only
# scanned for Q_OBJECT when the automoc stamp is gone; dropping it costs a scan.
find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$build" --parallel "$(nproc)"
