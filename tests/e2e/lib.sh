# Shared helpers for the end-to-end tests: each test script is run as
#   bash <script> <path to zarvo> <this folder>
# and fails (exit 1) on the first mismatch, printing what differed.
set -u
ZARVO=$1
E2E_DIR=$2
FAILS=0
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# run_zarvo <args...>: runs the executable, leaving OUT (stdout) and STATUS.
run_zarvo() {
	set +e
	OUT=$(cd "$WORK" && XDG_DATA_HOME="$WORK/data" timeout 60 "$ZARVO" "$@" 2>"$WORK/stderr")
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
