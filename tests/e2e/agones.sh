# --agones against a fake sidecar on loopback: /ready once the main scene is
# in, /health while frames run, /shutdown at the end, each a POST of "{}";
# a sidecar that starts late is retried, a missing one is logged without
# failing the server; scripts call ready through the "Agones" singleton.
source "$(dirname "$0")/lib.sh"
set -e

SIDECAR_PID=
trap 'rm -rf "$WORK"; [ -z "$SIDECAR_PID" ] || kill "$SIDECAR_PID" 2>/dev/null' EXIT

start_sidecar() { # port (0: any); sets SIDECAR_PORT
	rm -f "$WORK/calls.log" "$WORK/calls.log.port"
	python3 "$E2E_DIR/fake_sidecar.py" "$1" "$WORK/calls.log" &
	SIDECAR_PID=$!
	wait_until test -s "$WORK/calls.log.port" || fail "the sidecar never listened"
	SIDECAR_PORT=$(cat "$WORK/calls.log.port")
}

stop_sidecar() {
	kill "$SIDECAR_PID" 2>/dev/null || true
	wait "$SIDECAR_PID" 2>/dev/null || true
	SIDECAR_PID=
}

has_calls() { # pattern, count
	[ "$(cat "$WORK/calls.log" 2>/dev/null | grep -c "$1")" -ge "$2" ]
}

wait_for_calls() { # pattern, count
	wait_until has_calls "$1" "$2"
}

# The whole life of a server: ready, health on its interval, shutdown on SIGTERM.
start_sidecar 0
rm -f "$WORK/out.txt" # The last run's lines must not answer for this one.
(cd "$WORK" && XDG_DATA_HOME="$WORK/data" AGONES_SDK_HTTP_PORT=$SIDECAR_PORT exec "$ZARVO" --path "$E2E_DIR/projects/scene_tree" --agones >"$WORK/out.txt" 2>&1) &
PID=$!
wait_for_calls '^POST /health {}' 2 || fail "no two /health calls"
kill -s TERM "$PID"
set +e
wait "$PID"
STATUS=$?
set -e
expect_status 0 "server with --agones"
grep -v '^POST /health {} application/json$' "$WORK/calls.log" >"$WORK/others.log" || true
expect_out_file() { # expected, label
	[ "$(cat "$WORK/others.log")" = "$1" ] || { fail "$2"; cat "$WORK/calls.log"; }
}
expect_out_file "$(printf 'POST /ready {} application/json\nPOST /shutdown {} application/json')" "ready once, then shutdown last"
[ "$(head -1 "$WORK/calls.log")" = "POST /ready {} application/json" ] || fail "the first call is not /ready"
stop_sidecar

# The sidecar comes up after the server: the calls wait and then arrive,
# with one message about it meanwhile.
PORT=$(python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
rm -f "$WORK/out.txt" # The last run's lines must not answer for this one.
(cd "$WORK" && XDG_DATA_HOME="$WORK/data" AGONES_SDK_HTTP_PORT=$PORT exec "$ZARVO" --path "$E2E_DIR/projects/scene_tree" --agones >"$WORK/out.txt" 2>&1) &
PID=$!
wait_until file_has "not reachable for /ready" "$WORK/out.txt" || fail "the late sidecar was never tried"
sleep 2.5 # Several retries go by unanswered.
start_sidecar "$PORT"
wait_for_calls '^POST /ready {}' 1 || fail "/ready never arrived once the sidecar was up"
kill -s TERM "$PID"
set +e
wait "$PID"
set -e
OUT=$(cat "$WORK/out.txt")
expect_contains "Agones sidecar on port $PORT not reachable for /ready (connection refused); retrying." "late sidecar message"
expect_contains "Agones sidecar reached on port $PORT." "late sidecar reached"
[ "$(grep -c 'not reachable' "$WORK/out.txt")" -eq 1 ] || fail "the retries were logged more than once"
stop_sidecar

# No sidecar at all: logged, and the server runs and stops as usual.
run_zarvo --path "$E2E_DIR/projects/scene_tree" --agones -q
expect_status 0 "--agones without a sidecar"
expect_contains "Agones sidecar on port 9358 not reachable" "missing sidecar message"

# A script says ready itself; without --agones the call is refused
# (ERR_UNCONFIGURED, 3).
start_sidecar 0
rm -f "$WORK/out.txt" # The last run's lines must not answer for this one.
(cd "$WORK" && XDG_DATA_HOME="$WORK/data" AGONES_SDK_HTTP_PORT=$SIDECAR_PORT exec "$ZARVO" --path "$E2E_DIR/projects/stop" --script agones_script.zv --agones >"$WORK/out.txt" 2>&1) &
PID=$!
wait_for_calls '^POST /ready {}' 1 || fail "the script's ready call never arrived"
kill -s TERM "$PID"
set +e
wait "$PID"
set -e
grep -q "^ready call 0 True$" "$WORK/out.txt" || fail "Agones.ready() with --agones: $(grep 'ready call' "$WORK/out.txt")"
stop_sidecar
rm -f "$WORK/out.txt" # The last run's lines must not answer for this one.
(cd "$WORK" && XDG_DATA_HOME="$WORK/data" exec "$ZARVO" --path "$E2E_DIR/projects/stop" --script agones_script.zv >"$WORK/out.txt" 2>&1) &
PID=$!
wait_until file_has "ready call" "$WORK/out.txt" || fail "the script never called ready"
kill -s TERM "$PID"
wait "$PID" || true
grep -q "^ready call 3 False$" "$WORK/out.txt" || fail "Agones.ready() without --agones: $(grep 'ready call' "$WORK/out.txt")"

finish
