#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds kvt7test and runs it: on the card when one is plugged in, otherwise
# on a simulated card (kvt7test-sim, to which any arguments are passed).
set -eu
cd "$(dirname "$0")"
. scripts/lib.sh

ensure_build_tools
build_linux || { say "build failed"; exit 1; }

. build/card_protocol.sh
if grep -qs "^HID_ID=0003:0000$CARD_VENDOR_HEX:0000$CARD_PRODUCT_HEX\$" /sys/class/hidraw/hidraw*/device/uevent; then
    exec build/kvt7test
fi
say "No KVT7Lonx3 card is plugged in: running the test on a simulated card (build/kvt7test-sim --help for its faults)."
exec build/kvt7test-sim "$@"
