#!/usr/bin/env bash
# Fresh Debian 12 to the system's main job: install what is missing, build
# the room program and the plug-ins it loads (not the tests: LYMainJob), then
# run a platform plug-in (Douyu unless --site names another) in the stand-in
# host against a simulated room of that platform on loopback, printing every
# chat record, gift, entry and status line as one JSON line until
# interrupted (Ctrl-C).
# Arguments are passed to the room program, e.g. --site zhanqi --seconds 30.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/build-dir.sh"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" LYMainJob
# Without a display the room program keeps the plug-in's windows off screen.
exec "$LY_BUILD_DIR/bin/LYRoom" "$@"
