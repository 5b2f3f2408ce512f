# SPDX-License-Identifier: MIT
# kvt7batch's scenarios in the test machine, sourced by guest.sh after
# guest_lib.sh: the program with no terminal against kvt7card, its line,
# its exit status and its records. Every record is also shown on the
# console as "KVT7RECORD <scenario> <record>", which the host reads back
# with a real JSON parser (records.py), since the guest has none.
#
# Expects from guest.sh: WORK, EXPECTED, OPERATOR, and the scenario's route
# and name as the first two arguments of each scenario_batch_* function.

# The exit status of the kvt7batch run last.
BATCH_STATUS=""

# --- Runs and what they must show ----------------------------------------------

# show_records NAME FILE: each record of FILE on the console, for the host.
show_records() {
    sed "s/^/KVT7RECORD $1 /" "$2"
}

# The host's node of the card that card_up brought up as NAME: the one its
# ready line names over uhid; over USB (where that is the gadget's
# /dev/hidgN) the one whose USB device has the gadget's name as serial.
node_of_card() {
    local node class
    node=$(card_node "$1")
    case $node in
        /dev/hidg*)
            for class in /sys/class/hidraw/*; do
                [ "$(cat "$class/device/../../serial" 2>/dev/null)" = "$1" ] && echo "/dev/${class##*/}"
            done
            ;;
        *) echo "$node" ;;
    esac
}

# The serial number the system reports for card NAME: a uhid device's uniq
# (kvt7card-PID), or the USB gadget's serial, which is its name.
serial_of_card() {
    case $1 in
        uhid) echo "kvt7card-$(cat "$WORK/$2.pid")" ;;
        usb) echo "$2" ;;
    esac
}

# masked_record ROUTE CARD NODE RECORD: the record with what changes from run to
# run put as placeholders, after checking their form: the tool, its
# version, the host, the times and the duration ("{V,H,T,T,D,"), the
# card's node (@), its serial (S), the revision that only the USB route's
# hardware ID carries, its socket (P: of the form port_of_card gives) and
# the record's id (R: a version 4 UUID).
masked_record() {
    local node=$3 serial port time='"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z"'
    serial=$(serial_of_card "$1" "$2")
    port=$(port_of_card "$1" "$node" "$4")
    printf '%s\n' "$4" | sed -E \
        -e "s/^\{\"tool\":\"kvt7batch\",\"version\":\"[0-9.]+\",\"host\":\"[^\"]*\",\"started\":$time,\"finished\":$time,\"duration_ms\":[0-9]+,/{V,H,T,T,D,/" \
        -e "s|\"path\":\"${node:-no card}\"|\"path\":\"@\"|" -e "s/\"serial\":\"${serial:-no card}\"/\"serial\":S/" \
        -e 's/&REV_0100"/"/' \
        -e "s/,\"port\":$port,\"record_id\":\"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\"\}\$/,\"port\":P,\"record_id\":R}/"
}

# port_of_card ROUTE NODE RECORD: the port a record of the card at NODE
# must name, as a pattern of its JSON: over USB, port 1 of the root hub of
# the card's bus (the gadget's place behind dummy_hcd; the node may be gone
# already, a card pulled out); null over uhid or where the record names no
# card.
port_of_card() {
    case $1:$3 in
        usb:*'"path":"'"$2"'"'*) printf '"[0-9]+-1"' ;;
        *) printf null ;;
    esac
}

# expect_record ROUTE CARD NODE NAME CASE: the one record in NAME's file
# is that of CASE in expected/batch-records.txt, once masked.
expect_record() {
    local record expected
    [ "$(wc -l <"$WORK/$4.jsonl")" -eq 1 ] || { problem "not one record: $(head -c 300 "$WORK/$4.jsonl")"; return; }
    record=$(masked_record "$1" "$2" "$3" "$(cat "$WORK/$4.jsonl")")
    expected=$(sed -n "s/^$5 //p" "$EXPECTED/batch-records.txt")
    [ -n "$expected" ] || { problem "no expected record for $5"; return; }
    [ "$record" = "$expected" ] || problem "record, masked: $record; expected: $expected"
}

