/*
 * Start-up and exit hooks for input: registration hands ClassDB the event classes, InputMap and
 * Input, then installs the key-name lookup that VariantParser calls; unregistration takes back
 * only that lookup.
 */
#include "core/os/register_input_types.h"

#include "core/object/class_db.h"
#include "core/os/input_map.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/io/variant_parser.h"

// Adapter with the signature that set_keycode_lookup_func takes; the parser holds its address
// until unregister_input_types clears it.
static int64_t lookup_keycode(const String &p_name) {
	return find_keycode(p_name);
}

void register_input_types() {
	ClassDB::register_virtual_class<InputEvent>();
	ClassDB::register_virtual_class<InputEventWithModifiers>();
	ClassDB::register_class<InputEventKey>();
	ClassDB::register_virtual_class<InputEventMouse>();
	ClassDB::register_class<InputEventMouseButton>();
	ClassDB::register_class<InputEventMouseMotion>();
	ClassDB::register_class<InputEventJoypadButton>();
	ClassDB::register_class<InputEventJoypadMotion>();
	ClassDB::register_class<InputEventAction>();

	ClassDB::register_virtual_class<InputMap>();
	ClassDB::register_virtual_class<Input>();

	VariantParser::set_keycode_lookup_func(&lookup_keycode);
}

void unregister_input_types() {
	VariantParser::set_keycode_lookup_func(nullptr);
}
