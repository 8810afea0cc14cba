// ZVScriptLanguage: the language singleton. init() fills the globals the
// compiler resolves names against, in a fixed order (engine constants, the
// float constants, classes, singletons; autoloads come later from the
// start-up), and connects the parser and the built-in functions to the
// script layer. The script encryption key is read here too, once, from the
// deployment's environment.
#include "modules/zvscript/zvscript.h"

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/math/math_defs.h"
#include "core/object/class_db.h"
#include "core/object/global_constants.h"
#include "core/object/script_debugger.h"
#include "core/os/thread.h"
#include "core/os/os.h"
#include "modules/zvscript/zvscript_function.h"
#include "modules/zvscript/zvscript_functions.h"
#include "modules/zvscript/zvscript_parser.h"

#include <cmath>
#include <limits>

// Set by the first constructor and cleared by that object's destructor. Hooks and debug code can
// run outside that span, so they test it for null before use.
ZVScriptLanguage *ZVScriptLanguage::singleton = nullptr;

namespace {

// Two overloads differ in constness: this one gives a pointer the caller may change. A plain
// Script * argument prefers the const overload below, because adding const is a closer match than
// converting to the base Object, so a caller that needs a mutable class converts to Object *
// first.
ZVScript *as_zvscript(Object *p_object) {
	return Object::cast_to<ZVScript>(p_object);
}

const ZVScript *as_zvscript(const Script *p_script) {
	// The const is cast away for the lookup alone; the result is const again, so callers of this
	// overload can't modify the class by accident.
	return Object::cast_to<ZVScript>(const_cast<Script *>(p_script));
}

// What the parser asks of the script layer while it checks types.
struct ParserHooks {
	static String get_global_class_path(const StringName &p_name) {
		// Membership is asked first, so an unknown name gives an empty path without the path
		// lookup being made.
		return ScriptServer::is_global_class(p_name) ? ScriptServer::get_global_class_path(p_name) : String();
	}
	// The language's globals by name; with this answered the parser also
	// reports names that are declared nowhere.
	static bool get_global_constant(const StringName &p_name, Variant *r_value) {
		ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
		const Map<StringName, int>::Element *E = lang ? lang->get_global_map().find(p_name) : nullptr;
		// An index outside the array counts as an unknown name, so a map entry without a matching
		// slot is not read. r_value is left untouched on every false return.
		if (!E || E->get() < 0 || E->get() >= lang->get_global_array_size()) {
			return false;
		}
		*r_value = lang->get_global_array()[E->get()];
		return true;
	}
	static bool is_script_valid(const Ref<Script> &p_script) {
		// Two different tests share one name: the first asks whether the reference holds an
		// object, the second asks the script itself. The order matters, since the second call goes
		// through the pointer.
		return p_script.is_valid() && p_script->is_valid();
	}
	static bool is_zvscript(const Ref<Script> &p_script) {
		return as_zvscript(p_script.ptr()) != nullptr;
	}
	static Ref<Script> get_base_script(const Ref<Script> &p_script) {
		return p_script.is_valid() ? p_script->get_base_script() : Ref<Script>();
	}
	// Looks in this one class and not in its bases, unlike get_member_type and
	// get_function_signature, which climb the chain themselves. A constant is found before an
	// inner class of the same name.
	static bool get_constant(const Ref<Script> &p_script, const StringName &p_name, Variant *r_value) {
		const ZVScript *s = as_zvscript(p_script.ptr());
		if (!s) {
			return false;
		}
		if (const Map<StringName, Variant>::Element *E = s->constants.find(p_name)) {
			*r_value = E->get();
			return true;
		}
		if (const Map<StringName, Ref<ZVScript>>::Element *E = s->subclasses.find(p_name)) {
			*r_value = E->get();
			return true;
		}
		return false;
	}
	// Translates the compiler's type record into the parser's. The kinds belong to two separate
	// enums, so they are mapped case by case rather than cast; a kind added to one of them needs a
	// case here, or the result keeps the default kind.
	static ZVScriptParser::DataType to_parser_type(const ZVScriptDataType &p_type) {
		ZVScriptParser::DataType dt;
		dt.has_type = p_type.has_type;
		switch (p_type.kind) {
			case ZVScriptDataType::BUILTIN:
				dt.kind = ZVScriptParser::DataType::BUILTIN;
				break;
			case ZVScriptDataType::NATIVE:
				dt.kind = ZVScriptParser::DataType::NATIVE;
				break;
			case ZVScriptDataType::SCRIPT:
				dt.kind = ZVScriptParser::DataType::SCRIPT;
				break;
			case ZVScriptDataType::ZVSCRIPT:
				dt.kind = ZVScriptParser::DataType::ZVSCRIPT;
				break;
		}
		dt.builtin_type = p_type.builtin_type;
		dt.native_type = p_type.native_type;
		dt.script_type = p_type.script_type;
		return dt;
	}
	// Climbs from the class to its bases and stops at the first hit, so the most derived
	// declaration decides the type. When the script is not a ZVScript the loop has nothing to walk
	// and the answer is false.
	static bool get_member_type(const Ref<Script> &p_script, const StringName &p_name, ZVScriptParser::DataType *r_type) {
		for (const ZVScript *s = as_zvscript(p_script.ptr()); s; s = s->_base) {
			if (const Map<StringName, ZVScript::MemberInfo>::Element *E = s->member_indices.find(p_name)) {
				*r_type = to_parser_type(E->get().data_type);
				return true;
			}
		}
		return false;
	}
	// Reports the nearest definition, so an override hides the base version with its whole
	// signature. Arguments are appended to r_args without clearing it, so the caller has to pass
	// an empty vector. All three outputs are written only when the function is found.
	static bool get_function_signature(const Ref<Script> &p_script, const StringName &p_name, ZVScriptParser::DataType *r_return, Vector<ZVScriptParser::DataType> *r_args, int *r_default_count) {
		for (const ZVScript *s = as_zvscript(p_script.ptr()); s; s = s->_base) {
			const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_name);
			if (!E) {
				// The loop step moves on to the base class, so a function inherited over several
				// levels is still found.
				continue;
			}
			const ZVScriptFunction *f = E->get();
			*r_return = to_parser_type(f->get_return_type());
			for (int i = 0; i < f->get_argument_count(); i++) {
				r_args->push_back(to_parser_type(f->get_argument_type(i)));
			}
			*r_default_count = f->get_default_argument_count();
			return true;
		}
		return false;
	}
};

