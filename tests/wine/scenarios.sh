# SPDX-License-Identifier: MIT
# The wine tier's scenarios, a step each: sourced by run.sh, after
# harness.sh.
card_id='HID\VID_04D8&PID_003F&REV_0002'
nobody='\\.\pipe\kvt7-nobody-serves-this'
released_once='sets made 1, released 1'

begin healthy full
card a
interface "$card_id $(pipe a)"
run_exe
expect_status 0
expect_transcript healthy_run
expect_report "$released_once"
expect_card a "$CARD_RUN_COMMANDS"
end

# Without a standard output the messages go nowhere: the card receives its
# command reports and nothing else.
begin output-closed full
card a
interface "$card_id $(pipe a)"
run_exe closed-output
expect_status 0
expect_transcript printf ''
expect_report "$released_once"
expect_card a "$CARD_RUN_COMMANDS"
end

# Every wait returns at once: the exe has no console to read keys from.
begin zero-card-no-console full
card a --stuck=00
interface "$card_id $(pipe a)"
run_exe
expect_status 0
expect_transcript sequence reads_zero 00 00 00 00 00 00
expect_report "$released_once"
expect_card a "$CARD_RUN_COMMANDS"
end

# The card leaves the bus during the test at 0x00: KO lines, never a pass.
begin unplugged full
card a --unplug-after=101
interface "$card_id $(pipe a)"
run_exe
expect_status 0
expect_transcript sequence unplugged_at_32 ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff
expect_report "$released_once"
expect_card a 102
end

# The first card answers with a text in capitals, refused; its handles are
# let go and the second card is accepted.
begin first-card-refused full
card a '--ident=KVT7LONX3 V1.4'
card b
interface "HID\\VID_04D8&PID_003F&MI_00 $(pipe a)"
interface "hid\\vid_04d8&pid_003f $(pipe b)"
run_exe
expect_status 0
expect_transcript healthy_run
expect_report "$released_once"
expect_card a 1
expect_card b "$CARD_RUN_COMMANDS"
end

# Only its first 21 characters are compared, however long the ID.
begin hardware-id-of-200-characters full
card a
interface "$card_id&$(printf 'X%.0s' $(seq 178)) $(pipe a)"
run_exe
expect_status 0
expect_transcript healthy_run
expect_report "$released_once"
expect_card a "$CARD_RUN_COMMANDS"
end

begin card-id-in-second-place-only full
interface "HID\\VID_1234&PID_0001|$card_id $nobody"
run_exe
expect_status 0
expect_transcript init_failure -1
expect_report "$released_once"
end

begin no-interfaces full
run_exe
expect_status 0
expect_transcript init_failure -1
expect_report "$released_once"
end

# An interface whose hardware IDs or path cannot be read is passed over.
for fault in ids-fail detail-fail; do
    begin "$fault-passed-over" full
    card a
    interface "$card_id $nobody $fault"
    interface "$card_id $(pipe a)"
    run_exe
    expect_status 0
    expect_transcript healthy_run
    expect_report "$released_once"
    expect_card a "$CARD_RUN_COMMANDS"
    end
done

for fault in ids-huge detail-huge; do
    begin "$fault-allocation-fails" full
    interface "$card_id $nobody $fault"
    run_exe
    expect_status 0
    expect_transcript init_failure -4
    expect_report "$released_once"
    end
done

begin open-fails full
interface "$card_id $nobody"
run_exe
expect_status 0
expect_transcript init_failure -5
expect_report "$released_once"
end

# The pipe takes one open only: the write open succeeds, the read open
# finds it busy.
begin read-open-fails full
card a --instances=1
interface "$card_id $(pipe a)"
run_exe
expect_status 0
expect_transcript init_failure -5
expect_report "$released_once"
expect_card a 0
end

for function in SetupDiGetClassDevsA SetupDiEnumDeviceInterfaces SetupDiDestroyDeviceInfoList \
    SetupDiEnumDeviceInfo SetupDiGetDeviceRegistryPropertyA SetupDiGetDeviceInterfaceDetailA; do
    begin "no-$function" "no-$function"
    interface "$card_id $nobody"
    run_exe
    expect_status 0
    expect_transcript init_failure -3
    expect_report 'sets made 0, released 0'
    end
