# Scene tree behaviour seen from a project: autoloads that yield no node are
# each skipped with their own report; enter, ready, exit and exited callbacks
# come in tree order; paths; processing by priority; deferred, realtime and
# unique group calls; pause modes and scene timers while paused; quit codes.
source "$(dirname "$0")/lib.sh"
set -e

banner() { # strips the two banner lines every run starts with
	printf '%s\n' "$OUT" | sed '1,2d'
}

run_zarvo --path "$E2E_DIR/projects/lifecycle" --fixed-fps 60
expect_status 4 "lifecycle: quit(4)"
# Where each report came from is named from the repository root.
AT=$(banner | grep '^   At: ' || true)
[ -n "$AT" ] || fail "lifecycle: no report locations"
BAD=$(printf '%s\n' "$AT" | grep -v -E '^   At: (core|main|drivers|platform|servers|scene|modules)/[a-z0-9_/]+\.(cpp|h):[0-9]+\.$' || true)
[ -z "$BAD" ] || fail "lifecycle: report locations not from the repository root: $BAD"
OUT=$(banner | grep -v '^   At: ')
expect_out 'ERROR: make_autoload_node: Condition "!valid_type" is true. Continuing.
ERROR: load_source_code: Condition "err != OK" is true. Returned: err
ERROR: _load: Condition "found" is true. Returned: RES()
ERROR: add_autoloads: Condition "res.is_null()" is true. Continuing.
ERROR: add_autoloads: Condition "!n" is true. Continuing.
P enter /root/P
A enter /root/P/A
B enter /root/P/B
C enter /root/P/B/C
Good ready: Bad Null, Missing Null, Thing [Object:null], root has 2
A ready
C ready
B ready
P ready
P is current True, nodes 6
../../A . [Object:null]
C exit
B exit
A exit
P exit
A exited
C exited
B exited
P exited' "lifecycle output"

run_zarvo --path "$E2E_DIR/projects/processing" --fixed-fps 60
expect_status 0 "processing: quit()"
OUT=$(banner)
expect_out 'call_group deferred
hello Y 3 4
hello Z 3 4
hello X 3 4
hello M 3 4
physics Y
physics M
physics Z
physics X
hello M 5 6
hello X 5 6
hello Z 5 6
hello Y 5 6
hello M 1 2
hello X 1 2
hello Z 1 2
hello Y 1 2
hello M physics 1
hello X physics 1
hello Z physics 1
hello Y physics 1
process Y
process M
process Z
process X
paused: P True Q True R False M False
timer runs while paused
Timer under a process-mode node fired' "processing output"

finish