// What the built-in functions reach inside the language.
class ZVScriptAccess : public ZVScriptFunctions::ScriptAccess {
public:
	Array get_stack() const override {
		// The interpreter keeps no call stack, so there are no levels.
		return Array();
	}
	Script *cast_to_script(Object *p_object) const override {
		return as_zvscript(p_object);
	}
	Variant instance_new(Script *p_script, Variant::CallError &r_error) const override {
		// The conversion to Object * selects the mutable overload; passing p_script as it is would
		// give a const class, on which the result could not be stored in s.
		ZVScript *s = as_zvscript((Object *)p_script);
		if (!s) {
			r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
			return Variant();
		}
		// Goes through the same "new" entry as a script's own call, with no arguments.
		// Construction failures reach the caller through r_error.
		return s->call("new", nullptr, 0, r_error);
	}
	Script *get_owner_script(const Script *p_script) const override {
		const ZVScript *s = as_zvscript(p_script);
		return s ? s->_owner : nullptr;
	}
	StringName get_inner_class_name(const Script *p_script) const override {
		const ZVScript *s = as_zvscript(p_script);
		return s ? s->name : StringName();
	}
	Ref<Script> get_inner_class(const Script *p_script, const StringName &p_name) const override {
		const ZVScript *s = as_zvscript(p_script);
		if (!s) {
			return Ref<Script>();
		}
		const Map<StringName, Ref<ZVScript>>::Element *E = s->subclasses.find(p_name);
		return E ? Ref<Script>(E->get()) : Ref<Script>();
	}
	String get_script_path(const Script *p_script) const override {
		const ZVScript *s = as_zvscript(p_script);
		return s ? s->get_path() : String();
	}
	void get_member_names(const Script *p_script, Vector<StringName> &r_names) const override {
		const ZVScript *s = as_zvscript(p_script);
		if (!s) {
			return;
		}
		// The map is walked in key order, not in member order, so each name is first put at its
		// own index and then read out in sequence. With hp at index 0 and ammo at index 1 the
		// result is hp, ammo, whichever of them the map yields first.
		Vector<StringName> by_index;
		// If the buffer can't be allocated, r_names stays as it was passed in.
		if (by_index.resize(s->member_indices.size()) != OK) {
			return;
		}
		for (const Map<StringName, ZVScript::MemberInfo>::Element *E = s->member_indices.front(); E; E = E->next()) {
			// An index outside the buffer is skipped instead of written. The slot it leaves
			// unfilled still comes out below, as an empty name, so later names keep their
			// positions.
			if (E->get().index >= 0 && E->get().index < by_index.size()) {
				by_index.write(E->get().index) = E->key();
			}
		}
		for (int i = 0; i < by_index.size(); i++) {
			r_names.push_back(by_index[i]);
		}
	}
	bool get_member(const ScriptInstance *p_instance, const StringName &p_name, Variant &r_value) const override {
		const ZVScriptInstance *si = as_instance(p_instance);
		if (!si) {
			return false;
		}
		const Map<StringName, ZVScript::MemberInfo>::Element *E = si->script->member_indices.find(p_name);
		// The index comes from the class and the slots from the instance, so it is checked against
		// this instance's own array before the read. set_member applies the same test before it
		// writes.
		if (!E || E->get().index < 0 || E->get().index >= si->members.size()) {
			return false;
		}
		r_value = si->members[E->get().index];
		return true;
	}
	bool set_member(ScriptInstance *p_instance, const StringName &p_name, const Variant &p_value) const override {
		ZVScriptInstance *si = const_cast<ZVScriptInstance *>(as_instance(p_instance));
		if (!si) {
			return false;
		}
		const Map<StringName, ZVScript::MemberInfo>::Element *E = si->script->member_indices.find(p_name);
		if (!E || E->get().index < 0 || E->get().index >= si->members.size()) {
			return false;
		}
		// Stores straight into the slot: no setter runs and no conversion to the member's declared
		// type takes place here.
		si->members.write(E->get().index) = p_value;
		return true;
	}

private:
	static const ZVScriptInstance *as_instance(const ScriptInstance *p_instance) {
		// static_cast checks nothing at run time, so the instance's language is compared first. A
		// null instance or one of another language gives null, which get_member and set_member
		// turn into false.
		if (!p_instance || const_cast<ScriptInstance *>(p_instance)->get_language() != ZVScriptLanguage::get_singleton()) {
			return nullptr;
		}
		return static_cast<const ZVScriptInstance *>(p_instance);
	}
};

