// ZVScript, ZVScriptInstance and ZVScriptNativeClass: loading and
// compiling a script, creating its instances, and the dispatch of an
// instance's properties, calls and notifications through the base chain.
#include "modules/zvscript/zvscript.h"

#include "core/io/file_access_encrypted.h"
#include "core/object/class_db.h"
#include "core/os/file_access.h"
#include "modules/zvscript/zvscript_compiler.h"
#include "modules/zvscript/zvscript_parser.h"
#include "modules/zvscript/zvscript_tokenizer.h"

// ZVScriptNativeClass

ZVScriptNativeClass::ZVScriptNativeClass(const StringName &p_name) :
		name(p_name) {}

void ZVScriptNativeClass::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("new"), &ZVScriptNativeClass::_new);
}

// Makes the integer constants of the native class readable as properties. The found flag decides,
// not the value, because 0 is a valid constant.
bool ZVScriptNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
	bool found = false;
	const int value = ClassDB::get_integer_constant(name, p_name, &found);
	if (found) {
		r_ret = value;
	}
	return found;
}

Object *ZVScriptNativeClass::instance() {
	return ClassDB::instance(name);
}

// A Reference goes out inside a Ref, so the returned Variant holds a count on it. Another kind of
// object goes out as a plain pointer that nothing here keeps alive or frees.
Variant ZVScriptNativeClass::_new() {
	Object *o = instance();
	FAIL_COND_V(!o, Variant());
	Reference *ref = Object::cast_to<Reference>(o);
	if (ref) {
		return Ref<Reference>(ref);
	}
	return o;
}

// ZVScript

ZVScript::ZVScript() {}

ZVScript::~ZVScript() {
	clear_functions();
}

// Suspended function states of this script are spent while the functions still exist, and the
// functions are deleted after that. Pointers from find_function() are dead once this returns. The
// initializer is reset too, so _create_instance() runs none until a new one is set.
void ZVScript::clear_functions() {
	tables_epoch.fetch_add(1, std::memory_order_relaxed);
	ZVScriptFunctionState::spend_states_of_script(this);
	for (Map<StringName, ZVScriptFunction *>::Element *E = member_functions.front(); E; E = E->next()) {
		zdelete(E->get());
	}
	member_functions.clear();
	initializer = nullptr;
	implicit_ready = nullptr;
}

// The epoch moves twice, in clear_functions() and again at the end: from 5 it goes to 7. A reader
// that picked up 6 while the tables were half cleared therefore still sees a change afterwards.
void ZVScript::clear_tables() {
	clear_functions();
	native = Ref<ZVScriptNativeClass>();
	base = Ref<ZVScript>();
	// The raw pointer must go together with the counted one, since releasing the count may free
	// the base script that the chain walks would follow.
	_base = nullptr;
	members.clear();
	member_indices.clear();
	member_info.clear();
	member_defaults.clear();
	constants.clear();
	_signals.clear();
	tables_epoch.fetch_add(1, std::memory_order_relaxed);
}

const Variant *ZVScript::find_constant_in_owners(const StringName &p_name) const {
	for (const ZVScript *s = this; s; s = s->_owner) {
		const Map<StringName, Variant>::Element *E = s->constants.find(p_name);
		if (E) {
			return &E->get();
		}
	}
	return nullptr;
}

const Variant *ZVScript::find_constant(const StringName &p_name) const {
	for (const ZVScript *s = this; s; s = s->_base) {
		const Variant *c = s->find_constant_in_owners(p_name);
		if (c) {
			return c;
		}
	}
	return nullptr;
}

// A script counts as inheriting itself, and a null argument gives false because the loop ends
// before comparing it.
bool ZVScript::inherits_script(const ZVScript *p_script) const {
	for (const ZVScript *s = this; s; s = s->_base) {
		if (s == p_script) {
			return true;
		}
	}
	return false;
}

// Only the last script of the chain is asked for its native class; the result is a null Ref if
// that one has none, which callers have to test for.
Ref<ZVScriptNativeClass> ZVScript::get_root_native() const {
	const ZVScript *s = this;
	while (s->_base) {
		s = s->_base;
	}
	return s->native;
}

// Walks a script and its bases, most derived first.
#define FOR_CHAIN(m_var, m_from) for (const ZVScript *m_var = (m_from); m_var; m_var = m_var->_base)

Ref<Script> ZVScript::get_base_script() const {
	return base;
}

