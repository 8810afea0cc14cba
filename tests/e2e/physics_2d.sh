# 2D physics nodes seen from a project: a floor, a ball built by a script and
# a crate from a scene file fall, come to rest and sleep; an area they pass
# through reports each body once; the bodies' contact monitors report the
# floor once each; a kinematic walker falls, lands and walks along the floor.
# Then queries from a script: a concave polygon from a scene file answering
# rays, shape probes and a body's test motion, a body integrating itself in _integrate_forces and
# querying the space from there (a derived script's override replacing it),
# and an area's sideways gravity.
# The same runs under each physics thread model (set by an override file in
# a copy of the project) gives the same output.
source "$(dirname "$0")/lib.sh"
set -e

banner() { # strips the two banner lines every run starts with
	printf '%s\n' "$OUT" | sed '1,2d'
}

for model in 0 1 2; do
	project="$WORK/physics_2d_model_$model"
	cp -r "$E2E_DIR/projects/physics_2d" "$project"
	printf '[physics]\n\n2d/thread_model=%s\n' "$model" >"$project/override.cfg"
	run_zarvo --path "$project" --script world.zv --fixed-fps 60
	expect_status 0 "physics world, thread model $model: quit()"
	OUT=$(banner)
	expect_out 'Ball rests on the floor: True, asleep: True, x kept: True
Crate rests on the floor: True, asleep: True, x kept: True
area body_entered Ball x1
area body_entered Crate x1
touched Ball>Floor x1
touched Crate>Floor x1
walker on floor: True, stands at 182: True, walked 120: True, floor frames > 200: True
ball fell asleep once: True, crate: True' "physics world output, thread model $model"

	run_zarvo --path "$project" --script queries.zv --fixed-fps 60
	expect_status 0 "physics queries, thread model $model: quit()"
	OUT=$(banner)
	expect_out 'ray hits Cup at y 220 facing (0, -1)
beside the notch at y 160
probe in the notch hits 0; in the wall 1
the server'"'"'s state finds Cup around a point in the wall, shape 2
the ball swept down the notch stops: True on Cup facing (0, -1) within a pixel of the floor: True
floater climbed 29: True, x kept: True, integrated every frame: True, saw the cup each time: True, saw the ball: True
sitter stayed: True, its override ran alone: True
ball pushed sideways: True, not falling: True' "physics queries output, thread model $model"
done

finish
