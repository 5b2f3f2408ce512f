#!/usr/bin/env bash
# The virtual-machine tier: the real kvt7test against kvt7card through a
# real kernel's HID stack, over uhid and over a USB gadget (dummy_hcd), in a
# qemu machine booted on Debian's own kernel with an initramfs made here
# (lib.sh). The scenarios themselves are in guest.sh.
#
# Exits 0 when every scenario passed, 77 (after a SKIPPED: line) when qemu
# or the kernel cannot be had here, 1 otherwise.
set -u
cd "$(dirname "$0")/../.."
. scripts/lib.sh

TIER=vm
BUILD=build-vm
HELPERS=$BUILD/helpers
. tests/vm/lib.sh
PROGRAMS="$PROGRAMS kvt7diag kvt7batch"

make_initramfs() {
    stage_base &&
        stage_programs "$BUILD/kvt7test" "$BUILD/kvt7card" "$BUILD/kvt7diag" "$BUILD/kvt7batch" "$HELPERS/vm-pty" "$HELPERS/vm-modload" &&
        cp vcard/usb-gadget.sh "$STAGE/bin/" &&
        cp tests/vm/guest.sh udev/70-kvt7lonx3.rules "$STAGE/vm/" &&
        mkdir "$STAGE/vm/expected" &&
        cp tests/vm/expected/*.txt "$STAGE/vm/expected/" &&
        stage_modules hid $HID_MODULES && stage_modules usb $USB_MODULES && pack_initramfs
}

require_machine
start=$SECONDS
build_programs tests/vm || {
    show_build_errors
    echo "vm: 0 passed, 1 failed (build)"
    exit 1
}
make_initramfs || { echo "vm: 0 passed, 1 failed (initramfs)"; exit 1; }
say "vm: built in $((SECONDS - start))s"
run_guest
console_text
judge
