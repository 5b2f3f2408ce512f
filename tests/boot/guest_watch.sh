# SPDX-License-Identifier: MIT
# The boot tier's checks of the station's screen and of what the line's
# people may read (sourced by guest.sh, after its functions: say, show,
# card_plug, card_ready, card_down, record_count, records_reach, RECORDS).
# kvt7watch runs as an operator in the group kvt7test, in tmux's
# pseudo-terminals (80x25, the Linux console's size), whose screens the
# checks read as text; the cards come four at once, over four UDCs.

OPERATOR=operateur
SCREEN_BEFORE=/run/kvt7/tty.before SCREEN_AFTER=/run/kvt7/tty.after SCREEN_STATUS=/run/kvt7/watch.status

# The current screen of tmux's window NAME, as text.
screen_of() { tmux capture-pane -p -t "$1"; }
screen_has() { screen_of "$1" | grep -qF -- "$2"; }
show_screen() {
    say "the screen of kvt7watch ($1), as the terminal shows it:"
    screen_of "$1" | sed 's/^/KVT7BOOT   |/'
}

# watch_in NAME [OPTIONS]: kvt7watch as the operator in a new tmux window of
# 80x25, between two `stty -g` of its terminal; its status once it ends.
# The window's shell outlives the signals that end kvt7watch (a handler,
# not an ignored signal, which kvt7watch would inherit).
watch_in() {
    local name=$1
    shift
    rm -f "$SCREEN_BEFORE.$name" "$SCREEN_AFTER.$name" "$SCREEN_STATUS.$name"
    tmux new-session -d -s "$name" -x 80 -y 25 \
        "trap : INT TERM HUP; stty -g >$SCREEN_BEFORE.$name; setpriv --reuid=$OPERATOR --regid=$OPERATOR --init-groups \
         env HOME=/home/$OPERATOR TERM=screen LANG=C.UTF-8 kvt7watch $*; echo \$? >$SCREEN_STATUS.$name; \
         stty -g >$SCREEN_AFTER.$name; sleep 3600"
}
watch_pid() { pgrep -n -u "$OPERATOR" -x kvt7watch; }
# The top left panel (socket 1-1) of window NAME shows TEXT.
first_panel_has() { screen_of "$1" | sed -n 2,12p | cut -c1-40 | grep -qF -- "$2"; }

# The operator's account, in kvt7test; the sockets' names for three of
# the four UDCs' ports (dummy_hcd.N is bus N+1), the fourth left unnamed.
check_operator_reads() {
    local output
    adduser --disabled-password --gecos "" "$OPERATOR" >/dev/null && adduser "$OPERATOR" kvt7test >/dev/null ||
        problem "cannot make the account $OPERATOR"
    show id "$OPERATOR"
    mkdir -p /etc/kvt7test && printf '# the fixture\n1-1 Emplacement 1\n2-1 Emplacement 2\n3-1 Emplacement 3\n' >/etc/kvt7test/sockets
    show ls -ldn /var/lib/kvt7test /run/kvt7test
    show ls -ld /var/lib/kvt7test /run/kvt7test
    [ "$(stat -c '%U %G %a' /var/lib/kvt7test)" = "kvt7station kvt7test 750" ] ||
        problem "/var/lib/kvt7test is $(stat -c '%U %G %a' /var/lib/kvt7test)"
    [ "$(stat -c '%U %G %a' /run/kvt7test)" = "kvt7station kvt7test 750" ] ||
        problem "/run/kvt7test is $(stat -c '%U %G %a' /run/kvt7test)"
    step_end station-folders-the-groups-to-read
}

