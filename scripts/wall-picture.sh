#!/usr/bin/env bash
# Makes the README's picture of the chat wall (docs/wall.png) again: the
# simulated Douyu room on the wall, with gift effects on so that gift bubbles
# and the entry banner show. Run it whenever the wall's look changes.
# Without a display the room program draws off screen.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/build-dir.sh"
build="$LY_BUILD_DIR"
if [ ! -f "$build/CMakeCache.txt" ]; then
    "$root/scripts/build.sh"
fi
cmake --build "$build" --target LYRoom LYDouyu --parallel "${LY_JOBS:-$(nproc)}"
mkdir -p "$root/docs"
log="$build/wall-picture.log"
if ! "$build/bin/LYRoom" --site douyu --seconds 6 --interval 50 --wall --gift-effects \
    --wall-picture "$root/docs/wall.png" >/dev/null 2>"$log"; then
    cat "$log" >&2
    exit 1
fi
echo "wrote $root/docs/wall.png"
