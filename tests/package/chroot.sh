#!/bin/sh
# SPDX-License-Identifier: MIT
# Run by run.sh inside a fresh minimal Debian root (chroot, /proc mounted,
# no udev running, no card, no network), with the packages in /kvt7: what a
# bench engineer does with them, from apt-get install to purge. Each check
# is a step of tier "package-root" with its result line (steps.sh, copied
# in beside it); the tally is the last line, which run.sh reads as the
# script's end.
#
#   chroot.sh VERSION
set -u
VERSION=$1
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive
cd /kvt7 || exit 1
TIER=package-root
. /kvt7/steps.sh

check() { # WHAT COMMAND...: passes when the command succeeds
    what=$1
    shift
    output=$("$@" 2>&1) || problem "$(printf '%s' "$output" | tail -5 | tr '\n' '|')"
    step_end "$what"
}

# Every path in the root but the kernel's, the scratch places and this
# folder; and but the caches and state that apt and man-db make on their
# first run in any fresh root (whether they name a package of ours is
# checked apart).
# The shadow tools' backups of the account files (/etc/passwd- ...), which
# making and removing the station's account leave as any account's would,
# are no file of the packages'.
snapshot() {
    find / -xdev \( -path /proc -o -path /kvt7 -o -path /tmp -o -path /var/tmp -o -path /run \
        -o -path /etc/passwd- -o -path /etc/group- -o -path /etc/shadow- -o -path /etc/gshadow- \
        -o -path /var/cache/man -o -path /var/log -o -path /var/cache/apt -o -path /var/lib/apt \) -prune -o -print | sort
}

# The programs run with no controlling terminal, as on an unattended bench:
# their key waits then return at once.
no_card() {
    output=$(setsid -w kvt7test </dev/null) || { echo "exit $?: $output"; return 1; }
    case $output in
        "Initialisation incorrecte de la carte KVT7Lonx3, Erreur=-3" | \
            "Initialisation incorrecte de la carte KVT7Lonx3, Erreur=-1") ;;
        *) echo "output: $output"; return 1 ;;
    esac
}

no_card_diag() {
    output=$(setsid -w kvt7diag </dev/null)
    status=$?
    [ "$status" -eq 1 ] || { echo "exit $status: $output"; return 1; }
    printf '%s\n' "$output" | grep -Eq '^Verdict : Erreur=-(3|1), ' || { echo "output: $output"; return 1; }
}

# kvt7batch with no card: status 2, its line on standard error and one
# record without a path on standard output.
no_card_batch() {
    output=$(kvt7batch --record - </dev/null 2>/dev/null)
    status=$?
    [ "$status" -eq 2 ] || { echo "exit $status: $output"; return 1; }
    printf '%s\n' "$output" | grep -Eq '^\{"tool":"kvt7batch","version":"'"$VERSION"'",.*"path":null,.*"result_code":-(3|1),"outcome":"refused","tests":\[\],"port":null,"record_id":"[0-9a-f-]{36}"\}$' ||
        { echo "record: $output"; return 1; }
}

# The example of kvt7test(1)'s UNATTENDED BENCHES, three lines, on a
# simulated card: PASS for a healthy one, FAIL for each faulty one.
bench_example() { # kvt7test-sim [FAULT]
    output=$(setsid -w "$@")
    printf '%s\n' "$output" >>kvt7test.log
    printf '%s\n' "$output" | grep -qx 'Tous les tests sont OK' && echo PASS || echo FAIL
}

unattended() {
    [ "$(bench_example kvt7test-sim)" = PASS ] || { echo "healthy card: $(tail -3 kvt7test.log)"; return 1; }
    for fault in --stuck=00 --wrong=20:0c --bad-write=41 --unplug-after=200 --no-card; do
        [ "$(bench_example kvt7test-sim "$fault")" = FAIL ] || { echo "$fault passed"; return 1; }
    done
}

# kvt7batch's record of a run with no card, read by kvt7report as a line
# engineer pipes them.
batch_report() {
    output=$(kvt7batch --record - </dev/null 2>/dev/null | kvt7report --json -) || { echo "exit $?: $output"; return 1; }
    for piece in '"records":1,' '"refused":1,' '"units":0,' '"yield":null,' '"skipped_count":0,'; do
        case $output in *"$piece"*) ;; *) echo "no $piece in $output"; return 1 ;; esac
    done
}

