# Sourced by the other scripts, with $root set: the build folder, exported
# as LY_BUILD_DIR so that build.sh builds where the caller runs: LY_BUILD_DIR
# when set, else ./build-asan when LY_SANITIZE is set, else ./build.
if [ -n "${LY_SANITIZE:-}" ]; then
    export LY_BUILD_DIR="${LY_BUILD_DIR:-$root/build-asan}"
else
    export LY_BUILD_DIR="${LY_BUILD_DIR:-$root/build}"
fi