// The script's own native class wins; otherwise the question passes to the base, but only if that
// base compiled. An empty name means that no native type is known.
StringName ZVScript::get_instance_base_type() const {
	if (native.is_valid()) {
		return native->get_name();
	}
	if (base.is_valid() && base->valid) {
		return base->get_instance_base_type();
	}
	return StringName();
}

ScriptLanguage *ZVScript::get_language() const {
	return ZVScriptLanguage::get_singleton();
}

/* Instances */

ZVScriptInstance *ZVScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref, Variant::CallError &r_error) {
	// The instance is attached to its owner and entered in the instances set before the
	// initializer runs, so script code called from the initializer already finds a working
	// instance. Failure after that point has to undo both steps.
	ZVScriptInstance *instance = znew(ZVScriptInstance);
	ZVScriptFunction::instance_lifetime(instance, false);
	// One slot for each entry of member_indices, which covers inherited members as well. If this
	// fails the instance has no script yet, so its destructor returns before it touches the
	// instances set.
	if (instance->members.resize(member_indices.size()) != OK) {
		zdelete(instance);
		r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
		FAIL_V_MSG(nullptr, "Out of memory for the members of a script instance.");
	}
	instance->script = Ref<ZVScript>(this);
	instance->owner = p_owner;
	instance->base_ref = p_is_ref;
	p_owner->set_script_instance(instance);

	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	if (lang) {
		// The language's lock guards the instances set here, in instance_has(), in reload() and in
		// the instance destructor. Without a language object there is no lock to take, and the set
		// is used directly.
		MutexLock guard(lang->lock);
		instances.insert(p_owner);
	} else {
		instances.insert(p_owner);
	}

	r_error.error = Variant::CallError::CALL_OK;
	// Without an initializer the creation is already complete; arguments that were passed are
	// ignored and the result stays CALL_OK.
	if (!initializer) {
		return instance;
	}
	initializer->call(instance, p_args, p_argcount, r_error);
	if (r_error.error == Variant::CallError::CALL_OK) {
		return instance;
	}
	// The owner goes back to having no script; the instance dies with the
	// owner's reference to it, and its destructor takes it out of the set.
	instance->script = Ref<ZVScript>();
	// With its script reference cleared, the destructor returns early and leaves the set alone, so
	// the owner has to be erased here. This happens before the owner lets go of the instance.
	if (lang) {
		MutexLock guard(lang->lock);
		instances.erase(p_owner);
	} else {
		instances.erase(p_owner);
	}
	p_owner->set_script_instance(nullptr);
	FAIL_COND_V(r_error.error != Variant::CallError::CALL_OK, __null);
	return nullptr;
}

// Attaches the script to an object that already exists, so the object's class must be the root
// native class or derive from it. A script rooted in Reference, for example, is refused on a plain
// Object. If the chain has no native class the check is skipped.
ScriptInstance *ZVScript::instance_create(Object *p_this) {
	FAIL_NULL_V(p_this, nullptr);
	Ref<ZVScriptNativeClass> root_native = get_root_native();
	if (root_native.is_valid() && !ClassDB::is_parent_class(p_this->get_class_name(), root_native->get_name())) {
		const String error = "Script inherits from native type '" + String(root_native->get_name()) + "', so it can't be instanced in object of type: '" + p_this->get_class() + "'";
		if (ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton()) {
			lang->debug_break_parse(get_path(), 1, error);
		}
		FAIL_V_MSG(__null, "Script inherits from native type '" + String(root_native->get_name()) + "', so it can't be instanced in object of type: '" + p_this->get_class() + "'");
	}
	// This path has no way to hand a call error back; a failed initializer shows as the null
	// result alone.
	Variant::CallError unchecked;
	return _create_instance(nullptr, 0, p_this, Object::cast_to<Reference>(p_this) != nullptr, unchecked);
}

// Creates the native object that the root of the chain names, then attaches an instance of this
// script to it. A script that did not compile gives CALL_ERROR_INVALID_METHOD; a missing native
// class or object gives an empty Variant and leaves r_error at CALL_OK.
Variant ZVScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!valid) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	ZVScript *_baseptr = this;
	while (_baseptr->_base) {
		_baseptr = _baseptr->_base;
	}
	FAIL_COND_V(_baseptr->native.is_null(), Variant());

	Object *owner = ClassDB::instance(_baseptr->native->get_name());
	FAIL_COND_V(!owner, Variant());
	// A Reference is held while its initializer runs, so a script that
	// passes self around cannot free it half-built.
	Reference *r = Object::cast_to<Reference>(owner);
	REF ref;
	if (r) {
		ref = REF(r);
	}
	ZVScriptInstance *instance = _create_instance(p_args, p_argcount, owner, r != nullptr, r_error);
	if (!instance) {
		// A Reference is released by ref when this returns, so deleting it here would free it
		// twice. An object without a count has no other owner yet and must be deleted by hand.
		if (ref.is_null()) {
			zdelete(owner);
		}
		return Variant();
	}
	if (ref.is_valid()) {
		return ref;
	}
	return owner;
}