# Four cards at once, four sockets: two pass, one stuck at 00, one with
# 0x20 wrong. kvt7watch's screen and its --lines, started before.
check_four_sockets() {
    local before i node lines
    before=$(record_count)
    su -l "$OPERATOR" -c 'kvt7watch --lines' >/run/kvt7/lines.out 2>&1 &
    LINES_SU=$!
    watch_in four
    wait_until 10 screen_has four "Aujourd'hui" || problem "kvt7watch drew no screen: $(screen_of four | head -3)"
    card_plug pass-a 0 && card_plug stuck 1 --stuck=00 && card_plug wrong 2 --wrong=20:0c && card_plug pass-b 3 ||
        { step_end station-four-sockets-four-panels; return 1; }
    for i in pass-a:0 stuck:1 wrong:2 pass-b:3; do
        card_ready "${i%:*}" "${i#*:}" || problem "${i%:*} not ready"
    done
    wait_until 60 records_reach $((before + 4)) || problem "not four records"
    wait_until 10 screen_has four "4 cartes" || problem "the counts did not reach 4 cards"
    show_screen four
    screen_has four "Emplacement 1 (1-1)" && screen_has four "Emplacement 2 (2-1)" &&
        screen_has four "Emplacement 3 (3-1)" && screen_has four "+- 4-1 " || problem "not the four panels"
    screen_has four "0x00 : ecrit 01 lu 00 (et 254 autres)" || problem "no reason for the card stuck at 00"
    screen_has four "0x20 : lu 0c attendu ec" || problem "no reason for the card with 0x20 wrong"
    screen_has four "Aujourd'hui : 4 cartes, 2 OK, 2 KO, 0 autre, rendement 50 %" || problem "not the counts of the four"
    ! screen_has four "EN COURS" && ! screen_has four "ATTENTE" || problem "a panel without its verdict"
    # The verdicts in block letters: each panel's word, by the live state.
    for node in 1-1:pass 2-1:fail 3-1:fail 4-1:pass; do
        [ "$(jq -r .outcome "/run/kvt7test/${node%:*}.json")" = "${node#*:}" ] ||
            problem "socket ${node%:*}: $(cat "/run/kvt7test/${node%:*}.json")"
    done
    RECORD=$(tail -n +$((before + 1)) "$RECORDS")
    say "the four records (port, outcome, record_id):"
    printf '%s\n' "$RECORD" | jq -r '"\(.port) \(.outcome) \(.record_id)"' | sed 's/^/KVT7BOOT   /'
    [ "$(printf '%s\n' "$RECORD" | jq -r .port | sort | tr '\n' ' ')" = "1-1 2-1 3-1 4-1 " ] || problem "not four ports"
    [ "$(printf '%s\n' "$RECORD" | jq -r '"\(.port) \(.outcome)"' | sort | tr '\n' ' ')" = "1-1 pass 2-1 fail 3-1 fail 4-1 pass " ] ||
        problem "not the verdicts of the four"
    sleep 1
    pkill -u "$OPERATOR" -x -f 'kvt7watch --lines'
    wait "$LINES_SU"
    # kvt7watch's lines begin with their date; su may add its own.
    lines=$(grep -c '^[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] ' /run/kvt7/lines.out)
    say "kvt7watch --lines, as the operator:"
    sed 's/^/KVT7BOOT   /' /run/kvt7/lines.out
    [ "$lines" -eq 8 ] || problem "$lines lines, not 8"
    for i in "Emplacement 1 (1-1)" "Emplacement 2 (2-1)" "Emplacement 3 (3-1)" " 4-1"; do
        [ "$(grep -cF "$i : " /run/kvt7/lines.out)" -eq 2 ] || problem "not two lines for $i"
    done
    grep -qF "Emplacement 3 (3-1) : KO ; 0x20 : lu 0c attendu ec" /run/kvt7/lines.out || problem "no KO line for 0x20"
    step_end station-four-sockets-four-panels-eight-lines
}

