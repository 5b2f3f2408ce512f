#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The virtual-machine tier: the real kvt7test against kvt7card through a
# real kernel's HID stack, over uhid and over a USB gadget (dummy_hcd), in a
# qemu machine booted on Debian's own kernel with an initramfs made here
# (host_lib.sh). The scenarios themselves are in guest.sh, whose result
# lines are the tier's.
#
# Exits 0 when every scenario passed, 77 (after a SKIPPED: line) when qemu
# or the kernel cannot be had here, 1 otherwise.
set -u
cd "$(dirname "$0")/../.."
TIER=vm
. scripts/lib.sh

BUILD=build-vm
HELPERS=$BUILD/helpers
. tests/vm/host_lib.sh
PROGRAMS="$PROGRAMS kvt7diag kvt7batch"

make_initramfs() {
    stage_base &&
        stage_programs "$BUILD/kvt7test" "$BUILD/kvt7card" "$BUILD/kvt7diag" "$BUILD/kvt7batch" "$HELPERS/vm-pty" "$HELPERS/vm-modload" &&
        cp vcard/usb-gadget.sh "$STAGE/bin/" &&
        cp tests/vm/guest.sh tests/vm/guest_batch.sh udev/70-kvt7lonx3.rules "$BUILD/card_protocol.sh" "$STAGE/vm/" &&
        mkdir "$STAGE/vm/expected" &&
        cp tests/vm/expected/*.txt "$STAGE/vm/expected/" &&
        stage_modules hid $HID_MODULES && stage_modules usb $USB_MODULES && pack_initramfs
}

require_machine
start=$SECONDS
build_programs tests/vm || {
    show_build_errors
    stop build "see the errors above"
}
make_initramfs || stop initramfs "the test machine's initramfs could not be made"
say "vm: built in $((SECONDS - start))s"
# kvt7batch's records, read back here with a real JSON parser: a step of
# the host's, counted with the guest's.
check_records() {
    local report
    report=$(console_text | python3 tests/vm/records.py "$(project_version)") || problem "$(printf '%s' "$report" | tr '\n' ';')"
    say "vm: $(printf '%s\n' "$report" | tail -1)"
    step_end kvt7batch-records-json
}

run_guest
console_text
check_records
judge_guest vm
