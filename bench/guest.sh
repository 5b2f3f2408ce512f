#!/bin/sh
# SPDX-License-Identifier: MIT
# The bench, run inside the test machine by its init (see run.sh): kvt7test,
# a bare loop of the same system calls (bench-bare) and the same exchanges
# through hidapi (bench-hidapi), each against the same uhid card, taking
# turns. Figures go to the console as "KVT7 FIGURE bench WHAT VALUES..." lines
# for run.sh's table. Each step ends with its result line, as in the VM
# tier (scripts/steps.sh); it says whether the step ran right (the programs
# ran, and showed and sent what a passing run does), never whether a figure
# was good.
set -u
TIER=bench
. /vm/guest_lib.sh
# The run's figures, as the build wrote them from card/card_protocol.h.
. /vm/card_protocol.sh
ROUNDS=7           # timed runs of each program, after one run to warm up
FOREIGN=63         # devices beside the card: hidraw minors stop at 64
PROGRAMS="kvt7test bare hidapi kvt7batch"
HEADER="Test d'ecriture"
CLOSING="Tous les tests sont OK"
PASSING=/vm/expected/healthy.txt
NODE=""

# The median, least and greatest of the numbers in a file, one a line, and
# their count; nothing when no run gave a figure.
spread() { sort -n "$1" 2>/dev/null | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)], v[1], v[NR], NR }'; }

program_of() {
    case $1 in
        kvt7test) echo /bin/kvt7test ;;
        bare) echo "/bin/bench-bare $NODE" ;;
        hidapi) echo /bin/bench-hidapi ;;
        kvt7batch) echo /bin/kvt7batch ;;
    esac
}

# problem_for PROGRAM WHY: a program's first problem, kept for the step
# that ends its turns (step_end_for) while the programs take turns.
problem_for() { [ -s "$WORK/$1.problems" ] || echo "$2" >"$WORK/$1.problems"; }

# step_end_for PROGRAM STEP
step_end_for() {
    [ -s "$WORK/$1.problems" ] && problem "$(cat "$WORK/$1.problems")"
    rm -f "$WORK/$1.problems"
    step_end "$2"
}

# --- Runs with no terminal ------------------------------------------------------

# run_alone NAME TIMES [WRAPPER...]: one run of NAME's program in a session
# of its own (no terminal, so no key wait), timed into TIMES. It must print
# what a passing run prints and, once kvt7test's first run has set them,
# send the card the same reports.
run_alone() {
    local name=$1 times=$2
    shift 2
    : >"$WORK/card.log"
    if ! bench-clock --times="$times" -- "$@" $(program_of "$name") \
        >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null; then
        problem_for "$name" "$name: $(head -c 300 "$WORK/$name.err")"
        return 1
    fi
    cmp -s "$WORK/$name.out" "$WORK/$name.expected" ||
        problem_for "$name" "$name printed other than a passing run: $(head -c 200 "$WORK/$name.out")"
    [ ! -f "$WORK/reports.expected" ] || cmp -s "$WORK/card.log" "$WORK/reports.expected" ||
        problem_for "$name" "$name sent other reports than kvt7test: $(cmp "$WORK/card.log" "$WORK/reports.expected" 2>&1)"
}

# What each program prints when the card passes; kvt7test's transcript
# without a terminal has no "\r" before each "\n".
expect_outputs() {
    tr -d '\r' <"$PASSING" >"$WORK/kvt7test.expected"
    : >"$WORK/bare.expected"
    : >"$WORK/hidapi.expected"
    echo "$NODE : OK" >"$WORK/kvt7batch.expected"
}

# The reports a passing kvt7test sends, from a first run that warms up
# the programs too: the reference for the others.
warm_up() {
    local name reports
    rm -f "$WORK/reports.expected"
    run_alone kvt7test "$WORK/warm-up.times"
    cp "$WORK/card.log" "$WORK/reports.expected"
    reports=$(wc -l <"$WORK/reports.expected")
    [ "$reports" -eq "$CARD_RUN_COMMANDS" ] ||
        problem_for kvt7test "kvt7test's first run sent $reports reports, not $CARD_RUN_COMMANDS"
    for name in bare hidapi kvt7batch; do run_alone "$name" "$WORK/warm-up.times"; done
}

step_speed() {
    local round=1 name
    warm_up
    while [ "$round" -le "$ROUNDS" ]; do
        for name in $PROGRAMS; do run_alone "$name" "$WORK/$name.times"; done
        round=$((round + 1))
    done
    for name in $PROGRAMS; do
        figure speed "$name" $(spread "$WORK/$name.times")
        step_end_for "$name" "speed-$name"
    done
}