# The same socket, the card pulled out and plugged in again: the same
# port; every record a different record_id.
check_same_socket_same_port() {
    local port
    port=$(jq -r 'select(.outcome == "fail" and .tests[6].read == 12) | .port' "$RECORDS" | tail -1)
    card_down wrong 2
    station_run wrong-again 2 --wrong=20:0c
    say "the socket's port before: $port; after plugging in again: $(printf '%s\n' "$RECORD" | jq -r .port)"
    [ -n "$port" ] && [ "$(printf '%s\n' "$RECORD" | jq -r .port)" = "$port" ] || problem "another port after the replug"
    show sh -c "jq -r .record_id $RECORDS | sort | uniq -c | sort -rn | head -3"
    [ -z "$(jq -r .record_id "$RECORDS" | sort | uniq -d)" ] || problem "a record_id given twice"
    ! jq -r .record_id "$RECORDS" | grep -qx null || problem "a record without its record_id"
    jq -r .record_id "$RECORDS" | grep -qvE '^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$' &&
        problem "a record_id that is no version 4 UUID"
    step_end station-same-socket-same-port-ids-unique
}

# The latency: from the record's end (its finished) to the verdict on the
# screen, and to --lines' line. The screen is a third kvt7watch's, as the
# terminal receives it (script(1) writes it to a file as it comes); both
# are looked at as fast as the machine allows, so the figures are upper
# bounds. The card's fault (0x10 wrong) is one no panel showed before.
check_latency() {
    local finished shown lined deadline screen
    su -l "$OPERATOR" -c 'kvt7watch --lines' 2>&1 | while IFS= read -r line; do
        echo "$(date +%s%3N) $line"
    done >/run/kvt7/latency.lines &
    rm -f /run/kvt7/latency.screen
    script -qfc "setpriv --reuid=$OPERATOR --regid=$OPERATOR --init-groups env TERM=linux LANG=C.UTF-8 kvt7watch" \
        /run/kvt7/latency.screen </dev/null >/dev/null 2>&1 &
    screen=$!
    wait_until 10 grep -qs "Aujourd" /run/kvt7/latency.screen || problem "no screen to watch"
    card_down pass-a 0
    card_plug late 0 --wrong=10:00 || { step_end station-verdict-on-screen-within-half-a-second; return; }
    deadline=$(($(date +%s) + 60))
    until grep -qF "0x10 : lu 00 attendu 33" /run/kvt7/latency.screen || [ "$(date +%s)" -gt "$deadline" ]; do :; done
    shown=$(date +%s%3N)
    card_ready late 0
    wait_until 10 first_panel_has four "0x10 : lu 00 attendu 33" || problem "the verdict is not in the first panel"
    finished=$(tail -1 "$RECORDS" | jq -r .finished)
    finished=$(date -d "$finished" +%s%3N)
    wait_until 5 grep -q "Emplacement 1 (1-1) : KO" /run/kvt7/latency.lines
    lined=$(grep "Emplacement 1 (1-1) : KO" /run/kvt7/latency.lines | tail -1 | cut -d' ' -f1)
    kill "$screen"  # its terminal gone, kvt7watch ends by SIGHUP
    pkill -u "$OPERATOR" -x -f 'kvt7watch --lines'
    say "record finished at $finished ms; on the screen by $shown ms; --lines' line read at $lined ms"
    figure latency screen_ms $((shown - finished)) lines_ms $((lined - finished))
    [ $((shown - finished)) -lt 500 ] || problem "the screen took $((shown - finished)) ms"
    [ $((lined - finished)) -lt 500 ] || problem "the line took $((lined - finished)) ms"
    step_end station-verdict-on-screen-within-half-a-second
}