// Has static storage, so the pointer that init() hands to the built-in functions stays valid until
// finish() withdraws it.
ZVScriptAccess script_access;

// The value of one hex digit in either case, or -1 for any other character: '7' gives 7, and 'b'
// gives 1 + 10 = 11. Callers must test for the negative value before combining digits.
int hex_digit(char32_t p_c) {
	if (p_c >= '0' && p_c <= '9') {
		return (int)(p_c - '0');
	}
	if (p_c >= 'a' && p_c <= 'f') {
		return (int)(p_c - 'a') + 10;
	}
	if (p_c >= 'A' && p_c <= 'F') {
		return (int)(p_c - 'A') + 10;
	}
	return -1;
}

} // namespace

/* Globals */

void ZVScriptLanguage::add_global(const StringName &p_name, const Variant &p_value) {
	// A known name keeps its index and only its value changes, so an index obtained earlier now
	// reaches the new value. The count stays the same on this path.
	const Map<StringName, int>::Element *E = globals.find(p_name);
	if (E) {
		global_array.write(E->get()) = p_value;
		// Writing to or growing the array can move its storage, so the raw pointer is fetched
		// again after every change. Without this it could point at a released buffer.
		_global_array = global_array.ptrw();
		return;
	}
	// The size before the push is the index the new value will get: with four globals present, the
	// fifth is stored at index 4. The push must therefore follow.
	globals[p_name] = global_array.size();
	global_array.push_back(p_value);
	_global_array = global_array.ptrw();
	_global_array_count = global_array.size();
}