// The pointer is only compared with the entries of the set and not followed; the const_cast is
// there because the set is keyed by non-const pointers.
bool ZVScript::instance_has(const Object *p_this) const {
	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	if (!lang) {
		return instances.has(const_cast<Object *>(p_this));
	}
	MutexLock guard(lang->lock);
	return instances.has(const_cast<Object *>(p_this));
}

/* Source, loading and compiling */

void ZVScript::set_source_code(const String &p_code) {
	source = p_code;
}

// Inner classes compile with their file: after a successful compile they
// are valid too, and they belong to the file's path.
void ZVScript::_set_subclass_path(const String &p_path) {
	for (Map<StringName, Ref<ZVScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		E->get()->path = p_path;
		E->get()->valid = true;
		E->get()->_set_subclass_path(p_path);
	}
}

// Under a debugger a script that does not build stops the game where it
// failed, before the error is logged.
void ZVScript::_break_on_error(const String &p_error, int p_line) const {
	if (ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton()) {
		lang->debug_break_parse(path.is_empty() ? String("built-in") : path, p_line, "Parser Error: " + p_error);
	}
}

// The UTF-8 copy is kept in a local because get_data() points into it and the pointer must stay
// valid through the print call. A script without a path is reported as built-in.
void ZVScript::_report_error(const char *p_function, const String &p_kind, const String &p_error, int p_line) const {
	const CharString file = (path.is_empty() ? String("built-in") : path).utf8();
	_err_print_error(p_function, file.get_data(), p_line, p_kind + p_error, "", ERR_HANDLER_SCRIPT);
}

// Builds the script from its source text: parse, compile, then mark it and its inner classes
// valid. With live instances this is refused unless p_keep_state is set, and that refusal leaves
// the script as it was. A failure in a later step leaves valid at false.
Error ZVScript::reload(bool p_keep_state) {
	bool has_instances = false;
	{
		ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
		if (lang) {
			// The lock is held just for the count and released before parsing, so the lengthy part
			// of the reload does not run under it.
			MutexLock guard(lang->lock);
			has_instances = instances.size() > 0;
		} else {
			has_instances = instances.size() > 0;
		}
	}
	FAIL_COND_V(!p_keep_state && has_instances, ERR_ALREADY_IN_USE);

	// The script's own path comes first and get_path() is the fallback; if both are empty the
	// parser receives an empty base directory.
	String basedir = path;
	if (basedir.is_empty()) {
		basedir = get_path();
	}
	if (!basedir.is_empty()) {
		basedir = basedir.get_base_dir();
	}

	// Editor templates carry "%BASE%" where the base class goes; loaded as a
	// script such a file is not valid source, and saying so beats a script
	// that silently has no class.
	if (source.find("%BASE%") != -1) {
		valid = false;
		_report_error("ZVScript::reload", "Parse Error: ", "The source is an unfilled template (it contains \"%BASE%\").", 1);
		return ERR_PARSE_ERROR;
	}

	valid = false;
	ZVScriptParser parser;
	Error err = parser.parse(source, basedir, false, path);
	if (err != OK) {
		// The debugger stops first and the log entry follows, here and for compile errors below.
		// The parser must still be alive for both, since it holds the message and the line.
		_break_on_error(parser.get_error(), parser.get_error_line());
		_report_error("ZVScript::reload", "Parse Error: ", parser.get_error(), parser.get_error_line());
		return ERR_PARSE_ERROR;
	}

	ZVScriptCompiler compiler;
	err = compiler.compile(&parser, this, p_keep_state);
	if (err != OK) {
		_break_on_error(compiler.get_error(), compiler.get_error_line());
		_report_error("ZVScript::reload", "Compile Error: ", compiler.get_error(), compiler.get_error_line());
		return ERR_COMPILATION_FAILED;
	}

	// Reached only when both stages succeeded. The inner classes follow, because _new() tests the
	// flag of the very class it is called on.
	valid = true;
	_set_subclass_path(path);
	return OK;
}

