# Running a project from a pack: --main-pack with a pack that holds the
# project file, the pack's override.cfg beside it, and a damaged pack that
# must fail start-up with status 255.
source "$(dirname "$0")/lib.sh"
set -e

# make_pack <out> <pack path> <file> [<pack path> <file>...]: writes a pack
# byte for byte (header, directory, data right after it). With APPEND=1 the
# pack goes after what <out> already holds, its offsets counted from the
# start of <out>, and the trailer (pack size, magic) ends the file.
make_pack() {
	APPEND=${APPEND:-0} python3 - "$@" <<'PY'
import os, struct, sys
out, rest = sys.argv[1], sys.argv[2:]
append = os.environ["APPEND"] == "1"
base = os.path.getsize(out) if append else 0
entries = [(rest[i].encode(), open(rest[i + 1], "rb").read()) for i in range(0, len(rest), 2)]
header = b"ZVPC" + struct.pack("<4I", 1, 3, 2, 2) + b"\0" * 64
dir_size = 4 + sum(4 + len(p) + 8 + 8 + 16 for p, _ in entries)
at = base + len(header) + dir_size
directory = struct.pack("<I", len(entries))
data = b""
for path, body in entries:
    directory += struct.pack("<I", len(path)) + path + struct.pack("<QQ", at + len(data), len(body)) + b"\0" * 16
    data += body
pack = header + directory + data
with open(out, "ab" if append else "wb") as f:
    f.write(pack)
    if append:
        f.write(struct.pack("<Q", len(pack)) + b"ZVPC")
PY
}

mkdir -p "$WORK/src"
cat >"$WORK/src/project.zarvo" <<'PROJECT'
config_version=4

[application]

config/name="Packed"
run/main_scene="res://main.tscn"
run/main_loop_type="MainLoop"
PROJECT
printf 'not read' >"$WORK/src/main.tscn"

mkdir -p "$WORK/dist"
make_pack "$WORK/dist/game.pck" res://project.zarvo "$WORK/src/project.zarvo" res://main.tscn "$WORK/src/main.tscn"

# No loose project in the working directory: everything comes from the pack.
run_zarvo --main-pack "$WORK/dist/game.pck" -q
expect_status 0 "project from --main-pack"

# override.cfg beside the pack applies over the packed settings.
printf '[application]\nrun/main_scene=""\n' >"$WORK/dist/override.cfg"
run_zarvo --main-pack "$WORK/dist/game.pck" -q
expect_status 255 "override.cfg beside the main pack"
expect_out "Error: Can't run project: no main scene defined." "override.cfg beside the main pack"
rm "$WORK/dist/override.cfg"

# A pack whose directory runs past the end of the file.
head -c 120 "$WORK/dist/game.pck" >"$WORK/dist/cut.pck"
run_zarvo --main-pack "$WORK/dist/cut.pck" -q
expect_status 255 "truncated main pack"
expect_contains "Error: Couldn't load project data at path \"" "truncated main pack"

printf 'ZVPX not a pack at all' >"$WORK/dist/bad.pck"
run_zarvo --main-pack "$WORK/dist/bad.pck" -q
expect_status 255 "main pack with a wrong magic"

run_zarvo --main-pack "$WORK/dist/missing.pck" -q
expect_status 255 "missing main pack"

# A game shipped as one file: the pack appended to a copy of the executable
# is found with no argument at all (the working directory holds no project).
cp "$ZARVO" "$WORK/dist/game"
APPEND=1 make_pack "$WORK/dist/game" res://project.zarvo "$WORK/src/project.zarvo"
ZARVO="$WORK/dist/game" run_zarvo -q
expect_status 0 "pack appended to the executable"

# The same with a pack named after the executable beside it.
cp "$ZARVO" "$WORK/dist/server.x86_64"
make_pack "$WORK/dist/server.pck" res://project.zarvo "$WORK/src/project.zarvo"
ZARVO="$WORK/dist/server.x86_64" run_zarvo -q
expect_status 0 "pack beside the executable"

finish
