# The command line: help and version texts, every missing-argument message,
# unknown drivers, and the exit status 255 of a bad command line.
source "$(dirname "$0")/lib.sh"
set -e

BANNER="Zarvo Engine v1.0.0.stable.server - https://zarvo.example.org"

run_zarvo --help
expect_status 255 "--help"
expect_out "$(sed "s|@BIN@|$ZARVO|" "$E2E_DIR/expected/help.txt")" "--help"

run_zarvo -h
expect_status 255 "-h"
[ "$(printf '%s\n' "$OUT" | head -1)" = "$BANNER" ] || fail "-h: banner line"

run_zarvo --version
expect_status 255 "--version"
expect_out "1.0.0.stable.server" "--version"

# option | message when it is the last argument
while IFS='|' read -r opt msg; do
	[ -n "$opt" ] || continue
	run_zarvo $opt
	expect_status 255 "$opt last"
	expect_out "$msg" "$opt last"
done <<'TABLE'
--audio-driver|Missing audio driver argument, aborting.
--video-driver|Missing video driver argument, aborting.
-l|Missing language argument, aborting.
--language|Missing language argument, aborting.
--remote-fs|Missing remote filesystem address, aborting.
--remote-fs-password|Missing remote filesystem password, aborting.
--render-thread|Missing render thread mode argument, aborting.
--path|Missing relative or absolute path, aborting.
-b|Missing list of breakpoints, aborting.
--breakpoints|Missing list of breakpoints, aborting.
--frame-delay|Missing frame delay argument, aborting.
--time-scale|Missing time scale argument, aborting.
--main-pack|Missing path to main pack file, aborting.
--remote-debug|Missing remote debug host address, aborting.
--allow_focus_steal_pid|Missing editor PID argument, aborting.
--fixed-fps|Missing fixed-fps argument, aborting.
--log-format|Missing log format argument, aborting.
--health-port|Missing health port argument, aborting.
--health-bind|Missing health bind address argument, aborting.
--print-stats|Missing print-stats interval argument, aborting.
--stop-grace|Missing stop grace period argument, aborting.
TABLE

run_zarvo --audio-driver ALSA
expect_status 255 "unknown audio driver"
expect_out "$(printf "Unknown audio driver 'ALSA', aborting.\nValid options are 'Dummy'.")" "unknown audio driver"

run_zarvo --video-driver GLES3
expect_status 255 "unknown video driver"
expect_out "$(printf "Unknown video driver 'GLES3', aborting.\nValid options are 'Dummy'.")" "unknown video driver"

run_zarvo --remote-debug localhost
expect_status 255 "--remote-debug without port"
expect_out "Invalid debug host address, it should be of the form <host/IP>:<port>." "--remote-debug without port"

# --fixed-fps takes a positive frame rate or -1 (off). 0 and words (which read
# as 0) would make every idle step infinite; other negative rates make it negative.
for value in 0 abc 12abc -2 -60 1.5; do
	run_zarvo --fixed-fps "$value"
	expect_status 255 "--fixed-fps $value"
	expect_out "$(printf "Invalid fixed-fps argument '%s', aborting.\nIt must be a positive whole number of frames per second, or -1 to turn it off." "$value")" "--fixed-fps $value"
done

# White space around an argument is stripped and %20 becomes a space.
run_zarvo "  --version  "
expect_status 255 "stripped --version"
expect_out "1.0.0.stable.server" "stripped --version"
run_zarvo "--audio-driver" "Du%20mmy"
expect_out "$(printf "Unknown audio driver 'Du mmy', aborting.\nValid options are 'Dummy'.")" "%20 in an argument"

finish