# The day's counts from the records already there, at start: a second
# screen started now, and the first ended by q.
check_counts_at_start_and_q() {
    local expected
    expected=$(jq -r '.outcome' "$RECORDS" | awk '{ n++; if ($1 == "pass") ok++; else if ($1 == "fail") ko++; else o++ }
        END { printf "%d cartes, %d OK, %d KO, %d autre%s, rendement %d %%", n, ok, ko, o, o > 1 ? "s" : "", ok * 100 / n }')
    watch_in later
    wait_until 10 screen_has later "Aujourd'hui" || problem "the second kvt7watch drew no screen"
    show_screen later
    screen_has later "Aujourd'hui : $expected" || problem "not the day's counts: $expected"
    tmux send-keys -t four q
    wait_until 10 test -s "$SCREEN_STATUS.four" || problem "q did not end kvt7watch"
    terminal_as_found four 0
    step_end station-counts-from-earlier-records-at-start
}

# terminal_as_found NAME STATUS: kvt7watch in window NAME ended with
# STATUS, its terminal's settings as before it.
terminal_as_found() {
    wait_until 10 test -s "$SCREEN_AFTER.$1" || { problem "$1: no stty -g after kvt7watch"; return; }
    say "$1: status $(cat "$SCREEN_STATUS.$1"); stty -g before $(cat "$SCREEN_BEFORE.$1"), after $(cat "$SCREEN_AFTER.$1")"
    [ "$(cat "$SCREEN_STATUS.$1")" = "$2" ] || problem "$1: status $(cat "$SCREEN_STATUS.$1"), not $2"
    cmp -s "$SCREEN_BEFORE.$1" "$SCREEN_AFTER.$1" || problem "$1: the terminal's settings changed"
}

# Ctrl+C, SIGTERM and SIGHUP: the terminal left as found each time.
check_terminal_left_as_found() {
    local how
    tmux send-keys -t later C-c
    wait_until 10 test -s "$SCREEN_STATUS.later" || problem "Ctrl+C did not end kvt7watch"
    terminal_as_found later 130
    for how in TERM:143 HUP:129; do
        watch_in "sig${how%:*}"
        wait_until 10 screen_has "sig${how%:*}" "Aujourd'hui" || problem "no screen for SIG${how%:*}"
        kill -s "${how%:*}" "$(watch_pid)"
        wait_until 10 test -s "$SCREEN_STATUS.sig${how%:*}" || problem "SIG${how%:*} did not end kvt7watch"
        terminal_as_found "sig${how%:*}" "${how#*:}"
    done
    step_end station-terminal-left-as-found-q-ctrl-c-term-hup
}

# Resized, the screen is drawn again at the new size.
check_resize() {
    watch_in resize
    wait_until 10 screen_has resize "Aujourd'hui" || problem "no screen"
    tmux resize-window -t resize -x 132 -y 40
    wait_until 5 sh -c "tmux capture-pane -p -t resize | sed -n 40p | grep -q \"Aujourd'hui\"" ||
        problem "not drawn again at 132x40: $(screen_of resize | tail -2)"
    show_screen resize
    kill -TERM "$(watch_pid)"
    step_end station-screen-follows-a-resize
}

# Not in kvt7test: the records closed to it, and kvt7watch's one line
# naming the group; the operator reads them; nobody logs in as the station.
check_outsider_and_station_account() {
    local output status
    output=$(su -l visitor -c 'kvt7watch --lines' 2>&1 </dev/null)
    status=$?
    say "\$ su -l visitor -c 'kvt7watch --lines'; echo \$?"
    printf '%s\n%s\n' "$output" "$status" | sed 's/^/KVT7BOOT   /'
    [ "$status" -eq 1 ] || problem "visitor: status $status"
    [ "$output" = "kvt7watch : le compte visitor ne peut pas lire $RECORDS : il faut etre dans le groupe kvt7test (en root : adduser visitor kvt7test, puis se reconnecter)" ] ||
        problem "visitor: $output"
    ! su -l visitor -c "cat $RECORDS" >/dev/null 2>&1 || problem "visitor reads the records"
    ! su -l visitor -c "ls /run/kvt7test" >/dev/null 2>&1 || problem "visitor reads the live state"
    su -l "$OPERATOR" -c "tail -1 $RECORDS" | jq -e .record_id >/dev/null || problem "$OPERATOR cannot read the records"
    ! su -l "$OPERATOR" -c "echo >>$RECORDS" 2>/dev/null || problem "$OPERATOR may write the records"
    show getent passwd kvt7station
    show passwd -S kvt7station
    output=$(su -l kvt7station -c true 2>&1)
    status=$?
    say "\$ su -l kvt7station -c true: status $status: $output"
    [ "$status" -ne 0 ] || problem "kvt7station could be logged into"
    [ "$(passwd -S kvt7station | cut -d' ' -f2)" = L ] || problem "kvt7station has a password"
    step_end station-records-the-groups-outsider-told-station-no-login
}

# Bad input: an older record, a line that is not JSON, a torn last line;
# counted, warned once, skipped.
check_bad_input() {
    local now
    now=$(date -u +%Y-%m-%dT%H:%M:%S.000Z)
    {
        tail -2 "$RECORDS"
        echo "{\"tool\":\"kvt7batch\",\"version\":\"1.0.0\",\"host\":\"h\",\"started\":\"$now\",\"finished\":\"$now\",\"duration_ms\":1,\"path\":null,\"hardware_id\":null,\"serial\":null,\"identification\":null,\"result_code\":-1,\"outcome\":\"refused\",\"tests\":[]}"
        echo "ceci n'est pas du JSON"
        printf '{"tool":"kvt7batch","version":"1.1.0","ho'
    } >/run/kvt7/bad.jsonl
    chmod 644 /run/kvt7/bad.jsonl
    timeout 3 setpriv --reuid="$OPERATOR" --regid="$OPERATOR" --init-groups kvt7watch --lines --records /run/kvt7/bad.jsonl \
        --live /run/kvt7/none >/run/kvt7/bad.out 2>&1
    say "kvt7watch --lines over a records file with three bad lines, for 3 s:"
    sed 's/^/KVT7BOOT   /' /run/kvt7/bad.out
    [ "$(cat /run/kvt7/bad.out)" = "Attention : 3 lignes des enregistrements ignorees (enregistrement d'une version anterieure, sans port ni record_id)" ] ||
        problem "not the one warning"
    watch_in bad --records /run/kvt7/bad.jsonl --live /run/kvt7/none
    wait_until 10 screen_has bad "Attention : 3 lignes" || problem "no warning on the screen"
    screen_has bad "Aujourd'hui : 2 cartes" || problem "the good records were not counted"
    show_screen bad
    kill -TERM "$(watch_pid)"
    step_end station-bad-input-counted-warned-once
}

# A month of records, 50,000 of them, read at start: the day's 1,667 (and,
# for the figure, every one of them the day's).
check_month_at_start() {
    local day start end ms all
    for day in $(seq 29 -1 0); do
        date -u -d "$day days ago" +%Y-%m-%d
    done | awk -v per=1667 '{
        for (i = 0; i < per && n < 50000; i++) {
            s = int(i * 86000 / per); n++
            t = sprintf("%sT%02d:%02d:%02d.000Z", $1, int(s / 3600), int(s / 60) % 60, s % 60)
            printf "{\"tool\":\"kvt7batch\",\"version\":\"1.1.0\",\"host\":\"h\",\"started\":\"%s\",\"finished\":\"%s\",\"duration_ms\":800,\"path\":\"/dev/hidraw0\",\"hardware_id\":\"HID\\\\VID_04D8&PID_003F&REV_0100\",\"serial\":null,\"identification\":\"Kvt7Lonx3 V1.4\",\"result_code\":0,\"outcome\":\"pass\",\"tests\":[{\"address\":0,\"expected\":null,\"outcome\":\"pass\",\"mismatches\":[]},{\"address\":1,\"expected\":0,\"read\":0,\"outcome\":\"pass\"},{\"address\":2,\"expected\":255,\"read\":255,\"outcome\":\"pass\"},{\"address\":4,\"expected\":85,\"read\":85,\"outcome\":\"pass\"},{\"address\":8,\"expected\":170,\"read\":170,\"outcome\":\"pass\"},{\"address\":16,\"expected\":51,\"read\":51,\"outcome\":\"pass\"},{\"address\":32,\"expected\":236,\"read\":236,\"outcome\":\"pass\"}],\"port\":\"1-1\",\"record_id\":\"%08d-0000-4000-8000-000000000000\"}\n", t, t, n
        } }' >/run/kvt7/month.jsonl
    printf 'x' >>/run/kvt7/month.jsonl   # a torn last line: kvt7watch --lines says so once read
    sed 's/T[0-9:.]*Z","finished":"[^"]*"/T00:00:01.000Z","finished":"'"$(date -u +%Y-%m-%d)"'T00:00:01.000Z"/' \
        /run/kvt7/month.jsonl | sed 's/"started":"[0-9-]*T/"started":"'"$(date -u +%Y-%m-%d)"'T/' >/run/kvt7/today.jsonl
    chmod 644 /run/kvt7/month.jsonl /run/kvt7/today.jsonl
    say "$(grep -c . /run/kvt7/month.jsonl) records, $(wc -c </run/kvt7/month.jsonl) bytes; today's: $(grep -c "\"finished\":\"$(date -u +%Y-%m-%d)" /run/kvt7/month.jsonl)"
    for file in month today; do
        start=$(date +%s%3N)
        kvt7watch --lines --records "/run/kvt7/$file.jsonl" --live /run/kvt7/none | {
            IFS= read -r line
            date +%s%3N >"/run/kvt7/$file.end"
            echo "$line" >"/run/kvt7/$file.line"
        } &
        wait_until 30 test -s "/run/kvt7/$file.end"
        pkill -x -f "kvt7watch --lines --records /run/kvt7/$file.jsonl --live /run/kvt7/none"
        end=$(cat "/run/kvt7/$file.end")
        say "$file: from the start of kvt7watch to its first line ($(cat "/run/kvt7/$file.line")): $((end - start)) ms"
        eval "ms_$file=\$((end - start))"
    done
    figure month_at_start records 50000 day_part_ms "$ms_month" all_of_the_day_ms "$ms_today"
    [ "$ms_month" -lt 1000 ] || problem "a month's records took $ms_month ms at start"
    step_end station-month-of-records-read-at-start
}

