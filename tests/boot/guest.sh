#!/bin/sh
# SPDX-License-Identifier: MIT
# The boot tier's checks, inside the booted Debian 12 (systemd as process 1,
# udevd, logind, no network), run by kvt7-boot.service once the system is
# up. The packages are in /kvt7. Each check shows what the system says (the
# evidence, "KVT7BOOT " lines) and ends in a result line of
# scripts/steps.sh, which the host counts.
set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive
TIER=boot
. /kvt7/steps.sh
VERSION=$(cat /kvt7/version)

say() { echo "KVT7BOOT $*"; }
# Runs a command and shows it and its output (but dpkg's progress).
show() {
    say "\$ $*"
    "$@" 2>&1 | grep -v '^(Reading database' | sed 's/^/KVT7BOOT   /'
}

# --- Cards, through a USB gadget (dummy_hcd): the rule matches USB devices -----

# The hidraw node behind the host side of dummy_hcd.N, wired to UDC
# dummy_udc.N; none when no card is plugged in there.
node_on() {
    local class
    for class in /sys/class/hidraw/hidraw*; do
        case $(readlink -f "$class") in */dummy_hcd.$1/*) echo "${class##*/}" ;; esac
    done
}
plugged_on() { [ -n "$(node_on "$1")" ]; }
unplugged_on() { [ -z "$(node_on "$1")" ]; }

# card_plug NAME N [FAULTS...]: a card plugged in through UDC dummy_udc.N;
# card_ready NAME N waits for it. NODE is then its hidraw node's name,
# CARD its kvt7card's process. card_up does both.
card_plug() {
    local name=$1 udc=dummy_udc.$2 hidg
    shift 2
    hidg=$(kvt7card-gadget up "$name" --udc="$udc" 2>"/run/kvt7/$name.err") ||
        { problem "gadget $name: $(cat "/run/kvt7/$name.err")"; return 1; }
    kvt7card --hidg="$hidg" --udc="$udc" "$@" >"/run/kvt7/$name.out" 2>>"/run/kvt7/$name.err" &
    CARD=$!
    echo "$CARD" >"/run/kvt7/$name.pid"
}
card_ready() {
    wait_until 10 grep -qs ready "/run/kvt7/$1.out" || { problem "$1 not ready: $(cat "/run/kvt7/$1.err")"; return 1; }
    wait_until 10 plugged_on "$2" || { problem "no hidraw node for $1"; return 1; }
    udevadm settle
    NODE=$(node_on "$2")
}
card_up() { card_plug "$@" && card_ready "$1" "$2"; }

# card_down NAME N: the card pulled out, if it was not already.
card_down() {
    kvt7card-gadget down "$1" 2>&1 | sed 's/^/KVT7BOOT   /'
    kill "$(cat "/run/kvt7/$1.pid")" 2>/dev/null
    wait "$(cat "/run/kvt7/$1.pid")" 2>/dev/null
    wait_until 10 unplugged_on "$2" || problem "the card $1 is still plugged in"
    udevadm settle
}

node_is() { # NODE OWNER GROUP MODE
    set -- "$1" "$2" "$3" "$4" "$(stat -c '%U %G %A' "/dev/$1")"
    [ "$5" = "$2 $3 $4" ] || { problem "/dev/$1 is $5, not $2 $3 $4"; return 1; }
}

# --- The accounts and their sessions ---------------------------------------------

# run_as USER COMMAND: COMMAND in a login session of USER that has no seat,
# as SSH gives one (su, through PAM and pam_systemd).
run_as() { su -l "$1" -c "$2" </dev/null 2>&1; }

# The unattended way of kvt7test(1): no terminal, the waits return at once.
kvt7test_as() { run_as "$1" 'setsid -w kvt7test'; }

passes() { # OUTPUT
    printf '%s\n' "$1" | grep -qx 'Tous les tests sont OK'
}

