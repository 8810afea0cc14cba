// The scene layer's side of the multiplayer object: how it finds nodes by
// path below its root, and reads their network masters and rpc modes.
#pragma once

// Installed by register_scene_types. It holds no state and lives as long as
// the process, so it stays installed: node classes stay registered across a
// scene-type teardown too, and the two must not disagree.
void install_node_multiplayer_access();
