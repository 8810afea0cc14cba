# Script programs: every projects/script_programs/NAME.zv runs as the main
# loop and must print NAME.out (banner lines aside) and exit with 0, or with
# the number in NAME.status when that file exists.
source "$(dirname "$0")/lib.sh"
set -e

PROJECT="$E2E_DIR/projects/script_programs"
for script in "$PROJECT"/*.zv; do
	name=$(basename "$script" .zv)
	status=0
	[ -f "$PROJECT/$name.status" ] && status=$(cat "$PROJECT/$name.status")
	run_zarvo --path "$PROJECT" --script "$name.zv"
	expect_status "$status" "$name"
	OUT=$(printf '%s\n' "$OUT" | sed '1,2d')
	expect_out "$(cat "$PROJECT/$name.out")" "$name"
done

finish
