# The health endpoint: /healthz 200 while frames run and 503 once a stop has
# begun, /metrics in the strict Prometheus text format with figures that move,
# bad and oversized requests answered 400, a silent client that blocks
# nobody, and the option checks.
source "$(dirname "$0")/lib.sh"
set -e

PROJECT="$E2E_DIR/projects/stop"
CLIENT="python3 $E2E_DIR/health_client.py"

rm -f "$WORK/out.txt" # The last run's lines must not answer for this one.
(cd "$WORK" && XDG_DATA_HOME="$WORK/data" exec "$ZARVO" --path "$PROJECT" --script refuser.zv --health-port 0 --stop-grace $((3 * TIME_SCALE)) >"$WORK/out.txt" 2>&1) &
PID=$!
# listening_port <address pattern>: sets PORT once the endpoint says it listens.
listening_port() {
	PORT=$(sed -n "s/^Health endpoint listening on $1:\([0-9]*\)\.\$/\1/p" "$WORK/out.txt" 2>/dev/null)
	[ -n "$PORT" ]
}
PORT=
wait_until listening_port '127\.0\.0\.1' && wait_until file_has '^running$' "$WORK/out.txt" || PORT=
[ -n "$PORT" ] || { fail "the endpoint never listened on loopback"; cat "$WORK/out.txt"; kill "$PID"; finish; }

OUT=$($CLIENT "$PORT" get /healthz)
expect_out "$(printf 'HTTP/1.1 200 OK\nok')" "/healthz while running"

OUT=$($CLIENT "$PORT" metrics) || fail "/metrics is not valid Prometheus text"
first=$(printf '%s\n' "$OUT" | sed -n 's/^zarvo_frames_total=//p')
for name in zarvo_physics_steps_total 'zarvo_frame_time_seconds{quantile=0.5}' 'zarvo_frame_time_seconds{quantile=0.99}' \
	zarvo_frame_time_max_seconds zarvo_objects zarvo_nodes zarvo_static_memory_bytes zarvo_peers_connected \
	'zarvo_network_packets_total{direction=in}' 'zarvo_network_bytes_total{direction=out}' zarvo_script_errors_total; do
	expect_contains "$name=" "/metrics has $name"
done
frames_advanced() {
	second=$($CLIENT "$PORT" metrics | sed -n 's/^zarvo_frames_total=//p')
	python3 -c "import sys; sys.exit(0 if 0 < float('$first') < float('$second') else 1)"
}
wait_until frames_advanced || fail "frames did not advance: $first then $second"

# request (hex) | status line
while IFS='|' read -r hex status; do
	[ -n "$hex" ] || continue
	OUT=$($CLIENT "$PORT" raw "$hex" 2>&1) || true
	expect_out "$status" "raw request $hex"
done <<TABLE
$(printf 'BLAH\r\n\r\n' | xxd -p | tr -d '\n')|HTTP/1.1 400 Bad Request
$(printf 'GET /healthz HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc' | xxd -p | tr -d '\n')|HTTP/1.1 400 Bad Request
$( (printf 'GET /healthz HTTP/1.1\r\nX: '; head -c 9000 /dev/zero | tr '\0' a) | xxd -p | tr -d '\n')|HTTP/1.1 400 Bad Request
$(printf 'GET /nothing HTTP/1.1\r\n\r\n' | xxd -p | tr -d '\n')|HTTP/1.1 404 Not Found
$(printf 'POST /healthz HTTP/1.1\r\n\r\n' | xxd -p | tr -d '\n')|HTTP/1.1 405 Method Not Allowed
TABLE

OUT=$($CLIENT "$PORT" slow /healthz) || fail "a silent client blocked the endpoint"
expect_out "HTTP/1.1 200 OK" "/healthz beside a silent client"

kill -s TERM "$PID"
# 200 until the signal is taken, 503 from then until the grace period ends.
not_ok() {
	OUT=$($CLIENT "$PORT" get /healthz)
	[ "$OUT" != "$(printf 'HTTP/1.1 200 OK\nok')" ]
}
wait_until not_ok || true
expect_out "$(printf 'HTTP/1.1 503 Service Unavailable\nstopping')" "/healthz once stopping"
set +e
wait "$PID"
STATUS=$?
set -e
expect_status 0 "the stop ends at the grace period"

# A port in use fails start-up.
python3 -c "
import socket, subprocess, sys
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)
r = subprocess.run([sys.argv[1], '--path', sys.argv[2], '--script', 'saver.zv', '--health-port', str(s.getsockname()[1])], capture_output=True, text=True, timeout=$WAIT_SECONDS)
sys.exit(0 if r.returncode == 1 and 'Could not listen for health checks on 127.0.0.1:' in r.stderr + r.stdout else 1)
" "$ZARVO" "$PROJECT" || fail "a port in use does not fail start-up"

# Every address: loopback answers too.
rm -f "$WORK/out.txt" # The last run's lines must not answer for this one.
(cd "$WORK" && XDG_DATA_HOME="$WORK/data" exec "$ZARVO" --path "$PROJECT" --script refuser.zv --health-port 0 --health-bind '*' --stop-grace 0 >"$WORK/out.txt" 2>&1) &
PID=$!
PORT=
if wait_until listening_port '\*'; then
	OUT=$($CLIENT "$PORT" get /healthz 2>&1) || true
	expect_out "$(printf 'HTTP/1.1 200 OK\nok')" "/healthz bound to every address"
else
	fail "--health-bind '*' did not listen: $(cat "$WORK/out.txt")"
fi
kill -s TERM "$PID"
wait "$PID" || true

for value in -1 65536 http 1e3; do
	run_zarvo --path "$PROJECT" --health-port "$value"
	expect_status 255 "--health-port $value"
	expect_contains "Invalid health port '$value', aborting." "--health-port $value"
done
run_zarvo --path "$PROJECT" --health-bind localhost
expect_status 255 "--health-bind localhost"
expect_contains "Invalid health bind address 'localhost', aborting." "--health-bind localhost"

finish
