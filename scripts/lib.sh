# SPDX-License-Identifier: MIT
# Shared by the host's build and test scripts: sourced, not run, from the
# top of the tree. Brings in the tiers' vocabulary (scripts/steps.sh): a
# tier script sets TIER, then sources this file.

# Where downloads are kept between runs (kernel packages, the wine prefix,
# the package tier's Debian root), for every tier and worktree.
KVT7_CACHE=${KVT7_CACHE:-/var/cache/kvt7test}
export KVT7_CACHE
# Set once apt's package lists were updated, exported so that the tiers that
# test.sh runs update them once in all; unset to have them updated again.
KVT7_APT_UPDATED=${KVT7_APT_UPDATED:-}

. scripts/steps.sh

say() { printf '%s\n' "$*" >&2; }

# The project's version as CMakeLists.txt declares it: the one its packages
# and kvt7batch's records carry.
project_version() { sed -n 's/^project(kvt7test VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt; }

# Updates apt's package lists unless this run did already; false without
# root.
apt_update_once() {
    [ -z "${KVT7_APT_UPDATED:-}" ] || return 0
    [ "$(id -u)" -eq 0 ] || return 1
    apt-get update -qq >&2 || return 1
    export KVT7_APT_UPDATED=1
}

# Installs the Debian packages that are missing, when we may (root). Without
# root, says what is missing and returns 1 so that the caller can skip.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        say "missing packages (run as root to install them): ${missing[*]}"
        return 1
    fi
    say "installing: ${missing[*]}"
    apt_update_once || return 1
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The header-only JSON library the records' room (records/) is built with,
# for Linux and for the Windows exes alike.
KVT7_JSON_PACKAGE=rapidjson-dev

# What kvt7upload (Linux) is built with: libpq, and OpenSSL's libcrypto for
# the ids it derives, found through pkg-config.
KVT7_UPLOAD_BUILD_PACKAGES="libpq-dev libssl-dev pkg-config"

# The packages every build needs.
ensure_build_tools() {
    # python3: the unit tests read kvt7batch's records back with its json.
    # libncurses-dev: kvt7watch asks terminfo whether a terminal has colours.
    ensure_packages cmake make g++ libgtest-dev python3 libncurses-dev "$KVT7_JSON_PACKAGE" $KVT7_UPLOAD_BUILD_PACKAGES
}

# Configures and builds the Linux programs into build/ (no sanitizers).
build_linux() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT7_TESTS=OFF >/dev/null &&
        cmake --build build -j2 >/dev/null
}
