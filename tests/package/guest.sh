#!/bin/sh
# SPDX-License-Identifier: MIT
# Run inside the VM tier's machine by its init (see run.sh): kvt7test,
# kvt7diag, kvt7batch and kvt7card as the packages install them, the card
# over uhid. At a terminal (vm-pty), the installed kvt7test must find the
# card and pass, with the transcript of a healthy run, and kvt7diag must
# accept it; with no terminal, kvt7batch must pass it.
# One step, as tier package-vm, which run.sh judges.
set -u
TIER=package-vm
. /vm/guest_lib.sh

plan 1
load_modules hid || problem "modules: hid"
if card_up uhid card 04d8 003f; then
    vm-pty --timeout=60 --transcript="$WORK/package.txt" -- /bin/kvt7test >"$WORK/package.result" 2>&1 ||
        problem "vm-pty: $(cat "$WORK/package.result")"
    cmp -s "$WORK/package.txt" /vm/expected/healthy.txt ||
        problem "transcript differs from healthy.txt: $(cmp "$WORK/package.txt" /vm/expected/healthy.txt 2>&1)"
    grep -qx "status exit 0" "$WORK/package.result" || problem "$(cat "$WORK/package.result")"
    vm-pty --timeout=60 --transcript="$WORK/diag.raw" -- /bin/kvt7diag >"$WORK/diag.result" 2>&1 ||
        problem "vm-pty: $(cat "$WORK/diag.result")"
    tr -d '\r' <"$WORK/diag.raw" | cmp -s - /vm/expected/diag-healthy.txt ||
        problem "kvt7diag: $(tr -d '\r' <"$WORK/diag.raw")"
    grep -qx "status exit 0" "$WORK/diag.result" || problem "kvt7diag: $(cat "$WORK/diag.result")"
    node=$(card_node card)
    line=$(setsid kvt7batch </dev/null 2>&1)
    status=$?
    [ "$status" -eq 0 ] && [ "$line" = "$node : OK" ] || problem "kvt7batch: exit $status: $line"
fi
cards_down
step_end package-programs-find-kvt7card
