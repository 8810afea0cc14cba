# --print-stats: a line of the figures at each interval, with counts that
# grow and the script errors of the run; refused intervals stop start-up.
source "$(dirname "$0")/lib.sh"
set -e

PROJECT="$E2E_DIR/projects/stop"

# Stopped once three lines are out. A line comes at the earliest an interval
# after the last, so a run of T ms has at most T / 500 of them; a loaded
# machine only makes them later.
start=$(now_ms)
(cd "$WORK" && XDG_DATA_HOME="$WORK/data" exec "$ZARVO" --path "$PROJECT" --script erring.zv --print-stats 0.5 >"$WORK/out.txt" 2>/dev/null) &
PID=$!
three_stats() { [ "$(grep -c '^Stats: ' "$WORK/out.txt" 2>/dev/null)" -ge 3 ]; }
wait_until three_stats || fail "no three stats lines in ${WAIT_SECONDS} s at 0.5 s"
kill -s INT "$PID"
set +e
wait "$PID"
set -e
took=$(($(now_ms) - start))
OUT=$(cat "$WORK/out.txt")
stats=$(printf '%s\n' "$OUT" | grep '^Stats: ' || true)
count=$(printf '%s\n' "$stats" | grep -c . || true)
[ "$count" -ge 3 ] && [ "$count" -le $((took / 500)) ] || fail "expected 3 to $((took / 500)) stats lines in $took ms at 0.5 s, got $count"
pattern='^Stats: frames [0-9]+, physics steps [0-9]+, frame ms p50 [0-9.]+ p99 [0-9.]+ max [0-9.]+, objects [0-9]+, nodes [0-9]+, static memory [0-9]+, peers [0-9]+, packets in [0-9]+ out [0-9]+, bytes in [0-9]+ out [0-9]+, script errors [0-9]+$'
printf '%s\n' "$stats" | grep -qvE "$pattern" && fail "a stats line has another form: $(printf '%s\n' "$stats" | grep -vE "$pattern" | head -1)"
frames=$(printf '%s\n' "$stats" | sed -E 's/^Stats: frames ([0-9]+),.*/\1/' | tr '\n' ' ')
python3 -c "import sys; f = [int(x) for x in sys.argv[1].split()]; sys.exit(0 if f == sorted(f) and f[0] < f[-1] else 1)" "$frames" || fail "frames do not grow: $frames"
[ "$(printf '%s\n' "$stats" | tail -1 | sed -E 's/.*script errors ([0-9]+)$/\1/')" = 3 ] || fail "the three script errors are not counted: $(printf '%s\n' "$stats" | tail -1)"

for value in 0 -1 abc 86401; do
	run_zarvo --path "$PROJECT" --print-stats "$value"
	expect_status 255 "--print-stats $value"
	expect_contains "Invalid print-stats argument '$value', aborting." "--print-stats $value"
done

finish
