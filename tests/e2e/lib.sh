# Shared helpers for the end-to-end tests: each test script is run as
#   bash <script> <path to zarvo> <this folder>
# and fails (exit 1) on the first mismatch, printing what differed.
set -u
ZARVO=$1
E2E_DIR=$2
FAILS=0
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Waits are for events, never for a set time: each polls until its condition
# holds and gives up only after WAIT_SECONDS, so a loaded machine makes a test
# slower, not failed. The sanitizer build runs everything several times
# slower; ctest says how much through ZARVO_TEST_TIME_SCALE.
TIME_SCALE=${ZARVO_TEST_TIME_SCALE:-1}
WAIT_SECONDS=$((60 * TIME_SCALE))

# wait_until <command...>: true once the command succeeds, false when
# WAIT_SECONDS have passed first.
wait_until() {
	local end=$((SECONDS + WAIT_SECONDS))
	until "$@"; do
		[ "$SECONDS" -lt "$end" ] || return 1
		sleep 0.05
	done
}

# file_has <pattern> <file>: grep -q, quiet about a file not written yet.
file_has() {
	grep -q -- "$1" "$2" 2>/dev/null
}

# catches_stop_signals <pid>: the process has its own SIGINT and SIGTERM
# handlers in place (a signal before that would end it the default way).
catches_stop_signals() {
	local mask
	mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
	[ -n "$mask" ] && (((16#$mask & 0x4002) == 0x4002))
}

# now_ms: the wall clock in milliseconds.
now_ms() {
	echo $(($(date +%s%N) / 1000000))
}

# run_zarvo <args...>: runs the executable, leaving OUT (stdout) and STATUS.
run_zarvo() {
	set +e
	OUT=$(cd "$WORK" && XDG_DATA_HOME="$WORK/data" timeout "$WAIT_SECONDS" "$ZARVO" "$@" 2>"$WORK/stderr")
	STATUS=$?
	set -e
}

fail() {
	echo "FAIL: $*"
	FAILS=$((FAILS + 1))
}

expect_status() { # expected, label
	[ "$STATUS" -eq "$1" ] || fail "$2: exit status $STATUS, expected $1"
}

expect_out() { # expected text, label
	if [ "$OUT" != "$1" ]; then
		fail "$2: output differs"
		diff <(printf '%s\n' "$1") <(printf '%s\n' "$OUT") | head -20
	fi
}

expect_contains() { # needle, label
	case "$OUT" in
	*"$1"*) ;;
	*) fail "$2: output lacks '$1'"; printf '%s\n' "$OUT" | head -20 ;;
	esac
}

finish() {
	if [ "$FAILS" -ne 0 ]; then
		echo "$FAILS check(s) failed"
		exit 1
	fi
	echo "all checks passed"
}
