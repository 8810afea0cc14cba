# Three processes over the ENet peer on 127.0.0.1, relay on: a server that
# hosts nothing itself and two clients, a and b. The server announces each
# client to the other; a's remote call reaches b's Game node through the
# server (and b's answer comes back the same way) with the caller's id, not
# the server's; when a leaves the server tells b. All three exit 0.
source "$(dirname "$0")/lib.sh"
set -e

PROJECT="$E2E_DIR/projects/enet_relay"
port=$(python3 -c "import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")

# start <name> <script> [args...]: one process in the background, its output in $WORK/<name>.out.
start() {
	(cd "$WORK" && XDG_DATA_HOME="$WORK/data" timeout $((2 * WAIT_SECONDS)) "$ZARVO" --path "$PROJECT" --script "$2" "port=$port" "${@:3}" >"$WORK/$1.out" 2>&1) &
	eval "PID_$1=$!"
}

# check <name> <expected output>: waits for the process, then compares its
# status and its output after the two banner lines.
check() {
	local pid_var="PID_$1"
	set +e
	wait "${!pid_var}"
	STATUS=$?
	set -e
	OUT=$(sed '1,2d' "$WORK/$1.out")
	expect_status 0 "$1"
	expect_out "$2" "$1"
}

start server server.zv
wait_until file_has "server: listening" "$WORK/server.out" || fail "server did not start: $(cat "$WORK/server.out")"
start a client.zv role=a
start b client.zv role=b

check a "a: connected True
a: the server announced another client
a: thanks HELLO from b True"
check b "b: connected True
b: greet hello from a True
b: a has left"
check server "server: listening
server: two clients
server: both left"
finish
