/*
 * Publishes the core objects to scripts by adding them to the Engine under fixed names. Four
 * wrappers are created and owned here through file-level pointers; the other objects come from
 * their own get_singleton() and are just listed. Registration enters the classes in ClassDB before
 * it makes the objects, and unregister_core_singletons undoes the wrapper part.
 */
#include "core/bind/core_singletons.h"

#include "core/bind/marshalls.h"
#include "core/bind/script_engine.h"
#include "core/bind/script_json.h"
#include "core/bind/script_os.h"
#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/ip.h"
#include "core/io/resource_bind.h"
#include "core/object/class_db.h"
#include "core/os/input.h"
#include "core/os/input_map.h"

namespace {

_OS *os_wrapper = nullptr;
_Engine *engine_wrapper = nullptr;
_ClassDB *class_db_wrapper = nullptr;
_JSON *json_wrapper = nullptr;

void add_singleton(const char *p_name, Object *p_object) {
	Engine *engine = Engine::get_singleton();
	// A null object is skipped, and a name already taken keeps its first object, so a repeated
	// registration adds nothing.
	if (!engine || !p_object || engine->has_singleton(p_name)) {
		return;
	}
	engine->add_singleton(Engine::Singleton(p_name, p_object));
}

} // namespace

void register_core_bind_types() {
	ClassDB::register_class<_OS>();
	ClassDB::register_class<_Engine>();
	ClassDB::register_class<_ClassDB>();
	ClassDB::register_class<JSONParseResult>();
	ClassDB::register_class<_JSON>();
}

void register_core_singletons() {
	register_core_bind_types();
	// os_wrapper stands for all four, which are created and freed together.
	if (!os_wrapper) {
		os_wrapper = znew(_OS);
		engine_wrapper = znew(_Engine);
		class_db_wrapper = znew(_ClassDB);
		json_wrapper = znew(_JSON);
	}

	add_singleton("ProjectSettings", ProjectSettings::get_singleton());
	add_singleton("IP", IP::get_singleton());
	add_singleton("ResourceLoader", _ResourceLoader::get_singleton());
	add_singleton("ResourceSaver", _ResourceSaver::get_singleton());
	add_singleton("OS", os_wrapper);
	add_singleton("Engine", engine_wrapper);
	add_singleton("ClassDB", class_db_wrapper);
	add_singleton("Marshalls", Marshalls::get_singleton());
	add_singleton("JSON", json_wrapper);
	add_singleton("Input", Input::get_singleton());
	add_singleton("InputMap", InputMap::get_singleton());
}

void unregister_core_singletons() {
	if (!os_wrapper) {
		return;
	}
	// The names are removed before the objects are freed, so the Engine is not left with pointers
	// to deleted wrappers.
	if (Engine *engine = Engine::get_singleton()) {
		engine->remove_singleton("OS");
		engine->remove_singleton("Engine");
		engine->remove_singleton("ClassDB");
		engine->remove_singleton("JSON");
	}
	zdelete(os_wrapper);
	zdelete(engine_wrapper);
	zdelete(class_db_wrapper);
	zdelete(json_wrapper);
	// Null pointers let a later register_core_singletons build new wrappers.
	os_wrapper = nullptr;
	engine_wrapper = nullptr;
	class_db_wrapper = nullptr;
	json_wrapper = nullptr;
}