# kvt7batch_as USER: kvt7batch on the card's node in a session of USER
# without a seat, the record on standard output: BATCH_OUT holds its line
# and record, BATCH_STATUS its exit status.
kvt7batch_as() {
    BATCH_OUT=$(run_as "$1" "kvt7batch --device /dev/$NODE --record -")
    BATCH_STATUS=$?
    say "\$ su -l $1 -c 'kvt7batch --device /dev/$NODE --record -'; echo \$?"
    printf '%s\n' "$BATCH_OUT" "$BATCH_STATUS" | sed 's/^/KVT7BOOT   /'
}

# record_is LINES FIELD=VALUE...: the one record among the lines has these
# top-level fields.
record_is() {
    local record=$(printf '%s\n' "$1" | grep '^{') field
    shift
    [ "$(printf '%s\n' "$record" | grep -c .)" -eq 1 ] || { problem "not one record: $record"; return 1; }
    for field in "$@"; do
        [ "$(printf '%s\n' "$record" | jq -r ".${field%%=*}")" = "${field#*=}" ] ||
            problem "record: ${field%%=*} is $(printf '%s\n' "$record" | jq -c ".${field%%=*}"), not ${field#*=}"
    done
}

# --- The checks ---------------------------------------------------------------------

check_daemons() {
    show systemctl is-system-running --wait
    show systemctl --no-pager --failed
    show ps -o pid,user,comm -p "1 $(pidof systemd-udevd) $(pidof systemd-logind)"
    [ "$(cat /proc/1/comm)" = systemd ] || problem "process 1 is $(cat /proc/1/comm)"
    systemctl is-active -q systemd-udevd.service systemd-logind.service dbus.service ||
        problem "$(systemctl is-active systemd-udevd.service systemd-logind.service dbus.service | tr '\n' ' ')"
    step_end daemons-running
}

# No network: the packages come from the local files alone.
check_offline() {
    show ls /sys/class/net
    [ "$(ls /sys/class/net)" = lo ] || problem "network interfaces: $(ls /sys/class/net | tr '\n' ' ')"
    cd /kvt7 || return
    show apt-get install -y --no-install-recommends "./kvt7test-tools_${VERSION}_amd64.deb"
    [ "$(dpkg-query -W -f='${Status}' kvt7test-tools 2>&1)" = "install ok installed" ] || problem "kvt7test-tools not installed"
    step_end offline-install
}

# Point 1: a card plugged in before the install gets the rule at once.
check_install_applies_rule() {
    card_up first 0 || { step_end node-root-before-install; return 1; }
    FIRST_CARD=$CARD
    show ls -l "/dev/$NODE"
    node_is "$NODE" root root crw-------
    step_end node-root-before-install
    show apt-get install -y --no-install-recommends "./kvt7test_${VERSION}_amd64.deb"
    udevadm settle
    show ls -l "/dev/$NODE"
    show udevadm info -q property -n "/dev/$NODE"
    node_is "$NODE" root plugdev crw-rw----
    kill -0 "$FIRST_CARD" 2>/dev/null && [ "$(node_on 0)" = "$NODE" ] || problem "the card was plugged in again"
    step_end rule-applied-without-replug
}

# Point 3: the operator logged in on tty1 (autologin) has the seat's
# session, and uaccess gives that session's user an ACL on the node.
check_seat() {
    local session
    wait_until 60 sh -c 'loginctl list-sessions --no-legend | grep -q atseat' || problem "no session for atseat"
    show loginctl list-sessions --no-legend
    session=$(loginctl list-sessions --no-legend | awk '$3 == "atseat" { print $1; exit }')
    show loginctl show-session "$session" -p Name -p Seat -p TTY -p VTNr -p Active -p Remote -p Class
    [ "$(loginctl show-session "$session" -p Seat --value)" = seat0 ] || problem "atseat's session has no seat"
    show getfacl -p "/dev/$NODE"
    getfacl -p "/dev/$NODE" 2>/dev/null | grep -qx 'user:atseat:rw-' || problem "no ACL for atseat"
    show id atseat
    touch /run/kvt7/seat-go
    wait_until 60 test -e /run/kvt7/seat.out || problem "atseat's login script did not run"
    show cat /run/kvt7/seat.out
    passes "$(cat /run/kvt7/seat.out)" || problem "kvt7test did not pass in atseat's seat session"
    grep -qx "kvt7diag exit 0" /run/kvt7/seat.out || problem "kvt7diag did not accept the card in the seat's session"
    step_end seat-user-gets-acl-through-uaccess
}

