# SPDX-License-Identifier: MIT
# The wine tier's scenario helpers: sourced by run.sh, not run.
#
# A scenario runs in a folder of its own holding the exe, the setupapi.dll
# variant it is given, the stand-in's script of interfaces and its report.
# begin starts one, the expect_* helpers note what went wrong (problem), and
# end makes it a step (step_end; both in scripts/steps.sh).
#
# Expects from run.sh: work (the exes in $work/zip), fixtures (the built
# test programs and setupapi variants), tmux_socket, an X display, and
# scripts/lib.sh.

# The scenario under way: its name, its folder, and the exit status of the
# program it ran last (run_without_console, expect_exit_from_console).
scenario="" dir="" status=""
# The process of each card of the scenario, by the card's name.
declare -A card_pid=()

begin() { # NAME SETUPAPI-VARIANT|none
    scenario=$1 dir=$work/$1 status=""
    mkdir -p "$dir" && : >"$dir/script" && cp "$work/zip/kvt7test.exe" "$work/zip/kvt7diag.exe" "$work/zip/kvt7batch.exe" "$dir/" ||
        problem "cannot lay out $dir"
    [ "$2" = none ] || cp "$fixtures/setupapi/$2/setupapi.dll" "$dir/" || problem "no setupapi variant $2"
}

cards_down() {
    local pid
    for pid in "${card_pid[@]}"; do kill "$pid" 2>/dev/null; done
    card_pid=()
}

end() {
    cards_down
    step_end "$scenario"
}

# The stand-in's script: one interface per line, HARDWARE-IDS PATH [FAULT].
interface() { printf '%s\n' "$*" >>"$dir/script"; }

# The named pipe that card NAME of this scenario is served on.
pipe() { printf '%s' "\\\\.\\pipe\\kvt7-$$-$scenario-$1"; }

file_holds() { grep -q "$1" "$2" 2>/dev/null; }

wait_for() { wait_until "$3" file_holds "$1" "$2"; } # TEXT FILE SECONDS

# Starts card NAME with the card options given, and waits until its pipe
# can be opened.
card() {
    local name=$1
    shift
    wine "$fixtures/card_emulator.exe" "$(pipe "$name")" "$@" </dev/null >"$dir/card-$name.log" 2>"$dir/card-$name.err" &
    card_pid[$name]=$!
    wait_for ready "$dir/card-$name.log" 30 || problem "card $name never got ready"
}

# Runs a program of the scenario's folder with no console: standard input
# from /dev/null, output to out, or closed when the first argument is
# "closed-output". The stand-in library is used unless the next is
# "builtin".
run_without_console() {
    local overrides="$WINEDLLOVERRIDES;setupapi=n" closed=""
    if [ "$1" = closed-output ]; then
        closed=1
        shift
    fi
    if [ "$1" = builtin ]; then
        overrides=$WINEDLLOVERRIDES
        shift
    fi
    (cd "$dir" && exec </dev/null >"$dir/out" 2>"$dir/err" && if [ -n "$closed" ]; then exec >&-; fi &&
        WINEDLLOVERRIDES=$overrides KVT7_SETUPAPI_SCRIPT="Z:$dir/script" \
        KVT7_SETUPAPI_REPORT="Z:$dir/report" timeout 120 wine "$@")
    status=$?
}

run_exe() { run_without_console "$@" kvt7test.exe; }

run_diag_exe() { run_without_console kvt7diag.exe; }

# Compares FILE with what COMMAND prints, byte for byte; a difference shows
# above the scenario's result line.
compare() { # WHAT FILE COMMAND...
    local what=$1 file=$2
    shift 2
    "$@" >"$file.expected"
    if ! cmp -s "$file.expected" "$file"; then
        problem "$what differs (expected, then actual, above)"
        echo "    $scenario: $what (expected, then actual):"
        diff <(cat -A "$file.expected") <(cat -A "$file" 2>&1) | head -20 | sed 's/^/      /'
    fi
}

# The console transcript as the Windows C library writes it: each newline
# as CR LF.
crlf() { "$@" | perl -pe 's/\n/\r\n/g'; }

expect_transcript() { compare "transcript" "$dir/out" crlf "$@"; }

expect_status() {
    [ "$status" = "$1" ] || problem "exit status $status, not $1"
}

# What the stand-in setupapi.dll reports: breaches of the library's rules,
# then how many sets were made and released.
expect_report() { compare "setupapi report" "$dir/report" printf '%s\n' "$@"; }

expect_no_report() {
    [ ! -e "$dir/report" ] || problem "the stand-in setupapi.dll was loaded"
}

# Card NAME has let go (the exe closed its pipe) having received REPORTS
# command reports, all of them well formed.
process_gone() { ! kill -0 "$1" 2>/dev/null; }

expect_card() { # NAME REPORTS
    local pid=${card_pid[$1]}
    wait_until 10 process_gone "$pid" || { problem "card $1 still served 10 s after the exe ended"; return; }
    wait "$pid" || problem "card $1 exited with status $?"
    tr -d '\r' <"$dir/card-$1.log" >"$dir/card-$1.text"
    compare "card $1's log" "$dir/card-$1.text" printf 'ready\nreports %s\n' "$2"
}

# The transcripts, from the messages the operator reads.
readonly fixed_addresses=(01 02 04 08 10 20) fixed_values=(00 ff 55 aa 33 ec)

init_failure() { printf 'Initialisation incorrecte de la carte KVT7Lonx3, Erreur=%d\n' "$1"; }

prompt() { printf 'Taper une touche '; }

