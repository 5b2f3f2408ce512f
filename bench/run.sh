#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bench: how fast kvt7test does its bench test beside a bare loop of the
# same system calls and beside the same exchanges through hidapi, all
# against the same virtual card (kvt7card over uhid) in one boot of the VM
# tier's machine (tests/vm/host_lib.sh); its system calls on the hot path; and
# its start-up with 1 and with 64 HID interfaces present. The steps are in
# guest.sh, whose result lines are the tier's; this prints their figures
# ("KVT7 FIGURE" lines, scripts/steps.sh) as one table. Then, on the host,
# kvt7report beside jq over the same records (report.sh).
#
# Nothing here fails on a figure: a step fails when the bench itself broke
# (a program that did not run, or did not show and send what a passing run
# does). Exits 0 when every step ran right, 77 (after a SKIPPED: line) when
# qemu or the kernel cannot be had here, 1 otherwise. The last line is
# "bench: N passed, N failed".
set -u
cd "$(dirname "$0")/.."
TIER=bench
. scripts/lib.sh

BUILD=build-bench
HELPERS=$BUILD/helpers
VM_HELPERS=$HELPERS/vm
. tests/vm/host_lib.sh
PROGRAMS="$PROGRAMS kvt7batch kvt7report"
# Under software emulation the guest's clock counts instructions, one a
# nanosecond, unless KVT7_BENCH_CLOCK=host. On the host's clock, runs of one
# program differ by half on a shared host, and every process start also pays
# for qemu translating its code afresh, since address randomisation moves it
# each time (an empty program: 31 ms with, 6 ms without): neither is the
# card's nor the program's cost. On instructions runs differ by tenths of a
# percent.
CLOCK=host
if [ "$VM_ACCEL" = tcg ] && [ "${KVT7_BENCH_CLOCK:-instructions}" = instructions ]; then
    CLOCK=instructions
    QEMU_OPTIONS=(-icount shift=0)
fi

make_initramfs() {
    stage_base &&
        stage_programs "$BUILD/kvt7test" "$BUILD/kvt7batch" "$BUILD/kvt7card" "$VM_HELPERS/vm-pty" "$VM_HELPERS/vm-modload" \
            "$HELPERS/bench-bare" "$HELPERS/bench-hidapi" "$HELPERS/bench-clock" /usr/bin/strace &&
        cp bench/guest.sh "$BUILD/card_protocol.sh" "$STAGE/vm/" &&
        mkdir "$STAGE/vm/expected" &&
        cp tests/vm/expected/healthy.txt "$STAGE/vm/expected/" &&
        stage_modules hid $HID_MODULES && pack_initramfs
}

require_machine
ensure_packages libhidapi-dev pkg-config strace jq time || skip "hidapi, pkg-config, strace, jq or time cannot be installed (not root?)"
start=$SECONDS
build_programs bench || {
    show_build_errors
    stop build "see the errors above"
}
make_initramfs || stop initramfs "the test machine's initramfs could not be made"
say "bench: built in $((SECONDS - start))s"
run_guest
console_text | grep -v '^KVT7 FIGURE '
. "$BUILD/card_protocol.sh"
console_text | awk -v kernel="$KERNEL_VERSION" -v accel="$VM_ACCEL" -v clock="$CLOCK" \
    -v commands="$CARD_RUN_COMMANDS" -v replies="$CARD_RUN_REPLIES" -f bench/table.awk
. bench/report.sh
report_bench
step_end "kvt7report beside jq over 100,000 records; its memory over 10,000 and 100,000"
judge_guest bench