# Point 2: accounts in sessions without a seat, as over SSH.
check_plugdev_account() {
    local output
    adduser --disabled-password --gecos "" bench >/dev/null && adduser bench plugdev >/dev/null ||
        problem "cannot make the account bench"
    show id bench
    show run_as bench 'loginctl show-session "$XDG_SESSION_ID" -p Seat -p TTY -p Remote -p Class -p Service'
    output=$(kvt7test_as bench)
    say "\$ su -l bench -c 'setsid -w kvt7test'"
    printf '%s\n' "$output" | sed 's/^/KVT7BOOT   /'
    passes "$output" || problem "kvt7test did not pass for bench"
    kvt7batch_as bench
    [ "$BATCH_STATUS" -eq 0 ] || problem "kvt7batch: exit $BATCH_STATUS"
    record_is "$BATCH_OUT" outcome=pass result_code=0 path="/dev/$NODE"
    step_end plugdev-account-without-seat-passes
}

check_account_in_neither() {
    local output
    adduser --disabled-password --gecos "" visitor >/dev/null || problem "cannot make the account visitor"
    show id visitor
    output=$(kvt7test_as visitor)
    say "\$ su -l visitor -c 'setsid -w kvt7test'"
    printf '%s\n' "$output" | sed 's/^/KVT7BOOT   /'
    printf '%s\n' "$output" | grep -qx 'Initialisation incorrecte de la carte KVT7Lonx3, Erreur=-5' || problem "no Erreur=-5"
    output=$(run_as visitor 'setsid -w kvt7diag')
    say "\$ su -l visitor -c 'setsid -w kvt7diag'"
    printf '%s\n' "$output" | sed 's/^/KVT7BOOT   /'
    printf '%s\n' "$output" | grep -qx "A faire : le compte visitor n'est ni a la session locale ni dans le groupe plugdev : en root adduser visitor plugdev, puis se reconnecter." ||
        problem "kvt7diag did not say why"
    kvt7batch_as visitor
    [ "$BATCH_STATUS" -eq 2 ] || problem "kvt7batch: exit $BATCH_STATUS"
    record_is "$BATCH_OUT" outcome=refused result_code=-5
    step_end account-in-neither-refused-and-told-why
}

# The account joins plugdev while a session of it is open: that session
# still lacks the group; a new one has it.
check_joined_after_login() {
    local late output
    mkfifo /run/kvt7/go && chmod 666 /run/kvt7/go || problem "no fifo"
    su -l visitor -c 'touch /run/kvt7/visitor-in; read line </run/kvt7/go; setsid -w kvt7diag' </dev/null >/run/kvt7/late.out 2>&1 &
    late=$!
    wait_until 30 test -e /run/kvt7/visitor-in || problem "visitor's session did not open"
    show adduser visitor plugdev
    echo go >/run/kvt7/go
    wait "$late"
    say "\$ kvt7diag in visitor's session opened before adduser:"
    sed 's/^/KVT7BOOT   /' /run/kvt7/late.out
    grep -qx "A faire : le compte visitor est dans le groupe plugdev, mais pas cette session, ouverte avant : se deconnecter puis se reconnecter." /run/kvt7/late.out ||
        problem "kvt7diag did not tell to log in again"
    output=$(kvt7test_as visitor)
    say "\$ su -l visitor -c 'setsid -w kvt7test' (logged in again)"
    printf '%s\n' "$output" | tail -1 | sed 's/^/KVT7BOOT   /'
    passes "$output" || problem "kvt7test did not pass after logging in again"
    step_end joined-account-told-to-log-in-again
}

