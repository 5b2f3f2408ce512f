#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The wine tier: the real 32-bit kvt7test.exe, unmodified, run by wine
# through its whole Windows path: the device-setup protocol against a
# stand-in setupapi.dll, the card's reports over named pipes served by the
# card emulator, and the key waits in a real wine console inside tmux, or in
# a console window of its own on a virtual X display (Xvfb).
# Every scenario compares the whole transcript and the exit status, and is
# a step with its result line (scripts/steps.sh); the scenarios are in
# scenarios.sh (kvt7batch.exe over several cards: batch_several.sh;
# kvt7report.exe: report.sh), their helpers in harness.sh.
# Exit 0 passed, 77 skipped (wine cannot run on this machine), else failed.
set -u
cd "$(dirname "$0")/../.."
TIER=wine
. scripts/lib.sh

# The cross build, and the test fixtures built with it (harness.sh runs them).
build=${KVT7_WIN32_BUILD:-$PWD/build-win32}
fixtures=$build/tests/wine
prefix=$KVT7_CACHE/wine-prefix
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
# A program that crashes ends there, rather than waiting for a debugger.
export WINEDLLOVERRIDES=winedbg.exe=d
unset DISPLAY WAYLAND_DISPLAY

# binfmt_misc's rule for 32-bit x86 ELF programs, as qemu ships it.
qemu_i386_rule=':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'

install_packages() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        [ "$(id -u)" -eq 0 ] || return 1
        dpkg --add-architecture i386 || return 1
        # The new architecture's package lists are not there yet.
        KVT7_APT_UPDATED=""
    fi
    ensure_packages cmake make perl python3 tmux unzip xvfb g++-mingw-w64-i686 "$KVT7_JSON_PACKAGE" qemu-user-static \
        wine wine32:i386 wine32-preloader:i386
}

wine_starts() { /usr/lib/wine/wine --version >/dev/null 2>&1; }

# Some kernels here boot with 32-bit emulation off: qemu's user-mode
# emulator then runs 32-bit programs, through a binfmt_misc rule that does
# not survive a reboot.
enable_32bit() {
    wine_starts && return 0
    [ "$(id -u)" -eq 0 ] || return 1
    local misc=/proc/sys/fs/binfmt_misc
    [ -e $misc/register ] || mount -t binfmt_misc binfmt_misc $misc || return 1
    if [ -e $misc/qemu-i386 ]; then
        echo 1 >$misc/qemu-i386 || return 1
    else
        printf '%s' "$qemu_i386_rule" >$misc/register || return 1
    fi
    wine_starts
}

# The prefix takes a while to make: it is made once and kept in the cache.
make_prefix() {
    # wine refuses a prefix that belongs to someone else.
    if [ -e "$prefix" ] && [ ! -O "$prefix" ]; then return 1; fi
    [ -e "$prefix/.kvt7-ready" ] && return 0
    rm -rf "$prefix" && mkdir -p "$prefix" || return 1
    # Without Mono and Gecko, which wineboot would offer to download.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >"$KVT7_CACHE/wineboot.log" 2>&1 && wineserver -w &&
        touch "$prefix/.kvt7-ready"
}

# A virtual X display for the console windows of their own (as a double-
# click gives), and not the host's. Every wine of the scenarios has it: the
# prefix's desktop opens the display of the process that started the wine
# server, and windows go there or nowhere. A program at a terminal, or
# without a console, makes no window all the same.
start_display() {
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_until 30 file_holds . "$work/display" || return
    export DISPLAY=:$(cat "$work/display")
}

# The exes under test are those a bench PC gets: taken out of the zip that
# cpack makes (packaging/), not from the build folder.
build_fixtures() {
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DKVT7_TESTS=ON >"$work/build.log" 2>&1 &&
        cmake --build "$build" -j2 >>"$work/build.log" 2>&1 &&
        rm -f "$build"/kvt7test-*-win32.zip && (cd "$build" && cpack -G ZIP) >>"$work/build.log" 2>&1 &&
        unzip -q "$build"/kvt7test-*-win32.zip kvt7test.exe kvt7diag.exe kvt7batch.exe kvt7report.exe -d "$work/zip" \
            2>>"$work/build.log"
}

install_packages || skip "wine and the MinGW cross compiler are missing and cannot be installed (not root?)"
enable_32bit || skip "32-bit programs cannot run here, natively or through qemu-i386 (binfmt_misc)"
make_prefix || skip "no wine prefix of ours in $prefix, and wineboot cannot make one (see $KVT7_CACHE/wineboot.log)"

# The tier's scratch folder, which holds the exes out of the zip (zip/) and
# a folder for each scenario; and the tmux server of the scenarios' consoles.
work=$(mktemp -d "${TMPDIR:-/tmp}/kvt7-wine.XXXXXX") || exit 1
tmux_socket=kvt7-wine-$$
. tests/wine/harness.sh
xvfb_pid=""
cleanup() {
    cards_down
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
    tmux -L "$tmux_socket" kill-server 2>/dev/null
    # The prefix's own server and services would otherwise outlive the
    # tier, under qemu for good.
    wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

if ! build_fixtures; then
    tail -40 "$work/build.log"
    stop build "see the build's log above"
fi
# The run's figures, as the build wrote them from card/card_protocol.h.
. "$build/card_protocol.sh"
# The server that built the prefix had no display.
wineserver -k 2>/dev/null
start_display || stop display "Xvfb did not start: $(cat "$work/xvfb.log")"

. tests/wine/scenarios.sh
. tests/wine/batch_several.sh
. tests/wine/report.sh
tally