done

begin no-setupapi-dll none
run_exe
expect_status 0
expect_transcript init_failure -3
expect_no_report
end

# Wine's own device-setup library, on a machine with no card.
begin wine-setupapi none
run_exe builtin
expect_status 0
expect_transcript init_failure -1
expect_no_report
end

# The stand-in refuses a size field other than the platform's, as the real
# library does, and writes the breach down: the fault the scenarios above
# would catch in the exe. 8 is a 64-bit caller's detail size, 6 the detail
# without the platform's packing.
probe_output() {
    cat <<'EOF'
SP_DEVICE_INTERFACE_DATA 8: refused, error 1784
SP_DEVICE_INTERFACE_DATA 32: refused, error 1784
SP_DEVICE_INTERFACE_DATA 28: taken
SP_DEVINFO_DATA 8: refused, error 1784
SP_DEVINFO_DATA 32: refused, error 1784
SP_DEVINFO_DATA 28: taken
SP_DEVICE_INTERFACE_DETAIL_DATA_A 8: refused, error 1784
SP_DEVICE_INTERFACE_DETAIL_DATA_A 6: refused, error 1784
SP_DEVICE_INTERFACE_DETAIL_DATA_A 5: taken
release 1: taken
release 2: refused, error 6
EOF
}
probe_report() {
    cat <<'EOF'
breach: SP_DEVICE_INTERFACE_DATA size 8, not 28
breach: SP_DEVICE_INTERFACE_DATA size 32, not 28
breach: SP_DEVINFO_DATA size 8, not 28
breach: SP_DEVINFO_DATA size 32, not 28
breach: SP_DEVICE_INTERFACE_DETAIL_DATA_A size 8, not 5
breach: SP_DEVICE_INTERFACE_DETAIL_DATA_A size 6, not 5
breach: SetupDiDestroyDeviceInfoList: no live set
sets made 1, released 1
EOF
}
begin setupapi-stand-in-refuses-wrong-sizes full
cp "$fixtures/setupapi_probe.exe" "$dir/"
interface "$card_id $nobody"
run_without_console setupapi_probe.exe
expect_status 0
expect_transcript probe_output
compare "setupapi report" "$dir/report" probe_report
end

# Key waits in a real wine console: a card failing five reads gives six
# prompts. Events a terminal cannot type are put into the console's input
# directly; the rest are typed through tmux.
keys_run() { sequence gives_back 00 00 00 00 00 00; }
key_waits() {
    card a --wrong=02:00 --wrong=04:00 --wrong=08:00 --wrong=10:00 --wrong=20:00
    interface "$card_id $(pipe a)"
    start_in_console
    expect_prompts 1 "first prompt" || return
    inject ignored
    expect_prompts 1 "modifier and lock keys alone, key releases, focus, mouse, size and menu events" || return
    inject press
    expect_prompts 2 "a key press put into the console" || return
    console send-keys -t "$scenario" a
    expect_prompts 3 "a letter" || return
    console send-keys -t "$scenario" F1
    expect_prompts 4 "F1" || return
    console send-keys -t "$scenario" Up b
    expect_prompts 6 "Up, then b typed ahead" || return
    console send-keys -t "$scenario" Escape
    expect_exit_from_console || return
    expect_status 0
    expect_screen keys_run
    expect_report "$released_once"
    expect_card a "$CARD_RUN_COMMANDS"
}
begin key-waits-in-console full
key_waits
end

# Ctrl+C during a wait ends the program with no further output. Its exit
# status is not looked at: a 32-bit wine under qemu crashes on the way out.
interrupt() {
    card a --wrong=02:00 --wrong=04:00
    interface "$card_id $(pipe a)"
    start_in_console
    expect_prompts 1 "first prompt" || return
    console send-keys -t "$scenario" C-c
    expect_exit_from_console || return
    if screen_shows "adresse 0x04"; then problem "the run went on after Ctrl+C"; fi
    expect_card a 515
}
begin ctrl-c-in-console full
interrupt
end