// Reads the text and stores it without compiling; reload() has to follow before the script can be
// used. Source and path are assigned at the very end, so a failed read or bad UTF-8 leaves the
// previous ones in place.
Error ZVScript::load_source_code(const String &p_path) {
	Error err = OK;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		FAIL_COND_V(err != OK, err);
	}
	const uint64_t len = f->get_len();
	Vector<uint8_t> bytes;
	// One byte more than the file, for the terminating zero: a file of 10 bytes gets a buffer of
	// 11, with index 10 set to 0 below.
	if (bytes.resize((int)len + 1) != OK) {
		zdelete(f);
		FAIL_V_MSG(ERR_OUT_OF_MEMORY, "Out of memory reading '" + p_path + "'.");
	}
	const uint64_t r = f->get_buffer(bytes.ptrw(), len);
	zdelete(f);
	// A short read counts as a failure, so a truncated text never becomes the source.
	FAIL_COND_V(r != len, ERR_CANT_OPEN);
	bytes.write((int)len) = 0;

	String s;
	// parse_utf8() returns true when the bytes are not valid, so this branch is the error case.
	if (s.parse_utf8((const char *)bytes.ptr(), (int)len)) {
		FAIL_V_MSG(ERR_INVALID_DATA, "Script '" + p_path + "' contains invalid unicode (UTF-8), so it was not loaded. Please ensure that scripts are saved in valid UTF-8 unicode.");
	}
	source = s;
	path = p_path;
	return OK;
}

// Takes tokenized script data, encrypted if the name ends in .zve and plain otherwise, and carries
// on through parser and compiler as reload() does. The source text is not filled in on this route.
Error ZVScript::load_byte_code(const String &p_path) {
	Vector<uint8_t> bytecode;
	if (p_path.ends_with(".zve")) {
		ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
		Vector<uint8_t> key;
		// The key is checked before the file is opened, so a missing key leaves nothing to close.
		FAIL_COND_V_MSG(!lang || !lang->get_script_encryption_key(key), ERR_UNCONFIGURED, "Cannot load the encrypted script '" + p_path + "': no script encryption key is configured (set " + ZVScriptLanguage::SCRIPT_KEY_VARIABLE + " to 64 hex digits).");
		FileAccess *fa = FileAccess::open(p_path, FileAccess::READ);
		FAIL_COND_V(!fa, ERR_CANT_OPEN);
		FileAccessEncrypted *fae = znew(FileAccessEncrypted);
		Error err = fae->open_and_parse(fa, key, FileAccessEncrypted::MODE_READ);
		// While opening has failed, both objects still belong to this function and both are
		// deleted. After a successful open the encrypted reader owns fa, and deleting fae alone
		// ends both.
		if (err != OK) {
			zdelete(fae);
			zdelete(fa);
			return err;
		}
		const uint64_t len = fae->get_len();
		if (bytecode.resize((int)len) != OK) {
			zdelete(fae);
			FAIL_V(ERR_OUT_OF_MEMORY);
		}
		fae->get_buffer(bytecode.ptrw(), len);
		zdelete(fae);
	} else {
		bytecode = FileAccess::get_file_as_array(p_path);
	}
	// Catches an empty file on either route, and also a plain file whose read gave no bytes.
	FAIL_COND_V(bytecode.size() == 0, ERR_PARSE_ERROR);
	// A path set earlier is kept, and it is the one the parser and the error messages use; the
	// base directory still comes from the file being read.
	if (path.is_empty()) {
		path = p_path;
	}

	valid = false;
	ZVScriptParser parser;
	Error err = parser.parse_bytecode(bytecode, p_path.get_base_dir(), path);
	if (err != OK) {
		_report_error("ZVScript::load_byte_code", "Parse Error: ", parser.get_error(), parser.get_error_line());
		FAIL_V(ERR_PARSE_ERROR);
	}

	ZVScriptCompiler compiler;
	err = compiler.compile(&parser, this);
	if (err != OK) {
		_report_error("ZVScript::load_byte_code", "Compile Error: ", compiler.get_error(), compiler.get_error_line());
		FAIL_V(ERR_COMPILATION_FAILED);
	}

	valid = true;
	_set_subclass_path(path);
	return OK;
}

// Tokenizes the source text again and does not look at the compiled functions, so the script need
// not be valid for this.
Vector<uint8_t> ZVScript::get_as_byte_code() const {
	return ZVScriptTokenizerBuffer::parse_code_string(source);
}

/* The script object's own properties and calls */

