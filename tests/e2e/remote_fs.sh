# --remote-fs: the handshake (password length and bytes, a 4-byte reply)
# against a stand-in server on 127.0.0.1. Nobody listening, a refusal and a
# server that never answers fail start-up with the connect text on standard
# error and status 255 (the silent one within the time-out); an accepted
# handshake fails too, saying remote file access is not available.
source "$(dirname "$0")/lib.sh"
set -e

P="$E2E_DIR/projects/minimal"

# serve <mode> <port file> <received file>: accepts one connection on a
# free port, records what it read, then replies per mode (a silent one holds
# the connection far longer than the runtime's time-out).
serve() {
	python3 - "$@" "$WAIT_SECONDS" <<'PY' &
import socket, struct, sys, time
mode, port_file, got_file = sys.argv[1:4]
hold = int(sys.argv[4])
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
s.settimeout(hold)
open(port_file + ".tmp", "w").write(str(s.getsockname()[1]))
import os
os.rename(port_file + ".tmp", port_file)
c, _ = s.accept()
c.settimeout(hold)
data = b""
try:
    while len(data) < 4 or len(data) < 4 + struct.unpack("<I", data[:4])[0]:
        chunk = c.recv(64)
        if not chunk:
            break
        data += chunk
except socket.timeout:
    pass
open(got_file, "wb").write(data)
if mode == "refuse":
    c.sendall(struct.pack("<I", 1))
elif mode == "accept":
    c.sendall(struct.pack("<I", 0))
elif mode == "silent":
    time.sleep(hold)
c.close()
PY
	SERVER=$!
	wait_until test -f "$2" || fail "$1: the stand-in server never listened"
	PORT=$(cat "$2")
}

# Nobody on the port: a port that was just free.
FREE=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
run_zarvo --path "$P" -q --remote-fs "127.0.0.1:$FREE"
expect_status 255 "nobody listening"
grep -qx "Could not connect to remotefs: 127.0.0.1:$FREE." "$WORK/stderr" || fail "nobody listening: $(cat "$WORK/stderr")"

for mode in refuse silent accept; do
	rm -f "$WORK/port" "$WORK/got"
	serve "$mode" "$WORK/port" "$WORK/got"
	start=$(now_ms)
	run_zarvo --path "$P" -q --remote-fs "127.0.0.1:$PORT" --remote-fs-password "sécret"
	took=$(($(now_ms) - start))
	kill "$SERVER" 2>/dev/null || true
	wait "$SERVER" 2>/dev/null || true
	expect_status 255 "$mode"
	expected=$(printf '\x07\x00\x00\x00s\xc3\xa9cret' | od -An -tx1)
	[ "$(od -An -tx1 <"$WORK/got")" = "$expected" ] || fail "$mode: the server read $(od -An -tx1 <"$WORK/got")"
	case "$mode" in
	accept)
		grep -q "^Remote file access is not available in this runtime: 127.0.0.1:$PORT accepted the connection" "$WORK/stderr" || fail "accept: $(cat "$WORK/stderr")"
		;;
	*)
		grep -qx "Could not connect to remotefs: 127.0.0.1:$PORT." "$WORK/stderr" || fail "$mode: $(cat "$WORK/stderr")"
		;;
	esac
	# The silent server is waited for 3 s, never until it gives up.
	[ "$took" -lt $((WAIT_SECONDS * 1000 / 2)) ] || fail "$mode: start-up took ${took} ms"
	[ "$mode" != silent ] || [ "$took" -ge 3000 ] || fail "silent: given up after ${took} ms"
done

finish