man_pages() {
    for page in kvt7test kvt7diag kvt7batch kvt7report kvt7watch kvt7test-sim kvt7card kvt7card-gadget; do
        [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || { echo "$page: $(man -w "$page" 2>&1)"; return 1; }
        # Formats without a warning, and shows the version in its footer.
        text=$(MANWIDTH=80 man --warnings -P cat "$page" 2>&1 >/dev/null)
        [ -z "$text" ] || { echo "$page: $text"; return 1; }
        MANWIDTH=80 man -P cat "$page" 2>/dev/null | tail -1 | grep -q "kvt7test $VERSION" ||
            { echo "$page: footer $(MANWIDTH=80 man -P cat "$page" 2>/dev/null | tail -1)"; return 1; }
    done
    [ "$(man -L fr -w kvt7test)" = /usr/share/man/fr/man1/kvt7test.1.gz ] || { echo "French: $(man -L fr -w kvt7test 2>&1)"; return 1; }
    for page in kvt7diag kvt7batch kvt7report kvt7watch; do
        [ "$(man -L fr -w $page)" = /usr/share/man/fr/man1/$page.1.gz ] || { echo "French: $(man -L fr -w $page 2>&1)"; return 1; }
    done
}

installed_files() {
    for path in /usr/bin/kvt7test /usr/bin/kvt7diag /usr/bin/kvt7batch /usr/bin/kvt7report /usr/lib/udev/rules.d/70-kvt7lonx3.rules /usr/share/doc/kvt7test/copyright \
        /usr/share/doc/kvt7test/changelog.gz /usr/bin/kvt7test-sim /usr/bin/kvt7card /usr/bin/kvt7card-gadget \
        /usr/share/doc/kvt7test-tools/copyright /usr/lib/udev/rules.d/71-kvt7test-station.rules \
        /usr/lib/systemd/system/kvt7batch@.service /usr/share/doc/kvt7test-station/copyright /usr/bin/kvt7watch \
        /usr/lib/systemd/system/kvt7watch@.service /usr/lib/tmpfiles.d/kvt7test-station.conf; do
        [ -f "$path" ] || { echo "missing $path"; return 1; }
    done
    # The station's group, and its account, which nobody logs into.
    getent group kvt7test >/dev/null || { echo "no group kvt7test"; return 1; }
    case $(getent passwd kvt7station) in
        kvt7station:*:*:"$(getent group kvt7test | cut -d: -f3)":*:/var/lib/kvt7test:/usr/sbin/nologin) ;;
        *) echo "kvt7station: $(getent passwd kvt7station)"; return 1 ;;
    esac
    for package in kvt7test kvt7test-tools kvt7test-station; do
        [ "$(dpkg-query -W -f='${Version}' "$package")" = "$VERSION" ] || { echo "$package: not version $VERSION"; return 1; }
    done
}

gadget_names_itself() {
    output=$(kvt7card-gadget 2>&1) && { echo "no arguments accepted"; return 1; }
    case $output in "kvt7card-gadget: usage: kvt7card-gadget up NAME"*) ;; *) echo "$output"; return 1 ;; esac
}

nothing_left() {
    snapshot >after
    if ! cmp -s before after; then
        diff before after | grep '^[<>]' | head -20
        return 1
    fi
    ! dpkg-query -W kvt7test kvt7test-tools kvt7test-station >/dev/null 2>&1 || { echo "dpkg still knows them"; return 1; }
    ! getent passwd kvt7station >/dev/null && ! getent group kvt7test >/dev/null || { echo "the account or group stayed"; return 1; }
    ! grep -rqs kvt7 /var/lib/apt/extended_states /var/lib/dpkg/status || { echo "apt or dpkg still names them"; return 1; }
}

# The maintainer scripts tell udev about the rule where udev runs, and only
# there. A stand-in udevadm ahead of the real one on PATH notes how it is
# called; udev "runs" while its control socket is there.
stand_in_udevadm() {
    mkdir -p /kvt7/bin &&
        printf '#!/bin/sh\necho "$*" >>/kvt7/udevadm.calls\n' >/kvt7/bin/udevadm && chmod 755 /kvt7/bin/udevadm
    : >/kvt7/udevadm.calls
    PATH=/kvt7/bin:$PATH
}
# apt gives dpkg's maintainer scripts a PATH of its own.
apt_get() { apt-get -o DPkg::Path="$PATH" "$@"; }

