# Shared by the build and test scripts: sourced, not run.

KVT7_CACHE=${KVT7_CACHE:-/var/cache/kvt7test}
export KVT7_CACHE

say() { printf '%s\n' "$*" >&2; }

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
    if [ -z "${KVT7_APT_UPDATED:-}" ]; then
        apt-get update -qq >&2 || return 1
        export KVT7_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The packages every build needs.
ensure_build_tools() {
    # python3: the unit tests read kvt7batch's records back with its json.
    ensure_packages cmake make g++ libgtest-dev python3
}

# Configures and builds the Linux programs into build/ (no sanitizers).
build_linux() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT7_TESTS=OFF >/dev/null &&
        cmake --build build -j2 >/dev/null
}

# A tier's steps, counted as they end: problem notes what went wrong in the
# step under way, step_verdict NAME counts it (passed when nothing was
# noted) and shows the notes.
passed=0 failed=0 problems=""
problem() { problems+="    $*"$'\n'; }
step_verdict() {
    if [ -z "$problems" ]; then
        passed=$((passed + 1))
        echo "ok   $1"
    else
        failed=$((failed + 1))
        echo "FAIL $1"
        printf '%s' "$problems"
    fi
    problems=""
}
