// Registration of the scene classes with ClassDB, and of the project
// settings they read.
#pragma once

void register_scene_types();
void unregister_scene_types();