# --- System calls ----------------------------------------------------------------

# From an strace -f -y log: every call of the run, the writes and reads on
# hidraw nodes, and the calls between the first command written and the last
# reply read that were neither (with their names); then the writes to
# standard output in the whole run.
count_calls() {
    awk '
        { sub(/^[0-9]+ +/, "") }
        /^(\+\+\+|---)/ { next }
        { call[++n] = $0 }
        /^write\(1</ { output++ }
        /^write\([0-9]+<\/dev\/hidraw/ { if (!first) first = n }
        /^read\([0-9]+<\/dev\/hidraw/ { last = n }
        END {
            for (i = first; first && i <= last; i++) {
                if (call[i] ~ /^write\([0-9]+<\/dev\/hidraw/) writes++
                else if (call[i] ~ /^read\([0-9]+<\/dev\/hidraw/) reads++
                else { other++; name = call[i]; sub(/\(.*/, "", name); names[name]++ }
            }
            list = ""
            for (name in names) list = list (list == "" ? "" : ",") name ":" names[name]
            print n, writes + 0, reads + 0, other + 0, (list == "" ? "-" : list), output + 0
        }' "$1"
}

# expect_batch_calls CALLS WRITES READS OTHER LIST: kvt7batch's hot path
# is kvt7test's, one write a command and one read a reply, plus at most one
# wait (poll) before each reply for its time-out, and nothing else.
expect_batch_calls() {
    local polls
    polls=$(echo "$5" | sed -n 's/^poll:\([0-9]*\)$/\1/p')
    [ "$2" -eq "$CARD_RUN_COMMANDS" ] && [ "$3" -eq "$CARD_RUN_REPLIES" ] ||
        problem_for kvt7batch "kvt7batch: $2 writes and $3 reads, not $CARD_RUN_COMMANDS and $CARD_RUN_REPLIES"
    [ "$4" -eq 0 ] || [ -n "$polls" ] && [ "${polls:-0}" -le 263 ] ||
        problem_for kvt7batch "kvt7batch: other calls on the hot path: $5"
}

step_calls() {
    local name calls
    for name in $PROGRAMS; do
        run_alone "$name" "$WORK/traced.times" /bin/strace -f -y -o "$WORK/$name.strace"
        calls=$(count_calls "$WORK/$name.strace")
        set -- $calls
        [ "${2:-0}" -gt 0 ] && [ "${3:-0}" -gt 0 ] || problem_for "$name" "no write or read on a hidraw node in the trace"
        figure calls "$name" $calls
        [ "$name" = kvt7batch ] && expect_batch_calls $calls
        step_end_for "$name" "calls-$name"
    done
}

# --- Start-up --------------------------------------------------------------------

# in_pty NAME: kvt7test at a terminal (vm-pty), which must show a passing
# run and wait once; appends the microseconds from the fork to its first
# test header, and from there to its closing line, to NAME's figures.
in_pty() {
    local name=$1 result=$WORK/pty.result header closing
    if ! vm-pty --timeout=60 --mark="$HEADER" --mark="$CLOSING" --transcript="$WORK/pty.txt" -- /bin/kvt7test \
        >"$result" 2>&1; then
        problem_for "$name" "vm-pty: $(cat "$result")"
        return 1
    fi
    cmp -s "$WORK/pty.txt" "$PASSING" || problem_for "$name" "the terminal showed other than a passing run"
    grep -qx "status exit 0" "$result" && grep -qx "waits 1" "$result" ||
        problem_for "$name" "kvt7test at a terminal: $(tr '\n' ' ' <"$result")"
    header=$(awk '$1 == "mark" && $2 == 1 { print $3 }' "$result")
    closing=$(awk '$1 == "mark" && $2 == 2 { print $3 }' "$result")
    if [ -z "$header" ] || [ -z "$closing" ]; then
        problem_for "$name" "the header or the closing line never showed"
        return 1
    fi
    echo "$header" >>"$WORK/$name-header.times"
    echo $((closing - header)) >>"$WORK/$name-tests.times"
}

step_start_up() {
    local name=$1 round=1
    while [ "$round" -le "$ROUNDS" ]; do
        in_pty "$name"
        round=$((round + 1))
    done
    figure start-up "$name" $(spread "$WORK/$name-header.times")
    figure at-terminal "$name" $(spread "$WORK/$name-tests.times")
    step_end_for "$name" "start-up-$name"
}

# The foreign devices first, so that they take the lower minors and the
# search meets every one of them before the card.
step_foreign_up() {
    local i=1
    cards_down
    while [ "$i" -le "$FOREIGN" ] && card_up uhid "foreign$i" 1234 5678; do i=$((i + 1)); done
    card_up uhid card 04d8 003f
    NODE=$(card_node card)
    figure interfaces "$(ls /sys/class/hidraw | wc -l)" "$NODE"
    step_end foreign-up
}

# kvt7test with no terminal among all the interfaces, timed as in the
# speed step.
step_whole() {
    local round=1
    while [ "$round" -le "$ROUNDS" ]; do
        run_alone kvt7test "$WORK/whole-64.times"
        round=$((round + 1))
    done
    figure speed kvt7test-64 $(spread "$WORK/whole-64.times")
    step_end_for kvt7test whole-64
}

# Which files kvt7test opens among all the interfaces: hidraw nodes other
# than the card's, the card's, and sysfs files.
step_opens() {
    local trace=$WORK/opens.strace foreign card sysfs
    run_alone kvt7test "$WORK/traced.times" /bin/strace -f -e trace=open,openat -o "$trace"
    foreign=$(grep -o '"/dev/hidraw[0-9]*"' "$trace" | grep -vc "\"$NODE\"")
    card=$(grep -c "\"$NODE\"" "$trace")
    sysfs=$(grep -c '"/sys/' "$trace")
    [ "$card" -gt 0 ] || problem_for kvt7test "the trace shows no open of the card's node $NODE"
    figure opens "$foreign" "$card" "$sysfs"
    step_end_for kvt7test opens-64
}

# --- Several cards ------------------------------------------------------------------

# run_several COUNT OPTIONS...: kvt7batch with OPTIONS, which test COUNT
# cards, timed into several-COUNT.times; a line each, all OK.
run_several() {
    local count=$1
    shift
    if ! bench-clock --times="$WORK/several-$count.times" -- /bin/kvt7batch "$@" \
        >"$WORK/several.out" 2>"$WORK/several.err" </dev/null; then
        problem_for several "kvt7batch $*: $(head -c 300 "$WORK/several.out" "$WORK/several.err")"
        return 1
    fi
    [ "$(grep -c '^/dev/hidraw[0-9]* : OK$' "$WORK/several.out")" -eq "$count" ] &&
        [ "$(wc -l <"$WORK/several.out")" -eq "$count" ] ||
        problem_for several "kvt7batch $*: $(head -c 300 "$WORK/several.out")"
}

# The mean time from a card's first report to its last, in microseconds,
# over the cards named, from their logs' times (kvt7card --log-times):
# what each card's run took inside the whole.
card_span() {
    local card
    for card in "$@"; do
        awk 'NR == 1 { first = $1 } { last = $1 } END { print last - first }' "$WORK/$card.log"
    done | awk '{ total += $1 } END { if (NR) printf "%d\n", total / NR }'
}

# Four cards that answer 1 ms late, as full-speed USB cards do: kvt7batch
# on one of them (--device, one process) and on all four (--all, a process
# each), taking turns. Figures only; the goal is four in at most 1.25x the
# time of one.
step_several() {
    local round=1 card one
    cards_down
    for card in c1 c2 c3 c4; do card_up uhid $card 04d8 003f --reply-delay=1 --log-times || return; done
    one=$(card_node c1)
    figure cpus "$(grep -c '^processor' /proc/cpuinfo)"
    # A first turn warms up and gives no figure.
    run_several 1 --device "$one"
    run_several 4 --all
    rm -f "$WORK/several-1.times" "$WORK/several-4.times"
    while [ "$round" -le "$ROUNDS" ]; do
        run_several 1 --device "$one"
        run_several 4 --all
        round=$((round + 1))
    done
    figure speed batch-1 $(spread "$WORK/several-1.times")
    figure speed batch-4 $(spread "$WORK/several-4.times")
    for card in c1 c2 c3 c4; do : >"$WORK/$card.log"; done
    run_several 1 --device "$one"
    figure span batch-1 "$(card_span c1)"
    : >"$WORK/c1.log"
    run_several 4 --all
    figure span batch-4 "$(card_span c1 c2 c3 c4)"
    step_end_for several several-cards
}

# --- The run --------------------------------------------------------------------

plan 15
figure rounds "$ROUNDS"
load_modules hid || step_fails modules hid
card_up uhid card 04d8 003f
NODE=$(card_node card)
figure interfaces "$(ls /sys/class/hidraw | wc -l)" "$NODE"
step_end card-up
expect_outputs

step_speed
step_calls
step_start_up 1
step_foreign_up
step_start_up 64
step_whole
step_opens
step_several
cards_down