# A run that got past the initialisation: READBACK is a command that prints
# the value read at 0x00 after v was written there, as the exe prints it;
# the six values that follow are those read at 0x01 to 0x20.
sequence() { # READBACK VALUE...
    local readback=$1 failures="" value read all=1 i
    shift
    printf "Initialisation correcte de l'interface KVT7Lonx3\n\n"
    printf "Test d'ecriture/lecture a l'adresse 0x00 "
    for value in $(seq 0 255); do
        read=$("$readback" "$value")
        [ "$read" = "$(printf %02x "$value")" ] || failures+=$(printf '\nKO ; Ecriture : %02x Lecture : %s' "$value" "$read")
    done
    if [ -n "$failures" ]; then
        printf '%s\n\n' "$failures"
        prompt
        all=0
    else
        printf 'OK\n'
    fi
    for i in 0 1 2 3 4 5; do
        printf "Test lecture a l'adresse 0x%s " "${fixed_addresses[i]}"
        if [ "$1" = "${fixed_values[i]}" ]; then
            [ "$i" -eq 0 ] && printf 'OK \n' || printf 'OK\n'
        else
            printf '\nKO ; Lecture : %s\n\n' "$1"
            prompt
            all=0
        fi
        shift
    done
    [ "$all" -eq 0 ] || printf '\nTous les tests sont OK\n\n'
    prompt
}

# Readbacks: a healthy card's, a card reading 0, and a card that left the
# bus at the write of 0x32 (a failed exchange reads -1, printed by "%2.2x").
gives_back() { printf %02x "$1"; }
reads_zero() { printf 00; }
unplugged_at_32() { [ "$1" -lt 50 ] && printf %02x "$1" || printf ffffffff; }

healthy_run() { sequence gives_back "${fixed_values[@]}"; }

# kvt7diag's account, a line an argument: the heading first.
diag_account() {
    printf '%s\n' "kvt7diag : recherche de la carte KVT7Lonx3 (04D8:003F) comme kvt7test" "$@"
}

# The key waits, in a wine console inside tmux.
console() { tmux -L "$tmux_socket" "$@"; }

screen() { console capture-pane -p -S - -t "$scenario"; }

screen_shows() { screen | grep -q "$1"; } # PATTERN

prompts_shown() { screen | grep -o 'Taper une touche' | wc -l; }

# Starts the exe in a tmux window of its own, the console it runs in; its
# exit status lands in the file status. What wine (or qemu under it) has to
# say goes to a file, off the screen that is compared.
start_in_console() { # [PROGRAM, kvt7test.exe by default]
    cat >"$dir/console.sh" <<EOF
cd '$dir' && WINEDLLOVERRIDES='$WINEDLLOVERRIDES;setupapi=n' KVT7_SETUPAPI_SCRIPT='Z:$dir/script' KVT7_SETUPAPI_REPORT='Z:$dir/report' wine ${1:-kvt7test.exe} 2>'$dir/err'
echo \$? >'$dir/status'
sleep 600
EOF
    console new-session -d -s "$scenario" -x 160 -y 60 "bash '$dir/console.sh'"
}

# Waits until COUNT prompts are on the screen, then checks that no further
# one follows: the keys sent so far made exactly that many presses.
prompts_at_least() { [ "$(prompts_shown)" -ge "$1" ]; }

expect_prompts() { # COUNT WHY
    wait_until 30 prompts_at_least "$1" || { problem "$2: $(prompts_shown) prompt(s) shown, not $1"; return 1; }
    sleep 1.5
    [ "$(prompts_shown)" -eq "$1" ] && return
    problem "$2: $(prompts_shown) prompts shown, not $1"
    return 1
}

inject() { # ignored|press [PROGRAM, kvt7test.exe by default]
    (cd "$dir" && timeout 60 wine "$fixtures/console_inject.exe" "${2:-kvt7test.exe}" "$1" </dev/null \
        >>"$dir/inject.log" 2>&1) || problem "console_inject $1 failed: $(cat "$dir/inject.log")"
}

expect_exit_from_console() {
    if ! wait_for . "$dir/status" 30; then
        problem "the exe did not end"
        return 1
    fi
    status=$(cat "$dir/status")
}

# The screen holds no trailing blanks: both sides are compared without.
expect_screen() {
    screen >"$dir/screen.raw"
    printf '%s\n' "$(sed 's/ *$//' "$dir/screen.raw")" >"$dir/screen"
    compare "screen" "$dir/screen" screen_of "$@"
}

screen_of() { printf '%s\n' "$("$@" | sed 's/ *$//')"; }

# --- A console window of its own --------------------------------------------

# Starts COMMAND as Explorer starts a console program: in a console window
# made for it (wineconsole, on the tier's X display). Its exit status lands
# in the file status.
start_in_window() { # COMMAND...
    (cd "$dir" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;setupapi=n" \
        KVT7_SETUPAPI_SCRIPT="Z:$dir/script" KVT7_SETUPAPI_REPORT="Z:$dir/report" \
        KVT7_SETUPAPI_LOADED="Z:$dir/loaded" wineconsole "$@" \
        </dev/null >/dev/null 2>"$dir/err"
        echo $? >"$dir/status") &
}

# What the console window of the running PROGRAM shows, line by line, read
# through the console itself.
window_of() { # PROGRAM
    (cd "$dir" && timeout 60 wine "$fixtures/console_inject.exe" "$1" screen </dev/null 2>>"$dir/inject.log") |
        tr -d '\r'
}

window_shows() { window_of "$1" | grep -q "$2"; } # PROGRAM PATTERN

# The window's lines, without trailing blanks, compared with what COMMAND
# prints.
expect_window() { # PROGRAM COMMAND...
    local program=$1
    shift
    window_of "$program" >"$dir/window"
    compare "window" "$dir/window" screen_of "$@"
}
