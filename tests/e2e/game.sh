# A project runs: autoloads in order (a starred script, a starred scene, a
# plain one), the main scene with its script, a timer whose timeout is
# connected with a bind and a load placeholder replaced by its scene, change_scene to a binary scene from a script,
# quit(7); then a missing and a damaged main scene and an unknown main-loop
# type, each failing start-up with its report and status 1.
source "$(dirname "$0")/lib.sh"
set -e

banner() { # strips the two banner lines every run starts with
	printf '%s\n' "$OUT" | sed '1,2d'
}

run_zarvo --path "$E2E_DIR/projects/game" --fixed-fps 60
expect_status 7 "quit(7) from the changed-to scene"
OUT=$(banner)
expect_out "first ready, second is Second
second ready under root
plain ready as Plain
servers Master 1 0 True
main says hello on a (1024, 600) screen
spawn point res://enemy.tscn {hp:7}
enemy Spawn ready with hp 7
enemy at 1, spawn queued True
main ready with 2 child, current True
tick 1 bound
tick 2 bound
change 0
level ready after 2 hits, main gone True
level exit" "game output"

# A positional argument that names no scene leaves the main scene to run.
run_zarvo --path "$E2E_DIR/projects/game" --fixed-fps 60 not-a-scene.txt
expect_status 7 "positional argument that is not a scene"
expect_contains "level ready after 2 hits" "positional argument that is not a scene: the game ran"

# A scene named on the command line that does not exist.
run_zarvo --path "$E2E_DIR/projects/game" res://nowhere.tscn
expect_status 1 "missing main scene"
expect_contains "ERROR: _load: Condition \"found\" is true. Returned: RES()" "missing main scene: the failed load"
expect_contains "ERROR: add_main_scene: Condition \"!scene\" is true. Returned: false" "missing main scene: start-up refuses"

run_zarvo --path "$E2E_DIR/projects/broken_scene"
expect_status 1 "damaged main scene"
expect_contains "ERROR: _printerr: res://broken.tscn:5 - Parse Error: Expected value, got EOF." "damaged main scene: the parse error"
expect_contains "ERROR: add_main_scene: Condition \"!scene\" is true. Returned: false" "damaged main scene: start-up refuses"

# A main-loop class that does not exist.
run_zarvo --path "$E2E_DIR/projects/bad_main_loop"
expect_status 1 "unknown main loop type"
grep -q "MainLoop type doesn't exist: NoSuchLoop" "$WORK/stderr" <(printf '%s\n' "$OUT") || fail "unknown main loop type: no alert"

finish
