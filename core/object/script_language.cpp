/*
 * Supplies the fallback behaviour of script instances and keeps two process-wide tables in
 * ScriptServer: an array of registered languages and a map of named script classes. Languages are
 * registered first; init_languages then loads the class map from the project settings and starts
 * each language. finish_languages stops them, drops the map and sets the flag that makes Reference
 * stop notifying bindings. The map is created by the first accepted add_global_class, so a null
 * pointer stands for an empty registry.
 */
#include "core/object/script_language.h"

#include "core/config/project_settings.h"
#include "core/object/class_db.h"

/* Script */

void Script::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("can_instance"), &Script::can_instance);
	ClassDB::bind_method(ZV_METHOD("instance_has", "base_object"), &Script::instance_has);
	ClassDB::bind_method(ZV_METHOD("has_source_code"), &Script::has_source_code);
	ClassDB::bind_method(ZV_METHOD("get_source_code"), &Script::get_source_code);
	ClassDB::bind_method(ZV_METHOD("set_source_code", "source"), &Script::set_source_code);
	ClassDB::bind_method(ZV_METHOD("reload", "keep_state"), &Script::reload, false);
	ClassDB::bind_method(ZV_METHOD("get_base_script"), &Script::get_base_script);
	ClassDB::bind_method(ZV_METHOD("get_instance_base_type"), &Script::get_instance_base_type);
	ClassDB::bind_method(ZV_METHOD("has_script_signal", "signal_name"), &Script::has_script_signal);
	ClassDB::bind_method(ZV_METHOD("is_tool"), &Script::is_tool);

	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::STRING, "source_code", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL), "set_source_code", "get_source_code");
}

/* ScriptInstance */

ScriptInstance::~ScriptInstance() {
}

void ScriptInstance::get_property_state(List<Pair<StringName, Variant>> &r_state) {
	List<PropertyInfo> pinfo;
	get_property_list(&pinfo);
	for (const List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		Pair<StringName, Variant> p;
		p.first = E->get().name;
		if (get(p.first, p.second)) {
			r_state.push_back(p);
		}
	}
}

Variant ScriptInstance::call(const StringName &p_method, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	Variant::CallError ce;
	// Counting stops at the first Nil: arguments 1, Nil, 3 reach the method as 1 alone.
	return call(p_method, argptrs, zv_args_count_until_nil(argptrs), ce);
}

void ScriptInstance::call_multilevel(const StringName &p_method, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	call_multilevel(p_method, argptrs, zv_args_count_until_nil(argptrs));
}

// A language without script inheritance has one level: the plain call.
void ScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce);
}

void ScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	// With a single level, base first and most derived first are the same call.
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce);
}

/* ScriptServer: languages */

ScriptLanguage *ScriptServer::get_language(int p_idx) {
	FAIL_INDEX_V(p_idx, _language_count, nullptr);
	return _languages[p_idx];
}

void ScriptServer::register_language(ScriptLanguage *p_language) {
	FAIL_NULL(p_language);
	FAIL_COND(_language_count >= MAX_LANGUAGES);
	for (int i = 0; i < _language_count; i++) {
		// A language listed twice would be started, finished and called each frame twice, and
		// unregister_language would remove only one of its entries.
		FAIL_COND(_languages[i] == p_language);
	}
	_languages[_language_count++] = p_language;
}

void ScriptServer::unregister_language(ScriptLanguage *p_language) {
	for (int i = 0; i < _language_count; i++) {
		if (_languages[i] == p_language) {
			_language_count--;
			// Closing the gap keeps the valid entries at 0 to _language_count - 1. Removing B from
			// A, B, C moves C from index 2 to 1, so an index kept from before may name another
			// language.
			for (int j = i; j < _language_count; j++) {
				_languages[j] = _languages[j + 1];
			}
			_languages[_language_count] = nullptr;
			return;
		}
	}
}

