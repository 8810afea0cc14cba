// The optional parts built into this runtime (the script language, ...),
// registered after the scene types and unregistered before them.
#pragma once

void register_module_types();
void unregister_module_types();
