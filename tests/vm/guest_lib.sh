# What the guest scripts share (sourced): waiting for the kernel, loading
# modules, bringing cards up and down, and the verdict lines that the host
# counts.
export PATH=/bin
WORK=/tmp
WAIT_STEPS=200     # 10 s in steps of 0.05 s
CARDS="" GADGETS="" NEXT_UDC=0 PROBLEMS=""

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

# --- Verdicts ------------------------------------------------------------------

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
