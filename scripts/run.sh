#!/usr/bin/env bash
# Fresh Debian 12 to the system's main job: install what is missing, build,
# then report what was built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${LY_BUILD_DIR:-$root/build}"
echo
echo "Built deliverables in $build/bin:"
find "$build/bin" -maxdepth 1 -type f \( -name 'lib*.so*' -o -perm -u+x \) ! -name 'tst_*' ! -name 'bench_*' -printf '  %f\n' | sort
