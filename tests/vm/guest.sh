#!/bin/sh
# SPDX-License-Identifier: MIT
# The scenarios, run inside the test machine by its init (see run.sh): the
# real kvt7test in a pseudo-terminal (vm-pty) against kvt7card, over uhid
# and over a USB gadget on dummy_hcd. Each scenario ends with its result
# line on the console (scripts/steps.sh), after a first line that says how
# many will follow.
#
# A transcript is what the terminal received, byte for byte: the terminal's
# output processing is on, as at an operator's terminal, so each "\n" the
# program prints arrives as "\r\n", and so it stands in expected/.
set -u
TIER=vm
. /vm/guest_lib.sh
# The run's figures, as the build wrote them from card/card_protocol.h.
. /vm/card_protocol.sh
EXPECTED=/vm/expected
OPERATOR=1000      # an ordinary user, for the node that only root may open
. /vm/guest_batch.sh

SCENARIOS=6
ROUTES="uhid usb"
ROUTE_SCENARIOS="healthy zero bad-value unplugged two-cards no-permission foreign closed-output
    diag-healthy diag-other-firmware diag-two-cards diag-neighbour diag-no-permission diag-rule-not-applied
    diag-silent $BATCH_CASE_SCENARIOS batch-link batch-no-permission batch-neighbour batch-usage-errors batch-two-cards
    batch-four-cards batch-shared-record batch-sigterm"

# --- The program and what it must show ------------------------------------------

# kvt7test_at_terminal NAME [--user=UID]
kvt7test_at_terminal() {
    local name=$1
    shift
    vm-pty "$@" --timeout=60 --transcript="$WORK/$name.txt" -- /bin/kvt7test >"$WORK/$name.result" 2>&1 ||
        { problem "vm-pty: $(cat "$WORK/$name.result")"; return 1; }
}

# Shows both transcripts around their first difference, above the step's
# result line.
show_difference() {
    local actual=$1 expected=$2 at
    at=$(cmp "$actual" "$expected" 2>&1 | sed -n 's/.*differ: [a-z]* \([0-9]*\).*/\1/p')
    [ -n "$at" ] || at=$(($(wc -c <"$expected") + 1))
    [ "$at" -gt 80 ] && at=$((at - 80)) || at=1
    echo "--- the terminal showed, from byte $at:"
    tail -c +"$at" "$actual" | head -c 240 | od -c
    echo "--- expected:"
    tail -c +"$at" "$expected" | head -c 240 | od -c
}

# expect NAME TRANSCRIPT WAITS: the transcript, the key waits and exit 0.
expect() {
    local name=$1 transcript=$2 waits=$3
    if ! cmp -s "$WORK/$name.txt" "$EXPECTED/$transcript.txt"; then
        problem "transcript differs from $transcript.txt: $(cmp "$WORK/$name.txt" "$EXPECTED/$transcript.txt" 2>&1)"
        show_difference "$WORK/$name.txt" "$EXPECTED/$transcript.txt"
    fi
    grep -qx "waits $waits" "$WORK/$name.result" ||
        problem "expected $waits key waits, saw: $(grep waits "$WORK/$name.result")"
    grep -qx "status exit 0" "$WORK/$name.result" ||
        problem "expected exit 0, saw: $(grep -v waits "$WORK/$name.result")"
}

expect_log_lines() {
    local lines
    lines=$(wc -l <"$WORK/$1.log")
    [ "$lines" -eq "$2" ] || problem "$1 received $lines reports, expected $2: $(head -c 300 "$WORK/$1.log")"
}

# --- kvt7diag ---------------------------------------------------------------------

