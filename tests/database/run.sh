#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The line's database: Debian's PostgreSQL, a server of the tier's own (a
# cluster under /tmp, its socket in a private folder, no TCP), the schema
# loaded, and kvt7upload sending records made by records.py while things
# fail: every record must be in the table once, the lines that are no
# record listed, the views' numbers those worked out apart from the schema,
# the roles no more than they should. Its speed is given as figures.
set -u
cd "$(dirname "$0")/../.."
TIER=database
. scripts/lib.sh

[ "$(id -u)" -eq 0 ] || skip "the server runs as the postgres account: run as root"
ensure_build_tools || skip "the build tools cannot be installed"
ensure_packages postgresql tzdata procps ||
    skip "postgresql cannot be installed"
build_linux || stop build "build/ could not be built"

UPLOAD=$PWD/build/kvt7upload
REPORT=$PWD/build/kvt7report
RECORDS="python3 $PWD/tests/database/records.py"
VIEWS=$PWD/tests/database/views.sql
SCHEMA=$PWD/sql/schema.sql
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
WORK=$(mktemp -d /tmp/kvt7-database.XXXXXX)
SOCKET=$WORK/socket
PORT=55433
# The days of the views: the line's, not the machine's.
ZONE=Europe/Paris
UPLOADERS=()