void ZVScriptLanguage::add_global_constant(const StringName &p_variable, const Variant &p_value) {
	add_global(p_variable, p_value);
}

// Named globals live in a map of their own, with no array index. A repeated name replaces the
// value, whereas removing a name that is not there is reported as an error.
void ZVScriptLanguage::add_named_global_constant(const StringName &p_name, const Variant &p_value) {
	named_globals[p_name] = p_value;
}

void ZVScriptLanguage::remove_named_global_constant(const StringName &p_name) {
	FAIL_COND(!named_globals.has(p_name));
	named_globals.erase(p_name);
}

void ZVScriptLanguage::init() {
	// A "break" from the editor stops in this language.
	if (ScriptDebugger::get_singleton()) {
		ScriptDebugger::get_singleton()->set_break_language(this);
	}
	// 1. The engine's integer constants.
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
		add_global(StaticCString::create(GlobalConstants::get_global_constant_name(i)), GlobalConstants::get_global_constant_value(i));
	}
	// 2. The float constants.
	add_global("PI", Math_PI);
	add_global("TAU", Math_TAU);
	add_global("INF", std::numeric_limits<double>::infinity());
	add_global("NAN", std::numeric_limits<double>::quiet_NaN());
	// Marks the end of the constants: indices below this count are left out of
	// debug_get_globals(). With 100 distinct integer constants, the four floats take 100 to 103
	// and the count is 104. A constant added after this line would be listed as game state.
	constant_global_count = global_array.size();

	// 3. Every class; a script-facing wrapper ("_File") under its plain name,
	// unless that name is taken already.
	List<StringName> class_list;
	ClassDB::get_class_list(&class_list);
	for (const List<StringName>::Element *E = class_list.front(); E; E = E->next()) {
		String name = E->get();
		if (name.begins_with("_")) {
			name = name.substr(1, name.length() - 1);
		}
		// Here the first to claim a name keeps it, constants included. The test is needed because
		// add_global() would replace the earlier value instead of refusing.
		if (globals.has(name)) {
			continue;
		}
		// The wrapper object gets the registered class name, underscore included, while scripts
		// see the shortened one. Passing the shortened name could name a different class or none.
		Ref<ZVScriptNativeClass> nc = Ref<ZVScriptNativeClass>(znew(ZVScriptNativeClass(E->get())));
		add_global(name, nc);
	}

	// 4. The engine singletons, as the objects themselves.
	if (Engine::get_singleton()) {
		List<Engine::Singleton> singletons;
		Engine::get_singleton()->get_singletons(&singletons);
		for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
			// Singletons are added last on purpose of effect: add_global() replaces a class value
			// of the same name in its slot, so the name then yields the live object and not the
			// class.
			add_global(E->get().name, E->get().ptr);
		}
	}

	// The call-stack depth: the debugger's stack size, and the bound on
	// nested script calls (past it a call fails and the thread's script
	// frames unwind).
	if (ProjectSettings::get_singleton()) {
		// The default is registered before the setting is read below, so a project that doesn't
		// set it gets 1024.
		GLOBAL_DEF("debug/settings/zvscript/max_call_stack", 1024);
		ProjectSettings::get_singleton()->set_custom_property_info("debug/settings/zvscript/max_call_stack", PropertyInfo(Variant::INT, "debug/settings/zvscript/max_call_stack", PROPERTY_HINT_RANGE, "1024,4096,1,or_greater"));
		ZVScriptFunction::set_max_call_depth(GLOBAL_GET("debug/settings/zvscript/max_call_stack"));
	}

	// The hooks are filled in a local value and installed in one assignment, after the globals
	// exist. get_global_constant reads the map anew at each call, so autoloads added later are
	// found without installing anything again.
	ZVScriptParser::ScriptClassHooks hooks;
	hooks.get_global_class_path = &ParserHooks::get_global_class_path;
	hooks.is_script_valid = &ParserHooks::is_script_valid;
	hooks.is_zvscript = &ParserHooks::is_zvscript;
	hooks.get_base_script = &ParserHooks::get_base_script;
	hooks.get_constant = &ParserHooks::get_constant;
	hooks.get_member_type = &ParserHooks::get_member_type;
	hooks.get_function_signature = &ParserHooks::get_function_signature;
	hooks.get_global_constant = &ParserHooks::get_global_constant;
	ZVScriptParser::script_class_hooks = hooks;
	ZVScriptFunctions::set_script_access(&script_access);

	load_script_encryption_key();
}

