// Start-up and shutdown of the resource framework: its classes, the import
// redirector and the script-facing loader and saver singletons.
#pragma once

void register_resource_types();
void unregister_resource_types();
// Whether the framework is up: layers above add their formats only then.
bool are_resource_types_registered();