bool ZVScript::_get(const StringName &p_name, Variant &r_ret) const {
	// Constants come before inner classes at the same level, and a derived script's entries hide
	// those of its bases. The source property is tried after the whole chain.
	FOR_CHAIN(s, this) {
		const Map<StringName, Variant>::Element *E = s->constants.find(p_name);
		if (E) {
			r_ret = E->get();
			return true;
		}
		const Map<StringName, Ref<ZVScript>>::Element *sub = s->subclasses.find(p_name);
		if (sub) {
			r_ret = sub->get();
			return true;
		}
	}
	if (p_name == StringName("script/source")) {
		r_ret = get_source_code();
		return true;
	}
	return false;
}

// Writing is limited to the source text; constants and inner classes, which _get() can read, are
// refused here with false.
bool ZVScript::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name != StringName("script/source")) {
		return false;
	}
	set_source_code(p_value);
	(void)reload(); // A failed reload is reported and leaves the script invalid.
	return true;
}

void ZVScript::_get_property_list(List<PropertyInfo> *p_properties) const {
	p_properties->push_back(PropertyInfo(Variant::STRING, "script/source", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
}

// A call on the script object itself has no instance, so only static functions can run. The first
// function of that name decides: if it is not static the call fails, even if a base has a static
// one. Names not found in the chain go on to Script::call().
Variant ZVScript::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	FOR_CHAIN(s, this) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (!E) {
			continue;
		}
		FAIL_COND_V(!E->get()->is_static(), Variant());
		return E->get()->call(nullptr, p_args, p_argcount, r_error);
	}
	return Script::call(p_method, p_args, p_argcount, r_error);
}

void ZVScript::_bind_methods() {
	ClassDB::bind_vararg_method<ZVScript>(METHOD_FLAGS_DEFAULT, "new", &ZVScript::_new, MethodInfo("new"));
	ClassDB::bind_method(ZV_METHOD("get_as_byte_code"), &ZVScript::get_as_byte_code);
}

/* Queries */

bool ZVScript::has_method(const StringName &p_method) const {
	FOR_CHAIN(s, this) {
		if (s->member_functions.has(p_method)) {
			return true;
		}
	}
	return false;
}

static MethodInfo function_method_info(const ZVScriptFunction *p_func) {
	MethodInfo mi;
	mi.name = p_func->get_name();
	for (int i = 0; i < p_func->get_argument_count(); i++) {
		PropertyInfo arg = p_func->get_argument_type(i).get_property_info();
		// The arguments are numbered instead of named: a function with two arguments lists arg0
		// and arg1.
		arg.name = "arg" + itos(i);
		mi.arguments.push_back(arg);
	}
	mi.return_val = p_func->get_return_type().get_property_info();
	mi.flags |= METHOD_FLAG_FROM_SCRIPT;
	return mi;
}

MethodInfo ZVScript::get_method_info(const StringName &p_method) const {
	FOR_CHAIN(s, this) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (E) {
			return function_method_info(E->get());
		}
	}
	return MethodInfo();
}

// The nearest script with a default for the name answers, so a derived default hides the one of
// its base. On a miss r_value is left untouched.
bool ZVScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
	for (const ZVScript *s = this; s; s = s->_base) {
		const Map<StringName, Variant>::Element *E = s->member_defaults.find(p_property);
		if (E) {
			r_value = E->get();
			return true;
		}
	}
	return false;
}

bool ZVScript::has_script_signal(const StringName &p_signal) const {
	FOR_CHAIN(s, this) {
		if (s->_signals.has(p_signal)) {
			return true;
		}
	}
	return false;
}

// Signals of the most derived script come first, and a name declared at two levels is listed
// twice. Just the argument names are known, so their type is given as NIL.
void ZVScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	FOR_CHAIN(s, this) {
		for (const Map<StringName, Vector<StringName>>::Element *E = s->_signals.front(); E; E = E->next()) {
			MethodInfo mi;
			mi.name = E->key();
			for (int i = 0; i < E->get().size(); i++) {
				mi.arguments.push_back(PropertyInfo(Variant::NIL, E->get()[i]));
			}
			r_signals->push_back(mi);
		}
	}
}

// An overridden method appears once per script that defines it, the most derived version first; a
// caller that wants unique names has to filter them.
void ZVScript::get_script_method_list(List<MethodInfo> *p_list) const {
	FOR_CHAIN(s, this) {
		for (const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.front(); E; E = E->next()) {
			p_list->push_back(function_method_info(E->get()));
		}
	}
}

