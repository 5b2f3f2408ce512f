#!/bin/sh
# The scenarios, run inside the test machine by its init (see run.sh): the
# real kvt7test in a pseudo-terminal (vm-pty) against kvt7card, over uhid
# and over a USB gadget on dummy_hcd. Each scenario ends with one console
# line, "KVT7VM PASS <name>" or "KVT7VM FAIL <name>: <why>"; the first line
# says how many will follow.
#
# A transcript is what the terminal received, byte for byte: the terminal's
# output processing is on, as at an operator's terminal, so each "\n" the
# program prints arrives as "\r\n", and so it stands in expected/.
set -u
export PATH=/bin
EXPECTED=/vm/expected
WORK=/tmp
OPERATOR=1000      # an ordinary user, for the node that only root may open
WAIT_STEPS=200     # 10 s in steps of 0.05 s
CARDS="" GADGETS="" NEXT_UDC=0 PROBLEMS=""

SCENARIOS=2
ROUTES="uhid usb"
ROUTE_SCENARIOS="healthy zero bad-value unplugged two-cards no-permission foreign"

# --- Waiting for the kernel ---------------------------------------------------

wait_until() {
    local steps=0
    until "$@"; do
        steps=$((steps + 1))
        [ "$steps" -le "$WAIT_STEPS" ] || return 1
        sleep 0.05
    done
}

hidraw_count_is() { [ "$(ls /sys/class/hidraw 2>/dev/null | wc -l)" -eq "$1" ]; }

# --- Modules --------------------------------------------------------------------

# Loads the modules a list names, in its order (each after those it needs).
load_modules() {
    local module parameters
    while read -r module parameters; do
        vm-modload "/lib/modules/$module" $parameters || return 1
    done <"/vm/$1.modules"
}

# --- Cards ----------------------------------------------------------------------

problem() { PROBLEMS="$PROBLEMS; $*"; }

# card_up ROUTE NAME VENDOR PRODUCT [FAULTS...]: one more card (or foreign
# device), in the host's view once its hidraw node is there.
card_up() {
    local route=$1 name=$2 vendor=$3 product=$4 before udc node
    shift 4
    before=$(ls /sys/class/hidraw | wc -l)
    if [ "$route" = uhid ]; then
        kvt7card --uhid --vendor="$vendor" --product="$product" --log="$WORK/$name.log" "$@" \
            >"$WORK/$name.out" 2>"$WORK/$name.err" &
    else
        udc=dummy_udc.$NEXT_UDC
        NEXT_UDC=$((NEXT_UDC + 1))
        GADGETS="$GADGETS $name"
        node=$(usb-gadget.sh up "$name" --udc="$udc" --vendor="$vendor" --product="$product" 2>"$WORK/$name.err") ||
            { problem "gadget $name: $(cat "$WORK/$name.err")"; return 1; }
        kvt7card --hidg="$node" --udc="$udc" --log="$WORK/$name.log" "$@" \
            >"$WORK/$name.out" 2>"$WORK/$name.err" &
    fi
    CARDS="$CARDS $!"
    wait_until grep -qs ready "$WORK/$name.out" || { problem "$name not ready: $(cat "$WORK/$name.err")"; return 1; }
    wait_until hidraw_count_is $((before + 1)) || { problem "no hidraw node for $name"; return 1; }
}

cards_down() {
    local pid gadget
    for pid in $CARDS; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    for gadget in $GADGETS; do usb-gadget.sh down "$gadget" || problem "gadget $gadget not removed"; done
    CARDS="" GADGETS="" NEXT_UDC=0
    wait_until hidraw_count_is 0 || problem "hidraw nodes left behind: $(ls /sys/class/hidraw)"
}

# --- The program and the verdict ------------------------------------------------

# run_program NAME [--user=UID]
run_program() {
    local name=$1
    shift
    vm-pty "$@" --timeout=60 --transcript="$WORK/$name.txt" -- /bin/kvt7test >"$WORK/$name.result" 2>&1 ||
        { problem "vm-pty: $(cat "$WORK/$name.result")"; return 1; }
}

# Shows both transcripts around their first difference.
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
        show_difference "$WORK/$name.txt" "$EXPECTED/$transcript.txt" >"$WORK/$name.difference"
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

verdict() {
    local name=$1
    if [ -z "$PROBLEMS" ]; then
        echo "KVT7VM PASS $name"
    else
        echo "KVT7VM FAIL $name: ${PROBLEMS#; }"
        cat "$WORK/$name.difference" 2>/dev/null
    fi
    PROBLEMS=""
}

# --- Scenarios ------------------------------------------------------------------

# one_card ROUTE NAME TRANSCRIPT WAITS [FAULTS...]: one card on the bench.
one_card() {
    local route=$1 name=$2 transcript=$3 waits=$4
    shift 4
    card_up "$route" card 04d8 003f "$@" && run_program "$name" && expect "$name" "$transcript" "$waits"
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
        card_up "$1" card 04d8 003f && run_program "$2" && expect "$2" healthy 1 || return
    expect_log_lines refused 1
    grep -Eq '^output( 00)? 80( |$)' "$WORK/refused.log" || problem "refused card got: $(cat "$WORK/refused.log")"
}

scenario_no_permission() {
    card_up "$1" card 04d8 003f && run_program "$2" --user=$OPERATOR && expect "$2" no-permission 0 || return
    expect_log_lines card 0
}

scenario_foreign() {
    card_up "$1" foreign 1234 5678 && card_up "$1" card 04d8 003f &&
        run_program "$2" && expect "$2" healthy 1 || return
    expect_log_lines foreign 0
}

run_route_scenario() {
    local route=$1 scenario=$2
    local name="$route-$scenario"
    "scenario_$(echo "$scenario" | tr - _)" "$route" "$name"
    cards_down
    verdict "$name"
}

# --- The run --------------------------------------------------------------------

count=$SCENARIOS
for route in $ROUTES; do for scenario in $ROUTE_SCENARIOS; do count=$((count + 1)); done; done
echo "KVT7VM PLAN $count"

# Before the HID modules: no hidraw class at all.
run_program no-hidraw && expect no-hidraw no-hidraw 0
verdict no-hidraw

load_modules hid || echo "KVT7VM FAIL modules: hid"
run_program no-card && expect no-card no-card 0
verdict no-card

for scenario in $ROUTE_SCENARIOS; do run_route_scenario uhid "$scenario"; done

load_modules usb || echo "KVT7VM FAIL modules: usb"
mount -t configfs none /sys/kernel/config || echo "KVT7VM FAIL mount configfs"
for scenario in $ROUTE_SCENARIOS; do run_route_scenario usb "$scenario"; done
