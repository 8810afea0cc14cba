# Running scripts: --script with a SceneTree or MainLoop script as the main
# loop, the autoload singleton among its globals, quit codes, -q, and
# --check-only on valid and invalid sources.
source "$(dirname "$0")/lib.sh"
set -e

PROJECT="$E2E_DIR/projects/scripts"
banner() { # strips the two banner lines every run starts with
	printf '%s\n' "$OUT" | sed '1,2d'
}

run_zarvo --path "$PROJECT" --script quit_code.zv extra
expect_status 3 "quit(3)"
OUT=$(banner)
expect_out "game ready
hello from Server 60 True
score 5 True
text 0 greetings
args extra
child enter
child ready
child exit" "SceneTree script output"

run_zarvo --path "$PROJECT" --script forever.zv -q
expect_status 0 "-q"
OUT=$(banner)
expect_out "game ready
started
frame" "-q stops after one frame"

run_zarvo --path "$PROJECT" -s main_loop.zv
expect_status 0 "MainLoop script"
OUT=$(banner)
expect_out "initialize
idle 1
idle 2
finalize" "MainLoop script callbacks"

run_zarvo --path "$PROJECT" --script quit_code.zv --check-only
expect_status 0 "--check-only valid"
OUT=$(banner)
expect_out "" "--check-only runs nothing"

# The project's global script classes are known to a script run from
# start-up on, to a --check-only parse too.
run_zarvo --path "$PROJECT" --script uses_class.zv --check-only
expect_status 0 "--check-only of a script naming a global class"
run_zarvo --path "$PROJECT" --script uses_class.zv
expect_status 0 "a script naming a global class"
expect_contains "[txt]" "the global class runs"

run_zarvo --path "$PROJECT" --script bad.zv --check-only
expect_status 1 "--check-only invalid"
expect_contains "Parse Error: " "--check-only invalid names the error"
expect_contains "res://bad.zv" "--check-only invalid names the file"

run_zarvo --path "$PROJECT" --script not_a_loop.zv
expect_status 1 "a Node script is no main loop"
expect_contains "doesn't inherit from SceneTree or MainLoop" "not a main loop"

# Every failed start-up is a failure to whatever runs the server.
run_zarvo --path "$PROJECT" --script missing.zv
expect_status 1 "a missing script"
run_zarvo --path "$PROJECT" --script missing.zv --check-only
expect_status 1 "--check-only of a missing script"

finish