# kvt7diag_at_terminal NAME EXPECTED STATUS [--user=UID]: kvt7diag, its
# account as expected/diag-EXPECTED.txt and its exit status; the account is
# shown on the console too. The USB route's IDs carry the revision, which
# the uhid route's have not: it is taken out before comparing.
kvt7diag_at_terminal() {
    local name=$1 expected=$2 status=$3
    shift 3
    vm-pty "$@" --timeout=60 --transcript="$WORK/$name.raw" -- /bin/kvt7diag >"$WORK/$name.result" 2>&1 ||
        { problem "vm-pty: $(cat "$WORK/$name.result")"; return 1; }
    tr -d '\r' <"$WORK/$name.raw" >"$WORK/$name.txt"
    sed "s/^/kvt7diag $name | /" "$WORK/$name.txt"
    sed 's/&REV_0100//' "$WORK/$name.txt" >"$WORK/$name.compared"
    if ! cmp -s "$WORK/$name.compared" "$EXPECTED/diag-$expected.txt"; then
        problem "kvt7diag's account differs from diag-$expected.txt"
        diff "$EXPECTED/diag-$expected.txt" "$WORK/$name.compared"
    fi
    grep -qx "status exit $status" "$WORK/$name.result" ||
        problem "expected kvt7diag to exit $status, saw: $(grep status "$WORK/$name.result")"
}

# The card was asked for its identification and nothing else.
expect_identify_only() {
    expect_log_lines "$1" 1
    grep -Eq '^output( 00)? 80( |$)' "$WORK/$1.log" || problem "$1 got: $(cat "$WORK/$1.log")"
}

# --- Scenarios ------------------------------------------------------------------

# one_card ROUTE NAME TRANSCRIPT WAITS [FAULTS...]: one card on the bench.
one_card() {
    local route=$1 name=$2 transcript=$3 waits=$4
    shift 4
    card_up "$route" card 04d8 003f "$@" && kvt7test_at_terminal "$name" && expect "$name" "$transcript" "$waits"
}

scenario_healthy() {
    one_card "$1" "$2" healthy 1 || return
    if [ "$1" = usb ]; then
        # The USB route gives the interface a bcdDevice, as the real card has.
        local bcd
        bcd=$(cat /sys/class/hidraw/hidraw0/device/../../bcdDevice 2>&1)
        [ "$bcd" = 0100 ] || problem "bcdDevice: $bcd"
    fi
}

scenario_zero() { one_card "$1" "$2" zero 7 --stuck=00; }

scenario_bad_value() { one_card "$1" "$2" bad-value 2 --bad-write=5a; }

# The identification, then 100 writes and reads at 0x00; the card goes at
# the 101st write. Every read after that fails: no test may pass.
scenario_unplugged() {
    one_card "$1" "$2" unplugged 8 --unplug-after=201 || return
    grep -q unplugged "$WORK/card.out" || problem "the card was not unplugged: $(cat "$WORK/card.err")"
}

scenario_two_cards() {
    # Another firmware answers first: V2 over uhid, the prefix in capitals
    # over USB. Asked for its identification and nothing more.
    local refused="Kvt7Lonx3 V2.0"
    [ "$1" = usb ] && refused="KVT7LONX3 V1.4"
    card_up "$1" refused 04d8 003f --ident="$refused" &&
        card_up "$1" card 04d8 003f && kvt7test_at_terminal "$2" && expect "$2" healthy 1 || return
    expect_log_lines refused 1
    grep -Eq '^output( 00)? 80( |$)' "$WORK/refused.log" || problem "refused card got: $(cat "$WORK/refused.log")"
}

scenario_no_permission() {
    card_up "$1" card 04d8 003f && kvt7test_at_terminal "$2" --user=$OPERATOR && expect "$2" no-permission 0 || return
    expect_log_lines card 0
}

scenario_foreign() {
    card_up "$1" foreign 1234 5678 && card_up "$1" card 04d8 003f &&
        kvt7test_at_terminal "$2" && expect "$2" healthy 1 || return
    expect_log_lines foreign 0
}

scenario_diag_healthy() {
    card_up "$1" card 04d8 003f && kvt7diag_at_terminal "$2" healthy 0 && expect_identify_only card
}

scenario_diag_other_firmware() {
    card_up "$1" card 04d8 003f --ident="Kvt7Lonx3 V2.0" && kvt7diag_at_terminal "$2" other-firmware 1 &&
        expect_identify_only card
}

scenario_diag_two_cards() {
    card_up "$1" refused 04d8 003f --ident="KVT7LONX3 V1.4" && card_up "$1" card 04d8 003f &&
        kvt7diag_at_terminal "$2" two-cards 0 || return
    expect_identify_only refused
    expect_identify_only card
}

