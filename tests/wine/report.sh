# SPDX-License-Identifier: MIT
# The wine tier's scenario of kvt7report.exe, out of the zip, over the data
# set of the report's tests (tests/report/dataset.py): the same --json,
# CSV and JUnit XML as the Linux kvt7report gives for the same files and
# standard input, in UTC, the files' names aside (Windows joins a folder
# and its files with a backslash). Sourced by run.sh after the other
# scenarios; builds the Linux programs into build/.

# Runs PROGRAM in the scenario's folder SIDE over its copy of the data set:
# json, csv, xml and err there.
report_outputs() { # SIDE PROGRAM...
    local side=$dir/$1
    shift
    mkdir -p "$side" && cp -r "$dir/lines" "$dir/stdin.jsonl" "$side/" || return
    (cd "$side" && TZ=UTC "$@" --json json --csv csv --junit xml --since 2026-12-13T23:00Z lines - <stdin.jsonl 2>err)
}

begin "kvt7report.exe: the Linux kvt7report's --json, CSV and JUnit XML over the same records" none
cp "$work/zip/kvt7report.exe" "$dir/" || problem "kvt7report.exe is not in the zip"
python3 tests/report/dataset.py "$dir/lines" || problem "the data set could not be made"
build_linux || problem "the Linux kvt7report could not be built"
report_outputs linux "$PWD/build/kvt7report" || problem "kvt7report: exit $?"
report_outputs wine timeout 120 wine "$dir/kvt7report.exe" || problem "kvt7report.exe: exit $?"
# Only the skipped lines' files hold a backslash (JSON writes it twice).
sed -i 's|\\\\|/|g' "$dir/wine/json"
for output in json csv xml; do
    if ! cmp -s "$dir/linux/$output" "$dir/wine/$output"; then
        problem "$output differs"
        diff "$dir/linux/$output" "$dir/wine/$output" | head -10 | sed 's/^/      /'
    fi
done
grep -c 'ligne ignoree' "$dir/wine/err" | grep -qx 6 || problem "kvt7report.exe did not name the 6 skipped lines"
echo "    kvt7report.exe: $(head -c 300 "$dir/wine/json")..."
end
