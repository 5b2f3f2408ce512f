#!/bin/sh
# SPDX-License-Identifier: MIT
# A USB gadget that the host sees as a KVT7Lonx3 card (or, with other IDs,
# as any HID device): configfs + libcomposite + the f_hid function, bound to
# a UDC. A board with a USB device port (a Raspberry Pi's dwc2, any UDC)
# then plugs into a real bench PC as the card; on a machine without one,
# the dummy_hcd module gives one (a UDC and a host controller wired to each
# other). Installed by the kvt7test-tools package as kvt7card-gadget.
#
#   usb-gadget.sh up NAME [--udc=UDC] [--vendor=04d8] [--product=003f] [--bcd=0100]
#       makes the gadget, binds it (to the UDC named, or else to the first
#       one present that no gadget holds) and prints its function's node
#       (/dev/hidgN), for kvt7card --hidg=NODE.
#   usb-gadget.sh down NAME
#       unbinds and removes it.
#
# Root only. The report descriptor is kvt7card's own (kvt7card --descriptor;
# set KVT7CARD to the program when it is not on PATH).
set -eu

CONFIGFS=/sys/kernel/config
KVT7CARD=${KVT7CARD:-kvt7card}
ME=${0##*/}

die() { echo "$ME: $*" >&2; exit 1; }

ready_configfs() {
    if [ ! -d "$CONFIGFS/usb_gadget" ]; then
        command -v modprobe >/dev/null 2>&1 && modprobe -q libcomposite 2>/dev/null || true
        grep -q " $CONFIGFS configfs " /proc/mounts || mount -t configfs none "$CONFIGFS"
    fi
    [ -d "$CONFIGFS/usb_gadget" ] || die "no USB gadget support (libcomposite)"
    command -v modprobe >/dev/null 2>&1 && modprobe -q usb_f_hid 2>/dev/null || true
}

# The first UDC that no gadget is bound to.
free_udc() {
    for udc in $(ls /sys/class/udc 2>/dev/null); do
        grep -qx "$udc" "$CONFIGFS"/usb_gadget/*/UDC 2>/dev/null || { echo "$udc"; return 0; }
    done
    die "no free UDC in /sys/class/udc (a board's device port: dwc2; none: modprobe dummy_hcd)"
}

# A UDC asked for by name must be there: a typo would otherwise show only
# as a write error on the gadget's UDC file.
named_udc() {
    [ -e "/sys/class/udc/$1" ] || die "no UDC $1; present: $(ls /sys/class/udc 2>/dev/null | tr '\n' ' ')"
    echo "$1"
}

# The /dev node of a function, from its major:minor.
function_node() {
    number=$(cat "$1/dev")
    name=$(basename "$(readlink "/sys/dev/char/$number")")
    tries=0
    while [ ! -c "/dev/$name" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 100 ] || die "/dev/$name did not appear"
        sleep 0.05
    done
    echo "/dev/$name"
}

up() {
    name=$1 udc="" vendor=04d8 product=003f bcd=0100
    shift
    for option in "$@"; do
        case $option in
            --udc=*) udc=${option#*=} ;;
            --vendor=*) vendor=${option#*=} ;;
            --product=*) product=${option#*=} ;;
            --bcd=*) bcd=${option#*=} ;;
            *) die "unknown option $option" ;;
        esac
    done
    ready_configfs
    if [ -n "$udc" ]; then udc=$(named_udc "$udc"); else udc=$(free_udc); fi
    gadget=$CONFIGFS/usb_gadget/$name
    [ ! -e "$gadget" ] || die "$name exists already"

    mkdir "$gadget"
    echo "0x$vendor" >"$gadget/idVendor"
    echo "0x$product" >"$gadget/idProduct"
    echo "0x$bcd" >"$gadget/bcdDevice"
    echo 0x0200 >"$gadget/bcdUSB"
    mkdir "$gadget/strings/0x409"
    echo "kvt7card" >"$gadget/strings/0x409/manufacturer"
    echo "KVT7Lonx3 virtual card" >"$gadget/strings/0x409/product"
    echo "$name" >"$gadget/strings/0x409/serialnumber"

    function=$gadget/functions/hid.usb0
    mkdir "$function"
    echo 0 >"$function/protocol"
    echo 0 >"$function/subclass"
    echo 64 >"$function/report_length"
    "$KVT7CARD" --descriptor >"$function/report_desc"

    mkdir "$gadget/configs/c.1"
    echo 100 >"$gadget/configs/c.1/MaxPower"
    ln -s "$function" "$gadget/configs/c.1/"
    echo "$udc" >"$gadget/UDC"
    function_node "$function"
}

down() {
    gadget=$CONFIGFS/usb_gadget/$1
    [ -d "$gadget" ] || return 0
    if [ -n "$(cat "$gadget/UDC")" ]; then echo "" >"$gadget/UDC"; fi
    rm -f "$gadget/configs/c.1/hid.usb0"
    rmdir "$gadget/configs/c.1" "$gadget/functions/hid.usb0" "$gadget/strings/0x409" "$gadget"
}

[ $# -ge 2 ] || die "usage: $ME up NAME [--udc=UDC] [--vendor=VVVV] [--product=PPPP] [--bcd=BBBB] | down NAME"
command=$1
shift
case $command in
    up) up "$@" ;;
    down) down "$1" ;;
    *) die "unknown command $command" ;;
esac