# expect_line NODE NAME LINE: NAME's standard output is LINE, "@" in it
# standing for the card's node.
expect_line() {
    local line
    line=$(printf '%s\n' "$3" | sed "s|@|$1|g")
    [ "$(cat "$WORK/$2.line")" = "$line" ] || problem "line: $(cat "$WORK/$2.line"); expected: $line"
}

# A card silent for the time-out: the run took the time-out at least, and
# ended soon after it instead of waiting for ever.
expect_ended_at_timeout() {
    local waited duration
    waited=$(sed -n 's/.*(rien en \([0-9]*\) ms)$/\1/p' "$WORK/$1.line")
    [ -n "$waited" ] || return 0
    duration=$(sed -n 's/.*"duration_ms":\([0-9]*\),.*/\1/p' "$WORK/$1.jsonl")
    [ "${duration:-0}" -ge "$waited" ] && [ "${duration:-0}" -lt $((waited + 10000)) ] ||
        problem "ran for ${duration:-?} ms with a time-out of $waited ms"
}

# run_batch NAME [OPTIONS...]: kvt7batch with no terminal and a record file
# of its own; sets BATCH_STATUS and shows the run on the console.
run_batch() {
    local name=$1
    shift
    rm -f "$WORK/$name.jsonl"
    setsid kvt7batch --record "$WORK/$name.jsonl" "$@" </dev/null >"$WORK/$name.line" 2>"$WORK/$name.err"
    BATCH_STATUS=$?
    echo "KVT7BATCH $name | status $BATCH_STATUS | $(tr '\n' '|' <"$WORK/$name.line")"
    show_records "$name" "$WORK/$name.jsonl"
}

expect_status() { [ "$BATCH_STATUS" -eq "$1" ] || problem "exit status $BATCH_STATUS, not $1: $(cat "$WORK/$2.err")"; }

# --- One card -------------------------------------------------------------------

# CASE|CARD'S FAULTS|OPTIONS|STATUS|LINE|REPORTS THE CARD RECEIVES
# The options' "@" is the card's node; the record is the case's in
# expected/batch-records.txt.
BATCH_CASES="healthy|||0|@ : OK|$CARD_RUN_COMMANDS
zero|--stuck=00||1|@ : KO ; 0x00 : ecrit 01 lu 00 (et 254 autres) ; 0x02 : lu 00 attendu ff ; 0x04 : lu 00 attendu 55 ; 0x08 : lu 00 attendu aa ; 0x10 : lu 00 attendu 33 ; 0x20 : lu 00 attendu ec|$CARD_RUN_COMMANDS
wrong-20|--wrong=20:0c||1|@ : KO ; 0x20 : lu 0c attendu ec|$CARD_RUN_COMMANDS
other-firmware|--ident='Kvt7Lonx3 V2.0'||2|aucune carte : refusee, Erreur=-1 (identification refusee de @)|1
other-firmware-named|--ident='Kvt7Lonx3 V2.0'|--device @|2|@ : refusee, Erreur=-1 (identification refusee)|1
silent-identify|--silent-after=0|--device @ --timeout 0.3|3|@ : ne repond plus a l'identification (rien en 300 ms)|1
silent-identify-unnamed|--silent-after=0|--timeout 0.3|3|aucune carte : ne repond plus a l'identification de @ (rien en 300 ms)|1
silent-0x00|--silent-after=100|--timeout 0.3|3|@ : ne repond plus au test 0x00 (rien en 300 ms)|101
silent-0x01|--silent-after=513|--timeout 0.5|3|@ : ne repond plus au test 0x01 (rien en 500 ms)|514
silent-0x20-after-a-fault|--silent-after=518 --bad-write=5a|--timeout=1|3|@ : KO ; 0x00 : ecrit 5a lu 5b ; ne repond plus au test 0x20 (rien en 1000 ms)|$CARD_RUN_COMMANDS
unplugged|--unplug-after=201||3|@ : ne repond plus au test 0x00 (echange en echec)|202"

