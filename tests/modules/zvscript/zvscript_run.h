// Test harness: parse and compile a source, instance it on a fresh object
// and call its functions.
#pragma once

#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_compiler.h"
#include "modules/zvscript/zvscript_parser.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// The value methods, the scene classes and a language holding the globals
// the test scripts use, set up once per suite.
class ZVScriptTest : public testing::Test {
	static inline bool registered_methods = false;
	static inline bool registered_scene = false;
	static inline ZVScriptLanguage *language = nullptr;

protected:
	static void SetUpTestSuite() {
		if (!Variant::has_method(Variant::STRING, "length")) {
			Variant::register_variant_methods();
			registered_methods = true;
		}
		if (!ClassDB::class_exists("Node")) {
			register_scene_types();
			registered_scene = true;
		}
		ClassDB::register_class<ZVScriptFunctionState>();
		ClassDB::register_class<ZVScriptNativeClass>();
		ClassDB::register_class<ZVScript>();
		if (!ZVScriptLanguage::get_singleton()) {
			language = znew(ZVScriptLanguage);
		}
		ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
		for (const char *name : { "Node", "Reference", "Resource", "Object" }) {
			if (!lang->get_global_map().has(name)) {
				lang->add_global(name, Ref<ZVScriptNativeClass>(znew(ZVScriptNativeClass(name))));
			}
		}
	}
	static void TearDownTestSuite() {
		if (language) {
			zdelete(language);
			language = nullptr;
		}
		if (registered_scene) {
			unregister_scene_types();
			registered_scene = false;
		}
		if (registered_methods) {
			Variant::unregister_variant_methods();
			registered_methods = false;
		}
	}
};

// One compiled source; valid() when it parsed and compiled.
struct ZVScriptRun {
	ZVScriptParser parser;
	Ref<ZVScript> script;
	Error err = OK;
	String error;
	int error_line = 0;

	explicit ZVScriptRun(const char *p_source) {
		script = Ref<ZVScript>(znew(ZVScript));
		err = parser.parse(String::utf8(p_source));
		if (err != OK) {
			error = parser.get_error();
			error_line = parser.get_error_line();
			return;
		}
		ZVScriptCompiler compiler;
		err = compiler.compile(&parser, script.ptr());
		error = compiler.get_error();
		error_line = compiler.get_error_line();
		script->valid = err == OK;
	}

	bool valid() const { return err == OK; }

	// An object of the script's native class carrying an instance, or null.
	Object *instance() {
		if (!valid()) {
			return nullptr;
		}
		Ref<ZVScriptNativeClass> nc = script->get_root_native();
		Object *owner = nc.is_valid() ? ClassDB::instance(nc->get_name()) : nullptr;
		if (!owner) {
			return nullptr;
		}
		if (!script->instance_create(owner)) {
			zdelete(owner);
			return nullptr;
		}
		return owner;
	}

	// Calls p_method on a fresh instance that is freed afterwards.
	Variant call(const char *p_method, std::initializer_list<Variant> p_args = {}, Variant::CallError *r_err = nullptr) {
		Object *owner = instance();
		if (!owner) {
			return Variant();
		}
		Variant r = call_on(owner, p_method, p_args, r_err);
		free_owner(owner);
		return r;
	}

	static Variant call_on(Object *p_owner, const char *p_method, std::initializer_list<Variant> p_args = {}, Variant::CallError *r_err = nullptr) {
		const Variant *ptrs[8];
		int n = 0;
		for (const Variant &a : p_args) {
			ptrs[n++] = &a;
		}
		Variant::CallError err;
		Variant r = p_owner->call(p_method, ptrs, n, err);
		if (r_err) {
			*r_err = err;
		}
		return r;
	}

	static void free_owner(Object *p_owner) {
		if (!Object::cast_to<Reference>(p_owner)) {
			zdelete(p_owner);
			return;
		}
		// A Reference made without a handle: one handle takes and drops it.
		Ref<Reference> hold(static_cast<Reference *>(p_owner));
	}

	// The dump of one compiled function.
	std::string dump(const char *p_function) const {
		const Map<StringName, ZVScriptFunction *>::Element *E = script->member_functions.find(p_function);
		return E ? std::string(E->get()->dump().utf8().get_data()) : std::string("(no function)");
	}
};

#define ASSERT_COMPILES(m_run) ASSERT_TRUE((m_run).valid()) << (m_run).error.utf8().get_data() << " at line " << (m_run).error_line