# A device of the card's maker but another product: listed, never sent to.
scenario_diag_neighbour() {
    card_up "$1" neighbour 04d8 0030 && card_up "$1" card 04d8 003f && kvt7diag_at_terminal "$2" neighbour 0 || return
    expect_log_lines neighbour 0
    expect_identify_only card
}

scenario_diag_no_permission() {
    card_up "$1" card 04d8 003f && kvt7diag_at_terminal "$2" no-permission 1 --user=$OPERATOR && expect_log_lines card 0
}

# The rule is installed and the group it names is there, as on every
# Debian, but the node was made without it (here there is no udev at all):
# the card must be plugged in again.
scenario_diag_rule_not_applied() {
    mkdir -p /etc/udev/rules.d && cp /vm/70-kvt7lonx3.rules /etc/udev/rules.d/ && echo plugdev:x:46: >/etc/group &&
        card_up "$1" card 04d8 003f && kvt7diag_at_terminal "$2" rule-not-applied 1 --user=$OPERATOR &&
        expect_log_lines card 0
    rm -f /etc/udev/rules.d/70-kvt7lonx3.rules /etc/group
}

# A card that never answers: kvt7diag gives up after its few seconds.
scenario_diag_silent() {
    card_up "$1" card 04d8 003f --silent-after=0 && kvt7diag_at_terminal "$2" silent 2 && expect_identify_only card
}

# kvt7test and kvt7diag started with standard output closed, or all three
# standard streams, in a session of their own with no terminal: the card
# must not take their place, and receives its command reports and nothing
# else.
run_closed() { # PROGRAM output|all
    if [ "$2" = output ]; then
        setsid "$1" </dev/null >&- 2>/dev/null
    else
        setsid "$1" <&- >&- 2>&-
    fi
}

scenario_closed_output() {
    local program closed status command_report='^output( 00)? (80|90|a0|b0)( [0-9a-f]{2}){63}$'
    card_up "$1" card 04d8 003f || return
    for program in kvt7test kvt7diag; do
        for closed in output all; do
            : >"$WORK/card.log"
            run_closed $program $closed
            status=$?
            [ "$status" -eq 0 ] || problem "$program, $closed closed: exit status $status"
            grep -Eqv "$command_report" "$WORK/card.log" &&
                problem "$program, $closed closed: the card received $(grep -Ev "$command_report" "$WORK/card.log" | head -c 200)"
            if [ $program = kvt7test ]; then expect_log_lines card "$CARD_RUN_COMMANDS"; else expect_identify_only card; fi
        done
    done
}

run_route_scenario() {
    local route=$1 scenario=$2
    local name="$route-$scenario"
    case $scenario in
        batch-case-*) batch_case "$route" "$name" "${scenario#batch-case-}" ;;
        *) "scenario_$(echo "$scenario" | tr - _)" "$route" "$name" ;;
    esac
    cards_down
    step_end "$name"
}

# --- The run --------------------------------------------------------------------

count=$SCENARIOS
for route in $ROUTES; do for scenario in $ROUTE_SCENARIOS; do count=$((count + 1)); done; done
plan "$count"

# Before the HID modules: no hidraw class at all.
kvt7test_at_terminal no-hidraw && expect no-hidraw no-hidraw 0
step_end no-hidraw
kvt7diag_at_terminal diag-no-hidraw no-hidraw 1
step_end diag-no-hidraw
batch_no_card batch-no-hidraw -3 "le systeme ne liste pas les interfaces HID"

load_modules hid || step_fails modules hid
kvt7test_at_terminal no-card && expect no-card no-card 0
step_end no-card
kvt7diag_at_terminal diag-no-card no-card 1
step_end diag-no-card
batch_no_card batch-no-card -1 "aucune carte KVT7Lonx3 acceptee"

for scenario in $ROUTE_SCENARIOS; do run_route_scenario uhid "$scenario"; done

load_modules usb || step_fails modules usb
mount -t configfs none /sys/kernel/config || step_fails mount configfs
for scenario in $ROUTE_SCENARIOS; do run_route_scenario usb "$scenario"; done