# The cases' names, each a scenario of each route: batch-case-CASE.
BATCH_CASE_SCENARIOS=$(echo "$BATCH_CASES" | sed 's/|.*//; s/^/batch-case-/')

# batch_case ROUTE NAME CASE
batch_case() {
    local route=$1 name=$2 case=$3 faults options status line reports node
    IFS='|' read -r _ faults options status line reports <<EOF
$(echo "$BATCH_CASES" | grep "^$case|")
EOF
    eval "set -- $faults"
    card_up "$route" card 04d8 003f "$@" || return
    # Before the run: a card unplugged takes its node with it.
    node=$(node_of_card card)
    options=$(echo "$options" | sed "s|@|$node|g")
    # shellcheck disable=SC2086 # the options are words
    run_batch "$name" $options
    expect_status "$status" "$name"
    expect_line "$node" "$name" "$line"
    expect_record "$route" card "$node" "$name" "$case"
    expect_ended_at_timeout "$name"
    expect_log_lines card "$reports"
}

# The card's node is root's and the run is an ordinary user's: refused
# with -5, nothing sent, the node named in the line though not in the
# record. At a terminal, which it never reads: no key wait.
scenario_batch_no_permission() {
    local name=$2 node
    card_up "$1" card 04d8 003f || return
    node=$(node_of_card card)
    vm-pty --user=$OPERATOR --timeout=60 --transcript="$WORK/$name.raw" -- /bin/kvt7batch --record "$WORK/$name.jsonl" \
        >"$WORK/$name.result" 2>&1 || { problem "vm-pty: $(cat "$WORK/$name.result")"; return; }
    tr -d '\r' <"$WORK/$name.raw" >"$WORK/$name.line"
    echo "KVT7BATCH $name | $(tr '\n' '|' <"$WORK/$name.result") $(tr '\n' '|' <"$WORK/$name.line")"
    show_records "$name" "$WORK/$name.jsonl"
    grep -qx "status exit 2" "$WORK/$name.result" && grep -qx "waits 0" "$WORK/$name.result" ||
        problem "kvt7batch at a terminal: $(tr '\n' ' ' <"$WORK/$name.result")"
    expect_line "$node" "$name" "aucune carte : refusee, Erreur=-5 (ouverture impossible de @, erreur systeme 13)"
    expect_record "$1" card "" "$name" no-permission
    expect_log_lines card 0
}

# The card named through a link to its node, as a udev symlink names it:
# the node is tested, and named in the line and the record.
scenario_batch_link() {
    local node
    card_up "$1" card 04d8 003f || return
    node=$(node_of_card card)
    ln -sf "$node" "$WORK/card-link" || { problem "no link"; return; }
    run_batch "$2" --device "$WORK/card-link"
    expect_status 0 "$2"
    expect_line "$node" "$2" "@ : OK"
    expect_record "$1" card "$node" "$2" healthy
    expect_log_lines card "$CARD_RUN_COMMANDS"
    rm -f "$WORK/card-link"
}

# A device of the card's maker but another product, named by --device:
# refused, and nothing reaches it or the card.
scenario_batch_neighbour() {
    local node
    card_up "$1" neighbour 04d8 0030 && card_up "$1" card 04d8 003f || return
    node=$(node_of_card neighbour)
    run_batch "$2" --device "$node"
    expect_status 2 "$2"
    local revision=""
    [ "$1" = usb ] && revision="&REV_0100"
    expect_line "$node" "$2" "@ : refusee, Erreur=-1 (pas une carte KVT7Lonx3 : HID\\VID_04D8&PID_0030$revision)"
    expect_record "$1" neighbour "$node" "$2" neighbour
    expect_log_lines neighbour 0
    expect_log_lines card 0
}