udev_told() { # CALLS...: what udevadm was asked, one call an argument
    expected=$(printf '%s\n' "$@")
    [ "$(cat /kvt7/udevadm.calls)" = "$expected" ] || { echo "udevadm calls: $(cat /kvt7/udevadm.calls)"; return 1; }
}

told_where_udev_runs() {
    mkdir -p /run/udev &&
        perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => "/run/udev/control", Listen => 1) or die "$!\n"' || return 1
    apt_get install -y --reinstall ./kvt7test_"$VERSION"_amd64.deb >/dev/null 2>&1 &&
        apt_get remove -y kvt7test >/dev/null 2>&1 || { echo "reinstall or remove failed"; return 1; }
    rm -f /run/udev/control
    # Removing kvt7test removes the station too, first.
    reload="control --reload-rules" trigger="trigger --action=change --subsystem-match=hidraw"
    udev_told "$reload" "$trigger" "$reload" "$reload" "trigger --settle --action=change --subsystem-match=hidraw"
}

# The uploader and the station share the group kvt7test, which either
# makes: purging one must leave it to the other, purging the last takes it.
shared_group() {
    station="./kvt7test_${VERSION}_amd64.deb ./kvt7test-station_${VERSION}_amd64.deb"
    upload=./kvt7test-upload_${VERSION}_amd64.deb
    apt_get install -y --no-install-recommends $station $upload >/dev/null 2>&1 || { echo "install failed"; return 1; }
    getent group kvt7test >/dev/null || { echo "installed, no group kvt7test"; return 1; }
    apt_get purge -y kvt7test-upload >/dev/null 2>&1 || { echo "purge of the uploader failed"; return 1; }
    getent group kvt7test >/dev/null || { echo "the uploader purged, the station lost its group"; return 1; }
    apt_get install -y --no-install-recommends $upload >/dev/null 2>&1 &&
        apt_get purge -y kvt7test kvt7test-station >/dev/null 2>&1 || { echo "reinstall or purge failed"; return 1; }
    getent group kvt7test >/dev/null || { echo "the station purged, the uploader lost its group"; return 1; }
    apt_get purge -y kvt7test-upload >/dev/null 2>&1 || { echo "the last purge failed"; return 1; }
    ! getent group kvt7test >/dev/null || { echo "both purged, the group stayed"; return 1; }
}

snapshot >before
stand_in_udevadm
# As in a chroot or a container: the maintainer scripts must neither fail
# nor call udevadm.
check "apt-get install ./kvt7test_*.deb ./kvt7test-tools_*.deb ./kvt7test-station_*.deb (no udev running)" \
    apt_get install -y --no-install-recommends ./kvt7test_"$VERSION"_amd64.deb ./kvt7test-tools_"$VERSION"_amd64.deb \
    ./kvt7test-station_"$VERSION"_amd64.deb
check "no udev running: udevadm not called" udev_told
check "installed files and versions" installed_files
check "kvt7test with no card: the -3 or -1 line, exit 0" no_card
check "kvt7diag with no card: its -3 or -1 verdict, exit 1" no_card_diag
check "kvt7batch with no card: exit 2, one record without a path" no_card_batch
check "kvt7report over kvt7batch's record: one refused card, no yield, exit 0" batch_report
check "kvt7test-sim: every test passes" sh -c 'setsid -w kvt7test-sim | grep -qx "Tous les tests sont OK"'
check "the unattended-bench example tells a pass from each failure" unattended
check "man -w, the man pages' version, French kvt7test(1), kvt7diag(1), kvt7batch(1), kvt7report(1) and kvt7watch(1)" man_pages
check "kvt7card --help" kvt7card --help
check "kvt7card-gadget names itself" gadget_names_itself
check "udev running: install and remove reload its rules and trigger hidraw" told_where_udev_runs
check "apt-get purge" apt_get purge -y kvt7test kvt7test-tools kvt7test-station
check "nothing left behind" nothing_left
check "kvt7test-upload and the station: the group kvt7test kept while either is there, gone with the last" shared_group
tally