opens() { run_as "$1" "true <>/dev/$NODE" >/dev/null 2>&1; }

# Point 1, the other way: purge takes the rule and the access away.
check_purge() {
    show apt-get purge -y kvt7test
    udevadm settle
    show ls -l "/dev/$NODE"
    show getfacl -p "/dev/$NODE"
    node_is "$NODE" root root crw-------
    [ -z "$(getfacl -cs "/dev/$NODE" 2>/dev/null)" ] || problem "ACL left: $(getfacl -cs "/dev/$NODE" | tr '\n' ' ')"
    [ ! -e /usr/lib/udev/rules.d/70-kvt7lonx3.rules ] || problem "the rule is still there"
    for account in bench atseat; do
        ! opens "$account" || problem "$account still opens the node"
    done
    say "bench opens /dev/$NODE for reading and writing: $(opens bench && echo yes || echo no); atseat: $(opens atseat && echo yes || echo no)"
    step_end purge-takes-the-access-back
}

# --- The station ---------------------------------------------------------------------

RECORDS=/var/lib/kvt7test/records.jsonl

record_count() { if [ -f "$RECORDS" ]; then grep -c . "$RECORDS"; else echo 0; fi; }
records_reach() { [ "$(record_count)" -ge "$1" ]; }
unit_state() { systemctl show -p ActiveState --value "kvt7batch@$1.service"; }
unit_ended() { case $(unit_state "$1") in inactive | failed) return 0 ;; *) return 1 ;; esac; }
unit_running() { [ "$(unit_state "$1")" = activating ]; }

# What systemd and the journal say of the last run of the unit on NODE,
# and of its process: its uid must not be root's. (A unit whose device is
# gone may be unloaded already: the journal still has its lines.)
show_run() {
    local unit=kvt7batch@$1.service line
    show systemctl status --no-pager "$unit"
    say "\$ journalctl _SYSTEMD_UNIT=$unit _COMM=kvt7batch -n 1 -o json | jq (the last run's own line)"
    line=$(journalctl _SYSTEMD_UNIT="$unit" _COMM=kvt7batch -n 1 -o json |
        jq -r '"_UID=\(._UID) _GID=\(._GID) _PID=\(._PID) _COMM=\(._COMM): \(.MESSAGE)"')
    say "  $line"
    case $line in
        _UID=0\ * | "") problem "kvt7batch ran as root, or said nothing: $line" ;;
    esac
}

# station_run NAME N [FAULTS...]: a card plugged in, its run and its
# records awaited; RECORD holds the records it added.
station_run() {
    local name=$1 n=$2 before
    before=$(record_count)
    card_up "$@" || return 1
    wait_until 60 records_reach $((before + 1)) || problem "no record for $name"
    wait_until 30 unit_ended "$NODE" || problem "the unit on $NODE did not end"
    show_run "$NODE"
    RECORD=$(tail -n +$((before + 1)) "$RECORDS")
    say "the record(s) added to $RECORDS:"
    printf '%s\n' "$RECORD" | sed 's/^/KVT7BOOT   /'
}

not_failed() { ! systemctl is-failed -q "kvt7batch@$1.service" || problem "kvt7batch@$1.service left failed"; }

check_station_installed() {
    local exposure
    card_down first 0
    show apt-get install -y --no-install-recommends "./kvt7test_${VERSION}_amd64.deb" "./kvt7test-station_${VERSION}_amd64.deb"
    [ "$(systemctl show -p LoadState --value kvt7batch@hidraw0.service)" = loaded ] || problem "systemd has no kvt7batch@.service"
    say "\$ systemd-analyze security kvt7batch@hidraw0.service (its exposed settings and its verdict)"
    systemd-analyze security --no-pager kvt7batch@hidraw0.service >/run/kvt7/security.txt 2>&1 ||
        problem "systemd-analyze security: $(tail -1 /run/kvt7/security.txt)"
    grep -v '^✓' /run/kvt7/security.txt | sed 's/^/KVT7BOOT   /'
    exposure=$(sed -n 's/.*Overall exposure level for kvt7batch@hidraw0.service: \([0-9.]*\).*/\1/p' /run/kvt7/security.txt)
    [ -n "$exposure" ] && figure exposure kvt7batch@hidraw0.service "$exposure" || problem "no exposure figure"
    step_end station-installed
}

