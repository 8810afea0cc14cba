# The log file under the user-data folder: ordinary lines and errors go to
# it, and each start keeps at most max_log_files - 1 time-stamped backups.
source "$(dirname "$0")/lib.sh"
set -e

P="$E2E_DIR/projects/logging"
LOGS="$WORK/data/zarvo/app_userdata/Logging/logs"

run_zarvo --path "$P" -q
expect_status 0 "first run"
[ -f "$LOGS/server.log" ] || fail "no log file at $LOGS/server.log"
grep -q "^Zarvo Engine v" "$LOGS/server.log" || fail "the banner is not in the log file"

# Each run keeps the previous log as a backup; with max_log_files=3 at most two stay.
for i in 1 2 3 4; do
	sleep 1.1 # Backups are stamped to the second.
	run_zarvo --path "$P" -q
	expect_status 0 "run $i"
done
backups=$(ls "$LOGS" | grep -c '^server-[0-9-]*\.log$' || true)
[ "$backups" -eq 2 ] || fail "expected 2 backups, found $backups: $(ls "$LOGS")"

# An error report lands in the file in the generic form.
run_zarvo --path "$P" -q --audio-driver nope
grep -q "Unknown audio driver" "$LOGS/server.log" && fail "a command-line failure before the log exists must not be logged there"

# --log-format json: every line on standard output and in the log file is
# one JSON object; error reports carry where they came from.
check_json_lines() { # file, label
	python3 - "$1" <<'PY' || fail "$2: not one JSON object per line"
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
assert lines, "no lines"
for line in lines:
    o = json.loads(line)
    assert isinstance(o, dict) and {"time", "level", "text"} <= o.keys(), line
    if o["level"] != "info":
        assert isinstance(o.get("line"), int) and o.get("file") and o.get("function"), line
PY
}
run_zarvo --path "$P" -q --log-format json
expect_status 0 "json run"
printf '%s\n' "$OUT" >"$WORK/json_out.txt"
check_json_lines "$WORK/json_out.txt" "json standard output"
check_json_lines "$LOGS/server.log" "json log file"
grep -q '"text":"Zarvo Engine v' "$LOGS/server.log" || fail "json: the banner is not in the log file"

run_zarvo --path "$E2E_DIR/projects/scripts" --script bad.zv --log-format json
printf '%s\n' "$OUT" >"$WORK/json_err.txt"
check_json_lines "$WORK/json_err.txt" "json script error"
grep -q '"level":"script_error".*"file":"res://bad.zv","line":3' "$WORK/json_err.txt" || fail "json: the script error lacks its place"

run_zarvo --path "$P" -q --log-format xml
expect_status 255 "--log-format xml"
expect_contains "Invalid log format 'xml', aborting." "--log-format xml"

finish