# No card at all, and no HID interface at all: one record, path null.
batch_no_card() { # NAME RESULT-CODE WHY
    run_batch "$1"
    expect_status 2 "$1"
    expect_line "" "$1" "aucune carte : refusee, Erreur=$2 ($3)"
    expect_record none none "" "$1" "$1"
    step_end "$1"
}

# --- Usage errors -----------------------------------------------------------------

# OPTIONS|THE LINE ON STANDARD ERROR ("@": the card's node)
BATCH_USAGE_ERRORS="--timeout 0,5|kvt7batch : duree incorrecte pour --timeout : 0,5 (kvt7batch --help)
--timeout=0|kvt7batch : duree incorrecte pour --timeout : 0 (kvt7batch --help)
--timeout 86400.001|kvt7batch : duree incorrecte pour --timeout : 86400.001 (kvt7batch --help)
--timeout -1|kvt7batch : duree incorrecte pour --timeout : -1 (kvt7batch --help)
--timeout|kvt7batch : valeur manquante apres --timeout (kvt7batch --help)
--verbose|kvt7batch : option inconnue : --verbose (kvt7batch --help)
--record /tmp/usage-error.jsonl --verbose|kvt7batch : option inconnue : --verbose (kvt7batch --help)
/dev/hidraw0|kvt7batch : argument inattendu : /dev/hidraw0 (kvt7batch --help)
--all --device @|kvt7batch : --all et --device s'excluent (kvt7batch --help)
--device @ --device @|kvt7batch : interface donnee deux fois : @ (kvt7batch --help)
--list --all|kvt7batch : --list ne prend que --timeout (kvt7batch --help)
--all --help|kvt7batch : --help et --version se donnent seules (kvt7batch --help)
--record /nowhere/records.jsonl|kvt7batch : /nowhere/records.jsonl : No such file or directory"

# Each: status 64, one line on standard error, nothing on standard output,
# nothing sent to the card, no record file or directory made.
scenario_batch_usage_errors() {
    local name=$2 options message node
    card_up "$1" card 04d8 003f || return
    node=$(node_of_card card)
    while IFS='|' read -r options message; do
        options=$(echo "$options" | sed "s|@|$node|g")
        message=$(echo "$message" | sed "s|@|$node|g")
        # shellcheck disable=SC2086 # the options are words
        setsid kvt7batch $options </dev/null >"$WORK/$name.line" 2>"$WORK/$name.err"
        BATCH_STATUS=$?
        echo "KVT7BATCH $name | kvt7batch $options | status $BATCH_STATUS | $(cat "$WORK/$name.err")"
        expect_status 64 "$name"
        [ "$(cat "$WORK/$name.err")" = "$message" ] || problem "$options: standard error: $(cat "$WORK/$name.err")"
        [ ! -s "$WORK/$name.line" ] || problem "$options: standard output: $(head -c 200 "$WORK/$name.line")"
    done <<EOF
$BATCH_USAGE_ERRORS
EOF
    expect_log_lines card 0
    [ ! -e /nowhere ] && [ ! -e /tmp/usage-error.jsonl ] || problem "a record file or its directory was made"
}

# --- Several cards ----------------------------------------------------------------