# kvt7diag.exe: the same search, told step by step, then the verdict. Its
# exit status: 0 when kvt7test accepts a card, 1 otherwise.
waiting='  identification : attente de la reponse (Ctrl+C pour arreter)'
accepted='  identification : "Kvt7Lonx3 V1.4" (14 caracteres) : acceptee'
refused='  identification : "KVT7LONX3 V1.4" (14 caracteres) : refusee, il faut "Kvt7Lonx3 V1." au debut'
run_ok() { printf '%s\n' "Verdict : code 0, kvt7test trouvera la carte de l'interface $1." 'A faire : rien, lancer kvt7test.'; }

diag_healthy() {
    diag_account "Interface 0 : $nobody" '  identifiant : HID\VID_1234&PID_5678' '  pas une carte KVT7Lonx3' \
        "Interface 1 : $(pipe a)" "  identifiant : $card_id" "$waiting" "$accepted"
    run_ok 1
}
begin diag-healthy full
card a
interface "HID\\VID_1234&PID_5678 $nobody"
interface "$card_id $(pipe a)"
run_diag_exe
expect_status 0
expect_transcript diag_healthy
expect_report "$released_once"
expect_card a 1
end

diag_first_refused() {
    diag_account "Interface 0 : $(pipe a)" '  identifiant : HID\VID_04D8&PID_003F&MI_00' "$waiting" "$refused" \
        "Interface 1 : $(pipe b)" '  identifiant : hid\vid_04d8&pid_003f' "$waiting" "$accepted"
    run_ok 1
}
begin diag-first-card-refused full
card a '--ident=KVT7LONX3 V1.4'
card b
interface "HID\\VID_04D8&PID_003F&MI_00 $(pipe a)"
interface "hid\\vid_04d8&pid_003f $(pipe b)"
run_diag_exe
expect_status 0
expect_transcript diag_first_refused
expect_report "$released_once"
expect_card a 1
expect_card b 1
end

diag_other_firmware() {
    diag_account "Interface 0 : $(pipe a)" "  identifiant : $card_id" "$waiting" "$refused" \
        "Verdict : Erreur=-1, la carte de l'interface 0 porte un autre micrologiciel : \"KVT7LONX3 V1.4\"." \
        'A faire : y charger le micrologiciel Kvt7Lonx3 V1., ou brancher une autre carte.'
}
begin diag-other-firmware full
card a '--ident=KVT7LONX3 V1.4'
interface "$card_id $(pipe a)"
run_diag_exe
expect_status 1
expect_transcript diag_other_firmware
expect_report "$released_once"
expect_card a 1
end

diag_open_fails() {
    diag_account "Interface 0 : $nobody" "  identifiant : $card_id" \
        "  ouverture en ecriture : echec, code 2, $1" \
        "Verdict : Erreur=-5, la carte de l'interface 0 ne s'ouvre pas en ecriture." \
        'A faire : la carte a ete debranchee : la rebrancher.'
}
begin diag-open-fails full
interface "$card_id $nobody"
run_diag_exe
expect_status 1
expect_transcript diag_open_fails "File not found"
expect_report "$released_once"
end

diag_read_open_fails() {
    diag_account "Interface 0 : $(pipe a)" "  identifiant : $card_id" \
        "  ouverture en lecture : echec, code 231, $1" \
        "Verdict : Erreur=-5, la carte de l'interface 0 ne s'ouvre pas en lecture." \
        'A faire : voir la raison ci-dessus.'
}
begin diag-read-open-fails full
card a --instances=1
interface "$card_id $(pipe a)"
run_diag_exe
expect_status 1
expect_transcript diag_read_open_fails "Pipe busy"
expect_report "$released_once"
expect_card a 0
end

diag_unreadable() {
    diag_account "Interface 0 : $1" "${@:2}" \
        "Verdict : Erreur=-1, l'interface 0 n'a pas pu etre examinee." \
        'A faire : debrancher et rebrancher la carte.'
}
begin diag-ids-fail full
interface "$card_id $nobody ids-fail"
run_diag_exe
expect_status 1
expect_transcript diag_unreadable "$nobody" '  identifiant : illisible'
expect_report "$released_once"
end

begin diag-detail-fail full
interface "$card_id $nobody detail-fail"
run_diag_exe
expect_status 1
expect_transcript diag_unreadable '(chemin illisible)' "  identifiant : $card_id" '  chemin : illisible'
expect_report "$released_once"
end

