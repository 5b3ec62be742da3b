#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

# The presets build with Ninja, which uses every core by itself.
packages=(cmake ninja-build g++ make libgtest-dev)
# The journal's checksum, XXH3-64, as a header only; the tests check it
# against the xxhsum program.
packages+=(libxxhash-dev xxhash)
# drasktool, the companion tool, only: command line and JSON.
packages+=(libcli11-dev nlohmann-json3-dev)
# The manual pages' test renders them with groff and mandoc; the Debian
# package is made with dpkg-shlibdeps and file.
packages+=(groff-base mandoc dpkg-dev file)
# scripts/check-packages.sh checks the Debian package with lintian.
[ -z "${DRASK_PACKAGE_DEPS:-}" ] || packages+=(lintian)
# The fuzz targets need clang and its libFuzzer runtime.
[ -z "${DRASK_FUZZ_DEPS:-}" ] || packages+=(clang clang-14 libclang-rt-14-dev)

# `install-deps.sh windows`: the Windows cross build and its test run under
# wine (GoogleTest is built there from the source package, the journal's
# checksum and drasktool from the header-only libraries' Debian packages).
if [ "${1:-}" = windows ]; then
  packages=(cmake ninja-build make g++-mingw-w64-x86-64-posix googletest wine wine64 libxxhash-dev libcli11-dev
            nlohmann-json3-dev)
fi

# `install-deps.sh arm`: the cross builds for arm64 and armhf (Debian's cross
# compilers with their C and C++ libraries) and qemu-user, which runs their
# programs and tests on this machine.
if [ "${1:-}" = arm ]; then
  packages=(cmake ninja-build make crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user googletest
            libxxhash-dev libcli11-dev nlohmann-json3-dev dpkg-dev file groff-base)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
