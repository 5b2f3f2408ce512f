#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package tier: what scripts/package.sh makes, used as a bench engineer
# uses it.
#   - lintian on the Debian packages (an error fails the tier); their
#     copyright files, machine-readable, with the Expat (MIT) licence;
#   - one version everywhere: the packages, the zip's name, the exe's version
#     resource; the zip's contents, its texts (the sheet, the licence) in
#     CRLF; the exe still imports only what a bare Windows has;
#   - the packaged kvt7report's page of a data set in headless Chromium: a
#     screenshot, its text, its print on A4, nothing fetched from outside;
#   - in a fresh minimal Debian 12 root: apt-get install of both packages,
#     then kvt7test (no card), kvt7test-sim, the unattended-bench example of
#     the man page, the man pages; purge, and nothing may be left behind
#     (chroot.sh);
#   - the VM tier's machine (tests/vm/host_lib.sh) with kvt7test, kvt7diag and
#     kvt7card taken out of the packages: the installed programs find the
#     card (guest.sh).
# The Debian root is made once with debootstrap (network) and kept in
# $KVT7_CACHE/package as a tarball; each run unpacks a fresh copy.
#
# Exits 0 when every step passed, 77 (after a SKIPPED: line) when the tools
# cannot be had here, 1 otherwise. Seven steps, with the result lines of
# scripts/steps.sh; those of the root (chroot.sh, as tier "package-root")
# and of the machine (guest.sh, "package-vm") show indented under theirs.
set -u
cd "$(dirname "$0")/../.."
TIER=package
. scripts/lib.sh

BUILD=build-package-test
HELPERS=$BUILD/vm-helpers
. tests/vm/host_lib.sh

ROOT_CACHE=$KVT7_CACHE/package
VERSION=$(project_version)
# The root installs them all with nothing from the network (kvt7upload's
# libraries are in it); the database tier runs kvt7upload against a real
# server.
DEBS=(dist/kvt7test_"$VERSION"_amd64.deb dist/kvt7test-tools_"$VERSION"_amd64.deb
    dist/kvt7test-station_"$VERSION"_amd64.deb dist/kvt7test-upload_"$VERSION"_amd64.deb)
ZIP=dist/kvt7test-$VERSION-win32.zip


# --- The files ------------------------------------------------------------------

check_lintian() {
    local status=0
    lintian --fail-on error "${DEBS[@]}" >"$BUILD/lintian.log" 2>&1 || status=$?
    echo "lintian: $(grep -v '^running with root privileges' "$BUILD/lintian.log" || echo "no tags")"
    [ "$status" -eq 0 ] || problem "lintian found errors (exit $status)"
}

# The licence in each package, in the machine-readable format.
check_copyright() {
    local deb package text
    for deb in "${DEBS[@]}"; do
        package=$(dpkg-deb -f "$deb" Package)
        text=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/doc/$package/copyright" 2>&1)
        grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' <<<"$text" &&
            grep -q '^License: Expat$' <<<"$text" || problem "$deb: no machine-readable Expat copyright"
    done
}

check_versions() {
    local deb version
    [ -n "$VERSION" ] || problem "no project version in CMakeLists.txt"
    for deb in "${DEBS[@]}"; do
        version=$(dpkg-deb -f "$deb" Version 2>&1)
        [ "$version" = "$VERSION" ] || problem "$deb: version $version, the project's is $VERSION"
    done
    [ -f "$ZIP" ] || problem "no $ZIP"
}

# An exe's imports and version resource, as Windows reads them.
check_exe() {
    local exe=$1 report expected
    report=$(python3 tests/package/pe_check.py "$exe" 2>&1) || { problem "$report"; return; }
    expected="version $VERSION.0 $VERSION.0
string FileVersion=$VERSION
string ProductName=kvt7test
string ProductVersion=$VERSION"
    [ -z "$(comm -13 <(sort <<<"$report") <(sort <<<"$expected"))" ] ||
        problem "version resource: expected $(tr '\n' ';' <<<"$expected") got $(tr '\n' ';' <<<"$report")"
    grep -q '^string FileDescription=.' <<<"$report" || problem "no FileDescription"
    # Loaded at start by Windows itself: anything else would have to be on
    # the bench PC. setupapi.dll is loaded by the program, on purpose.
    grep -qix 'import kernel32.dll' <<<"$report" || problem "no KERNEL32.dll among the imports: $report"
    local extra
    extra=$(grep '^import ' <<<"$report" | grep -viE '^import (kernel32|msvcrt)\.dll$')
    [ -z "$extra" ] || problem "imports more than KERNEL32.dll and msvcrt.dll: $extra"
}

