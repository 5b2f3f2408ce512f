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
CARD_PIDS=""
NEXT_UDC=0

say() { echo "KVT7BOOT $*"; }
# Runs a command and shows it and its output (but dpkg's progress).
show() {
    say "\$ $*"
    "$@" 2>&1 | grep -v '^(Reading database' | sed 's/^/KVT7BOOT   /'
}

# --- Cards, through a USB gadget (dummy_hcd): the rule matches USB devices -----

hidraw_count() { ls /sys/class/hidraw | wc -l; }
more_nodes_than() { [ "$(hidraw_count)" -gt "$1" ]; }

# card_up NAME [FAULTS...]: a card plugged in; NODE is its hidraw node's
# name, CARD its kvt7card's process.
card_up() {
    local name=$1 udc=dummy_udc.$NEXT_UDC before hidg
    shift
    before=$(hidraw_count)
    NEXT_UDC=$((NEXT_UDC + 1))
    hidg=$(kvt7card-gadget up "$name" --udc="$udc" 2>"/run/kvt7/$name.err") ||
        { problem "gadget $name: $(cat "/run/kvt7/$name.err")"; return 1; }
    kvt7card --hidg="$hidg" --udc="$udc" "$@" >"/run/kvt7/$name.out" 2>>"/run/kvt7/$name.err" &
    CARD=$!
    CARD_PIDS="$CARD_PIDS $CARD"
    wait_until 10 grep -qs ready "/run/kvt7/$name.out" || { problem "$name not ready: $(cat "/run/kvt7/$name.err")"; return 1; }
    wait_until 10 more_nodes_than "$before" || { problem "no hidraw node for $name"; return 1; }
    udevadm settle
    NODE=$(newest_node)
}

# The hidraw node made last.
newest_node() { ls -t /dev/hidraw* | head -1 | sed 's|/dev/||'; }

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
    card_up first || { step_end node-root-before-install; return 1; }
    FIRST_CARD=$CARD
    show ls -l "/dev/$NODE"
    node_is "$NODE" root root crw-------
    step_end node-root-before-install
    show apt-get install -y --no-install-recommends "./kvt7test_${VERSION}_amd64.deb"
    udevadm settle
    show ls -l "/dev/$NODE"
    show udevadm info -q property -n "/dev/$NODE"
    node_is "$NODE" root plugdev crw-rw----
    kill -0 "$FIRST_CARD" 2>/dev/null && [ "$(newest_node)" = "$NODE" ] || problem "the card was plugged in again"
    step_end rule-applied-without-replug
}

# Point 3: the operator logged in on tty1 (autologin) has the seat's
# session, and uaccess gives that session's user an ACL on the node.
check_seat() {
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
    adduser --disabled-password --gecos "" bench >/dev/null && adduser bench plugdev >/dev/null ||
        problem "cannot make the account bench"
    show id bench
    show run_as bench 'loginctl show-session "$XDG_SESSION_ID" -p Seat -p TTY -p Remote -p Class -p Service'
    output=$(kvt7test_as bench)
    say "\$ su -l bench -c 'setsid -w kvt7test'"
    printf '%s\n' "$output" | sed 's/^/KVT7BOOT   /'
    passes "$output" || problem "kvt7test did not pass for bench"
    step_end plugdev-account-without-seat-passes
}

check_account_in_neither() {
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
    step_end account-in-neither-refused-and-told-why
}

# The account joins plugdev while a session of it is open: that session
# still lacks the group; a new one has it.
check_joined_after_login() {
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

mkdir -p /run/kvt7 && chmod 1777 /run/kvt7
plan 9
check_daemons
check_offline
# Two device controllers: two cards at once.
{ modprobe dummy_hcd num=2 && modprobe -a libcomposite usb_f_hid usbhid hid_generic; } 2>&1 | sed 's/^/KVT7BOOT modprobe: /'
if check_install_applies_rule; then
    check_seat
    check_plugdev_account
    check_account_in_neither
    check_joined_after_login
    check_purge
fi