// One script's member properties in member-index order.
static void members_in_index_order(const ZVScript *p_script, List<PropertyInfo> *r_list) {
	Vector<Pair<int, PropertyInfo>> ordered;
	// The map yields its entries in key order, which says nothing about the member index, so each
	// entry is paired with its index first. An entry without an index counts as 0.
	for (const Map<StringName, PropertyInfo>::Element *E = p_script->member_info.front(); E; E = E->next()) {
		const Map<StringName, ZVScript::MemberInfo>::Element *M = p_script->member_indices.find(E->key());
		ordered.push_back(Pair<int, PropertyInfo>(M ? M->get().index : 0, E->get()));
	}
	// Insertion sort: member counts are small and the order must be stable.
	for (int i = 1; i < ordered.size(); i++) {
		// The strict comparison leaves equal indices in their order. Indices 2, 0, 1 become 0, 2,
		// 1 after the first pass and 0, 1, 2 after the second.
		for (int j = i; j > 0 && ordered[j].first < ordered[j - 1].first; j--) {
			Pair<int, PropertyInfo> tmp = ordered[j];
			ordered.write(j) = ordered[j - 1];
			ordered.write(j - 1) = tmp;
		}
	}
	for (int i = 0; i < ordered.size(); i++) {
		r_list->push_back(ordered[i].second);
	}
}

void ZVScript::get_script_property_list(List<PropertyInfo> *p_list) const {
	// Base members first: walk to the root, then list on the way back.
	Vector<const ZVScript *> chain;
	FOR_CHAIN(s, this) {
		chain.push_back(s);
	}
	for (int i = chain.size() - 1; i >= 0; i--) {
		members_in_index_order(chain[i], p_list);
	}
}

// Gives this script's own constants and not those of its bases. The caller's map is not cleared,
// and an entry with the same name is overwritten.
void ZVScript::get_constants(Map<StringName, Variant> *p_constants) {
	for (const Map<StringName, Variant>::Element *E = constants.front(); E; E = E->next()) {
		(*p_constants)[E->key()] = E->get();
	}
}

void ZVScript::get_members(Set<StringName> *p_members) {
	for (const Set<StringName>::Element *E = members.front(); E; E = E->next()) {
		p_members->insert(E->get());
	}
}

// ZVScriptInstance

ZVScriptInstance::~ZVScriptInstance() {
	// Function states still tied to this instance are detached first, while its members and script
	// are intact. The lifetime call pairs with the one in _create_instance().
	ZVScriptFunctionState::detach_instance(this);
	ZVScriptFunction::instance_lifetime(this, true);
	// An instance without script or owner, such as one whose creation failed, has no entry in the
	// set for the destructor to remove.
	if (script.is_null() || !owner) {
		return;
	}
	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	if (lang) {
		MutexLock guard(lang->lock);
		script->instances.erase(owner);
	} else {
		script->instances.erase(owner);
	}
}

// The most derived function wins, which is what makes overriding work. The pointer still belongs
// to the script that defines it.
ZVScriptFunction *ZVScriptInstance::find_function(const StringName &p_method) const {
	FOR_CHAIN(s, script.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (E) {
			return E->get();
		}
	}
	return nullptr;
}

// Tries the declared member first and the _set functions of the chain after that. A name that is a
// member is settled in the first part, so a rejected value does not reach _set.
bool ZVScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	const Map<StringName, ZVScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (E) {
		const ZVScript::MemberInfo &mi = E->get();
		if (mi.setter) {
			// The setter takes over the whole assignment: nothing is stored here, and the name
			// counts as handled whatever the call returns. It is looked up by name, so a derived
			// script can override it.
			const Variant *args[1] = { &p_value };
			Variant::CallError err;
			call(mi.setter, args, 1, err);
			return true;
		}
		if (mi.index < 0 || mi.index >= members.size()) {
			return false;
		}
		// Stored as is only when it is exactly the member's type; anything
		// else goes through the type's strict constructor, and a value that
		// does not convert leaves the member as it was.
		if (mi.data_type.is_type(p_value)) {
			members.write(mi.index) = p_value;
			return true;
		}
		// Conversion is possible for built-in types alone; for another kind of member type a value
		// that does not match is refused.
		if (mi.data_type.kind != ZVScriptDataType::BUILTIN || !Variant::can_convert_strict(p_value.get_type(), mi.data_type.builtin_type)) {
			return false;
		}
		const Variant *args[1] = { &p_value };
		Variant::CallError err;
		Variant converted = Variant::construct(mi.data_type.builtin_type, args, 1, err, true);
		if (err.error != Variant::CallError::CALL_OK) {
			return false;
		}
		members.write(mi.index) = converted;
		return true;
	}

	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	const StringName set_name = lang ? lang->strings._set : StringName("_set");
	FOR_CHAIN(s, script.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *F = s->member_functions.find(set_name);
		if (!F) {
			continue;
		}
		// The name needs a Variant of its own that outlives the call, since the argument array
		// holds pointers.
		Variant name = p_name;
		const Variant *args[2] = { &name, &p_value };
		Variant::CallError err;
		Variant ret = F->get()->call(this, args, 2, err);
		// Only a boolean true means handled. A _set that returns nothing, false or the number 1
		// passes the name on to the next base.
		if (err.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::BOOL && ret.operator bool()) {
			return true;
		}
	}
	return false;
}