# A text for Notepad: plain ASCII, every line ending with CR LF, the last
# one too.
check_windows_text() { # FILE
    local name=${1##*/}
    ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$1" || problem "$name is not plain ASCII"
    [ "$(wc -l <"$1")" -gt 0 ] && [ "$(grep -c $'\r$' "$1")" -eq "$(wc -l <"$1")" ] &&
        [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ] || problem "$name has lines without CRLF"
}

check_zip() {
    local listing sheet=$BUILD/zip/LISEZMOI.txt licence=$BUILD/zip/LICENSE.txt
    listing=$(unzip -Z1 "$ZIP" | sort | tr '\n' ' ')
    [ "$listing" = "LICENSE.txt LISEZMOI.txt kvt7batch.exe kvt7diag.exe kvt7report.exe kvt7test.exe " ] ||
        problem "the zip holds: $listing"
    rm -rf "$BUILD/zip" && unzip -q "$ZIP" -d "$BUILD/zip" || { problem "cannot unzip $ZIP"; return; }
    check_windows_text "$sheet"
    grep -q "kvt7test $VERSION" "$sheet" || problem "LISEZMOI.txt does not name version $VERSION"
    check_windows_text "$licence"
    tr -d '\r' <"$licence" | cmp -s - LICENSE || problem "LICENSE.txt is not the project's LICENSE"
    check_exe "$BUILD/zip/kvt7test.exe"
    check_exe "$BUILD/zip/kvt7diag.exe"
    check_exe "$BUILD/zip/kvt7batch.exe"
    check_exe "$BUILD/zip/kvt7report.exe"
}

# --- The report's page --------------------------------------------------------------

# kvt7report as the package installs it, over the report tests' data set:
# its page opened in headless Chromium (Debian's), a screenshot of it kept
# in $BUILD/page/, its text as laid out, its print (page_check.py).
check_page() {
    local dir=$BUILD/page report=$PWD/$BUILD/page/root/usr/bin/kvt7report
    local browser=(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run
        --disable-background-networking --disable-component-update --disable-sync)
    rm -rf "$dir" && mkdir -p "$dir/root" && dpkg-deb -x "${DEBS[0]}" "$dir/root" || { problem "cannot unpack ${DEBS[0]}"; return; }
    python3 tests/report/dataset.py "$dir/lines" || { problem "the data set could not be made"; return; }
    (cd "$dir" && TZ=Europe/Paris "$report" --html page.html lines - <stdin.jsonl 2>/dev/null) ||
        { problem "kvt7report --html: exit $?"; return; }
    # A new, empty profile each time; the page's own folder, nothing else.
    timeout 120 "${browser[@]}" --user-data-dir="$(mktemp -d "$dir/profile.XXXXXX")" --window-size=1240,1754 \
        --screenshot="$dir/page.png" "file://$PWD/$dir/page.html" >"$dir/chromium.log" 2>&1 ||
        problem "chromium --screenshot: exit $? ($(tail -2 "$dir/chromium.log"))"
    timeout 120 "${browser[@]}" --user-data-dir="$(mktemp -d "$dir/profile.XXXXXX")" \
        --dump-dom "file://$PWD/$dir/page.html" >"$dir/dom.html" 2>>"$dir/chromium.log" ||
        problem "chromium --dump-dom: exit $?"
    timeout 120 "${browser[@]}" --user-data-dir="$(mktemp -d "$dir/profile.XXXXXX")" --no-pdf-header-footer \
        --print-to-pdf="$dir/page.pdf" "file://$PWD/$dir/page.html" >>"$dir/chromium.log" 2>&1 ||
        problem "chromium --print-to-pdf: exit $?"
    python3 tests/package/page_check.py "$dir/page.html" "$dir/dom.html" "$dir/page.pdf" "$dir/page.png" 1240 1754 |
        sed 's/^/    /'
    [ "${PIPESTATUS[0]}" -eq 0 ] || problem "the page: see above"
}

# --- The Debian root ----------------------------------------------------------------

# Installs, runs and purges the packages in a fresh copy of the root. The
# mounts live in a mount namespace of their own, gone with it however the
# run ends.
run_in_root() {
    local root status
    root=$(mktemp -d "${TMPDIR:-/var/tmp}/kvt7-package-root.XXXXXX") || { problem "no temporary folder"; return; }
    if tar -C "$root" --numeric-owner -xpf "$ROOT_TARBALL" && mkdir "$root/kvt7" &&
        cp "${DEBS[@]}" tests/package/chroot.sh scripts/steps.sh "$root/kvt7/"; then
        unshare --mount --fork sh -c 'mount -t proc proc "$1/proc" && exec chroot "$1" /bin/sh /kvt7/chroot.sh "$2"' \
            sh "$root" "$VERSION" </dev/null >"$BUILD/chroot.log" 2>&1
        status=$?
        grep -E '^KVT7 (PASS|FAIL) package-root ' "$BUILD/chroot.log" | sed 's/^/    /'
        grep -q '^KVT7 FAIL package-root ' "$BUILD/chroot.log" && problem "in the root: see above ($BUILD/chroot.log)"
        # Its tally is its last word.
        grep -Eqx 'package-root: [0-9]+ passed, [0-9]+ failed' "$BUILD/chroot.log" ||
            problem "the root's script did not finish (exit $status): $(tail -5 "$BUILD/chroot.log")"
    else
        problem "cannot lay out the root in $root"
    fi
    rm -rf "$root"
}

# --- The package's program in the VM tier's machine -------------------------------

make_initramfs() {
    local deb
    rm -rf "$BUILD/deb-root" || return 1
    for deb in "${DEBS[@]}"; do dpkg-deb -x "$deb" "$BUILD/deb-root" || return 1; done
    stage_base &&
        stage_programs "$BUILD/deb-root/usr/bin/kvt7test" "$BUILD/deb-root/usr/bin/kvt7diag" \
            "$BUILD/deb-root/usr/bin/kvt7batch" "$BUILD/deb-root/usr/bin/kvt7card" \
            "$HELPERS/vm-pty" "$HELPERS/vm-modload" &&
        cp tests/package/guest.sh "$STAGE/vm/" &&
        mkdir "$STAGE/vm/expected" &&
        cp tests/vm/expected/healthy.txt tests/vm/expected/diag-healthy.txt "$STAGE/vm/expected/" &&
        stage_modules hid $HID_MODULES && pack_initramfs
}

run_vm() {
    if ! build_helpers tests/vm; then
        problem "the VM helpers did not build: $(cmake --build "$HELPERS" -j1 2>&1 | tail -5)"
        return
    fi
    make_initramfs || { problem "initramfs"; return; }
    run_guest >&2
    console_text | grep '^KVT7 FAIL ' | sed 's/^/    /'
    judge_guest package-vm >"$BUILD/vm-judge.log" || problem "$(tail -1 "$BUILD/vm-judge.log")"
}

# --- The run --------------------------------------------------------------------------

require_machine
ensure_packages debootstrap lintian python3 unzip dpkg-dev util-linux chromium fonts-dejavu-core ||
    skip "debootstrap, lintian, python3, unzip or chromium cannot be installed (not root?)"
[ "$(id -u)" -eq 0 ] || skip "chroot needs root"
mkdir -p "$BUILD"
start=$SECONDS

if ! scripts/package.sh >"$BUILD/package.log" 2>&1; then
    tail -40 "$BUILD/package.log"
    stop scripts/package.sh "see its output above"
fi
say "package: packages built in $((SECONDS - start))s"

check_lintian
step_end lintian
check_copyright
step_end "the packages' copyright: machine-readable, License: Expat"
check_versions
step_end "one version ($VERSION) in the packages and the zip's name"
check_zip
step_end "zip: kvt7test.exe, kvt7diag.exe, kvt7batch.exe, kvt7report.exe, LISEZMOI.txt and LICENSE.txt (CRLF), the exes' version resources and imports"
check_page
step_end "kvt7report's page in headless Chromium: a screenshot, the yield and top failure in its text, A4, nothing fetched"

# man-db for the man pages; libpq5 and libssl3 for kvt7upload.
make_root_tarball "$ROOT_CACHE" man-db,libpq5,libssl3 || skip "no $DEBIAN_SUITE root in $ROOT_CACHE, and debootstrap cannot make one"
run_in_root
step_end "in a fresh $DEBIAN_SUITE root: apt-get install, the programs, the man pages, purge"

run_vm
step_end "the VM tier's machine: the package's kvt7test, kvt7diag and kvt7batch find kvt7card"

say "package: took $((SECONDS - start))s"
tally
