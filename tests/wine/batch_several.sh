# SPDX-License-Identifier: MIT
# The wine tier's scenarios of kvt7batch.exe over several cards: a process
# per card, started again as `kvt7batch.exe --device PATH`, all at the same
# time. Sourced by run.sh after scenarios.sh, whose card_id and
# released_once they use.

# The stand-in's script writes a blank in a path as %20.
interface_of() { # CARD
    local path
    path=$(pipe "$1")
    interface "$card_id ${path// /%20}"
}

# The record of the card whose path ends in TAIL, as the record escapes it.
record_of() { grep -F -- "$1\",\"hardware_id\"" "$2"; } # TAIL FILE

record_field() { sed -n "s/.*\"$1\":\"\\([^\"]*\\)\".*/\\1/p"; } # NAME

# Each record holds FIELDS (a fixed piece of its text).
expect_record() { # WHAT RECORD FIELDS
    case $2 in
    *"$3"*) ;;
    *) problem "$1's record lacks $3: $(printf '%s' "$2" | head -c 300)" ;;
    esac
}

# Two runs overlap when each began before the other ended; the times are
# ISO 8601 in UTC with milliseconds, which sort as text.
expect_overlap() { # RECORD RECORD
    local a_start a_end b_start b_end
    a_start=$(record_field started <<<"$1") a_end=$(record_field finished <<<"$1")
    b_start=$(record_field started <<<"$2") b_end=$(record_field finished <<<"$2")
    echo "    $scenario: a $a_start to $a_end, b $b_start to $b_end"
    [[ -n $a_start && -n $b_start && $a_start < $b_end && $b_start < $a_end ]] ||
        problem "the two runs did not overlap: a $a_start to $a_end, b $b_start to $b_end"
}

# --all over two cards, the second on a path with blanks and quotes, which
# its process must get back whole from its command line. Each reply is held
# back 5 ms, so that a run lasts longer than starting a process does.
several_lines() {
    printf '%s : OK\n' "$(pipe a)"
    printf '%s : KO ; 0x20 : lu 0c attendu ec\n' "$(pipe 'b "x y"')"
}
several_at_once() {
    card a --reply-delay=5
    card 'b "x y"' --reply-delay=5 --wrong=20:0c
    interface_of a
    interface_of 'b "x y"'
    run_without_console kvt7batch.exe --all --record records.jsonl
    expect_status 1
    expect_transcript several_lines
    expect_report "$released_once" "$released_once" "$released_once"
    expect_card a "$CARD_RUN_COMMANDS"
    expect_card 'b "x y"' "$CARD_RUN_COMMANDS"
    [ "$(wc -l <"$dir/records.jsonl")" -eq 2 ] || problem "$(wc -l <"$dir/records.jsonl") records, not 2"
    local a b
    a=$(record_of '-a' "$dir/records.jsonl") b=$(record_of '-b \"x y\"' "$dir/records.jsonl")
    expect_record a "$a" '"result_code":0,"outcome":"pass"'
    expect_record b "$b" '"result_code":0,"outcome":"fail"'
    expect_record b "$b" '{"address":32,"expected":236,"read":12,"outcome":"fail"}'
    expect_overlap "$a" "$b"
}
begin batch-all-two-cards-at-once full
several_at_once
end

# --device twice with the records on standard output: they come through
# each card's pipe to the first process and go out whole (the second,
# 255 wrong values, is longer than a pipe's usual 4 KiB), the lines on
# standard error, both in the order of the paths.
zero_line='KO ; 0x00 : ecrit 01 lu 00 (et 254 autres) ; 0x02 : lu 00 attendu ff ; 0x04 : lu 00 attendu 55 ; 0x08 : lu 00 attendu aa ; 0x10 : lu 00 attendu 33 ; 0x20 : lu 00 attendu ec'
records_out_lines() { printf '%s : %s\n' "$(pipe a)" OK "$(pipe b)" "$zero_line"; }
records_on_output() {
    card a
    card b --stuck=00
    interface_of a
    interface_of b
    run_without_console kvt7batch.exe --device "$(pipe a)" --device "$(pipe b)" --record -
    expect_status 1
    expect_card a "$CARD_RUN_COMMANDS"
    expect_card b "$CARD_RUN_COMMANDS"
    cp "$dir/err" "$dir/lines"
    compare "lines on standard error" "$dir/lines" crlf records_out_lines
    [ "$(wc -l <"$dir/out")" -eq 2 ] || problem "$(wc -l <"$dir/out") records on standard output, not 2"
    expect_record a "$(sed -n 1p "$dir/out")" "-a\",\"hardware_id\""
    expect_record a "$(sed -n 1p "$dir/out")" '"outcome":"pass","tests":'
    local b
    b=$(sed -n 2p "$dir/out")
    expect_record b "$b" "-b\",\"hardware_id\""
    expect_record b "$b" '{"written":255,"read":0}]}'
    [ "$(grep -o '"written"' <<<"$b" | wc -l)" -eq 255 ] || problem "b's record lost wrong values"
    [ "${b: -1}" = "}" ] || problem "b's record does not end whole"
    if grep -q $'\r' "$dir/out"; then problem "a record holds a CR"; fi
}
begin batch-records-of-two-cards-on-output full
records_on_output
end

# Ctrl+C in the console while both cards are silent: each card's process
# gets it in the shared console, its wait for a reply ends at once rather
# than at the 5 s time-out, and it writes its card's interrupted record;
# the first ends as SIGINT would, 130. (Ctrl+Break cannot be had under
# wine: a terminal cannot type it, and GenerateConsoleCtrlEvent fails there
# with error 6, from the console's own processes too.)
interrupted_lines() { printf '%s : interrompu au test 0x00\n' "$(pipe a)" "$(pipe b)"; }

# Each run, from its start to its record, took well under the time-out:
# the 100 exchanges before the silence and the Ctrl+C's way take far less.
expect_cut_short() { # RECORDS-FILE
    local durations duration
    durations=$(sed -n 's/.*"duration_ms":\([0-9]*\),.*/\1/p' "$1" | tr '\n' ' ')
    echo "    $scenario: duration_ms $durations(--timeout 5)"
    [ "$(wc -w <<<"$durations")" -eq 2 ] || problem "$(wc -w <<<"$durations") durations, not 2"
    for duration in $durations; do
        [ "$duration" -lt 2000 ] || problem "a run lasted $duration ms: its wait for a reply was not cut short"
    done
}
interrupt_several() {
    card a --silent-after=100
    card b --silent-after=100
    interface_of a
    interface_of b
    start_in_console "kvt7batch.exe --all --timeout 5 --record records.jsonl"
    wait_for silent "$dir/card-a.err" 30 && wait_for silent "$dir/card-b.err" 30 ||
        { problem "the cards were never both silent"; return; }
    console send-keys -t "$scenario" C-c
    expect_exit_from_console || return
    expect_status 130
    expect_card a 101
    expect_card b 101
    # The terminal echoes the Ctrl+C typed as ^C.
    screen | tr -d '\r' | grep ' : ' | sed 's/^^C//' >"$dir/lines"
    compare "lines" "$dir/lines" interrupted_lines
    [ "$(grep -c '"outcome":"interrupted","tests":\[{"address":0,"expected":null,"outcome":"not-run",' \
        "$dir/records.jsonl")" -eq 2 ] || problem "records: $(head -c 600 "$dir/records.jsonl")"
    expect_cut_short "$dir/records.jsonl"
}
begin batch-ctrl-c-two-cards full
interrupt_several
end
