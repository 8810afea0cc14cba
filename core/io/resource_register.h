// Start-up and shutdown of the resource framework: its classes, the import
// redirector, the script-facing loader and saver singletons and the hook
// through which text values load Resource("path") references.
#pragma once

void register_resource_types();
void unregister_resource_types();