diag_no_memory() {
    diag_account "Interface 0 : $nobody" '  identifiant : illisible (memoire insuffisante)' \
        "Verdict : Erreur=-4, memoire insuffisante pendant la recherche (interface 0)." \
        'A faire : fermer des programmes et relancer.'
}
begin diag-ids-huge full
interface "$card_id $nobody ids-huge"
run_diag_exe
expect_status 1
expect_transcript diag_no_memory
expect_report "$released_once"
end

diag_no_setupapi() {
    diag_account 'Verdict : Erreur=-3, setupapi.dll est absente ou incomplete.' \
        "A faire : reparer l'installation de Windows (setupapi.dll du systeme)."
}
begin diag-no-SetupDiEnumDeviceInfo no-SetupDiEnumDeviceInfo
interface "$card_id $nobody"
run_diag_exe
expect_status 1
expect_transcript diag_no_setupapi
expect_report 'sets made 0, released 0'
end

begin diag-no-setupapi-dll none
run_diag_exe
expect_status 1
expect_transcript diag_no_setupapi
expect_no_report
end

# A card that never answers: kvt7diag.exe has said which card it waits for
# and that Ctrl+C ends the wait, and gives no verdict until then. Its exit
# status is not looked at, as for kvt7test.exe above.
diag_silent_card() {
    card a --silent-after=0
    interface "$card_id $(pipe a)"
    start_in_console kvt7diag.exe
    wait_until 30 screen_shows "^$waiting\$" || { problem "the wait was never told: $(screen | tr -s '\n' '|')"; return; }
    sleep 1.5
    screen_shows "^Interface 0 : .*kvt7-$$-$scenario-a\$" || problem "the card waited for is not named"
    if screen_shows Verdict; then problem "a verdict before the card answered"; fi
    console send-keys -t "$scenario" C-c
    expect_exit_from_console || return
    expect_card a 1
}
begin diag-silent-card-in-console full
diag_silent_card
end

# kvt7batch.exe: its line (CR LF, the C library's text mode), its exit
# status and its record (one write, LF), read back with python3's json:
# its outcome and its tests' outcomes. The reply handle is opened for
# overlapped reads, so that a silent card ends the run at the time-out.
#
# CASE|CARD'S FAULTS|OPTIONS|STATUS|LINE|OUTCOME|TESTS' OUTCOMES|REPORTS|PORT
# "@" stands for the card's interface path, in the options and the line.
# PORT: the location the setup library gives the card's device, or None
# where the record names no card.
batch_cases="healthy|||0|@ : OK|pass|pass pass pass pass pass pass pass|$CARD_RUN_COMMANDS|Port_#0001.Hub_#0001
failing|--wrong=20:0c --bad-write=5a||1|@ : KO ; 0x00 : ecrit 5a lu 5b ; 0x20 : lu 0c attendu ec|fail|fail pass pass pass pass pass fail|$CARD_RUN_COMMANDS|Port_#0001.Hub_#0001
refused|--ident=KVT7LONX3_V1.4||2|aucune carte : refusee, Erreur=-1 (identification refusee de @)|refused||1|None
refused-named|--ident=KVT7LONX3_V1.4|--device @|2|@ : refusee, Erreur=-1 (identification refusee)|refused||1|Port_#0001.Hub_#0001
silent-card|--silent-after=513|--timeout 0.5|3|@ : ne repond plus au test 0x01 (rien en 500 ms)|no-answer|pass no-answer not-run not-run not-run not-run not-run|514|Port_#0001.Hub_#0001
silent-at-identify|--silent-after=0|--device @ --timeout=0.25|3|@ : ne repond plus a l'identification (rien en 250 ms)|no-answer||1|Port_#0001.Hub_#0001"

