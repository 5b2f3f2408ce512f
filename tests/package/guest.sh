#!/bin/sh
# Run inside the VM tier's machine by its init (see run.sh): kvt7test and
# kvt7card as the packages install them, the card over uhid. The installed
# program must find the card and pass, at a terminal (vm-pty), with the
# transcript of a healthy run.
set -u
. /vm/guest_lib.sh

echo "KVT7VM PLAN 1"
load_modules hid || problem "modules: hid"
if card_up uhid card 04d8 003f; then
    vm-pty --timeout=60 --transcript="$WORK/package.txt" -- /bin/kvt7test >"$WORK/package.result" 2>&1 ||
        problem "vm-pty: $(cat "$WORK/package.result")"
    cmp -s "$WORK/package.txt" /vm/expected/healthy.txt ||
        problem "transcript differs from healthy.txt: $(cmp "$WORK/package.txt" /vm/expected/healthy.txt 2>&1)"
    grep -qx "status exit 0" "$WORK/package.result" || problem "$(cat "$WORK/package.result")"
fi
cards_down
verdict package-kvt7test-finds-kvt7card
