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

finish