# expect_overlap NAME CARD...: the cards' exchanges overlapped in time, from
# their logs' times (kvt7card --log-times): every card received its first
# report before any card received its last, and the reports of the cards,
# taken in the order of their times, change card many times over (a
# run one card after another changes card only between cards).
expect_overlap() {
    local name=$1 card overlap
    shift
    for card in "$@"; do sed "s/^\([0-9]*\) .*/\1 $card/" "$WORK/$card.log"; done | sort -n >"$WORK/$name.times"
    overlap=$(awk '
        { if (!($2 in first)) first[$2] = $1; last[$2] = $1
          if (NR > 1 && $2 != previous) switches++; previous = $2 }
        END {
            latestFirst = 0; earliestLast = -1
            for (card in first) {
                if (first[card] > latestFirst) latestFirst = first[card]
                if (earliestLast < 0 || last[card] < earliestLast) earliestLast = last[card]
                spans = spans " " card " " first[card] "-" last[card]
            }
            print (latestFirst < earliestLast ? "yes" : "no"), switches + 0, spans
        }' "$WORK/$name.times")
    echo "KVT7BATCH $name | overlap (yes/no, changes of card, each card's first-last report in us):$overlap" | tr -s ' '
    set -- $overlap
    [ "$1" = yes ] || problem "the cards' exchanges did not overlap: $overlap"
    [ "$2" -ge 20 ] || problem "the cards took turns only $2 times: $overlap"
}

# expect_records_of_cards NAME ROUTE (CARD OUTCOME LINE REPORTS)...: one
# record for each card, with its node, serial and outcome; its line, LINE a
# regular expression after the node; the reports it received.
expect_records_of_cards() {
    local name=$1 route=$2 node
    shift 2
    [ "$(wc -l <"$WORK/$name.jsonl")" -eq $(($# / 4)) ] || problem "$(wc -l <"$WORK/$name.jsonl") records, not $(($# / 4))"
    while [ $# -ge 4 ]; do
        node=$(node_of_card "$1")
        [ "$(grep -c "\"path\":\"$node\",.*\"serial\":\"$(serial_of_card "$route" "$1")\",.*\"outcome\":\"$2\",\"tests\"" \
            "$WORK/$name.jsonl")" -eq 1 ] || problem "no one record of $1 ($node) with outcome $2"
        grep -Eqx "$node : $3" "$WORK/$name.line" || problem "no line of $1 ($node): $(cat "$WORK/$name.line")"
        expect_log_lines "$1" "$4"
        shift 4
    done
}

# Two cards with --all and the records on standard output: a line each on
# standard error, a whole record each on standard output, the higher status.
scenario_batch_two_cards() {
    card_up "$1" good 04d8 003f --log-times && card_up "$1" bad 04d8 003f --wrong=20:0c --log-times || return
    setsid kvt7batch --all --record - </dev/null >"$WORK/$2.jsonl" 2>"$WORK/$2.line"
    BATCH_STATUS=$?
    echo "KVT7BATCH $2 | status $BATCH_STATUS | $(tr '\n' '|' <"$WORK/$2.line")"
    show_records "$2" "$WORK/$2.jsonl"
    expect_status 1 "$2"
    expect_records_of_cards "$2" "$1" good pass OK "$CARD_RUN_COMMANDS" bad fail "KO ; 0x20 : lu 0c attendu ec" "$CARD_RUN_COMMANDS"
    expect_overlap "$2" good bad
}

# expect_reply_delay CARD MS: kvt7card --reply-delay held back each reply:
# after a command that has one (identify 80, read 90) the host's next
# report came MS or more later, as its log's times show. The report ID
# byte (00) leads the uhid route's reports only.
expect_reply_delay() {
    local least
    least=$(awk '{ command = (NF == 67 ? $4 : $3) }
        previous != "" { gap = $1 - previous; if (least == "" || gap < least) least = gap }
        { previous = (command == "80" || command == "90") ? $1 : "" }
        END { print least }' "$WORK/$1.log")
    echo "KVT7BATCH $1 | least time from a command with a reply to the next report: $least us"
    [ -n "$least" ] && [ "$least" -ge $(($2 * 1000)) ] || problem "$1 answered in ${least:-?} us, under $2 ms"
}

# Four cards that answer 1 ms late, as full-speed USB cards do, one of them
# silent from the test of 0x08: four records, the highest status, and the
# exchanges of all four overlapping.
scenario_batch_four_cards() {
    local card
    for card in one two three; do card_up "$1" $card 04d8 003f --reply-delay=1 --log-times || return; done
    card_up "$1" four 04d8 003f --reply-delay=1 --log-times --silent-after=515 || return
    run_batch "$2" --all --timeout 0.5
    expect_status 3 "$2"
    local all=$CARD_RUN_COMMANDS
    expect_records_of_cards "$2" "$1" one pass OK $all two pass OK $all three pass OK $all \
        four no-answer "ne repond plus au test 0x04 \\(rien en 500 ms\\)" 516
    expect_overlap "$2" one two three four
    expect_reply_delay one 1
}

# Two kvt7batch runs at once, each testing two cards that fail every
# value (records of some 6 KB, more than a pipe writes whole), appending
# to one file, three times over: every record a line of its own, whole.
scenario_batch_shared_record() {
    local card round=1 first second
    for card in a b c d; do card_up "$1" $card 04d8 003f --stuck=00 || return; done
    rm -f "$WORK/$2.jsonl"
    while [ $round -le 3 ]; do
        setsid kvt7batch --device "$(node_of_card a)" --device "$(node_of_card b)" --record "$WORK/$2.jsonl" \
            </dev/null >"$WORK/$2.first" 2>&1 &
        first=$!
        setsid kvt7batch --device "$(node_of_card c)" --device "$(node_of_card d)" --record "$WORK/$2.jsonl" \
            </dev/null >"$WORK/$2.second" 2>&1 &
        second=$!
        wait $first || [ $? -eq 1 ] || problem "round $round: the first run: $(cat "$WORK/$2.first")"
        wait $second || [ $? -eq 1 ] || problem "round $round: the second run: $(cat "$WORK/$2.second")"
        round=$((round + 1))
    done
    show_records "$2" "$WORK/$2.jsonl"
    [ "$(wc -l <"$WORK/$2.jsonl")" -eq 12 ] || problem "$(wc -l <"$WORK/$2.jsonl") lines, not 12"
    [ "$(grep -c '^{"tool":"kvt7batch",.*"outcome":"fail","tests":\[.*\],"port":[^,]*,"record_id":"[^"]*"}$' "$WORK/$2.jsonl")" -eq 12 ] ||
        problem "not 12 whole records: $(grep -vc '^{"tool":"kvt7batch",.*\],"port":[^,]*,"record_id":"[^"]*"}$' "$WORK/$2.jsonl") lines are not"
    for card in a b c d; do
        [ "$(grep -c "\"path\":\"$(node_of_card $card)\"" "$WORK/$2.jsonl")" -eq 3 ] || problem "not 3 records of $card"
    done
    echo "KVT7BATCH $2 | $(wc -c <"$WORK/$2.jsonl") bytes in $(wc -l <"$WORK/$2.jsonl") lines"
}

reports_at_least() { [ "$(cat "$WORK/one.log" "$WORK/two.log" | wc -l)" -ge "$1" ]; }

# SIGTERM while two cards stay silent (a time-out far off): each card's
# run is cut short with its line and record, and the run ends by the signal.
scenario_batch_sigterm() {
    card_up "$1" one 04d8 003f --silent-after=513 && card_up "$1" two 04d8 003f --silent-after=513 || return
    kvt7batch --all --timeout 60 --record "$WORK/$2.jsonl" </dev/null >"$WORK/$2.line" 2>"$WORK/$2.err" &
    local pid=$!
    # 513 exchanges answered and the command that is not, on each card.
    wait_until 10 reports_at_least 1028 || problem "the cards never fell silent"
    kill -TERM "$pid"
    wait "$pid"
    BATCH_STATUS=$?
    echo "KVT7BATCH $2 | status $BATCH_STATUS | $(tr '\n' '|' <"$WORK/$2.line")"
    show_records "$2" "$WORK/$2.jsonl"
    expect_status 143 "$2"
    expect_records_of_cards "$2" "$1" one interrupted "interrompu au test 0x01" 514 two interrupted "interrompu au test 0x01" 514
    [ "$(grep -c '"outcome":"interrupted","tests":\[{"address":0,"expected":null,"outcome":"pass","mismatches":\[\]},{"address":1,"expected":0,"read":null,"outcome":"not-run"}' "$WORK/$2.jsonl")" -eq 2 ] ||
        problem "records: $(head -c 600 "$WORK/$2.jsonl")"
}
