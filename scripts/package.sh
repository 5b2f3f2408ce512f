#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what a bench installs into dist/: the Debian packages kvt7test and
# kvt7test-tools, and the Windows zip kvt7test-VERSION-win32.zip, all from
# the CMake project (packaging/). As root on a fresh Debian 12 it installs
# the tools it needs. Prints the files it made, one a line.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib.sh

# file: CPack sorts the programs from the other files with it, for
# dpkg-shlibdeps; a minimal Debian lacks it.
ensure_packages cmake make g++ dpkg-dev file g++-mingw-w64-i686 "$KVT7_JSON_PACKAGE" $KVT7_UPLOAD_BUILD_PACKAGES ||
    { say "package: the build tools are missing"; exit 1; }

# Debian's own build flags (hardening, fortified libc calls, bind-now), so
# that the programs are built as the distribution builds its own.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }

# build DIR CMAKE-OPTIONS...: configures, builds and runs cpack in DIR.
build() {
    local dir=$1 log=$1/package.log
    shift
    mkdir -p "$dir"
    if ! { cmake -S . -B "$dir" -DKVT7_TESTS=OFF "$@" && cmake --build "$dir" -j2 && (cd "$dir" && cpack); } >"$log" 2>&1; then
        tail -40 "$log" >&2
        say "package: the build in $dir failed (all of it in $log)"
        return 1
    fi
}

build build-package -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
build build-package-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo

mkdir -p dist
rm -f dist/kvt7test*.deb dist/kvt7test-*.zip
cp build-package/kvt7test*.deb build-package-win32/kvt7test-*-win32.zip dist/
ls -1 dist/kvt7test*.deb dist/kvt7test-*-win32.zip
