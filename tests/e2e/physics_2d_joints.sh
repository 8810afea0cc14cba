# Joint nodes from a scene file: a pin holds a pendulum at its length, a
# groove carries a slider along its line to the end, a damped spring holds a
# weight where its pull meets gravity; a joint whose path leads nowhere binds
# nothing (with a warning), and a pin outlives the body it bound.
source "$(dirname "$0")/lib.sh"
set -e

run_zarvo --path "$E2E_DIR/projects/physics_2d" --script joints.zv --fixed-fps 60
expect_status 0 "physics joints: quit()"
expect_contains "WARNING: _update_joint: A joint's node_a and node_b must lead to two different physics bodies; it binds nothing." "loose joint warning"
OUT=$(printf '%s\n' "$OUT" | sed '1,2d' | grep -v '^WARNING: \|^   At: ')
expect_out 'pin holds the bob at 100: True, swung through the bottom: True
groove keeps the slider on its line: True, stopped at the end: True
spring holds the weight at 104.9: True
pin kind: True, groove: True
collisions off by default: True
then: False
loose joint binds nothing: True
spring stiffness reaches the server: True
joints made by a script: True
after the bob is freed the pin still answers: True' "physics joints output"
finish