cleanup() {
    local pid
    for pid in "${UPLOADERS[@]}"; do kill -9 "$pid" 2>/dev/null; done
    server stop >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

# server start|stop: the tier's own PostgreSQL, on a socket only it knows.
server() {
    runuser -u postgres -- "$PG_BIN/pg_ctl" -D "$WORK/data" -l "$WORK/server.log" -m fast -w \
        -o "-k $SOCKET -p $PORT -c listen_addresses=''" "$1" >/dev/null
}

# sql DATABASE STATEMENT...: as the server's superuser, values only.
sql() {
    local database=$1
    shift
    psql -X -q -At -v ON_ERROR_STOP=1 -h "$SOCKET" -p "$PORT" -U postgres -d "$database" "${@/#/-c}"
}

# as ROLE DATABASE STATEMENT: as one of the line's accounts, with its password
# from the password file.
as() { PGPASSFILE=$WORK/pgpass psql -X -q -At -v ON_ERROR_STOP=1 -h "$SOCKET" -p "$PORT" -U "$1" -d "$2" -c "$3"; }

# fresh DATABASE: an empty database with the schema loaded.
fresh() { sql postgres "CREATE DATABASE $1" && psql -X -q -h "$SOCKET" -p "$PORT" -U postgres -d "$1" -f "$SCHEMA" >/dev/null; }

conninfo() { echo "host=$SOCKET port=$PORT dbname=$1 user=${2:-station_a}"; }

# upload DATABASE STATE [OPTION|FILE]...: kvt7upload as station_a, in a
# process that becomes kvt7upload (so that "upload ... &" gives its pid).
upload() {
    local database=$1 state=$2
    shift 2
    mkdir -p "$state"
    (PGPASSFILE=$WORK/pgpass exec "$UPLOAD" --database "$(conninfo "$database")" --state "$state" "$@")
}

# follow DATABASE STATE FILE...: kvt7upload following the files, in the
# background; its process in FOLLOWER, its messages in STATE/log.
follow() {
    local database=$1 state=$2
    shift 2
    mkdir -p "$state"
    (PGPASSFILE=$WORK/pgpass exec "$UPLOAD" --database "$(conninfo "$database")" --state "$state" "$@" 2>"$state/log") &
    FOLLOWER=$!
    UPLOADERS+=("$FOLLOWER")
}

stop_follower() { kill "${1:-$FOLLOWER}" 2>/dev/null && wait "${1:-$FOLLOWER}" 2>/dev/null; }

count() { sql "$1" "SELECT count(*) FROM kvt7_record"; }
has_count() { [ "$(count "$1")" -eq "$2" ]; }

# exactly DATABASE FILE...: the table holds the records of the files, each
# once, and nothing else.
exactly() {
    local database=$1 missing extra twice
    shift
    $RECORDS ids "$@" >"$WORK/wanted"
    sql "$database" "SELECT record_id FROM kvt7_record ORDER BY 1" >"$WORK/held"
    missing=$(comm -23 "$WORK/wanted" "$WORK/held" | wc -l)
    extra=$(comm -13 "$WORK/wanted" "$WORK/held" | wc -l)
    twice=$(sql "$database" "SELECT count(*) - count(DISTINCT raw) FROM kvt7_record")
    [ "$missing" -eq 0 ] || problem "$missing records missing (of $(wc -l <"$WORK/wanted"))"
    [ "$extra" -eq 0 ] || problem "$extra records that were not sent"
    [ "$twice" -eq 0 ] || problem "$twice records held twice under two ids"
    echo "$database: $(wc -l <"$WORK/held") records held, $(wc -l <"$WORK/wanted") sent"
}

# rejected DATABASE WANTED: the lines put aside, "file offset reason" each.
rejected() {
    local held
    held=$(sql "$1" "SELECT file || ' ' || file_offset || ' ' || reason FROM kvt7_rejected ORDER BY file, file_offset")
    [ "$held" = "$2" ] || problem "lines put aside: [$held], expected [$2]"
}

# make FILE HOST COUNT SEED [OPTION]...: records as kvt7batch writes them.
make_records() {
    local file=$1
    shift
    $RECORDS make "$@" >"$file"
}

# ---------------------------------------------------------------------------

mkdir -p "$SOCKET" "$WORK/data"
chown postgres "$WORK" "$SOCKET" "$WORK/data"
chmod 711 "$WORK"
chmod 700 "$SOCKET"
runuser -u postgres -- "$PG_BIN/initdb" -D "$WORK/data" -U postgres -A trust --auth-local=scram-sha-256 \
    --no-sync >/dev/null || stop server "initdb failed"
# The superuser comes in by the socket without a password; the line's
# accounts only with theirs.
printf 'local all postgres trust\nlocal all all scram-sha-256\n' >"$WORK/data/pg_hba.conf"
server start || stop server "the server did not start: $(tail -5 "$WORK/server.log")"
echo "server: $("$PG_BIN/postgres" --version), socket $SOCKET, port $PORT"

# --- The schema -------------------------------------------------------------
fresh line || problem "the schema did not load"
psql -X -q -h "$SOCKET" -p "$PORT" -U postgres -d line -f "$SCHEMA" >/dev/null || problem "loaded twice, it failed"
versions=$(sql line "SELECT string_agg(version::text, ' ' ORDER BY version) FROM kvt7_schema_version")
[ "$versions" = "1 2" ] || problem "schema versions after two loads: $versions"
names=$(sql line "SELECT string_agg(table_name, ' ' ORDER BY table_name) FROM information_schema.tables
                  WHERE table_schema = 'public'")
[ "$names" = "kvt7_card kvt7_failures_by_test kvt7_record kvt7_rejected kvt7_schema_version kvt7_yield kvt7_yield_by_host_day kvt7_yield_by_port" ] ||
    problem "tables and views: $names"
# A database of the first version, holding a record, taken to the newest.
sql postgres "CREATE DATABASE upgrade"
{ sed '/^-- Version 2/,$d' "$SCHEMA"; echo 'COMMIT;'; } | psql -X -q -h "$SOCKET" -p "$PORT" -U postgres -d upgrade >/dev/null
make_records "$WORK/upgrade.jsonl" st-u 1 7
sql upgrade "INSERT INTO kvt7_record (record_id, tool, version, host, started, finished, duration_ms, result_code,
                                      outcome, record, raw)
             SELECT gen_random_uuid(), j->>'tool', j->>'version', j->>'host', (j->>'started')::timestamptz,
                    (j->>'finished')::timestamptz, 1, 0, j->>'outcome', j, r
             FROM (SELECT \$\$$(cat "$WORK/upgrade.jsonl")\$\$ AS r) AS line, LATERAL (SELECT r::jsonb AS j) AS parsed" ||
    problem "no record in the first version's table"
psql -X -q -h "$SOCKET" -p "$PORT" -U postgres -d upgrade -f "$SCHEMA" >/dev/null || problem "the upgrade failed"
upgraded=$(sql upgrade "SELECT string_agg(version::text, ' ' ORDER BY version) FROM kvt7_schema_version" \
               "SELECT coalesce(port, 'null') = coalesce(record->>'port', 'null') FROM kvt7_record")
[ "$upgraded" = "1 2"$'\n'"t" ] || problem "after the upgrade: versions and the record's port: $upgraded"
step_end "the schema: loaded twice it changes nothing, and a first version's database is taken to the newest"

# --- The roles --------------------------------------------------------------
sql postgres "CREATE ROLE station_a LOGIN PASSWORD 'station-a-pw' IN ROLE kvt7_station" \
    "CREATE ROLE station_b LOGIN PASSWORD 'station-b-pw' IN ROLE kvt7_station" \
    "CREATE ROLE dashboard LOGIN PASSWORD 'dashboard-pw' IN ROLE kvt7_reader"
printf '*:*:*:station_a:station-a-pw\n*:*:*:station_b:station-b-pw\n*:*:*:dashboard:dashboard-pw\n' >"$WORK/pgpass"
chmod 600 "$WORK/pgpass"
make_records "$WORK/one.jsonl" st-r 3 3
upload line "$WORK/state-roles" --once "$WORK/one.jsonl" || problem "station_a could not send records"
# role, statement, allowed or denied
while IFS='|' read -r role statement verdict; do
    if as "$role" line "$statement" >/dev/null 2>"$WORK/denied"; then
        [ "$verdict" = allowed ] || problem "$role may: $statement"
    else
        [ "$verdict" = denied ] && grep -q "permission denied" "$WORK/denied" ||
            problem "$role: $statement: $(head -1 "$WORK/denied")"
    fi
done <<'EOF'
station_a|SELECT count(*) FROM kvt7_record|denied
station_a|SELECT record_id FROM kvt7_record WHERE host = 'st-r'|denied
station_a|UPDATE kvt7_record SET outcome = 'pass'|denied
station_a|DELETE FROM kvt7_record|denied
station_a|TRUNCATE kvt7_record|denied
station_a|SELECT count(*) FROM kvt7_rejected|denied
station_a|DELETE FROM kvt7_rejected|denied
station_a|SELECT * FROM kvt7_yield_by_host_day|denied
dashboard|SELECT count(*) FROM kvt7_record|allowed
dashboard|SELECT * FROM kvt7_yield_by_host_day, kvt7_yield_by_port, kvt7_failures_by_test, kvt7_yield|allowed
dashboard|SELECT count(*) FROM kvt7_rejected|allowed
dashboard|INSERT INTO kvt7_rejected VALUES ('x', 'y', 0, 'z', 'w')|denied
dashboard|SELECT kvt7_insert_records('00000000-0000-5000-8000-000000000000', '{}')|denied
dashboard|UPDATE kvt7_record SET host = 'x'|denied
dashboard|DELETE FROM kvt7_record|denied
EOF
exactly line "$WORK/one.jsonl"
step_end "the roles: a station only adds records, a reader only reads"
sql line "TRUNCATE kvt7_record, kvt7_rejected"

# --- Two stations at once ---------------------------------------------------
make_records "$WORK/a.jsonl" st-a 4000 11
make_records "$WORK/b.jsonl" st-b 3000 12 --old
# Station b also holds a copy of some of a's records, and a line that is no
# record.
head -300 "$WORK/a.jsonl" >>"$WORK/b.jsonl"
garbage_at=$(stat -c %s "$WORK/b.jsonl")
echo 'garbage' >>"$WORK/b.jsonl"
make_records "$WORK/b-more.jsonl" st-b 500 13 --first 2026-12-20T08:00:00
cat "$WORK/b-more.jsonl" >>"$WORK/b.jsonl"
# A week across the change to summer time, whose days must be cut alike.
make_records "$WORK/b-spring.jsonl" st-b 500 14 --first 2027-03-25T08:00:00 --old
cat "$WORK/b-spring.jsonl" >>"$WORK/b.jsonl"
upload line "$WORK/state-a" --once "$WORK/a.jsonl" 2>"$WORK/a.log" &
first=$!
PGPASSFILE=$WORK/pgpass "$UPLOAD" --once --database "$(conninfo line station_b)" --state "$WORK/state-b" \
    "$WORK/b.jsonl" 2>"$WORK/b.log" || problem "station b: exit $?: $(cat "$WORK/b.log")"
wait "$first" || problem "station a: exit $?: $(cat "$WORK/a.log")"
exactly line "$WORK/a.jsonl" "$WORK/b.jsonl"
rejected line "$WORK/b.jsonl $garbage_at not JSON"
step_end "two stations sending at once: the table holds the union of their records, once each"

PGTZ=$ZONE as dashboard line "$(cat "$VIEWS")" >"$WORK/views.json" || problem "the views could not be read"
$RECORDS check "$ZONE" "$WORK/views.json" "$WORK/a.jsonl" "$WORK/b.jsonl" || problem "the views' numbers differ"
# kvt7report over the same records, the table's as received, its days in
# the same zone as the session's: over them all, then a station at a time
# (its by_day is the line's, the view's a station's day).
as dashboard line "SELECT raw FROM kvt7_record" >"$WORK/table.jsonl" || problem "the records could not be read back"
TZ=$ZONE "$REPORT" --json "$WORK/report.json" "$WORK/table.jsonl" || problem "kvt7report: exit $?"
host_reports=()
for host in $(as dashboard line "SELECT DISTINCT host FROM kvt7_record ORDER BY 1"); do
    TZ=$ZONE "$REPORT" --host "$host" --json "$WORK/report-$host.json" "$WORK/table.jsonl" ||
        problem "kvt7report --host $host: exit $?"
    host_reports+=("$WORK/report-$host.json")
done
python3 -B tests/database/report_check.py "$WORK/views.json" "$WORK/report.json" "${host_reports[@]}" ||
    problem "the views differ from kvt7report's --json"
step_end "the views: yield by station and day, by socket, first-pass, the failure Pareto, as worked out apart and as kvt7report gives them"

# --- Faults while records are being sent -------------------------------------

# The server stopped while a station appends records, then started again.
fresh outage
make_records "$WORK/outage-all.jsonl" st-o 3000 21
: >"$WORK/outage.jsonl"
follow outage "$WORK/state-outage" "$WORK/outage.jsonl"
( split -l 100 --filter='cat >>'"$WORK/outage.jsonl"'; sleep 0.1' "$WORK/outage-all.jsonl" ) &
writer=$!
wait_until 20 sh -c "[ \$(psql -X -At -h $SOCKET -p $PORT -U postgres -d outage -c 'SELECT count(*) FROM kvt7_record') -gt 0 ]"
server stop || problem "the server did not stop"
held_at_stop=$(grep -c . "$WORK/outage.jsonl")
sleep 3
server start || problem "the server did not start again"
wait "$writer"
wait_until 90 has_count outage 3000 || problem "after the outage: $(count outage) records of 3000"
grep -q "injoignable" "$WORK/state-outage/log" || problem "the uploader never said the database was away"
echo "outage: stopped with $held_at_stop lines written; the uploader said: $(grep -c injoignable "$WORK/state-outage/log") times away"
exactly outage "$WORK/outage-all.jsonl"
stop_follower
step_end "the server stopped for 3 s while records are sent, then started: each record once"

# The uploader killed with SIGKILL in a transaction, twice, then run again.
fresh killed
make_records "$WORK/killed.jsonl" st-k 30000 22
# in_transaction HELD: the uploader is in a transaction, more than HELD
# records already committed.
in_transaction() {
    [ "$(sql killed "SELECT count(*) FROM pg_stat_activity
                     WHERE application_name = 'kvt7upload' AND xact_start IS NOT NULL")" -gt 0 ] &&
        [ "$(count killed)" -gt "$1" ]
}
# The first kill in its first transaction, the second after some committed.
for kill_number in 1 2; do
    upload killed "$WORK/state-killed" --once "$WORK/killed.jsonl" &
    pid=$!
    UPLOADERS+=("$pid")
    if wait_until 30 in_transaction "$(($(count killed) - (kill_number == 1)))"; then
        kill -9 "$pid"
        wait "$pid" 2>/dev/null
        echo "killed in a transaction (kill $kill_number): $(count killed) records held, state at $(cut -d' ' -f1 "$WORK/state-killed/offsets" 2>/dev/null || echo 0) bytes"
    else
        problem "kill $kill_number: never saw the uploader in a transaction"
        wait "$pid"
    fi
done
[ "$(count killed)" -lt 30000 ] || problem "the kills came after everything was sent"
upload killed "$WORK/state-killed" --once "$WORK/killed.jsonl" || problem "the run after the kills: exit $?"
exactly killed "$WORK/killed.jsonl"
step_end "the uploader killed with SIGKILL in a transaction, twice: each record once"

# The station restarted: the uploader's state on disk says what was sent. A
# record deleted from the table since must not come back, new ones must.
fresh restart
make_records "$WORK/restart.jsonl" st-s 500 23
follow restart "$WORK/state-restart" "$WORK/restart.jsonl"
wait_until 30 has_count restart 500 || problem "before the restart: $(count restart) of 500"
stop_follower
first_id=$($RECORDS ids "$WORK/restart.jsonl" | sed -n 1p)
sql restart "DELETE FROM kvt7_record WHERE record_id = '$first_id'"
make_records "$WORK/restart-more.jsonl" st-s 200 24 --first 2026-12-21T06:00:00
cat "$WORK/restart-more.jsonl" >>"$WORK/restart.jsonl"
follow restart "$WORK/state-restart" "$WORK/restart.jsonl"
wait_until 30 has_count restart 699 || problem "after the restart: $(count restart) of 699"
sleep 0.5
has_count restart 699 || problem "after the restart: $(count restart) records, the state was not honoured"
[ "$(sql restart "SELECT count(*) FROM kvt7_record WHERE record_id = '$first_id'")" -eq 0 ] ||
    problem "a record sent before the restart was sent again"
stop_follower
step_end "a restart with the state kept: only what came after is sent"

# A torn last line, completed later; lines that are no record between
# records.
fresh lines
make_records "$WORK/lines-all.jsonl" st-l 12 25
head -10 "$WORK/lines-all.jsonl" >"$WORK/lines.jsonl"
torn=$(sed -n 11p "$WORK/lines-all.jsonl")
printf '%s' "${torn:0:100}" >>"$WORK/lines.jsonl"
follow lines "$WORK/state-lines" "$WORK/lines.jsonl"
wait_until 30 has_count lines 10 || problem "before the torn line: $(count lines) of 10"
sleep 1
has_count lines 10 || problem "with the line torn: $(count lines) records"
rejected lines ""
printf '%s\n' "${torn:100}" >>"$WORK/lines.jsonl"
wait_until 30 has_count lines 11 || problem "the torn line completed never came"
bad_at=()
# Lines that are no record: not JSON, JSON but no record, bytes that are not
# UTF-8, a field of the wrong type, and a record the database refuses (its
# id no UUID).
for bad in 'garbage' '{"tool":"kvt7batch"}' $'{"tool":"\xff\xfe"}' \
    "$(sed -n 12p "$WORK/lines-all.jsonl" | sed 's/"duration_ms":[0-9]*/"duration_ms":"slow"/')" \
    "$(sed -n 12p "$WORK/lines-all.jsonl" | sed 's/"record_id":"[^"]*"/"record_id":"card-12"/')"; do
    bad_at+=("$(stat -c %s "$WORK/lines.jsonl")")
    printf '%s\n' "$bad" >>"$WORK/lines.jsonl"
done
sed -n 12p "$WORK/lines-all.jsonl" >>"$WORK/lines.jsonl"
wait_until 30 has_count lines 12 || problem "the record after the bad lines never came"
wait_until 5 sh -c "[ \$(psql -X -At -h $SOCKET -p $PORT -U postgres -d lines -c 'SELECT count(*) FROM kvt7_rejected') -eq 5 ]"
held=$(sql lines "SELECT file_offset FROM kvt7_rejected ORDER BY file_offset" | tr '\n' ' ')
[ "$held" = "${bad_at[*]} " ] || problem "lines put aside at [$held], expected at [${bad_at[*]} ]"
sql lines "SELECT file_offset || ' ' || reason || ' | ' || left(line, 40) FROM kvt7_rejected ORDER BY file_offset"
[ "$(sql lines "SELECT count(*) FROM kvt7_rejected WHERE line LIKE '%' || chr(65533) || '%'")" -eq 1 ] ||
    problem "the line that is not UTF-8 is not shown with U+FFFD"
exactly lines "$WORK/lines-all.jsonl"
stop_follower
step_end "a torn last line waits for its end; lines that are no record are put aside with their place and reason"

# The same file given three times (by its name, a link, another path to
# it), and again in a second run.
fresh twice
make_records "$WORK/twice.jsonl" st-t 300 26
twice_garbage=$(stat -c %s "$WORK/twice.jsonl")
echo 'not a record' >>"$WORK/twice.jsonl"
ln -s twice.jsonl "$WORK/twice-link.jsonl"
for run in 1 2; do
    upload twice "$WORK/state-twice" --once "$WORK/twice.jsonl" "$WORK/twice-link.jsonl" "$WORK/./twice.jsonl" ||
        problem "run $run: exit $?"
done
upload twice "$WORK/state-twice-other" --once "$WORK/twice-link.jsonl" || problem "another state: exit $?"
exactly twice "$WORK/twice.jsonl"
rejected twice "$WORK/twice.jsonl $twice_garbage not JSON"
[ "$(wc -l <"$WORK/state-twice/offsets")" -eq 1 ] || problem "the state holds $(wc -l <"$WORK/state-twice/offsets") places for one file"
step_end "the same file given three times, and twice with another state: each record once"

# Rotation: the file renamed away and a new one made under its name, then
# the file truncated and written again.
fresh rotation
make_records "$WORK/rotation-1.jsonl" st-x 100 27
make_records "$WORK/rotation-2.jsonl" st-x 80 28 --first 2026-12-22T06:00:00
make_records "$WORK/rotation-3.jsonl" st-x 60 29 --first 2026-12-23T06:00:00
make_records "$WORK/rotation-4.jsonl" st-x 40 30 --first 2026-12-24T06:00:00
mkdir "$WORK/station"
cp "$WORK/rotation-1.jsonl" "$WORK/station/records.jsonl"
follow rotation "$WORK/state-rotation" "$WORK/station/records.jsonl"
wait_until 30 has_count rotation 100 || problem "before the rotation: $(count rotation) of 100"
mv "$WORK/station/records.jsonl" "$WORK/station/records.jsonl.1"
cp "$WORK/rotation-2.jsonl" "$WORK/station/records.jsonl"
wait_until 30 has_count rotation 180 || problem "after the rotation: $(count rotation) of 180"
: >"$WORK/station/records.jsonl"
cat "$WORK/rotation-3.jsonl" >>"$WORK/station/records.jsonl"
wait_until 30 has_count rotation 240 || problem "after the truncation: $(count rotation) of 240"
# Rotated while the uploader was away: the new file from its start.
stop_follower
mv "$WORK/station/records.jsonl" "$WORK/station/records.jsonl.2"
cp "$WORK/rotation-4.jsonl" "$WORK/station/records.jsonl"
upload rotation "$WORK/state-rotation" --once "$WORK/station/records.jsonl" || problem "after the rotation while away: exit $?"
exactly rotation "$WORK/rotation-1.jsonl" "$WORK/rotation-2.jsonl" "$WORK/rotation-3.jsonl" "$WORK/rotation-4.jsonl"
step_end "a file rotated and truncated, followed and while away: each record once"

# --once and the database away: 75, and the state untouched.
server stop
make_records "$WORK/away.jsonl" st-w 5 31
status=0
upload line "$WORK/state-away" --once "$WORK/away.jsonl" 2>"$WORK/away.log" || status=$?
[ "$status" -eq 75 ] || problem "--once with the server stopped: exit $status"
[ ! -s "$WORK/state-away/offsets" ] || problem "a place was saved with nothing sent"
server start
upload line "$WORK/state-away" --once "$WORK/away.jsonl" || problem "once it was back: exit $?"
[ "$(sql line "SELECT count(*) FROM kvt7_record WHERE host = 'st-w'")" -eq 5 ] || problem "the records did not go once it was back"
step_end "--once with the database away: exit 75, and the records go at the next run"

# --- Speed ------------------------------------------------------------------
fresh speed
make_records "$WORK/backlog.jsonl" st-p 50000 40
start_ns=$(date +%s%N)
upload speed "$WORK/state-speed" --once "$WORK/backlog.jsonl" || problem "the backlog: exit $?"
took_ns=$(($(date +%s%N) - start_ns))
has_count speed 50000 || problem "the backlog: $(count speed) of 50000 records"
figure backlog_records_per_s "$((50000 * 1000000000 / took_ns))" "($((took_ns / 1000000)) ms for 50000 records," \
    "$(sql speed "SELECT count(DISTINCT xmin::text) FROM kvt7_record") transactions)"

# The steady state: records appended one at a time, each waited for.
make_records "$WORK/steady-all.jsonl" st-q 20 41
: >"$WORK/steady.jsonl"
follow speed "$WORK/state-steady" "$WORK/steady.jsonl"
for n in $(seq 1 20); do
    sed -n "${n}p" "$WORK/steady-all.jsonl" >>"$WORK/steady.jsonl"
    wait_until 10 sh -c "[ \$(psql -X -At -h $SOCKET -p $PORT -U postgres -d speed -c \"SELECT count(*) FROM kvt7_record WHERE host = 'st-q'\") -ge $n ]" ||
        problem "record $n of the steady state never came"
done
figure steady_transactions_for_20_records "$(sql speed "SELECT count(DISTINCT xmin::text) FROM kvt7_record WHERE host = 'st-q'")"
# Idle: no record arrives; the uploader should not run at all.
sleep 1
switches() { awk '/ctxt_switches/ { total += $2 } END { print total }' "/proc/$FOLLOWER/status"; }
before=$(switches)
sleep 5
woke=$(($(switches) - before))
figure idle_wakeups_in_5_s "$woke"
[ "$woke" -eq 0 ] || problem "the uploader woke $woke times in 5 s with nothing to send"
stop_follower
exactly speed "$WORK/backlog.jsonl" "$WORK/steady-all.jsonl"
step_end "speed: a 50000-record backlog, the steady state, and no wake-up while idle"

tally
