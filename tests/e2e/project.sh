# Finding and loading the project: --path, a project.zarvo argument, --upwards,
# the failure texts and status 255, override files and feature variants.
source "$(dirname "$0")/lib.sh"
set -e

P="$E2E_DIR/projects"
NOT_FOUND_TAIL='". Is the .pck file missing?'

run_zarvo --path "$P/minimal" -q
expect_status 0 "found by --path"

run_zarvo "$P/minimal/project.zarvo" -q
expect_status 0 "found by a project.zarvo argument"

(cd "$P/minimal/sub/deeper" && set +e; XDG_DATA_HOME="$WORK/data" timeout 60 "$ZARVO" --upwards -q >"$WORK/up.txt" 2>&1; echo $? >"$WORK/up.status")
[ "$(cat "$WORK/up.status")" = 0 ] || fail "--upwards from a subfolder: status $(cat "$WORK/up.status")"

(cd "$P/minimal/sub/deeper" && set +e; XDG_DATA_HOME="$WORK/data" timeout 60 "$ZARVO" -q >"$WORK/noup.txt" 2>&1; echo $? >"$WORK/noup.status")
[ "$(cat "$WORK/noup.status")" = 255 ] || fail "no --upwards from a subfolder must not find the project"

run_zarvo --path "$WORK" -q
expect_status 255 "missing project"
expect_contains "Error: Couldn't load project data at path \"" "missing project"
expect_contains "$NOT_FOUND_TAIL" "missing project"

run_zarvo --path "$P/no_main_scene" -q
expect_status 255 "no main scene"
expect_out "Error: Can't run project: no main scene defined." "no main scene"

# A syntax error names the file and line, fails start-up and leaves the file alone.
before=$(md5sum "$P/bad_syntax/project.zarvo")
run_zarvo --path "$P/bad_syntax" -q
expect_status 255 "syntax error"
expect_contains "Error parsing $P/bad_syntax/project.zarvo at line" "syntax error"
expect_contains "File might be corrupted." "syntax error"
expect_contains "Error: Couldn't load project data" "syntax error"
[ "$before" = "$(md5sum "$P/bad_syntax/project.zarvo")" ] || fail "the broken project file was rewritten"

run_zarvo --path "$P/version5" -q
expect_status 255 "config_version 5"

# A main scene given on the command line: no main-scene check needed.
run_zarvo --path "$P/no_main_scene" -q extra_argument
expect_status 0 "positional argument instead of a main scene"

# print_fps.Server applies on this platform, print_fps.mobile does not.
set +e
(XDG_DATA_HOME="$WORK/data" exec "$ZARVO" --path "$P/overrides" >"$WORK/fps.txt" 2>&1) &
pid=$!
wait_until file_has "^Game FPS: " "$WORK/fps.txt" || fail "feature variant .Server: no Game FPS line"
kill -TERM "$pid"
wait "$pid"
set -e

finish
