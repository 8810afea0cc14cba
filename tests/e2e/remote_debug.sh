# --remote-debug: an editor address where nobody listens is retried six
# times (3111 ms of waits in all) and the game then runs without a debugger;
# a listening editor is connected to.
source "$(dirname "$0")/lib.sh"
set -e

P="$E2E_DIR/projects/minimal"

# A port nobody listens on: take a free one and close it again.
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
start=$(date +%s%N)
run_zarvo --path "$P" -q -v --remote-debug "127.0.0.1:$PORT"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
expect_status 0 "nobody listening"
expect_contains "Remote Debugger: Unable to connect. Status: " "nobody listening"
# The status is a number and the sentence ends there.
printf '%s\n' "$OUT" | grep -Eq "Remote Debugger: Unable to connect\. Status: [0-9]+\.$" || fail "the unable-to-connect line ends with its status and a full stop"
tries=$(printf '%s\n' "$OUT" | grep -c "Remote Debugger: Connection failed with status: " || true)
[ "$tries" -eq 6 ] || fail "expected 6 retry lines, got $tries"
expect_contains "retrying in 1000 msec." "retry waits"
[ "$elapsed_ms" -ge 3000 ] || fail "the retries took only ${elapsed_ms} ms"

# A listening editor.
python3 - "$WORK/port" "$WAIT_SECONDS" <<'PY' &
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(1)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
s.settimeout(int(sys.argv[2]))
try:
    c, _ = s.accept()
    time.sleep(2)
    c.close()
except Exception:
    pass
PY
listener=$!
wait_until test -s "$WORK/port" || fail "the editor never listened"
run_zarvo --path "$P" -q -v --remote-debug "127.0.0.1:$(cat "$WORK/port")"
expect_status 0 "listening editor"
expect_contains "Remote Debugger: Connected!" "listening editor"
wait "$listener" || true

finish
