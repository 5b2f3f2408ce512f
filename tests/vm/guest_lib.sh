# SPDX-License-Identifier: MIT
# The guest's side of the tiers that boot a test machine (sourced by the
# guest scripts, which set TIER first): the tiers' vocabulary
# (/vm/steps.sh), waiting for the kernel, loading modules, and bringing
# cards up and down. The host's side is host_lib.sh.
export PATH=/bin
. /vm/steps.sh

# Where the scenarios keep their files: the cards' logs and what the
# programs showed.
WORK=/tmp
# The cards up: their processes, their gadgets' names, the next free UDC.
CARDS="" GADGETS="" NEXT_UDC=0

# --- Waiting for the kernel ---------------------------------------------------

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
    echo $! >"$WORK/$name.pid"
    wait_until 10 grep -qs ready "$WORK/$name.out" || { problem "$name not ready: $(cat "$WORK/$name.err")"; return 1; }
    wait_until 10 hidraw_count_is $((before + 1)) || { problem "no hidraw node for $name"; return 1; }
}

# card_node NAME: the node that card NAME's ready line names: its hidraw
# node over uhid, its gadget's /dev/hidgN over USB.
card_node() { sed -n 's/^kvt7card: ready //p' "$WORK/$1.out" 2>/dev/null; }

cards_down() {
    local pid gadget
    for pid in $CARDS; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    for gadget in $GADGETS; do usb-gadget.sh down "$gadget" || problem "gadget $gadget not removed"; done
    CARDS="" GADGETS="" NEXT_UDC=0
    wait_until 10 hidraw_count_is 0 || problem "hidraw nodes left behind: $(ls /sys/class/hidraw)"
}
