# Running: -q stops after one frame with status 0; a stop signal during the
# loop ends it cleanly (finish and cleanup run) with the OS exit code.
source "$(dirname "$0")/lib.sh"
set -e

PROJECT="$E2E_DIR/projects/minimal"

run_zarvo --path "$PROJECT" -q
expect_status 0 "-q"
expect_contains "Zarvo Engine v1.0.0.stable.server" "-q banner"

# Without a main loop type the scene tree is the main loop.
run_zarvo --path "$E2E_DIR/projects/scene_tree" -q
expect_status 0 "scene tree main loop"

run_zarvo --path "$PROJECT" --quiet -q
expect_status 0 "--quiet -q"
expect_out "" "--quiet silences ordinary lines"

# -1 is the explicit "off": the frames follow the clock and -q stops them.
run_zarvo --path "$PROJECT" --fixed-fps -1 -q
expect_status 0 "--fixed-fps -1 -q"

# A target frame rate from the project paces the frame; rates up to the
# largest int leave it well defined (no wait past a million frames a second).
for fps in 1000 1000000 2147483647; do
	mkdir -p "$WORK/fps"
	cp "$PROJECT/project.zarvo" "$WORK/fps/"
	printf '\n[debug]\n\nsettings/fps/force_fps=%s\n' "$fps" >>"$WORK/fps/project.zarvo"
	run_zarvo --path "$WORK/fps" -q
	expect_status 0 "force_fps $fps -q"
done

# --fixed-fps ignores -q; the loop then runs until it is told to stop.
for sig in TERM INT; do
	set +e
	(cd "$WORK" && XDG_DATA_HOME="$WORK/data" exec "$ZARVO" --path "$PROJECT" --fixed-fps 60 -q >"$WORK/out.txt" 2>&1) &
	pid=$!
	wait_until catches_stop_signals "$pid" || fail "SIG$sig: the stop handlers were never installed"
	sleep 1 # Well past the one frame that -q would allow.
	if ! kill -0 "$pid" 2>/dev/null; then
		fail "SIG$sig: the loop had already stopped"
	fi
	kill -s "$sig" "$pid"
	wait "$pid"
	STATUS=$?
	set -e
	expect_status 0 "SIG$sig during the loop"
done

finish