// Looks for a member, then goes through the chain asking each script for a constant and then for
// its _get. A derived _get is therefore asked before the constants of a base.
bool ZVScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	// Members first: the instance's own script lists its bases' members too,
	// at their indices.
	const Map<StringName, ZVScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (E) {
		const ZVScript::MemberInfo &mi = E->get();
		if (mi.getter) {
			Variant::CallError err;
			Variant r = const_cast<ZVScriptInstance *>(this)->call(mi.getter, nullptr, 0, err);
			// If the getter call fails, the stored value below is returned in its place.
			if (err.error == Variant::CallError::CALL_OK) {
				r_ret = r;
				return true;
			}
		}
		if (mi.index >= 0 && mi.index < members.size()) {
			r_ret = members[mi.index];
			return true;
		}
	}

	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	const StringName get_name = lang ? lang->strings._get : StringName("_get");
	FOR_CHAIN(s, script.ptr()) {
		const Variant *c = s->find_constant_in_owners(p_name);
		if (c) {
			r_ret = *c;
			return true;
		}
		const Map<StringName, ZVScriptFunction *>::Element *F = s->member_functions.find(get_name);
		if (F) {
			Variant name = p_name;
			const Variant *args[1] = { &name };
			Variant::CallError err;
			Variant ret = F->get()->call(const_cast<ZVScriptInstance *>(this), args, 1, err);
			// A nil result means that this _get does not know the name and the search goes on, so
			// a script cannot supply a property whose value is nil this way.
			if (err.error == Variant::CallError::CALL_OK && ret.get_type() != Variant::NIL) {
				r_ret = ret;
				return true;
			}
		}
	}
	return false;
}

// Collects into a local list while walking from derived to base. Say the script has member b and
// lists x, and its base has member a and lists y: the list is b, x after the first round and a, b,
// x, y after the second.
void ZVScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	const StringName list_name = lang ? lang->strings._get_property_list : StringName("_get_property_list");
	List<PropertyInfo> props;
	FOR_CHAIN(s, script.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *F = s->member_functions.find(list_name);
		if (F) {
			Variant::CallError err;
			Variant ret = F->get()->call(const_cast<ZVScriptInstance *>(this), nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK) {
				// A result of the wrong type ends the whole function, and since the caller's list
				// is filled at the very end, it receives nothing.
				FAIL_COND_MSG(ret.get_type() != Variant::ARRAY, "Wrong type for _get_property_list, must be an array of dictionaries.");
				Array arr = ret;
				for (int i = 0; i < arr.size(); i++) {
					Dictionary d = arr[i];
					if (!d.has("name") || !d.has("type")) {
						continue;
					}
					PropertyInfo pinfo;
					pinfo.type = (Variant::Type)(int)d["type"];
					// The number comes from script code, so a type outside the range of Variant
					// types drops the entry; so does an empty name below.
					if (pinfo.type < 0 || pinfo.type >= Variant::VARIANT_MAX) {
						continue;
					}
					pinfo.name = d["name"];
					if (pinfo.name.is_empty()) {
						continue;
					}
					if (d.has("hint")) {
						pinfo.hint = (PropertyHint)(int)d["hint"];
					}
					if (d.has("hint_string")) {
						pinfo.hint_string = d["hint_string"];
					}
					if (d.has("usage")) {
						pinfo.usage = (int)d["usage"];
					}
					props.push_back(pinfo);
				}
			}
		}
		// This script's members go in front of what is listed so far, so the
		// base's members end up first and the listed properties last.
		List<PropertyInfo> own;
		members_in_index_order(s, &own);
		// Goes backwards because each push_front puts its entry ahead of the previous one: members
		// m0, m1 are pushed as m1, m0 and end up as m0, m1.
		for (List<PropertyInfo>::Element *E = own.back(); E; E = E->prev()) {
			props.push_front(E->get());
		}
	}
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		p_properties->push_back(E->get());
	}
}

