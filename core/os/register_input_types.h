// Registers the input event classes, InputMap and Input with ClassDB and
// gives the text notation its key names. Creates no objects.
#pragma once

void register_input_types();
void unregister_input_types();
