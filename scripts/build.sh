#!/usr/bin/env bash
# Configures and builds the whole tree into ./build with all cores
# (LY_JOBS sets the number of jobs), or only the targets named as arguments,
# e.g. LYMainJob; arguments that begin with "-" go to CMake when it
# configures. With LY_SANITIZE set, e.g. to address,undefined, the folder
# (./build-asan unless LY_BUILD_DIR names one) is built with those
# sanitizers; without it, a folder once built with them is built plain again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/build-dir.sh"
build="$LY_BUILD_DIR"
options=()
targets=()
for arg in "$@"; do
    case "$arg" in
        -*) options+=("$arg") ;;
        *) targets+=(--target "$arg") ;;
    esac
done
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
sanitize=(-DLY_SANITIZE="${LY_SANITIZE:-}")
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${sanitize[@]}" "${options[@]}"
elif ! grep -qxF "LY_SANITIZE:STRING=${LY_SANITIZE:-}" "$build/CMakeCache.txt" || [ ${#options[@]} -gt 0 ]; then
    cmake -S "$root" -B "$build" "${sanitize[@]}" "${options[@]}"
fi
# Headers picked up by the source globs after the first configure are only
# scanned for Q_OBJECT when the automoc stamp is gone; dropping it costs a scan.
find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$build" "${targets[@]}" --parallel "${LY_JOBS:-$(nproc)}"
