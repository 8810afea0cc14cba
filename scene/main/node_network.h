// The scene layer's side of the multiplayer object: how it finds nodes by
// path below its root, and reads their network masters and rpc modes.
#pragma once

// Installed by register_scene_types and removed by unregister_scene_types.
void install_node_multiplayer_access();
void remove_node_multiplayer_access();
