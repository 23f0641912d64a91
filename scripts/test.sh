#!/usr/bin/env bash
# Fresh Debian 12 to a full test run: install what is missing, build, run every test.
# LY_SANITIZE=address,undefined does the same in ./build-asan with those
# sanitizers; any finding fails its test. LY_JOBS sets the number of jobs;
# arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/build-dir.sh"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$LY_BUILD_DIR"
ctest --output-on-failure --parallel "${LY_JOBS:-$(nproc)}" --timeout 600 "$@"
