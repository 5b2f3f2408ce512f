# SPDX-License-Identifier: MIT
# The test tiers' one vocabulary: sourced, not run, on both sides of a tier,
# the host (through scripts/lib.sh) and the guest (a copy in the test
# machine's /vm or the package tier's Debian root), so it is POSIX sh.
#
# A tier is a run of steps. Each step notes what went wrong with `problem`,
# then `step_end NAME` counts it and prints its result line; the host ends the
# tier with `tally`, or `skip` when it cannot run here. The lines, the only
# ones that test.sh and the host's judges read:
#
#   KVT7 PASS <tier> <step>
#   KVT7 FAIL <tier> <step>: <why>[; <why>...]
#   KVT7 PLAN <tier> <N>              a guest: how many steps will follow
#   KVT7 FIGURE <tier> <what> <values...>   a measure, never a verdict
#   <tier>: N passed, N failed        the tally, the host's last line
#
# Expects from the caller: TIER, the tier's name (a guest may name its own,
# as the package tier's root and machine do).

# The problems noted in the step under way, "; " between them.
STEP_PROBLEMS=""
# The steps counted so far on this side.
STEPS_PASSED=0 STEPS_FAILED=0

problem() { STEP_PROBLEMS="${STEP_PROBLEMS:+$STEP_PROBLEMS; }$*"; }

# step_end NAME: the step passed when no problem was noted in it.
step_end() {
    if [ -z "$STEP_PROBLEMS" ]; then
        STEPS_PASSED=$((STEPS_PASSED + 1))
        echo "KVT7 PASS $TIER $1"
    else
        STEPS_FAILED=$((STEPS_FAILED + 1))
        echo "KVT7 FAIL $TIER $1: $STEP_PROBLEMS"
    fi
    STEP_PROBLEMS=""
}

# step_fails NAME WHY: a step that failed outright.
step_fails() {
    local name=$1
    shift
    problem "$@"
    step_end "$name"
}

plan() { echo "KVT7 PLAN $TIER $1"; }

figure() { echo "KVT7 FIGURE $TIER $*"; }

# tally_of NAME PASSED FAILED: the tally line; true when nothing failed.
tally_of() {
    echo "$1: $2 passed, $3 failed"
    [ "$3" -eq 0 ]
}

tally() { tally_of "$TIER" "$STEPS_PASSED" "$STEPS_FAILED"; }

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until
# it succeeds; false once SECONDS have gone by without.
wait_until() {
    local tries=$(($1 * 10))
    shift
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# --- The host's end of a tier (a guest neither skips nor stops) -------------------

# skip WHY: the tier cannot run on this machine. Loud, and never a pass:
# test.sh counts exit 77 apart, and CI fails on it.
skip() {
    echo "SKIPPED: $TIER: $*"
    exit 77
}

# stop STEP WHY: a step without which the others cannot run failed (a
# build): the tier ends there, failed.
stop() {
    step_fails "$@"
    tally
    exit 1
}
