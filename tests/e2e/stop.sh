# Stopping a server: the first SIGTERM or SIGINT reaches the script as the
# quit request (it saves and sets the exit status); a game that does not
# quit is stopped when the grace period runs out, a stuck one is ended a
# second later, and a second signal ends the process at once.
source "$(dirname "$0")/lib.sh"
set -e

PROJECT="$E2E_DIR/projects/stop"

# start_zarvo <args...>: runs it in the background (PID) and waits until the
# script has printed "running", so the signal lands inside the frame loop.
start_zarvo() {
	# The last run's output must not answer for this one.
	rm -f "$WORK/out.txt"
	(cd "$WORK" && XDG_DATA_HOME="$WORK/data" exec "$ZARVO" --path "$PROJECT" "$@" >"$WORK/out.txt" 2>&1) &
	PID=$!
	wait_until file_has '^running$' "$WORK/out.txt" || fail "$*: never reached the frame loop"
}

# stop_zarvo <signal>...: sends the signals in turn, then waits; leaves
# STATUS, OUT and MS_TAKEN (from the first signal).
stop_zarvo() {
	local start
	start=$(now_ms)
	for sig in "$@"; do
		kill -s "$sig" "$PID" 2>/dev/null || true
		sleep 0.5
	done
	set +e
	wait "$PID"
	STATUS=$?
	set -e
	MS_TAKEN=$(($(now_ms) - start))
	OUT=$(cat "$WORK/out.txt")
}

for sig in TERM INT; do
	rm -rf "$WORK/data"
	start_zarvo --script saver.zv
	stop_zarvo "$sig"
	expect_status 7 "SIG$sig: the script's quit status"
	expect_contains "quit requested" "SIG$sig: the script heard the request"
	state=$(find "$WORK/data" -name state.txt)
	if [ -z "$state" ]; then
		fail "SIG$sig: no saved state"
	elif [ "$(wc -l <"$state")" -ne 2001 ] || [ "$(tail -1 "$state")" != "end" ]; then
		fail "SIG$sig: saved state is not whole"
	fi
done

# Refused quit: the loop ends when the 1 s grace period is over, cleanly.
start_zarvo --script refuser.zv --stop-grace 1
stop_zarvo TERM
expect_status 0 "refused quit ends at the grace period"
expect_contains "not yet" "refused quit: the script heard the request"
[ "$MS_TAKEN" -ge 1000 ] && [ "$MS_TAKEN" -lt $((10000 * TIME_SCALE)) ] || fail "refused quit took ${MS_TAKEN} ms"

# Stuck in an endless loop: ended a second after the grace period, with the
# status of a process killed by the signal.
start_zarvo --script stuck.zv --stop-grace 1
stop_zarvo TERM
expect_status 143 "stuck script"
expect_contains "frame is stuck" "stuck script message"
[ "$MS_TAKEN" -ge 2000 ] && [ "$MS_TAKEN" -lt $((10000 * TIME_SCALE)) ] || fail "stuck script took ${MS_TAKEN} ms"

# A second signal does not wait for the grace period; the same signal sent
# twice at once (as wrappers that signal the whole group do) is one stop.
start_zarvo --script stuck.zv --stop-grace 120
stop_zarvo TERM INT
expect_status 130 "second signal"
[ "$MS_TAKEN" -lt 60000 ] || fail "second signal took ${MS_TAKEN} ms"
rm -rf "$WORK/data"
start_zarvo --script saver.zv
kill -s TERM "$PID"
stop_zarvo TERM
expect_status 7 "a doubled signal is one stop"

# A second signal in the middle of a safe save: the file is the old state or
# the new one, whole either way (on a slow machine the save may also have
# ended before the signal).
rm -rf "$WORK/data"
start_zarvo --script big_saver.zv
kill -s TERM "$PID"
wait_until file_has '^saving$' "$WORK/out.txt" || fail "the quit request never began the save"
stop_zarvo INT
state=$(find "$WORK/data" -name state.txt)
lines=$([ -n "$state" ] && wc -l <"$state" || echo 0)
if [ "$(tail -1 "$state" 2>/dev/null)" != "end" ] || { [ "$lines" -ne 2 ] && [ "$lines" -ne 400001 ]; }; then
	fail "a safe save cut by a stop left $lines lines"
fi

for value in -1 abc 86401; do
	run_zarvo --path "$PROJECT" --stop-grace "$value"
	expect_status 255 "--stop-grace $value"
	expect_contains "Invalid stop-grace argument '$value', aborting." "--stop-grace $value"
done

finish
