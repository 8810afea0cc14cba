// Registration of the core classes with ClassDB, and their teardown at exit.
// Later layers register their own classes after these.
#pragma once

void register_core_types();
// Frees the class registry and reports the objects still alive.
void unregister_core_types();