// NIL is returned on a miss, so r_is_valid and not the type tells whether the property exists. The
// flag pointer may be null.
Variant::Type ZVScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	FOR_CHAIN(s, script.ptr()) {
		const Map<StringName, PropertyInfo>::Element *E = s->member_info.find(p_name);
		if (E) {
			if (r_is_valid) {
				*r_is_valid = true;
			}
			return E->get().type;
		}
	}
	if (r_is_valid) {
		*r_is_valid = false;
	}
	return Variant::NIL;
}

void ZVScriptInstance::get_method_list(List<MethodInfo> *p_list) const {
	script->get_script_method_list(p_list);
}

bool ZVScriptInstance::has_method(const StringName &p_method) const {
	return find_function(p_method) != nullptr;
}

// A missing function is reported in r_error without a log message; otherwise the called function
// reports its outcome there.
Variant ZVScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	ZVScriptFunction *f = find_function(p_method);
	if (!f) {
		r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
		return Variant();
	}
	return f->call(this, p_args, p_argcount, r_error);
}

// Runs the function at each level that defines it, the most derived first, where call() would stop
// at the first. Results and errors are dropped, so a failure at one level does not keep the others
// from running.
void ZVScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	FOR_CHAIN(s, script.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, p_args, p_argcount, err);
		}
	}
}

// The chain links lead only from derived to base, so the functions are gathered first and then run
// backwards. For C extending B extending A the list is C, B, A and the calls go A, B, C.
void ZVScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Vector<ZVScriptFunction *> found;
	FOR_CHAIN(s, script.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		if (E) {
			found.push_back(E->get());
		}
	}
	for (int i = found.size() - 1; i >= 0; i--) {
		Variant::CallError err;
		found[i]->call(this, p_args, p_argcount, err);
	}
}

// Each script in the chain with a _notification function gets the call, the most derived first, so
// an override does not need to pass it on to its base.
void ZVScriptInstance::notification(int p_notification) {
	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	const StringName notification_name = lang ? lang->strings._notification : StringName("_notification");
	const Variant what = p_notification;
	const Variant *args[1] = { &what };
	FOR_CHAIN(s, script.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(notification_name);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, args, 1, err);
		}
	}
}

String ZVScriptInstance::to_string(bool *r_valid) {
	ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
	const StringName to_string_name = lang ? lang->strings._to_string : StringName("_to_string");
	// Having no _to_string is a normal case and is answered quietly; a function that fails or
	// returns something other than a string reaches the reported failure at the end.
	if (!has_method(to_string_name)) {
		if (r_valid) {
			*r_valid = false;
		}
		return String();
	}
	Variant::CallError err;
	Variant ret = call(to_string_name, nullptr, 0, err);
	if (err.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::STRING) {
		if (r_valid) {
			*r_valid = true;
		}
		return ret.operator String();
	}
	if (r_valid) {
		*r_valid = false;
	}
	FAIL_V(String());
}

Ref<Script> ZVScriptInstance::get_script() const {
	return script;
}

ScriptInstance::RPCMode ZVScriptInstance::get_rpc_mode(const StringName &p_method) const {
	FOR_CHAIN(s, script.ptr()) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->member_functions.find(p_method);
		// A function with RPC disabled does not end the search: if an override declares no mode
		// but the base's version does, the base's mode applies.
		if (E && E->get()->rpc_mode != RPC_MODE_DISABLED) {
			return (RPCMode)E->get()->rpc_mode;
		}
	}
	return RPC_MODE_DISABLED;
}

// Follows the same rule as get_rpc_mode(): a disabled entry is passed over, and the first enabled
// mode on the way to the root is used.
ScriptInstance::RPCMode ZVScriptInstance::get_rset_mode(const StringName &p_variable) const {
	FOR_CHAIN(s, script.ptr()) {
		const Map<StringName, ZVScript::MemberInfo>::Element *E = s->member_indices.find(p_variable);
		if (E && E->get().rpc_mode != RPC_MODE_DISABLED) {
			return (RPCMode)E->get().rpc_mode;
		}
	}
	return RPC_MODE_DISABLED;
}

ScriptLanguage *ZVScriptInstance::get_language() {
	return ZVScriptLanguage::get_singleton();
}

#undef FOR_CHAIN