void ZVScriptLanguage::finish() {
	// The parser and the built-in functions are disconnected first, so neither can reach the
	// globals through the hooks while they are being cleared.
	ZVScriptFunctions::set_script_access(nullptr);
	ZVScriptParser::script_class_hooks = ZVScriptParser::ScriptClassHooks();
	// The globals hold class values and singletons; none may outlive the
	// registry they name.
	globals.clear();
	global_array.clear();
	// clear() gives up the storage this pointer referred to, so the pointer and the count are
	// reset along with the array.
	_global_array = nullptr;
	_global_array_count = 0;
	constant_global_count = 0;
	named_globals.clear();
	// An empty key overwrites the stored bytes and also turns has_script_encryption_key off.
	set_script_encryption_key(Vector<uint8_t>());
}

/* The script encryption key */

void ZVScriptLanguage::load_script_encryption_key() {
	// Any earlier key is dropped first, so each early return below ends with no key set rather
	// than a stale one.
	set_script_encryption_key(Vector<uint8_t>());
	OS *os = OS::get_singleton();
	if (!os || !os->has_environment(SCRIPT_KEY_VARIABLE)) {
		return;
	}
	// The value itself is never echoed: a report names the variable only.
	const String text = os->get_environment(SCRIPT_KEY_VARIABLE).strip_edges();
	// The length is settled before the loop, which reads characters 0 to 63 without further
	// checks.
	FAIL_COND_MSG(text.length() != 64, String("The script encryption key in ") + SCRIPT_KEY_VARIABLE + " must be 64 hex digits; encrypted scripts will not load.");
	Vector<uint8_t> key;
	for (int i = 0; i < 32; i++) {
		// Each byte takes two characters, high digit first: "1f" gives hi 1 and lo 15, so 1 * 16 +
		// 15 = 31. Byte 31 uses characters 62 and 63, the last two.
		const int hi = hex_digit(text[i * 2]);
		const int lo = hex_digit(text[i * 2 + 1]);
		// The key is built in a local buffer and installed after the loop, so a bad digit halfway
		// leaves no partial key behind.
		FAIL_COND_MSG(hi < 0 || lo < 0, String("The script encryption key in ") + SCRIPT_KEY_VARIABLE + " must be 64 hex digits; encrypted scripts will not load.");
		key.push_back((uint8_t)(hi * 16 + lo));
	}
	set_script_encryption_key(key);
}

// r_key is written only on success; after false it still holds what the caller passed in.
bool ZVScriptLanguage::get_script_encryption_key(Vector<uint8_t> &r_key) const {
	if (!has_script_encryption_key) {
		return false;
	}
	r_key = script_encryption_key;
	return true;
}

void ZVScriptLanguage::set_script_encryption_key(const Vector<uint8_t> &p_key) {
	// Overwritten before it is let go, so no copy of the old key lingers in
	// this buffer.
	for (int i = 0; i < script_encryption_key.size(); i++) {
		script_encryption_key.write(i) = 0;
	}
	script_encryption_key = p_key;
	// Only a length of 32 bytes counts as a key. With any other length,
	// get_script_encryption_key() answers false even though the bytes were stored.
	has_script_encryption_key = p_key.size() == 32;
}

/* Running and checking sources */

Error ZVScriptLanguage::execute_file(const String &p_path) {
	return OK; // Scripts run as classes, never as files.
}

