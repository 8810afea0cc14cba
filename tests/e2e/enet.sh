# Two processes over the ENet peer on 127.0.0.1: the enet_server project and
# the enet_client project exchange remote calls (plain and compressed), both
# exiting 0; then a client nobody here wrote, Python's ENet binding, sends a
# remote call in the wire format by hand and reads the answer.
source "$(dirname "$0")/lib.sh"
set -e

SERVER="$E2E_DIR/projects/enet_server"
CLIENT="$E2E_DIR/projects/enet_client"

free_port() {
	python3 -c "import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}

# start_server <port> [args...]: the server in the background, its output in $WORK/server.out.
start_server() {
	rm -f "$WORK/server.out" # The last server's lines must not answer for this one.
	(cd "$WORK" && XDG_DATA_HOME="$WORK/data" timeout $((2 * WAIT_SECONDS)) "$ZARVO" --path "$SERVER" --script server.zv "port=$1" "${@:2}" >"$WORK/server.out" 2>&1) &
	SERVER_PID=$!
	wait_until file_has "server: listening" "$WORK/server.out" || fail "server did not start: $(cat "$WORK/server.out")"
}

wait_server() { # label
	set +e
	wait "$SERVER_PID"
	local status=$?
	set -e
	[ "$status" -eq 0 ] || fail "$1: server exit status $status"
	SERVER_OUT=$(sed '1,2d' "$WORK/server.out")
}

for mode in 0 4; do
	port=$(free_port)
	start_server "$port" "compression=$mode"
	run_zarvo --path "$CLIENT" --script client.zv "port=$port" "compression=$mode"
	expect_status 0 "client, compression $mode"
	OUT=$(printf '%s\n' "$OUT" | sed '1,2d')
	expect_out "client: connected True
client: pong 42 HELLO from 1
client: pong 44 AGAIN from 1" "client, compression $mode"
	wait_server "compression $mode"
	OUT=$SERVER_OUT
	expect_out "server: listening
server: peer connected True
server: ping 41 hello
server: ping 43 again
server: peer left after 2 calls" "server, compression $mode"
done

# The Python client needs Debian's python3-enet (./dev installs it).
PY=/usr/bin/python3
if ! "$PY" -c "import enet" 2>/dev/null; then
	echo "SKIP: python3-enet is not installed; the real-client check did not run"
	finish
	exit 0
fi

port=$(free_port)
start_server "$port"
set +e
PY_OUT=$(timeout $((2 * WAIT_SECONDS)) "$PY" - "$port" "$WAIT_SECONDS" <<'PY'
import struct, sys, time
import enet

port = int(sys.argv[1])
my_id = 123457
host = enet.Host(None, 1, 3, 0, 0)
peer = host.connect(enet.Address(b"127.0.0.1", port), 3, my_id)

def encode(value):
    # The binary value encoding: a 32-bit type word, then the payload.
    if isinstance(value, int):
        return struct.pack("<Ii", 2, value)
    data = value.encode()
    return struct.pack("<II", 4, len(data)) + data + b"\0" * (-len(data) % 4)

def decode(buf, at):
    kind = struct.unpack_from("<I", buf, at)[0]
    if kind == 2:
        return struct.unpack_from("<i", buf, at + 4)[0], at + 8
    length = struct.unpack_from("<I", buf, at + 4)[0]
    text = buf[at + 8:at + 8 + length].decode()
    return text, at + 8 + length + (-length % 4)

# Remote call: command 0, target = 0x80000000 | offset of the node path,
# the method name, the argument count, the arguments, the node path.
body = b"\0" + b"\0\0\0\0" + b"ping\0" + bytes([2]) + encode(41) + encode("python")
body = body[:1] + struct.pack("<I", 0x80000000 | len(body)) + body[5:] + b"Game\0"
deadline = time.monotonic() + int(sys.argv[2])
answer = None
sent = False
while answer is None and time.monotonic() < deadline:
    ev = host.service(10)
    if ev.type == enet.EVENT_TYPE_RECEIVE:
        data = ev.packet.data
        if ev.channelID == 0 and struct.unpack_from("<I", data)[0] == 2 and not sent:
            # The server's acceptance: now the call may go.
            peer.send(1, enet.Packet(struct.pack("<II", my_id, 1) + body, enet.PACKET_FLAG_RELIABLE))
            sent = True
        elif ev.channelID == 1 and len(data) > 9 and data[8] == 0:
            payload = data[8:]
            name_end = payload.index(b"\0", 5)
            argc = payload[name_end + 1]
            args, at = [], name_end + 2
            for _ in range(argc):
                value, at = decode(payload, at)
                args.append(value)
            answer = (payload[5:name_end].decode(), args)
    elif ev.type == enet.EVENT_TYPE_DISCONNECT:
        break
print("python:", answer)
peer.disconnect(0)
stop = time.monotonic() + 1
while time.monotonic() < stop:
    if host.service(10).type == enet.EVENT_TYPE_DISCONNECT:
        break
PY
)
PY_STATUS=$?
set -e
[ "$PY_STATUS" -eq 0 ] || fail "python client exit status $PY_STATUS"
OUT=$PY_OUT
expect_out "python: ('pong', [42, 'PYTHON'])" "python3-enet client"
wait_server "python client"
OUT=$SERVER_OUT
expect_contains "server: ping 41 python" "server answered python"
finish