# Point 4: each card plugged in is tested once, its record appended.
check_station_healthy() {
    station_run healthy 0 && record_is "$RECORD" outcome=pass path="/dev/$NODE"
    [ "$(systemctl show -p Result --value "kvt7batch@$NODE.service")" = success ] || problem "the unit's result is not success"
    card_down healthy 0
    step_end station-healthy-card-one-pass-record
}

check_station_zero() {
    station_run zero 0 --stuck=00 && record_is "$RECORD" outcome=fail path="/dev/$NODE"
    [ "$(systemctl show -p ExecMainStatus --value "kvt7batch@$NODE.service")" = 1 ] || problem "kvt7batch did not exit 1"
    not_failed "$NODE"
    card_down zero 0
    step_end station-zero-card-fail-record
}

# The time of the main process of the unit on NODE: start and exit, in
# microseconds since boot.
main_process_time() {
    systemctl show -p ExecMainStartTimestampMonotonic -p ExecMainExitTimestampMonotonic --value "kvt7batch@$1.service" |
        tr '\n' ' '
}

# overlap NODE NODE: the two runs' processes ran at the same time.
overlap() {
    set -- $(main_process_time "$1") $(main_process_time "$2")
    say "kvt7batch's processes, start and exit (us since boot): $1-$2 and $3-$4"
    [ "$#" -eq 4 ] && [ "$1" -lt "$4" ] && [ "$3" -lt "$2" ] || problem "the two runs did not overlap"
}

# Two cards plugged at once: two units at once, a record each.
check_station_two() {
    local before first second
    before=$(record_count)
    card_plug left 0 && card_plug right 1 && card_ready left 0 && first=$NODE && card_ready right 1 && second=$NODE ||
        { step_end station-two-cards-two-records; return; }
    wait_until 60 records_reach $((before + 2)) || problem "not two records"
    wait_until 30 unit_ended "$first" && wait_until 30 unit_ended "$second" || problem "the units did not end"
    show_run "$first"
    show_run "$second"
    overlap "$first" "$second"
    RECORD=$(tail -n +$((before + 1)) "$RECORDS")
    say "the records added to $RECORDS (path, outcome, started, finished):"
    printf '%s\n' "$RECORD" | jq -r '"\(.path) \(.outcome) \(.started) \(.finished)"' | sed 's/^/KVT7BOOT   /'
    [ "$(printf '%s\n' "$RECORD" | jq -r '"\(.path) \(.outcome)"' | sort | tr '\n' ' ')" = \
        "$(printf '/dev/%s pass\n' "$first" "$second" | sort | tr '\n' ' ')" ] || problem "not one pass record a card"
    card_down left 0
    card_down right 1
    step_end station-two-cards-two-records
}

# A card pulled out mid-run: a no-answer record, the unit not failed, and
# the next card on that node tested again.
check_station_unplug() {
    local node
    station_run pulled 0 --unplug-after=200 && record_is "$RECORD" outcome=no-answer path="/dev/$NODE"
    node=$NODE
    not_failed "$node"
    card_down pulled 0
    station_run again 0 && record_is "$RECORD" outcome=pass path="/dev/$node"
    [ "$NODE" = "$node" ] || problem "plugged in again on $NODE, not $node"
    card_down again 0
    step_end station-unplug-mid-run-no-answer-then-tested-again
}