// Runs the parser alone and compiles nothing. The line, column and message are filled in only when
// it returns false, so a caller should not read them after success.
bool ZVScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path, List<String> *r_functions) const {
	ZVScriptParser parser;
	Error err = parser.parse(p_script, p_path.get_base_dir(), true, p_path);
	if (err != OK) {
		r_line_error = parser.get_error_line();
		r_col_error = parser.get_error_column();
		r_test_error = parser.get_error();
		return false;
	}
	return true;
}

Script *ZVScriptLanguage::create_script() const {
	// Returned as a bare pointer with no reference kept here; the caller has to take it into a
	// reference of its own.
	return znew(ZVScript);
}

String ZVScriptLanguage::get_global_class_name(const String &p_path, String *r_base_type, String *r_icon_path) const {
	return String(); // Global classes come from the project's class list.
}

/* Words and delimiters */

void ZVScriptLanguage::get_reserved_words(List<String> *p_words) const {
	static const char *const words[] = {
		// operators
		"and", "in", "not", "or",
		// types and values
		"false", "float", "int", "bool", "null", "PI", "TAU", "INF", "NAN", "self", "true", "void",
		// functions and declarations
		"as", "assert", "breakpoint", "class", "class_name", "extends", "is", "func", "preload", "setget", "signal", "tool", "yield",
		"const", "enum", "export", "onready", "static", "var",
		// control flow
		"break", "continue", "if", "elif", "else", "for", "pass", "return", "match", "while",
		// network modes
		"remote", "sync", "master", "puppet", "slave", "remotesync", "mastersync", "puppetsync",
	};
	for (const char *w : words) {
		p_words->push_back(w);
	}
	// The enum starts at 0 and has no gaps, so the counter can be cast to a function. A built-in
	// added before FUNC_MAX shows up here and in get_public_functions() without further edits.
	for (int i = 0; i < ZVScriptFunctions::FUNC_MAX; i++) {
		p_words->push_back(ZVScriptFunctions::get_func_name((ZVScriptFunctions::Function)i));
	}
}

void ZVScriptLanguage::get_comment_delimiters(List<String> *p_delimiters) const {
	// A delimiter with no second part has no closing mark: the comment runs to the end of the
	// line.
	p_delimiters->push_back("#");
}

void ZVScriptLanguage::get_string_delimiters(List<String> *p_delimiters) const {
	// The opening and closing marks stand in one string, separated by a space.
	p_delimiters->push_back("\" \"");
	p_delimiters->push_back("' '");
	p_delimiters->push_back("\"\"\" \"\"\"");
}

void ZVScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("zv");
	p_extensions->push_back("zvc");
	p_extensions->push_back("zve");
}

void ZVScriptLanguage::get_public_functions(List<MethodInfo> *p_functions) const {
	for (int i = 0; i < ZVScriptFunctions::FUNC_MAX; i++) {
		// Carries the name alone; arguments and return type are not described.
		p_functions->push_back(MethodInfo(String(ZVScriptFunctions::get_func_name((ZVScriptFunctions::Function)i))));
	}
}

// Repeats the four float constants that init() registers, so a change there has to be made here
// too. The engine's integer constants are not part of this list.
void ZVScriptLanguage::get_public_constants(List<Pair<String, Variant>> *p_constants) const {
	p_constants->push_back(Pair<String, Variant>("PI", Math_PI));
	p_constants->push_back(Pair<String, Variant>("TAU", Math_TAU));
	p_constants->push_back(Pair<String, Variant>("INF", std::numeric_limits<double>::infinity()));
	p_constants->push_back(Pair<String, Variant>("NAN", std::numeric_limits<double>::quiet_NaN()));
}

/* Debugger view */

void ZVScriptLanguage::debug_break_parse(const String &p_file, int p_line, const String &p_error) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !Thread::is_main_thread()) {
		return;
	}
	// Recorded before the debugger is entered, because the stack queries below read these fields
	// while debug() runs. A line of 0 or more makes them show exactly one level, with this file
	// and line.
	_debug_parse_err_line = p_line;
	_debug_parse_err_file = p_file;
	_debug_error = p_error;
	debugger->debug(this, false, true);
	// Later stack queries (print_debug, get_stack) must not see this error.
	_debug_parse_err_line = -1;
	_debug_parse_err_file = String();
	_debug_error = String();
}