# The opt-in step: kvt7watch@tty2.service, enabled into getty.target and
# started as the boot starts it, shows the screen on the console with
# nobody logged in there, as an account in kvt7test that is not root.
check_console_from_boot() {
    local pid
    show systemctl enable --now kvt7watch@tty2.service
    wait_until 10 sh -c 'iconv -f UTF-32LE -t UTF-8 /dev/vcsu2 2>/dev/null | grep -q "Aujourd"' ||
        problem "nothing on tty2: $(systemctl status --no-pager kvt7watch@tty2.service | tail -5 | tr '\n' ' ')"
    show systemctl is-enabled kvt7watch@tty2.service
    show sh -c 'systemctl list-dependencies --plain getty.target | grep kvt7watch'
    systemctl list-dependencies --plain getty.target | grep -q kvt7watch@tty2 || problem "getty.target does not want it"
    pid=$(systemctl show -p MainPID --value kvt7watch@tty2.service)
    show ps -o pid,user,group,supgid,tty,args -p "$pid"
    [ "$(ps -o uid= -p "$pid" | tr -d ' ')" != 0 ] || problem "kvt7watch on tty2 runs as root"
    show loginctl list-sessions --no-legend
    loginctl list-sessions --no-legend | grep -q tty2 && problem "a session on tty2"
    say "tty2's screen (/dev/vcsu2):"
    iconv -f UTF-32LE -t UTF-8 /dev/vcsu2 | fold -w 80 | sed 's/^/KVT7BOOT   |/'
    show systemctl disable --now kvt7watch@tty2.service
    step_end station-screen-on-the-console-from-boot
}
