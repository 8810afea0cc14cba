// Start-up and shutdown of the script language: its classes, the language
// object registered with the ScriptServer, and the loader and saver of its
// files.
#pragma once

void register_zvscript_types();
void unregister_zvscript_types();