void ScriptServer::init_languages() {
	// Clears first, so that a second run does not keep classes that have left the setting.
	remove_global_classes();
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (ps && ps->has_setting("_global_script_classes")) {
		Array script_classes = ps->get("_global_script_classes");
		for (int i = 0; i < script_classes.size(); i++) {
			Dictionary c = script_classes[i];
			if (!c.has("class") || !c.has("language") || !c.has("path") || !c.has("base")) {
				continue;
			}
			add_global_class(c["class"], c["base"], c["language"], c["path"]);
		}
	}
	// The classes are in place and the flag is cleared before the first init runs, so init code
	// can look classes up and reference counting reaches the bindings.
	languages_finished = false;
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->init();
	}
}

void ScriptServer::finish_languages() {
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->finish();
	}
	remove_global_classes();
	// Set last, so references dropped inside a finish call still notify the bindings.
	languages_finished = true;
}

void ScriptServer::frame() {
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->frame();
	}
}

/* ScriptServer: global classes */

bool ScriptServer::_global_chain_reaches(const StringName &p_base, const StringName &p_class) {
	// If A is stored with base B, adding B with base A starts the walk at A, steps to B and
	// returns true.
	if (!global_classes) {
		return false;
	}
	StringName at = p_base;
	// Each step moves to another entry; more steps than entries is a cycle
	// that does not pass through p_class, which is not this entry's doing.
	for (int steps = 0; steps <= global_classes->size(); steps++) {
		if (at == p_class) {
			return true;
		}
		const GlobalScriptClass *g = global_classes->getptr(at);
		if (!g) {
			return false;
		}
		at = g->base;
	}
	return false;
}

void ScriptServer::add_global_class(const StringName &p_class, const StringName &p_base, const StringName &p_language, const String &p_path) {
	// The name test is separate because the walk returns false while there is no map, which would
	// let a first class based on itself through.
	FAIL_COND_MSG(p_class == p_base || _global_chain_reaches(p_base, p_class), "Cyclic inheritance in script class '" + String(p_class) + "'.");
	if (!global_classes) {
		typedef HashMap<StringName, GlobalScriptClass> ClassMap;
		global_classes = znew(ClassMap);
	}
	GlobalScriptClass g;
	g.language = p_language;
	g.path = p_path;
	g.base = p_base;
	global_classes->set(p_class, g);
}

void ScriptServer::remove_global_class(const StringName &p_class) {
	if (global_classes) {
		global_classes->erase(p_class);
	}
}

void ScriptServer::remove_global_classes() {
	if (global_classes) {
		zdelete(global_classes);
		global_classes = nullptr;
	}
}

bool ScriptServer::is_global_class(const StringName &p_class) {
	return global_classes && global_classes->has(p_class);
}

StringName ScriptServer::get_global_class_language(const StringName &p_class) {
	// is_global_class is false without a map too, so the lookup below has both a map and an entry.
	FAIL_COND_V(!is_global_class(p_class), StringName());
	return global_classes->get(p_class).language;
}

String ScriptServer::get_global_class_path(const String &p_class) {
	FAIL_COND_V(!is_global_class(p_class), String());
	return global_classes->get(p_class).path;
}

StringName ScriptServer::get_global_class_base(const String &p_class) {
	FAIL_COND_V(!is_global_class(p_class), String());
	return global_classes->get(p_class).base;
}

StringName ScriptServer::get_global_class_native_base(const String &p_class) {
	FAIL_COND_V(!is_global_class(p_class), String());
	// With C based on B, B on A and A on Node, a query for C starts at B, moves to A and then to
	// Node, which the map lacks, so Node is returned.
	StringName base = global_classes->get(p_class).base;
	// add_global_class keeps the chains acyclic; the bound is a second guard.
	for (int steps = 0; steps <= global_classes->size() && global_classes->has(base); steps++) {
		base = global_classes->get(base).base;
	}
	return base;
}

void ScriptServer::get_global_class_list(List<StringName> *r_global_classes) {
	if (!global_classes) {
		return;
	}
	Vector<StringName> names;
	for (const StringName *K = global_classes->next(nullptr); K; K = global_classes->next(K)) {
		names.push_back(*K);
	}
	// The map is not walked in name order, so the names are gathered and sorted before the first
	// is appended; entries already in the caller's list stay in front, unsorted.
	names.sort_custom<StringName::AlphCompare>();
	for (int i = 0; i < names.size(); i++) {
		r_global_classes->push_back(names[i]);
	}
}