# A run that dies (SIGKILL) leaves its unit failed; the next plug of the
# node still tests. Meanwhile, the process as ps sees it.
check_station_after_failure() {
    local node
    card_up silent 0 --silent-after=0 || { step_end station-failed-unit-tests-again; return; }
    node=$NODE
    wait_until 30 unit_running "$node" || problem "no run under way"
    show ps -o pid,uid,user,gid,supgid,args -C kvt7batch
    ps -o uid= -C kvt7batch | grep -qw 0 && problem "kvt7batch runs as root"
    [ -n "$(ps -o uid= -C kvt7batch)" ] || problem "no kvt7batch process to see"
    systemctl kill --signal=SIGKILL "kvt7batch@$node.service"
    wait_until 30 unit_ended "$node" || problem "the killed run did not end"
    show systemctl status --no-pager "kvt7batch@$node.service"
    systemctl is-failed -q "kvt7batch@$node.service" || problem "the killed run did not leave its unit failed"
    card_down silent 0
    station_run healthy-again 0 && record_is "$RECORD" outcome=pass path="/dev/$node"
    not_failed "$node"
    card_down healthy-again 0
    step_end station-failed-unit-tests-again
}

check_station_records() {
    local uids
    show ls -ld /var/lib/kvt7test /var/lib/kvt7test/records.jsonl /run/kvt7test /run/kvt7test/*
    show journalctl --no-pager -o short-monotonic -u 'kvt7batch@*'
    [ "$(stat -c '%U %G %a' "$RECORDS")" = "kvt7station kvt7test 640" ] ||
        problem "the records are $(stat -c '%U %G %a' "$RECORDS")"
    [ ! -e /var/lib/private/kvt7test ] || problem "records under /var/lib/private"
    uids=$(journalctl _COMM=kvt7batch -o json | jq -r ._UID | sort -u)
    say "kvt7batch's uids in the journal: $uids"
    [ -n "$uids" ] && ! printf '%s\n' "$uids" | grep -qx 0 || problem "kvt7batch ran as root, or never"
    step_end station-never-root
}

# Removed, the station tests no more; the records stay until the purge.
check_station_removed() {
    local before
    show apt-get remove -y kvt7test-station
    before=$(record_count)
    card_up after-removal 0 || { step_end station-removal-turns-it-off; return; }
    sleep 5
    show systemctl list-units --all --no-pager 'kvt7batch@*'
    [ "$(record_count)" -eq "$before" ] || problem "a card was tested after the removal"
    [ "$(systemctl show -p LoadState --value "kvt7batch@$NODE.service")" != loaded ] || problem "systemd still knows the unit"
    [ "$before" -gt 0 ] || problem "the records went with the removal"
    card_down after-removal 0
    show apt-get purge -y kvt7test-station
    [ ! -e /var/lib/private/kvt7test ] && [ ! -e /var/lib/kvt7test ] || problem "the purge left the records"
    [ ! -e /run/kvt7test ] || problem "the purge left the live state"
    ! getent passwd kvt7station && ! getent group kvt7test || problem "the purge left the account or the group"
    step_end station-removal-turns-it-off
}

. /kvt7/guest_watch.sh

mkdir -p /run/kvt7 && chmod 1777 /run/kvt7
plan 28
check_daemons
check_offline
# Four device controllers: four cards at once, in four sockets.
{ modprobe dummy_hcd num=4 && modprobe -a libcomposite usb_f_hid usbhid hid_generic; } 2>&1 | sed 's/^/KVT7BOOT modprobe: /'
if check_install_applies_rule; then
    check_seat
    check_plugdev_account
    check_account_in_neither
    check_joined_after_login
    check_purge
    check_station_installed
    check_operator_reads
    check_four_sockets
    check_same_socket_same_port
    check_latency
    check_counts_at_start_and_q
    check_terminal_left_as_found
    check_resize
    check_outsider_and_station_account
    check_bad_input
    check_month_at_start
    check_console_from_boot
    for card in pass-b:3 stuck:1 wrong-again:2 late:0; do card_down "${card%:*}" "${card#*:}"; done
    check_station_healthy
    check_station_zero
    check_station_two
    check_station_unplug
    check_station_after_failure
    check_station_records
    check_station_removed
fi
