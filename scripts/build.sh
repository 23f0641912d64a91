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
cmake --build "$build" --parallel "$(nproc)"