bool ZVScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !Thread::is_main_thread()) {
		return false;
	}
	// A run-time break must not show a parse error's position, so the stack is reported as empty
	// while the message is still available.
	_debug_parse_err_line = -1;
	_debug_parse_err_file = String();
	_debug_error = p_error;
	debugger->debug(this, p_allow_continue);
	_debug_error = String();
	// True means the debugger was entered, not that the script was told to continue or stop.
	return true;
}

void ZVScriptLanguage::debug_line(const ZVScriptFunction *p_function, int p_line) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	ZVScriptLanguage *lang = singleton;
	if (!debugger || !lang || !Thread::is_main_thread()) {
		return;
	}
	// Steps are counted only at depth 0 or below. With 3 lines left, the first two counted lines
	// bring it to 2 and 1, and the third reaches 0 and breaks. Once at 0 the block is skipped
	// until a new count is set.
	if (debugger->get_lines_left() > 0 && debugger->get_depth() <= 0) {
		debugger->set_lines_left(debugger->get_lines_left() - 1);
		if (debugger->get_lines_left() == 0) {
			lang->debug_break("Breakpoint");
		}
	}
	// The line number is tested first, so the function's source is fetched only when some
	// breakpoint has that line.
	if (debugger->is_breakpoint_line(p_line) && debugger->is_breakpoint(p_line, p_function->get_source())) {
		lang->debug_break("Breakpoint");
	}
	debugger->line_poll();
}

int ZVScriptLanguage::debug_get_stack_level_count() const {
	// The interpreter pushes no levels; only a recorded parse error shows.
	return _debug_parse_err_line >= 0 ? 1 : 0;
}

int ZVScriptLanguage::debug_get_stack_level_line(int p_level) const {
	// Level 0 is valid only while a parse error is recorded; any other query fails the index check
	// and gives -1.
	FAIL_INDEX_V(p_level, debug_get_stack_level_count(), -1);
	return _debug_parse_err_line;
}

String ZVScriptLanguage::debug_get_stack_level_function(int p_level) const {
	FAIL_INDEX_V(p_level, debug_get_stack_level_count(), String());
	// A parse error belongs to no running function, so its level has an empty function name.
	return String();
}

String ZVScriptLanguage::debug_get_stack_level_source(int p_level) const {
	FAIL_INDEX_V(p_level, debug_get_stack_level_count(), String());
	return _debug_parse_err_file;
}

void ZVScriptLanguage::debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems, int p_max_depth) {
	for (const Map<StringName, int>::Element *E = globals.front(); E; E = E->next()) {
		// Constants, classes and singletons are not state a debugger shows:
		// what is left is the game's own, its autoloads.
		if (E->get() < constant_global_count) {
			continue;
		}
		const Variant &v = global_array[E->get()];
		// Values that hold no object skip these tests and are listed.
		if (Object *obj = v.get_validated_object()) {
			if (Object::cast_to<ZVScriptNativeClass>(obj) || Object::cast_to<ZVScript>(obj)) {
				continue;
			}
			// Singletons are recognized by the name they are registered under, since their values
			// are ordinary objects that look no different from an autoload.
			if (Engine::get_singleton() && Engine::get_singleton()->has_singleton(E->key())) {
				continue;
			}
		}
		p_globals->push_back(E->key());
		p_values->push_back(v);
	}
}

ZVScriptLanguage::ZVScriptLanguage() {
	// A second object stops here: the first stays the singleton, and the names below are not set
	// in the new one.
	FAIL_COND(singleton);
	singleton = this;
	strings._init = StaticCString::create("_init");
	strings._notification = StaticCString::create("_notification");
	strings._set = StaticCString::create("_set");
	strings._get = StaticCString::create("_get");
	strings._get_property_list = StaticCString::create("_get_property_list");
	strings._script_source = StaticCString::create("script/source");
	strings._to_string = StaticCString::create("_to_string");
}

ZVScriptLanguage::~ZVScriptLanguage() {
	// Destroying a rejected second object must not clear the pointer to the first, hence the
	// comparison.
	if (singleton == this) {
		singleton = nullptr;
	}
}
