#include "core/register_core_types.h"

#include "core/class_db.h"
#include "core/func_ref.h"
#include "core/os/main_loop.h"
#include "core/reference.h"
#include "core/script_language.h"

void register_core_types() {
	ClassDB::register_class<Object>();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<WeakRef>();
	ClassDB::register_class<FuncRef>();
	ClassDB::register_virtual_class<Script>();
	ClassDB::register_class<MainLoop>();
}

void unregister_core_types() {
	ClassDB::cleanup_defaults();
	ObjectDB::cleanup();
	ClassDB::cleanup();
}