# expect_batch_record OUTCOME TESTS-OUTCOMES PORT: the one record in
# records.jsonl, with its port and a record_id of version 4 from
# RtlGenRandom.
expect_batch_record() {
    local got
    got=$(python3 -c 'import json, sys, uuid
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
assert len(lines) == 2 and lines[1] == "", "not one record on a line of its own"
record = json.loads(lines[0])
print(record["outcome"] + "|" + " ".join(test["outcome"] for test in record["tests"]) + "|" + str(record["port"]) + "|" +
      str(uuid.UUID(record["record_id"]).version))' "$dir/records.jsonl" 2>&1)
    [ "$got" = "$1|$2|$3|4" ] || problem "record: $got; expected $1|$2|$3|4: $(head -c 300 "$dir/records.jsonl")"
}

while IFS='|' read -r case faults options status line outcome tests reports port; do
    begin "batch-$case" full
    # shellcheck disable=SC2086 # the faults and options are words
    card a $faults
    interface "$card_id $(pipe a)"
    # shellcheck disable=SC2086
    run_without_console kvt7batch.exe ${options//@/"$(pipe a)"} --record records.jsonl
    expect_status "$status"
    expect_transcript printf '%s\n' "${line//@/"$(pipe a)"}"
    expect_report "$released_once"
    expect_card a "$reports"
    expect_batch_record "$outcome" "$tests" "$port"
    end
done <<<"$batch_cases"

# A usage error: one line on standard error, nothing on standard output,
# and no search at all (the stand-in library is never loaded).
begin batch-usage-error full
run_without_console kvt7batch.exe --timeout 0,5
expect_status 64
expect_transcript printf ''
expect_no_report
grep -q 'kvt7batch : duree incorrecte pour --timeout : 0,5' "$dir/err" || problem "standard error: $(head -c 300 "$dir/err")"
end
# --- The last message ------------------------------------------------------------
# Started by a double-click, a program has a console window of its own,
# which closes when it ends: there the one line of a failed initialisation,
# and kvt7diag.exe's verdict, are followed by a prompt and a key wait. In
# cmd.exe's console and at a Unix terminal (a hidden console window), the
# program shows what it always has, byte for byte, and ends at once.
no_card_verdict() {
    diag_account 'Verdict : Erreur=-1, aucune carte KVT7Lonx3 parmi 0 interface(s) HID.' \
        'A faire : brancher la carte (verifier le cable USB).'
}
kept() { "$@" && prompt; } # the last message, then the prompt that keeps it

prompt_or_ended() { [ -e "$dir/status" ] || window_shows "$1" 'Taper une touche'; }

# The program notes at its start whether its console window is its own;
# the window is read, which attaches one more process to the console, only
# once the program has begun its search (the stand-in setupapi.dll made its
# mark), so that it cannot take the reader for a shell sharing its window.
in_own_window() { # PROGRAM STATUS MESSAGE...
    local program=$1 expected=$2
    shift 2
    start_in_window "$program"
    wait_until 60 test -e "$dir/loaded" || { problem "$program never began its search"; return; }
    wait_until 60 prompt_or_ended "$program" || { problem "$program neither prompted nor ended"; return; }
    [ ! -e "$dir/status" ] ||
        { problem "the window closed without waiting for a key (exit $(cat "$dir/status"); $(head -c 300 "$dir/err"))"; return; }
    expect_window "$program" kept "$@"
    inject press "$program"
    expect_exit_from_console || return
    expect_status "$expected"
}

# cmd.exe waits for the program and then pauses, so that its console can be
# read: the program's lines come straight before pause's.
in_cmd_window() { # PROGRAM MESSAGE...
    local program=$1
    shift
    start_in_window cmd /c "$program & pause"
    wait_until 60 window_shows cmd.exe 'Press any key' ||
        { problem "the program did not end by itself: $(window_of cmd.exe | tr '\n' '|')"; return; }
    window_of cmd.exe | sed '$d' >"$dir/window"
    compare "window" "$dir/window" screen_of "$@"
    inject press cmd.exe
    expect_exit_from_console
}

at_terminal() { # PROGRAM STATUS MESSAGE...
    local program=$1 expected=$2
    shift 2
    start_in_console "$program"
    expect_exit_from_console || return
    expect_status "$expected"
    expect_screen "$@"
}

for program in kvt7test kvt7diag; do
    if [ $program = kvt7test ]; then
        message=(init_failure -1) expected=0
    else
        message=(no_card_verdict) expected=1
    fi
    begin "$program-last-message-in-own-window" full
    in_own_window $program.exe $expected "${message[@]}"
    end
    begin "$program-last-message-in-cmd-console" full
    in_cmd_window $program.exe "${message[@]}"
    end
    begin "$program-last-message-at-unix-terminal" full
    at_terminal $program.exe $expected "${message[@]}"
    end
done
