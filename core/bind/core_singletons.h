// The core objects scripts reach by name: "ProjectSettings", "IP",
// "ResourceLoader", "ResourceSaver", "OS", "Engine", "ClassDB", "Marshalls",
// "Input", "InputMap" and "JSON", each added as an engine singleton so that
// every script language publishes it among its globals.
//
// The wrapper classes register with the other core classes; the objects are
// made later in start-up, once the platform has created the input state.
#pragma once

// Enters _OS, _Engine, _ClassDB and _JSON in ClassDB (with the core classes).
void register_core_bind_types();
// Creates the wrappers and adds every core singleton that exists to the
// Engine; a name already present is left as it is.
void register_core_singletons();
// Takes the wrappers' names out of the Engine and frees them.
void unregister_core_singletons();
