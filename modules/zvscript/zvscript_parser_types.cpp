// ZVScriptParser: what runs once the text is read: the depth bound of the
// finished tree, inheritance and static types (match lowering, which runs
// with the type checks, is in zvscript_parser_statements.cpp).
//
// The type checker is deliberately one-sided: it reports a mismatch only
// when both types are statically known; a value of unknown type is
// compatible with everything, and names it cannot see (globals before the
// script layer answers) are left to the compiler.
#include "modules/zvscript/zvscript_parser.h"

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "modules/zvscript/zvscript_functions.h"

/* Depth of the finished tree */

// The passes that follow (type checks, the compiler) recurse over the
// tree; a chain like "a+a+a+..." is flat to read but deep to walk, so the
// depth is measured here without recursion.
bool ZVScriptParser::_check_tree_depth(Node *p_root) {
	// A node still to be visited, with its distance from the root; the root itself counts as 1.
	struct Entry {
		const Node *node;
		int depth;
	};
	// A stack that only grows: popping moves the top, never frees.
	Vector<Entry> stack;
	if (stack.resize(256) != OK) {
		return false;
	}
	// A raw pointer into the vector, so it goes stale whenever the stack is resized and must be
	// fetched again, as the visitor below does after growing.
	Entry *data = stack.ptrw();
	int top = 0;
	data[top++] = { p_root, 1 };
	bool ok = true;
	while (top > 0 && ok) {
		// Has to be a copy: the first child pushed below overwrites the slot this entry was read
		// from.
		const Entry e = data[--top];
		if (e.depth > MAX_TREE_DEPTH) {
			_set_error("Nesting too deep: expressions, blocks and brackets may nest at most " + itos(MAX_NESTING) + " levels.", e.node->line, e.node->column);
			return false;
		}
		_for_each_child(e.node, [&](const Node *p_child) {
			// The visitor gets null for absent children, such as a missing else block. It can't
			// stop the walk over the remaining children either, so after a failed resize it
			// ignores them and the loop ends on ok.
			if (!p_child || !ok) {
				return;
			}
			// The capacity doubles when full, 256 to 512 and so on. top is the number of entries
			// in use, while stack.size() is the capacity.
			if (top == stack.size()) {
				if (stack.resize(stack.size() * 2) != OK) {
					ok = false;
					return;
				}
				data = stack.ptrw();
			}
			data[top++] = { p_child, e.depth + 1 };
		});
	}
	if (!ok) {
		_set_error("Out of memory while checking the script's nesting.", p_root->line, p_root->column);
		return false;
	}
	return true;
}

void ZVScriptParser::_get_children(const Node *p_node, Vector<const Node *> &r_children) {
	// Appends to r_children without emptying it first and passes null children on, so a caller has
	// to expect both.
	_for_each_child(p_node, [&](const Node *p_child) { r_children.push_back(p_child); });
}

// Calls p_visit on the direct children of a node and doesn't recurse; absent children are passed
// as null. A node type without a case counts as a leaf, so a new type that has children needs one
// here, or the depth check won't see below it. As the template is defined in this source file, it
// can be instantiated only from here.
template <class F>
void ZVScriptParser::_for_each_child(const Node *p_node, F p_visit) {
	switch (p_node->type) {
		case Node::TYPE_CLASS: {
			const ClassNode *c = static_cast<const ClassNode *>(p_node);
			for (const ClassNode *s : c->subclasses) {
				p_visit(s);
			}
			for (const FunctionNode *f : c->functions) {
				p_visit(f);
			}
			for (const FunctionNode *f : c->static_functions) {
				p_visit(f);
			}
			p_visit(c->initializer);
			p_visit(c->ready);
		} break;
		case Node::TYPE_FUNCTION: {
			const FunctionNode *f = static_cast<const FunctionNode *>(p_node);
			// Default values belong to the function and not to its body, so a deep default
			// expression is measured through this loop.
			for (const Node *d : f->default_values) {
				p_visit(d);
			}
			p_visit(f->body);
		} break;
		case Node::TYPE_BLOCK: {
			for (const Node *s : static_cast<const BlockNode *>(p_node)->statements) {
				p_visit(s);
			}
		} break;
		case Node::TYPE_ARRAY: {
			for (const Node *e : static_cast<const ArrayNode *>(p_node)->elements) {
				p_visit(e);
			}
		} break;
		case Node::TYPE_DICTIONARY: {
			for (const DictionaryNode::Pair &p : static_cast<const DictionaryNode *>(p_node)->elements) {
				p_visit(p.key);
				p_visit(p.value);
			}
		} break;
		case Node::TYPE_OPERATOR: {
			for (const Node *a : static_cast<const OperatorNode *>(p_node)->arguments) {
				p_visit(a);
			}
		} break;
		case Node::TYPE_CONTROL_FLOW: {
			const ControlFlowNode *cf = static_cast<const ControlFlowNode *>(p_node);
			for (const Node *a : cf->arguments) {
				p_visit(a);
			}
			p_visit(cf->body);
			p_visit(cf->body_else);
			// The matched value was visited above as arguments[0], so just the branches are added.
			// The compiled branches aren't visited: they are made later, and
			// _transform_match_statement measures each of their conditions itself.
			if (cf->match) {
				for (const PatternBranchNode *b : cf->match->branches) {
					p_visit(b);
				}
			}
		} break;
		case Node::TYPE_PATTERN_BRANCH: {
			const PatternBranchNode *b = static_cast<const PatternBranchNode *>(p_node);
			for (const PatternNode *p : b->patterns) {
				p_visit(p);
			}
			p_visit(b->body);
		} break;
		case Node::TYPE_PATTERN: {
			const PatternNode *p = static_cast<const PatternNode *>(p_node);
			// Null except for a constant pattern; the array and dictionary lists are likewise
			// empty for the kinds that don't use them, so no test of pt_type is needed.
			p_visit(p->constant);
			for (const PatternNode *e : p->array) {
				p_visit(e);
			}
			for (const PatternNode::DictionaryEntry &e : p->dictionary) {
				p_visit(e.key);
				p_visit(e.value);
			}
		} break;
		case Node::TYPE_CAST:
			p_visit(static_cast<const CastNode *>(p_node)->source_node);
			break;
		case Node::TYPE_ASSERT:
			p_visit(static_cast<const AssertNode *>(p_node)->condition);
			p_visit(static_cast<const AssertNode *>(p_node)->message);
			break;
		// A local variable node ends up here as a leaf. Its initializer is still measured, because
		// the assignment statement pushed behind the declaration holds the same node.
		default:
			break;
	}
}

/* Inheritance */

ZVScriptParser::DataType ZVScriptParser::_type_from_script(const Ref<Script> &p_script, bool p_meta) const {
	DataType dt;
	dt.has_type = true;
	// A meta type stands for the script itself as a value, a non-meta type for an instance of it.
	dt.is_meta_type = p_meta;
	// Without the is_zvscript hook each script counts as a plain SCRIPT.
	dt.kind = (script_class_hooks.is_zvscript && script_class_hooks.is_zvscript(p_script)) ? DataType::ZVSCRIPT : DataType::SCRIPT;
	dt.script_type = p_script;
	return dt;
}

ZVScriptParser::ClassNode *ZVScriptParser::_find_inner_class(ClassNode *p_class, const StringName &p_name) const {
	// Looks at direct inner classes only; callers that want enclosing or base classes walk those
	// themselves.
	for (ClassNode *c : p_class->subclasses) {
		if (c->name == p_name) {
			return c;
		}
	}
	return nullptr;
}

// The script an autoload singleton runs, if its setting names one.
static Ref<Script> _autoload_script(const StringName &p_name) {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	const String key = "autoload/" + String(p_name);
	if (!ps || !ps->has_setting(key)) {
		return Ref<Script>();
	}
	String path = ps->get(key);
	if (path.begins_with("*")) {
		path = path.substr(1, path.length());
	}
	RES res = ResourceLoader::load(path);
	// The conversion gives null when the loaded resource isn't a script, for example a scene, and
	// callers then treat the name as no autoload script.
	return Ref<Script>(res);
}

// Looks one name up as a base class: inner classes outwards, global
// classes, autoloads, class constants, native classes.
bool ZVScriptParser::_resolve_base_name(ClassNode *p_class, const StringName &p_name, DataType &r_base) {
	// The order of the lookups below is the precedence: the first place that knows the name
	// decides. An inner class with the name of a native class is therefore taken before the native
	// one.
	for (ClassNode *c = p_class; c; c = c->owner) {
		ClassNode *inner = _find_inner_class(c, p_name);
		if (inner) {
			r_base = DataType();
			r_base.has_type = true;
			r_base.kind = DataType::CLASS;
			r_base.class_type = inner;
			return true;
		}
	}
	if (script_class_hooks.get_global_class_path) {
		const String path = script_class_hooks.get_global_class_path(p_name);
		if (path != String()) {
			Ref<Script> script = ResourceLoader::load(path);
			// A name registered as a global class is final: if its script can't be used this is an
			// error, and the search doesn't go on to autoloads or native classes.
			if (script.is_null() || (script_class_hooks.is_script_valid && !script_class_hooks.is_script_valid(script))) {
				_set_error("Class '" + String(p_name) + "' could not be fully loaded (script error or cyclic inheritance).", p_class->line, p_class->column);
				return false;
			}
			r_base = _type_from_script(script, false);
			return true;
		}
	}
	Ref<Script> singleton = _autoload_script(p_name);
	if (singleton.is_valid()) {
		r_base = _type_from_script(singleton, false);
		return true;
	}
	for (ClassNode *c = p_class; c; c = c->owner) {
		const Map<StringName, ClassNode::Constant>::Element *E = c->constant_expressions.find(p_name);
		if (!E) {
			continue;
		}
		// The constant must already be folded to a value, since the script is taken out of that
		// value below.
		if (!E->get().expression || E->get().expression->type != Node::TYPE_CONSTANT) {
			_set_error("Couldn't resolve the constant \"" + String(p_name) + "\".", p_class->line, p_class->column);
			return false;
		}
		// A constant works as a base when it holds a script, as in "const Base = preload(...)"
		// with "extends Base". For any other value the reference is null.
		Ref<Script> script = Ref<Script>(static_cast<ConstantNode *>(E->get().expression)->value);
		if (script.is_null()) {
			_set_error("Constant isn't a class: " + String(p_name), p_class->line, p_class->column);
			return false;
		}
		r_base = _type_from_script(script, false);
		return true;
	}
	if (ClassDB::class_exists(p_name)) {
		r_base = DataType::native(p_name);
		return true;
	}
	_set_error("Unknown class: \"" + String(p_name) + "\"", p_class->line, p_class->column);
	return false;
}

// One step down into a named inner class of a base.
bool ZVScriptParser::_resolve_subclass(const DataType &p_base, const StringName &p_name, DataType &r_sub, int p_line) {
	if (p_base.kind == DataType::CLASS) {
		ClassNode *inner = _find_inner_class(p_base.class_type, p_name);
		if (inner) {
			r_sub = DataType();
			r_sub.has_type = true;
			r_sub.kind = DataType::CLASS;
			r_sub.class_type = inner;
			return true;
		}
	} else if (p_base.kind == DataType::SCRIPT || p_base.kind == DataType::ZVSCRIPT) {
		Variant value;
		// Inner classes of a loaded script are asked for as its constants, so a constant that
		// holds another script is found the same way.
		if (script_class_hooks.get_constant && script_class_hooks.get_constant(p_base.script_type, p_name, &value)) {
			Ref<Script> script = Ref<Script>(value);
			if (script.is_valid()) {
				r_sub = _type_from_script(script, false);
				return true;
			}
		}
	}
	_set_error("Couldn't find the subclass: " + String(p_name), p_line, 1);
	return false;
}

void ZVScriptParser::_determine_inheritance(ClassNode *p_class) {
	if (!p_class->extends_used) {
		// A class without "extends" gets a native base as well, so walks up the bases end at a
		// native class instead of an empty type.
		p_class->base_type = DataType::native("Reference");
	} else {
		DataType base;
		// first is the index of the first name in extends_class still to be stepped into. With a
		// file path it stays 0, because the path gave the base and each name is an inner class;
		// otherwise name 0 is used up as the base and first becomes 1.
		int first = 0;
		if (p_class->extends_file != StringName()) {
			String path = p_class->extends_file;
			if (path.is_rel_path()) {
				if (base_path == String()) {
					_set_error("Couldn't resolve relative path for the parent class: " + path, p_class->line, p_class->column);
					return;
				}
				path = base_path.plus_file(path).simplify_path();
			}
			Ref<Script> script = ResourceLoader::load(path);
			if (script.is_null()) {
				_set_error("Couldn't load the base class: " + path, p_class->line, p_class->column);
				return;
			}
			if (script_class_hooks.is_script_valid && !script_class_hooks.is_script_valid(script)) {
				_set_error("Script isn't fully loaded (cyclic preload?): " + path, p_class->line, p_class->column);
				return;
			}
			base = _type_from_script(script, false);
		} else {
			if (p_class->extends_class.empty()) {
				_set_error("Parser bug: invalid inheritance.", p_class->line, p_class->column);
				return;
			}
			// An inner class looks its base up from its owner, so it finds its siblings but not
			// its own inner classes. It can find itself this way; the cycle check below refuses
			// that.
			if (!_resolve_base_name(p_class->owner ? p_class->owner : p_class, p_class->extends_class[0], base)) {
				return;
			}
			first = 1;
		}
		for (int i = first; i < p_class->extends_class.size(); i++) {
			DataType sub;
			if (!_resolve_subclass(base, p_class->extends_class[i], sub, p_class->line)) {
				return;
			}
			base = sub;
		}
		// A class may not reach itself through its bases.
		DataType walk = base;
		int steps = 0;
		// Bases are set class by class, so a cycle shows at the class that closes it. With A
		// extending B and B extending A, A gets base B first; for B the walk then goes from A to
		// B, meets p_class and fails. The step limit also ends walks over very long chains.
		while (walk.kind == DataType::CLASS && walk.class_type) {
			if (walk.class_type == p_class || ++steps > MAX_NESTING) {
				_set_error("Cyclic inheritance.", p_class->line, p_class->column);
				return;
			}
			walk = walk.class_type->base_type;
		}
		p_class->base_type = base;
	}
	// Inner classes come after their owner has its base. An error in one stops the rest.
	for (ClassNode *c : p_class->subclasses) {
		_determine_inheritance(c);
		if (error_set) {
			return;
		}
	}
}

/* Types */

ZVScriptParser::DataType ZVScriptParser::_type_from_variant(const Variant &p_value) const {
	DataType dt;
	dt.has_type = true;
	dt.is_constant = true;
	if (p_value.get_type() == Variant::OBJECT) {
		Object *obj = p_value;
		// A null object is typed as nil, which _is_type_compatible accepts for object types.
		if (!obj) {
			dt.kind = DataType::BUILTIN;
			dt.builtin_type = Variant::NIL;
			return dt;
		}
		Ref<Script> script = Ref<Script>(p_value);
		if (script.is_valid()) {
			// The value is the script itself and not an instance of it, hence the meta type. Note
			// that is_constant set above isn't carried over, as a new type is returned.
			return _type_from_script(script, true);
		}
		dt.kind = DataType::NATIVE;
		dt.native_type = obj->get_class_name();
		return dt;
	}
	dt.kind = DataType::BUILTIN;
	dt.builtin_type = p_value.get_type();
	return dt;
}

// Turns a written type name into a class, script or native type.
bool ZVScriptParser::_resolve_type(DataType &r_type, int p_line) {
	// Untyped and already resolved types pass unchanged, so callers may run this on any type, also
	// more than once.
	if (!r_type.has_type || r_type.kind != DataType::UNRESOLVED) {
		return true;
	}
	// While a type is unresolved, native_type holds the name as written, dots included:
	// "Outer.Inner" is split into two parts, and the first one decides where the search starts.
	const String full = r_type.native_type;
	const Vector<String> parts = full.split(".");
	DataType base;
	bool found = false;
	const StringName first = parts[0];
	for (ClassNode *c = current_class; c && !found; c = c->owner) {
		// A class may name itself inside its own body. The test for an owner leaves the script's
		// top class to the check against head further down.
		if (c->name == first && c->owner) {
			base.has_type = true;
			base.kind = DataType::CLASS;
			base.class_type = c;
			found = true;
			break;
		}
		ClassNode *inner = _find_inner_class(c, first);
		if (inner) {
			base.has_type = true;
			base.kind = DataType::CLASS;
			base.class_type = inner;
			found = true;
		}
	}
	if (!found && head && static_cast<ClassNode *>(head)->name == first) {
		base.has_type = true;
		base.kind = DataType::CLASS;
		base.class_type = static_cast<ClassNode *>(head);
		found = true;
	}
	if (!found) {
		for (ClassNode *c = current_class; c && !found; c = c->owner) {
			const Map<StringName, ClassNode::Constant>::Element *E = c->constant_expressions.find(first);
			// Unlike in _resolve_base_name, a constant that holds no script isn't an error here;
			// the search goes on to the places below.
			if (E && E->get().expression && E->get().expression->type == Node::TYPE_CONSTANT) {
				Ref<Script> script = Ref<Script>(static_cast<ConstantNode *>(E->get().expression)->value);
				if (script.is_valid()) {
					base = _type_from_script(script, false);
					found = true;
				}
			}
		}
	}
	// Native classes are asked before global script classes here, while _resolve_base_name asks
	// them last. A change to one order doesn't carry over to the other.
	if (!found && ClassDB::class_exists(first)) {
		base = DataType::native(first);
		found = true;
	}
	if (!found && script_class_hooks.get_global_class_path) {
		const String path = script_class_hooks.get_global_class_path(first);
		if (path != String()) {
			Ref<Script> script = ResourceLoader::load(path);
			// A script that fails to load leaves found false, so the name may still be an autoload
			// and is otherwise reported as no valid type.
			if (script.is_valid()) {
				base = _type_from_script(script, false);
				found = true;
			}
		}
	}
	if (!found) {
		Ref<Script> singleton = _autoload_script(first);
		if (singleton.is_valid()) {
			if (script_class_hooks.is_script_valid && !script_class_hooks.is_script_valid(singleton)) {
				String path = ProjectSettings::get_singleton()->get("autoload/" + String(first));
				if (path.begins_with("*")) {
					path = path.substr(1, path.length());
				}
				_set_error("Couldn't fully load singleton script '" + path + "' (possible cyclic reference or parse error).", p_line, 1);
				return false;
			}
			base = _type_from_script(singleton, false);
			found = true;
		}
	}
	if (!found) {
		_set_error("The identifier \"" + String(first) + "\" isn't a valid type (not a script or class), or couldn't be found on base \"" + current_class->get_datatype().to_string() + "\".", p_line, 1);
		return false;
	}
	// Each further part must be an inner class of what was found so far, or a script held by a
	// constant of a base script.
	for (int i = 1; i < parts.size(); i++) {
		DataType sub;
		if (base.kind == DataType::CLASS && _find_inner_class(base.class_type, parts[i])) {
			sub.has_type = true;
			sub.kind = DataType::CLASS;
			sub.class_type = _find_inner_class(base.class_type, parts[i]);
		} else {
			Variant value;
			Ref<Script> script;
			if ((base.kind == DataType::SCRIPT || base.kind == DataType::ZVSCRIPT) && script_class_hooks.get_constant &&
					script_class_hooks.get_constant(base.script_type, parts[i], &value)) {
				script = Ref<Script>(value);
			}
			if (script.is_null()) {
				_set_error("The identifier \"" + parts[i] + "\" isn't a valid type (not a script or class), or couldn't be found on base \"" + base.to_string() + "\".", p_line, 1);
				return false;
			}
			sub = _type_from_script(script, false);
		}
		base = sub;
	}
	// Assigning base overwrites the whole type, so the infer flag has to be carried across by
	// hand.
	const bool infer = r_type.infer_type;
	r_type = base;
	r_type.infer_type = infer;
	return true;
}

// The native class at the bottom of a type's ancestry.
StringName ZVScriptParser::_native_base_of(const DataType &p_type) const {
	DataType walk = p_type;
	// The step limit keeps the walk finite even if the bases formed a loop. An empty name is the
	// answer for "not known", also for built-in types.
	for (int steps = 0; steps < MAX_NESTING; steps++) {
		switch (walk.kind) {
			case DataType::NATIVE:
				return walk.native_type;
			case DataType::CLASS:
				if (!walk.class_type) {
					return StringName();
				}
				walk = walk.class_type->base_type;
				break;
			case DataType::SCRIPT:
			case DataType::ZVSCRIPT:
				// A script knows its native base itself, so its base scripts needn't be walked.
				return walk.script_type.is_valid() ? walk.script_type->get_instance_base_type() : StringName();
			default:
				return StringName();
		}
	}
	return StringName();
}

// Whether p_ancestor is p_type or one of its bases (native, script or class).
bool ZVScriptParser::_is_ancestor(const DataType &p_ancestor, const DataType &p_type) const {
	DataType walk = p_type;
	for (int steps = 0; steps < MAX_NESTING; steps++) {
		// Types can be compared directly only when they are of the same kind; otherwise the walk
		// goes one base up and tries again.
		if (walk.kind == p_ancestor.kind) {
			switch (walk.kind) {
				case DataType::CLASS:
					if (walk.class_type == p_ancestor.class_type) {
						return true;
					}
					break;
				case DataType::SCRIPT:
				case DataType::ZVSCRIPT:
					if (walk.script_type == p_ancestor.script_type) {
						return true;
					}
					break;
				case DataType::NATIVE:
					// The class registry knows the whole native ancestry, so its answer is final
					// and no further step is needed.
					return ClassDB::is_parent_class(walk.native_type, p_ancestor.native_type);
				default:
					return false;
			}
		}
		// For a native ancestor a script can be left in one jump to its native base. Classes of
		// this file are excluded because their chain has to be walked link by link first.
		if (p_ancestor.kind == DataType::NATIVE && walk.kind != DataType::CLASS) {
			const StringName native = _native_base_of(walk);
			return native != StringName() && ClassDB::is_parent_class(native, p_ancestor.native_type);
		}
		switch (walk.kind) {
			case DataType::CLASS:
				if (!walk.class_type) {
					return false;
				}
				walk = walk.class_type->base_type;
				break;
			case DataType::SCRIPT:
			case DataType::ZVSCRIPT: {
				// Without the hook a script counts as having no base script, so it isn't
				// recognised as derived from another script.
				Ref<Script> base = script_class_hooks.get_base_script ? script_class_hooks.get_base_script(walk.script_type) : Ref<Script>();
				if (base.is_null()) {
					if (p_ancestor.kind != DataType::NATIVE) {
						return false;
					}
					walk = DataType::native(walk.script_type->get_instance_base_type());
				} else {
					walk = _type_from_script(base, false);
				}
			} break;
			default:
				return false;
		}
	}
	return false;
}

// An exported member against its declared type. A plain `export` of a class
// type exports it as a resource hint, which only a native resource class can
// be: an editor offers native classes, never scripts. A hint names the values
// the property takes, so they must fit the variable as they are: a built-in
// hint its exact type, a resource hint a class the variable's type accepts
// without narrowing.
bool ZVScriptParser::_check_export_type(ClassNode::Member &r_member) {
	const PropertyInfo &e = r_member._export;
	const DataType &var_type = r_member.data_type;
	// A nil export type means that the member isn't exported, and an untyped variable has nothing
	// to be checked against.
	if (e.type == Variant::NIL || !var_type.has_type) {
		return true;
	}
	const bool object_var = var_type.kind != DataType::BUILTIN;
	if (e.type == Variant::OBJECT && object_var && e.hint == PROPERTY_HINT_NONE) {
		if (var_type.kind != DataType::NATIVE || !ClassDB::is_parent_class(var_type.native_type, "Resource")) {
			_set_error("Invalid export type. Only built-in and native resource types can be exported.", r_member.line, 1);
			return false;
		}
		// Fills in the hint that the script left out: "export var t: Texture" gets the resource
		// hint with "Texture" as its class.
		r_member._export.hint = PROPERTY_HINT_RESOURCE_TYPE;
		r_member._export.hint_string = var_type.native_type;
		return true;
	}
	DataType hint_type = DataType::builtin(e.type);
	bool fits;
	if (e.type == Variant::OBJECT && e.hint == PROPERTY_HINT_RESOURCE_TYPE) {
		hint_type = DataType::native(e.hint_string);
		// Without conversion the hint's class must be the variable's class or derived from it: a
		// Resource variable takes the hint Texture, but a Texture variable doesn't take the hint
		// Resource, which would offer values that don't fit.
		fits = object_var && _is_type_compatible(var_type, hint_type, false);
	} else if (object_var) {
		fits = false;
	} else {
		fits = e.type == var_type.builtin_type;
	}
	if (!fits) {
		_set_error("The export hint's type (" + hint_type.to_string() + ") doesn't match the variable's type (" + var_type.to_string() + ").", r_member.line, 1);
	}
	return fits;
}

bool ZVScriptParser::_is_type_compatible(const DataType &p_target, const DataType &p_value, bool p_allow_implicit_conversion) const {
	// With checks switched off, or with one side unknown, the types count as compatible; errors
	// are raised only from two known types.
	if (!check_types || !p_target.has_type || !p_value.has_type) {
		return true;
	}
	if (p_target.kind == DataType::UNRESOLVED || p_value.kind == DataType::UNRESOLVED) {
		return false; // an internal error: everything is resolved by now
	}
	if (p_target.kind == DataType::BUILTIN && p_value.kind == DataType::BUILTIN) {
		// A nil target accepts any built-in value, as nil says nothing about what is expected.
		if (p_target.builtin_type == p_value.builtin_type || p_target.builtin_type == Variant::NIL) {
			return true;
		}
		// With conversion allowed an int fits a float variable; without it the two built-in types
		// must be equal.
		return p_allow_implicit_conversion && Variant::can_convert_strict(p_value.builtin_type, p_target.builtin_type);
	}
	if (p_value.kind == DataType::BUILTIN) {
		// null fits any object type; other built-ins fit none.
		return p_value.builtin_type == Variant::NIL || (p_value.builtin_type == Variant::OBJECT);
	}
	if (p_target.kind == DataType::BUILTIN) {
		return p_target.builtin_type == Variant::OBJECT || p_target.builtin_type == Variant::NIL;
	}
	// By now both sides are object types. A class used as a value and an instance of that class
	// aren't interchangeable, even when the class is the same.
	if (p_target.is_meta_type != p_value.is_meta_type) {
		return false;
	}
	// Where conversion is allowed (assignments, arguments, returns) an
	// object may also be narrowed to a derived class: "var t: Timer =
	// get_node(...)" holds a Node statically, and only the run time can
	// say what it is.
	return _is_ancestor(p_target, p_value) || (p_allow_implicit_conversion && _is_ancestor(p_value, p_target));
}

// A sample value of a built-in type for working out operator results:
// numbers are 1 so that a division by the sample stays valid.
static Variant _sample_value(Variant::Type p_type) {
	if (p_type == Variant::INT) {
		return int64_t(1);
	}
	if (p_type == Variant::REAL) {
		return 1.0;
	}
	// Every other type gets its default value, so arrays, strings and dictionaries are empty. The
	// index check in _reduce_operator_type has to allow for that.
	Variant::CallError err;
	return Variant::construct(p_type, nullptr, 0, err);
}

// Feeds error messages only, so an operator without a symbol here gives "?" and isn't treated as a
// failure.
static const char *_operator_name(ZVScriptParser::OperatorNode::Operator p_op) {
	typedef ZVScriptParser::OperatorNode O;
	switch (p_op) {
		case O::OP_NEG: return "-";
		case O::OP_POS: return "+";
		case O::OP_NOT: return "!";
		case O::OP_BIT_INVERT: return "~";
		case O::OP_IN: return "in";
		case O::OP_EQUAL: return "==";
		case O::OP_NOT_EQUAL: return "!=";
		case O::OP_LESS: return "<";
		case O::OP_LESS_EQUAL: return "<=";
		case O::OP_GREATER: return ">";
		case O::OP_GREATER_EQUAL: return ">=";
		case O::OP_AND: return "and";
		case O::OP_OR: return "or";
		case O::OP_ADD: return "+";
		case O::OP_SUB: return "-";
		case O::OP_MUL: return "*";
		case O::OP_DIV: return "/";
		case O::OP_MOD: return "%";
		case O::OP_SHIFT_LEFT: return "<<";
		case O::OP_SHIFT_RIGHT: return ">>";
		case O::OP_BIT_AND: return "&";
		case O::OP_BIT_OR: return "|";
		case O::OP_BIT_XOR: return "^";
		case O::OP_ASSIGN_ADD: return "+=";
		case O::OP_ASSIGN_SUB: return "-=";
		case O::OP_ASSIGN_MUL: return "*=";
		case O::OP_ASSIGN_DIV: return "/=";
		case O::OP_ASSIGN_MOD: return "%=";
		case O::OP_ASSIGN_SHIFT_LEFT: return "<<=";
		case O::OP_ASSIGN_SHIFT_RIGHT: return ">>=";
		case O::OP_ASSIGN_BIT_AND: return "&=";
		case O::OP_ASSIGN_BIT_OR: return "|=";
		case O::OP_ASSIGN_BIT_XOR: return "^=";
		default: return "?";
	}
}

// The result type of a binary operator over two known built-in types;
// false when the pair is invalid.
bool ZVScriptParser::_binary_result(Variant::Operator p_op, const DataType &p_a, const DataType &p_b, DataType &r_result) const {
	// These four are accepted for any pair of types and give a bool, so they are decided before
	// the operand types are looked at.
	if (p_op == Variant::OP_AND || p_op == Variant::OP_OR || p_op == Variant::OP_EQUAL || p_op == Variant::OP_NOT_EQUAL) {
		r_result = DataType::builtin(Variant::BOOL);
		return true;
	}
	if (!p_a.has_type || !p_b.has_type || p_a.kind != DataType::BUILTIN || p_b.kind != DataType::BUILTIN ||
			p_a.builtin_type == Variant::NIL || p_b.builtin_type == Variant::NIL) {
		// Nothing can be said about unknown, object or nil operands: the pair counts as valid and
		// the result is untyped, which leaves it to run time.
		r_result = DataType();
		return true;
	}
	// Decided without samples, because an empty format string has no placeholder that could take
	// the right side.
	if (p_a.builtin_type == Variant::STRING && p_op == Variant::OP_MODULE) {
		r_result = DataType::builtin(Variant::STRING); // formatting: any right side
		return true;
	}
	bool valid = false;
	Variant result;
	// The operator is really run on the two samples, and the type of the outcome is the static
	// result: 1 + 1.0 gives a float, 1 / 1 an int. "valid" turns false for pairs the engine
	// doesn't support.
	Variant::evaluate(p_op, _sample_value(p_a.builtin_type), _sample_value(p_b.builtin_type), result, valid);
	if (!valid) {
		return false;
	}
	r_result = DataType::builtin(result.get_type());
	return true;
}

// Searches a type and its bases for a property-like name. r_found is needed beside the result,
// because an untyped member is found and yet has an empty type; callers must not take an empty
// type for "no such member".
ZVScriptParser::DataType ZVScriptParser::_member_type(const DataType &p_base, const StringName &p_name, bool &r_found) const {
	r_found = false;
	DataType walk = p_base;
	for (int steps = 0; steps < MAX_NESTING && walk.has_type; steps++) {
		if (walk.kind == DataType::CLASS && walk.class_type) {
			for (const ClassNode::Member &m : walk.class_type->variables) {
				if (m.identifier == p_name) {
					r_found = true;
					return m.data_type;
				}
			}
			const Map<StringName, ClassNode::Constant>::Element *E = walk.class_type->constant_expressions.find(p_name);
			if (E) {
				r_found = true;
				// The type of the constant's value is preferred; the declared type is used when
				// there is no expression.
				return E->get().expression ? E->get().expression->get_datatype() : E->get().type;
			}
			ClassNode *inner = _find_inner_class(walk.class_type, p_name);
			if (inner) {
				r_found = true;
				DataType dt = inner->get_datatype();
				// An inner class named as a value is the class itself, not an instance.
				dt.is_meta_type = true;
				return dt;
			}
			walk = walk.class_type->base_type;
			continue;
		}
		if (walk.kind == DataType::SCRIPT || walk.kind == DataType::ZVSCRIPT) {
			DataType dt;
			if (script_class_hooks.get_member_type && script_class_hooks.get_member_type(walk.script_type, p_name, &dt)) {
				r_found = true;
				return dt;
			}
			Ref<Script> base = script_class_hooks.get_base_script ? script_class_hooks.get_base_script(walk.script_type) : Ref<Script>();
			// When there is no further base script, the walk goes on at the script's native base.
			walk = base.is_valid() ? _type_from_script(base, false) : DataType::native(walk.script_type->get_instance_base_type());
			continue;
		}
		if (walk.kind == DataType::NATIVE) {
			bool valid = false;
			const Variant::Type t = ClassDB::get_property_type(walk.native_type, p_name, &valid);
			if (valid) {
				r_found = true;
				// For an object property the registry's type doesn't say which class it is, so it
				// is left untyped, as is a property without a fixed type.
				return t == Variant::NIL || t == Variant::OBJECT ? DataType() : DataType::builtin(t);
			}
			bool is_constant = false;
			ClassDB::get_integer_constant(walk.native_type, p_name, &is_constant);
			if (is_constant) {
				r_found = true;
				DataType dt = DataType::builtin(Variant::INT);
				dt.is_constant = true;
				return dt;
			}
			// Methods and signals count as found but have no static type. Through this,
			// _check_class_level_types also refuses a member that has the name of a native method.
			if (ClassDB::has_method(walk.native_type, p_name) || ClassDB::has_signal(walk.native_type, p_name)) {
				r_found = true;
			}
		}
		break;
	}
	return DataType();
}

// Searches one class only, instance functions before static ones; bases are up to the caller. Null
// means that there is no such function.
const ZVScriptParser::FunctionNode *ZVScriptParser::_find_function(const ClassNode *p_class, const StringName &p_name) const {
	for (const FunctionNode *f : p_class->functions) {
		if (f->name == p_name) {
			return f;
		}
	}
	for (const FunctionNode *f : p_class->static_functions) {
		if (f->name == p_name) {
			return f;
		}
	}
	return nullptr;
}

// Whether a name is visible from the current block at all. Only asked
// once the script layer answers for globals; until then every name passes.
bool ZVScriptParser::_identifier_known(const StringName &p_name) const {
	if (!script_class_hooks.get_global_constant) {
		return true;
	}
	Variant dummy;
	// Members and constants of classes aren't asked in this function: _identifier_type comes here
	// only after _member_type found nothing in the enclosing classes.
	if (script_class_hooks.get_global_constant(p_name, &dummy) || ClassDB::class_exists(p_name)) {
		return true;
	}
	if (script_class_hooks.get_global_class_path && script_class_hooks.get_global_class_path(p_name) != String()) {
		return true;
	}
	if (ProjectSettings::get_singleton() && ProjectSettings::get_singleton()->has_setting("autoload/" + String(p_name))) {
		return true;
	}
	if (Engine::get_singleton() && Engine::get_singleton()->has_singleton(p_name)) {
		return true;
	}
	for (const ClassNode *c = current_class; c; c = c->owner) {
		if (c->name == p_name || _find_function(c, p_name)) {
			return true;
		}
		for (const ClassNode::Signal &s : c->_signals) {
			if (s.name == p_name) {
				return true;
			}
		}
		// Anything on a base the parser cannot see through passes.
		DataType walk = c->base_type;
		// This walk has no step limit and depends on _determine_inheritance having refused cyclic
		// bases.
		while (walk.kind == DataType::CLASS && walk.class_type) {
			if (_find_function(walk.class_type, p_name)) {
				return true;
			}
			for (const ClassNode::Signal &s : walk.class_type->_signals) {
				if (s.name == p_name) {
					return true;
				}
			}
			walk = walk.class_type->base_type;
		}
		// The names of a loaded script aren't searched here, so such a base makes an unknown name
		// pass rather than raise an error that may be wrong.
		if (walk.kind == DataType::SCRIPT || walk.kind == DataType::ZVSCRIPT) {
			return true;
		}
	}
	return false;
}

ZVScriptParser::DataType ZVScriptParser::_identifier_type(IdentifierNode *p_id) {
	// The block tables hold just the locals declared so far, as _check_block_types hides the later
	// ones. The innermost block wins.
	for (BlockNode *b = current_block; b; b = b->parent_block) {
		const Map<StringName, LocalVarNode *>::Element *E = b->variables.find(p_id->name);
		if (E) {
			// Besides giving the type, the lookup counts the use and notes on the identifier which
			// block owns the variable.
			E->get()->usages++;
			p_id->declared_block = b;
			// A type still waiting to be inferred counts as unknown, so that no error is based on
			// a half-filled type.
			return E->get()->datatype.infer_type ? DataType() : E->get()->datatype;
		}
	}
	if (current_function) {
		const int idx = current_function->arguments.find(p_id->name);
		if (idx >= 0) {
			const DataType &dt = current_function->argument_types[idx];
			return dt.infer_type ? DataType() : dt;
		}
	}
	// The hidden name made by _transform_match_statement isn't in any table and must pass before
	// the class lookup, or it would be reported as undeclared.
	if (p_id->name == StringName("#match_value")) {
		return DataType();
	}
	// The enclosing classes are searched after the current one, each along its own bases, so an
	// inner member hides an outer one.
	for (ClassNode *c = current_class; c; c = c->owner) {
		bool found = false;
		DataType dt = _member_type(c->get_datatype(), p_id->name, found);
		if (found) {
			return dt.infer_type ? DataType() : dt;
		}
	}
	if (ClassDB::class_exists(p_id->name)) {
		DataType dt = DataType::native(p_id->name);
		dt.is_meta_type = true;
		return dt;
	}
	if (!_identifier_known(p_id->name)) {
		_set_error("The identifier \"" + String(p_id->name) + "\" isn't declared in the current scope.", p_id->line, p_id->column);
	}
	return DataType();
}

ZVScriptParser::DataType ZVScriptParser::_reduce_node_type(Node *p_node) {
	// After the first error each call returns an untyped result at once. Callers that would draw
	// conclusions from the result have to look at error_set first. A null node is allowed, for
	// example an assert without a message.
	if (error_set || !p_node) {
		return DataType();
	}
	switch (p_node->type) {
		case Node::TYPE_CONSTANT:
			return p_node->get_datatype();
		case Node::TYPE_SELF: {
			DataType dt = current_class->get_datatype();
			return dt;
		}
		case Node::TYPE_ARRAY: {
			for (Node *e : static_cast<ArrayNode *>(p_node)->elements) {
				// The elements don't change the result, which is an untyped Array; they are
				// visited to find errors inside them and to store the types of the nodes below.
				_reduce_node_type(e);
			}
			return DataType::builtin(Variant::ARRAY);
		}
		case Node::TYPE_DICTIONARY: {
			for (const DictionaryNode::Pair &p : static_cast<DictionaryNode *>(p_node)->elements) {
				_reduce_node_type(p.key);
				_reduce_node_type(p.value);
			}
			return DataType::builtin(Variant::DICTIONARY);
		}
		case Node::TYPE_IDENTIFIER: {
			IdentifierNode *id = static_cast<IdentifierNode *>(p_node);
			// Kept on the node, so that later readers get the type through get_datatype without
			// another lookup.
			id->datatype = _identifier_type(id);
			return id->datatype;
		}
		case Node::TYPE_TYPE:
			return p_node->get_datatype();
		case Node::TYPE_CAST: {
			CastNode *cn = static_cast<CastNode *>(p_node);
			const DataType source = _reduce_node_type(cn->source_node);
			if (!_resolve_type(cn->cast_type, cn->line)) {
				return DataType();
			}
			cn->return_type = cn->cast_type;
			// A cast is an explicit wish, so the wider can_convert applies here and not the strict
			// test used for assignments.
			if (source.has_type && source.kind == DataType::BUILTIN && cn->cast_type.kind == DataType::BUILTIN &&
					source.builtin_type != cn->cast_type.builtin_type && !Variant::can_convert(source.builtin_type, cn->cast_type.builtin_type)) {
				_set_error("Invalid cast. Cannot convert from \"" + source.to_string() + "\" to \"" + cn->cast_type.to_string() + "\".", cn->line, cn->column);
				return DataType();
			}
			// A plain value can't become an object: "5 as Node" is refused. Nil and object values
			// pass, since they may turn out to fit at run time.
			if (source.has_type && source.kind == DataType::BUILTIN && source.builtin_type != Variant::NIL && source.builtin_type != Variant::OBJECT && cn->cast_type.kind != DataType::BUILTIN) {
				_set_error("Invalid cast. Cannot convert from \"" + source.to_string() + "\" to \"" + cn->cast_type.to_string() + "\".", cn->line, cn->column);
				return DataType();
			}
			return cn->return_type;
		}
		case Node::TYPE_OPERATOR:
			return _reduce_operator_type(static_cast<OperatorNode *>(p_node));
		default:
			return DataType();
	}
}

// What a method called on a value of p_base gives: "new" on a class makes
// an instance of it; otherwise the declared return type found along the
// bases (functions of this file's classes, then the native registry).
ZVScriptParser::DataType ZVScriptParser::_method_return_type(const DataType &p_base, const StringName &p_name) const {
	// On a class used as a value only "new" has a known result: the same type with the meta and
	// constant flags cleared, in other words an instance.
	if (p_base.is_meta_type) {
		if (p_name != StringName("new") || p_base.kind == DataType::BUILTIN) {
			return DataType();
		}
		DataType instance = p_base;
		instance.is_meta_type = false;
		instance.is_constant = false;
		return instance;
	}
	DataType walk = p_base;
	for (int steps = 0; steps < MAX_NESTING && walk.kind == DataType::CLASS && walk.class_type; steps++) {
		const FunctionNode *f = _find_function(walk.class_type, p_name);
		if (f) {
			// The nearest class wins, so an override's return type hides that of its base. It is
			// untyped when the function declares none.
			return f->return_type;
		}
		walk = walk.class_type->base_type;
	}
	if (walk.kind != DataType::NATIVE) {
		return DataType(); // a script base: left to run time
	}
	MethodBind *method = ClassDB::get_method(walk.native_type, p_name);
	if (!method) {
		return DataType();
	}
	// Index -1 asks a method bind for its return value.
	const Variant::Type rt = method->get_argument_type(-1);
	if (rt == Variant::OBJECT) {
		const StringName cls = method->_gen_argument_type_info(-1).class_name;
		if (cls == StringName() || !ClassDB::class_exists(cls)) {
			return DataType();
		}
		DataType dt = DataType::native(cls);
		// Marks that the object came from native code and may carry a script with more methods.
		// _surely_lacks_method reads the flag and then doesn't call any method missing.
		dt.from_native_result = true;
		return dt;
	}
	return rt == Variant::NIL ? DataType() : DataType::builtin(rt);
}

// The static result of a built-in function call, from the functions'
// declared results; the functions whose result follows their arguments
// look at the argument types. Objects and "any" stay untyped.
ZVScriptParser::DataType ZVScriptParser::_built_in_return_type(const OperatorNode *p_call) const {
	typedef ZVScriptFunctions F;
	const int func = static_cast<const BuiltInFunctionNode *>(p_call->arguments[0])->function;
	switch (func) {
		case F::MATH_ABS:
		case F::MATH_SIGN:
		case F::MATH_MAX:
		case F::MATH_MIN:
		case F::MATH_CLAMP: {
			// int when every argument is an int, float when all are numbers.
			bool all_int = true;
			// Reads the types stored on the arguments, so these must have been reduced before; the
			// OP_CALL case does that first. max(1, 2) gives an int, max(1, 2.5) a float, and one
			// argument of unknown type leaves the call untyped.
			for (int i = 1; i < p_call->arguments.size(); i++) {
				const DataType dt = p_call->arguments[i]->get_datatype();
				if (!dt.has_type || dt.kind != DataType::BUILTIN || (dt.builtin_type != Variant::INT && dt.builtin_type != Variant::REAL)) {
					return DataType();
				}
				all_int = all_int && dt.builtin_type == Variant::INT;
			}
			return p_call->arguments.size() > 1 ? DataType::builtin(all_int ? Variant::INT : Variant::REAL) : DataType();
		}
		case F::MATH_POSMOD:
		case F::MATH_DECIMALS:
		case F::MATH_STEP_DECIMALS:
		case F::MATH_WRAPI:
		case F::MATH_NEAREST_PO2:
		case F::RANDOM_RANDI:
		case F::TYPE_TYPEOF:
		case F::TEXT_ORD:
		case F::VALUE_HASH:
		case F::VALUE_LEN:
			return DataType::builtin(Variant::INT);
		case F::MATH_IS_NAN:
		case F::MATH_IS_INF:
		case F::MATH_IS_EQUAL_APPROX:
		case F::MATH_IS_ZERO_APPROX:
		case F::TYPE_EXISTS:
		case F::OBJECT_IS_VALID:
			return DataType::builtin(Variant::BOOL);
		case F::TEXT_CHAR:
		case F::TEXT_STR:
		case F::SERIAL_VAR2STR:
		case F::JSON_VALIDATE:
		case F::JSON_PRINT:
			return DataType::builtin(Variant::STRING);
		case F::MATH_POLAR2CARTESIAN:
		case F::MATH_CARTESIAN2POLAR:
			return DataType::builtin(Variant::VECTOR2);
		case F::RANDOM_RAND_SEED:
		case F::GEN_RANGE:
		case F::STACK_GET:
			return DataType::builtin(Variant::ARRAY);
		case F::OBJECT_INST2DICT:
			return DataType::builtin(Variant::DICTIONARY);
		case F::SERIAL_VAR2BYTES:
			return DataType::builtin(Variant::POOL_BYTE_ARRAY);
		case F::COLOR_COLOR8:
		case F::COLOR_COLORN:
			return DataType::builtin(Variant::COLOR);
		default:
			break;
	}
	// The rest of the maths and of the random functions gives floats.
	if (func >= F::MATH_SIN && func <= F::MATH_WRAPF && func != F::MATH_LERP && func != F::RANDOM_RANDOMIZE && func != F::RANDOM_SEED) {
		// Depends on the order of the function enum: a function added between MATH_SIN and
		// MATH_WRAPF counts as returning a float unless it is handled in the switch or excluded
		// here.
		return DataType::builtin(Variant::REAL);
	}
	return DataType();
}

// A constructor call whose argument types are all known built-ins must
// match one of the type's constructors; trying one with sample values of
// those types asks exactly that.
bool ZVScriptParser::_check_constructor(OperatorNode *p_call, Variant::Type p_type) {
	Vector<Variant> samples;
	String signature;
	for (int i = 1; i < p_call->arguments.size(); i++) {
		const DataType dt = p_call->arguments[i]->get_datatype();
		// One argument of unknown, nil or object type is enough to make the question undecidable,
		// and the call is left to run time.
		if (!dt.has_type || dt.kind != DataType::BUILTIN || dt.builtin_type == Variant::NIL || dt.builtin_type == Variant::OBJECT) {
			return true;
		}
		samples.push_back(_sample_value(dt.builtin_type));
		signature += String(i > 1 ? ", " : "") + dt.to_string();
	}
	Vector<const Variant *> args;
	// The pointers are collected in a second pass, after the last push_back, because a growing
	// vector may move its elements and leave earlier pointers stale.
	for (int i = 0; i < samples.size(); i++) {
		args.push_back(&samples[i]);
	}
	Variant::CallError err;
	Variant::construct(p_type, args.ptrw(), args.size(), err);
	// Without arguments both lists are empty, and the call asks for the type's default
	// constructor.
	if (err.error == Variant::CallError::CALL_OK) {
		return true;
	}
	const String name = Variant::get_type_name(p_type);
	_set_error("No constructor of '" + name + "' matches the signature '" + name + "(" + signature + ")'.", p_call->line, p_call->column);
	return false;
}

// Works out the static type of an operator node from its operands and raises the errors that two
// known types allow. Known results are mostly stored in p_op->datatype as well; an untyped result
// means "unknown" or, after an error, nothing at all. The position of each operand in arguments is
// fixed by the operator, and the cases below read them by index.
ZVScriptParser::DataType ZVScriptParser::_reduce_operator_type(OperatorNode *p_op) {
	typedef OperatorNode O;
	switch (p_op->op) {
		case O::OP_CALL: {
			DataType result;
			// Arguments start after the callee, and after the method name of a method call.
			Node *callee = p_op->arguments[0];
			// A callee that is neither a type nor a built-in function is the object of a method
			// call, and arguments[1] is then the method's name. The name isn't an expression, so
			// the arguments to reduce start at 2; in int(x) or abs(x) they start at 1.
			const bool is_method = callee->type != Node::TYPE_TYPE && callee->type != Node::TYPE_BUILT_IN_FUNCTION;
			for (int i = is_method ? 2 : 1; i < p_op->arguments.size(); i++) {
				_reduce_node_type(p_op->arguments[i]);
			}
			// Both this branch and _check_constructor below read the argument types stored by the
			// loop above, which is why that loop comes first.
			if (callee->type == Node::TYPE_BUILT_IN_FUNCTION) {
				result = _built_in_return_type(p_op);
			} else if (callee->type == Node::TYPE_TYPE) {
				const Variant::Type vtype = static_cast<TypeNode *>(callee)->vtype;
				if (!_check_constructor(p_op, vtype)) {
					return DataType();
				}
				result = DataType::builtin(vtype);
			} else if (callee->type == Node::TYPE_SELF && p_op->arguments.size() >= 2) {
				const StringName name = static_cast<IdentifierNode *>(p_op->arguments[1])->name;
				// A call on self is also allowed to reach names of enclosing classes and
				// variables, so it has its own test instead of plain _surely_lacks_method.
				if (_self_surely_lacks_method(name)) {
					_set_error("The method \"" + String(name) + "\" isn't declared on base \"" + current_class->get_datatype().to_string() + "\".", p_op->line, p_op->column);
					return DataType();
				}
				result = _method_return_type(current_class->get_datatype(), name);
			} else if (callee->type != Node::TYPE_BUILT_IN_FUNCTION && p_op->arguments.size() >= 2) {
				const DataType base = _reduce_node_type(callee);
				const StringName name = static_cast<IdentifierNode *>(p_op->arguments[1])->name;
				if (base.has_type && base.kind == DataType::BUILTIN && base.builtin_type != Variant::NIL && base.builtin_type != Variant::OBJECT) {
					// Built-in types have a fixed set of methods, so a name missing there is an
					// error without any doubt about scripts or derived classes.
					if (!Variant::has_method(base.builtin_type, name)) {
						_set_error("The method \"" + String(name) + "\" isn't declared on base \"" + base.to_string() + "\".", p_op->line, p_op->column);
						return DataType();
					}
					bool has_return = false;
					const Variant::Type rt = Variant::get_method_return_type(base.builtin_type, name, &has_return);
					// A method without a declared result leaves the call untyped rather than typed
					// as nil, which would read as a known value.
					if (has_return && rt != Variant::NIL) {
						result = DataType::builtin(rt);
					}
				} else if (base.has_type && base.kind != DataType::BUILTIN) {
					// With an object base the error is raised only when the whole ancestry could
					// be read; in doubt the result is just untyped.
					if (_surely_lacks_method(base, name)) {
						_set_error("The method \"" + String(name) + "\" isn't declared on base \"" + base.to_string() + "\".", p_op->line, p_op->column);
						return DataType();
					}
					result = _method_return_type(base, name);
				}
			}
			p_op->datatype = result;
			return result;
		}
		case O::OP_PARENT_CALL:
			// Index 0 names the parent's function, so only the entries behind it are expressions
			// to check.
			for (int i = 1; i < p_op->arguments.size(); i++) {
				_reduce_node_type(p_op->arguments[i]);
			}
			return DataType();
		case O::OP_YIELD: {
			// A yield with two arguments waits for a signal of an object; without arguments there
			// is nothing to check. The result is known at run time only.
			if (p_op->arguments.size() == 2) {
				const DataType object = _reduce_node_type(p_op->arguments[0]);
				const DataType signal = _reduce_node_type(p_op->arguments[1]);
				if (object.has_type && object.kind == DataType::BUILTIN && object.builtin_type != Variant::OBJECT && object.builtin_type != Variant::NIL) {
					_set_error("The first argument of \"yield()\" must be an object.", p_op->line, p_op->column);
					return DataType();
				}
				if (signal.has_type && (signal.kind != DataType::BUILTIN || signal.builtin_type != Variant::STRING)) {
					_set_error("The second argument of \"yield()\" must be a string.", p_op->line, p_op->column);
					return DataType();
				}
			}
			return DataType();
		}
		case O::OP_IS:
		case O::OP_IS_BUILTIN: {
			const DataType value = _reduce_node_type(p_op->arguments[0]);
			const DataType type = _reduce_node_type(p_op->arguments[1]);
			// The right side of "is" has to name a class, which shows as a meta type. An instance
			// there is refused; an unknown type passes.
			if (p_op->op == O::OP_IS && type.has_type && !type.is_meta_type) {
				_set_error("Invalid \"is\" test: the right operand isn't a type (neither a native type nor a script).", p_op->line, p_op->column);
				return DataType();
			}
			// With a known built-in value the test has one possible outcome, so "1 is String" is
			// reported as an error and not compiled to false.
			if (p_op->op == O::OP_IS_BUILTIN && value.has_type && value.kind == DataType::BUILTIN && type.builtin_type != value.builtin_type) {
				_set_error("A value of type \"" + value.to_string() + "\" will never be of type \"" + Variant::get_type_name(type.builtin_type) + "\".", p_op->line, p_op->column);
				return DataType();
			}
			if (p_op->op == O::OP_IS && value.has_type && type.has_type && value.kind != DataType::BUILTIN) {
				DataType instance = type;
				instance.is_meta_type = false;
				// One direction is enough. A Node tested for Timer may hold one, and a Timer is
				// surely a Node, but a Timer can't be a Sprite, as neither derives from the other.
				if (!_is_type_compatible(instance, value, false) && !_is_type_compatible(value, instance, false)) {
					_set_error("A value of type \"" + value.to_string() + "\" will never be an instance of \"" + instance.to_string() + "\".", p_op->line, p_op->column);
					return DataType();
				}
			}
			p_op->datatype = DataType::builtin(Variant::BOOL);
			return p_op->datatype;
		}
		case O::OP_INDEX: {
			const DataType base = _reduce_node_type(p_op->arguments[0]);
			const DataType index = _reduce_node_type(p_op->arguments[1]);
			// Objects are indexed by property name only; a class named as a
			// value is an object too.
			if (base.has_type && base.kind != DataType::BUILTIN && index.has_type && index.kind == DataType::BUILTIN &&
					index.builtin_type != Variant::STRING && index.builtin_type != Variant::NODE_PATH && index.builtin_type != Variant::NIL) {
				_set_error("Only strings can be used as an index in the base type \"" + base.to_string() + "\".", p_op->line, p_op->column);
				return DataType();
			}
			if (base.has_type && base.kind == DataType::BUILTIN && !base.is_meta_type) {
				// Types without any elements or members can't be indexed at all, whatever the
				// index is.
				switch (base.builtin_type) {
					case Variant::BOOL:
					case Variant::INT:
					case Variant::REAL:
					case Variant::NIL:
					case Variant::_RID:
						_set_error("Can't index on a value of type \"" + base.to_string() + "\".", p_op->line, p_op->column);
						return DataType();
					default:
						break;
				}
				if (index.has_type && index.kind == DataType::BUILTIN && base.builtin_type != Variant::DICTIONARY && base.builtin_type != Variant::OBJECT) {
					// The samples are empty, so a position or a member name
					// that a real value may hold reads as invalid here: those
					// index types pass, except names on what has positions only.
					const bool by_position_only = base.builtin_type == Variant::STRING || (base.builtin_type >= Variant::ARRAY && base.builtin_type <= Variant::POOL_COLOR_ARRAY);
					// A position such as a[3] fails on the empty sample but may exist in the real
					// array, so int and float indexes pass. A text index passes for something like
					// a Vector2, which has named components, but not for an array or a string.
					const bool may_hold = index.builtin_type == Variant::INT || index.builtin_type == Variant::REAL || (index.builtin_type == Variant::STRING && !by_position_only);
					bool valid = false;
					_sample_value(base.builtin_type).get(_sample_value(index.builtin_type), &valid);
					// An error needs both: the sample rejects the index, and the index is of a
					// type whose validity doesn't depend on the actual value.
					if (!valid && !may_hold) {
						_set_error("Invalid index type (" + index.to_string() + ") for base \"" + base.to_string() + "\".", p_op->line, p_op->column);
						return DataType();
					}
				}
			}
			// The type of an element isn't tracked, so a valid index expression gives an untyped
			// result.
			return DataType();
		}
		case O::OP_INDEX_NAMED: {
			const DataType base = _reduce_node_type(p_op->arguments[0]);
			const StringName name = static_cast<IdentifierNode *>(p_op->arguments[1])->name;
			if (!base.has_type) {
				return DataType();
			}
			if (base.kind == DataType::BUILTIN && !base.is_meta_type) {
				// Any name may exist on a dictionary or an object, so nothing is checked and
				// nothing is known.
				if (base.builtin_type == Variant::DICTIONARY || base.builtin_type == Variant::OBJECT || base.builtin_type == Variant::NIL) {
					return DataType();
				}
				bool valid = false;
				// Named members of the other built-in types don't depend on the value, so the
				// sample answers both questions, whether the name exists and what type it has: x
				// of a Vector2 is a float.
				Variant v = _sample_value(base.builtin_type).get_named(name, &valid);
				if (!valid) {
					_set_error("Can't get index \"" + String(name) + "\" on base \"" + base.to_string() + "\".", p_op->line, p_op->column);
					return DataType();
				}
				p_op->datatype = DataType::builtin(v.get_type());
				return p_op->datatype;
			}
			if (base.kind == DataType::CLASS && !base.is_meta_type) {
				bool found = false;
				DataType dt = _member_type(base, name, found);
				// found isn't looked at: a name missing on the class gives an untyped result and
				// no error. A type still to be inferred counts as unknown here too.
				p_op->datatype = dt.infer_type ? DataType() : dt;
				return p_op->datatype;
			}
			// On the class itself just its inner classes and constants can be typed; other names
			// stay untyped.
			if (base.kind == DataType::CLASS && base.is_meta_type) {
				ClassNode *inner = _find_inner_class(base.class_type, name);
				if (inner) {
					DataType dt = inner->get_datatype();
					dt.is_meta_type = true;
					return dt;
				}
				const Map<StringName, ClassNode::Constant>::Element *E = base.class_type->constant_expressions.find(name);
				if (E && E->get().expression) {
					return E->get().expression->get_datatype();
				}
			}
			return DataType();
		}
		case O::OP_NEG:
		case O::OP_POS:
		case O::OP_NOT:
		case O::OP_BIT_INVERT: {
			const DataType a = _reduce_node_type(p_op->arguments[0]);
			// "not" works on any operand, so the result is a bool even when the operand's type is
			// unknown.
			if (p_op->op == O::OP_NOT) {
				p_op->datatype = DataType::builtin(Variant::BOOL);
				return p_op->datatype;
			}
			if (!a.has_type || a.kind != DataType::BUILTIN || a.builtin_type == Variant::NIL) {
				return DataType();
			}
			bool valid = false;
			Variant result;
			// A unary operator is tried on a sample as well, with nil in place of the second
			// operand: negating an int gives an int, while negating a string is invalid and is
			// reported below.
			Variant::evaluate(p_op->op == O::OP_NEG ? Variant::OP_NEGATE : p_op->op == O::OP_POS ? Variant::OP_POSITIVE : Variant::OP_BIT_NEGATE, _sample_value(a.builtin_type), Variant(), result, valid);
			if (!valid) {
				_set_error("Invalid operand type (\"" + a.to_string() + "\") to unary operator \"" + _operator_name(p_op->op) + "\".", p_op->line, p_op->column);
				return DataType();
			}
			p_op->datatype = DataType::builtin(result.get_type());
			return p_op->datatype;
		}
		case O::OP_TERNARY_IF: {
			_reduce_node_type(p_op->arguments[0]);
			const DataType a = _reduce_node_type(p_op->arguments[1]);
			const DataType b = _reduce_node_type(p_op->arguments[2]);
			// Both results must be of the same built-in type: "1 if c else 2" is an int, while "1
			// if c else \"a\"" keeps the node's own datatype, which this case doesn't set.
			if (a.has_type && b.has_type && a.kind == DataType::BUILTIN && b.kind == DataType::BUILTIN && a.builtin_type == b.builtin_type) {
				p_op->datatype = DataType::builtin(a.builtin_type);
			}
			return p_op->datatype;
		}
		case O::OP_TERNARY_ELSE:
			_set_error("Parser bug: unhandled operation.", p_op->line, p_op->column);
			return DataType();
		case O::OP_INIT_ASSIGN:
		case O::OP_ASSIGN:
		case O::OP_ASSIGN_ADD:
		case O::OP_ASSIGN_SUB:
		case O::OP_ASSIGN_MUL:
		case O::OP_ASSIGN_DIV:
		case O::OP_ASSIGN_MOD:
		case O::OP_ASSIGN_SHIFT_LEFT:
		case O::OP_ASSIGN_SHIFT_RIGHT:
		case O::OP_ASSIGN_BIT_AND:
		case O::OP_ASSIGN_BIT_OR:
		case O::OP_ASSIGN_BIT_XOR:
			// The check is done for its errors; an assignment has no type that an outer expression
			// could use.
			_check_assignment(p_op);
			return DataType();
		default: {
			if (p_op->arguments.size() < 2) {
				_set_error("Parser bug: operation without enough arguments.", p_op->line, p_op->column);
				return DataType();
			}
			const DataType a = _reduce_node_type(p_op->arguments[0]);
			const DataType b = _reduce_node_type(p_op->arguments[1]);
			if (error_set) {
				return DataType();
			}
			// Maps the parser's operator to the one Variant can evaluate. An operator added to the
			// parser needs a line here, or it ends in the error of the default case.
			Variant::Operator vop;
			switch (p_op->op) {
				case O::OP_IN: vop = Variant::OP_IN; break;
				case O::OP_EQUAL: vop = Variant::OP_EQUAL; break;
				case O::OP_NOT_EQUAL: vop = Variant::OP_NOT_EQUAL; break;
				case O::OP_LESS: vop = Variant::OP_LESS; break;
				case O::OP_LESS_EQUAL: vop = Variant::OP_LESS_EQUAL; break;
				case O::OP_GREATER: vop = Variant::OP_GREATER; break;
				case O::OP_GREATER_EQUAL: vop = Variant::OP_GREATER_EQUAL; break;
				case O::OP_AND: vop = Variant::OP_AND; break;
				case O::OP_OR: vop = Variant::OP_OR; break;
				case O::OP_ADD: vop = Variant::OP_ADD; break;
				case O::OP_SUB: vop = Variant::OP_SUBTRACT; break;
				case O::OP_MUL: vop = Variant::OP_MULTIPLY; break;
				case O::OP_DIV: vop = Variant::OP_DIVIDE; break;
				case O::OP_MOD: vop = Variant::OP_MODULE; break;
				case O::OP_SHIFT_LEFT: vop = Variant::OP_SHIFT_LEFT; break;
				case O::OP_SHIFT_RIGHT: vop = Variant::OP_SHIFT_RIGHT; break;
				case O::OP_BIT_AND: vop = Variant::OP_BIT_AND; break;
				case O::OP_BIT_OR: vop = Variant::OP_BIT_OR; break;
				case O::OP_BIT_XOR: vop = Variant::OP_BIT_XOR; break;
				default:
					_set_error("Parser bug: unhandled operation.", p_op->line, p_op->column);
					return DataType();
			}
			// The result of "in" is a bool for any pair. It leaves before _binary_result, so the
			// operand types aren't checked.
			if (vop == Variant::OP_IN) {
				p_op->datatype = DataType::builtin(Variant::BOOL);
				return p_op->datatype;
			}
			DataType result;
			if (!_binary_result(vop, a, b, result)) {
				_set_error("Invalid operand types (\"" + a.to_string() + "\" and \"" + b.to_string() + "\") to operator \"" + _operator_name(p_op->op) + "\".", p_op->line, p_op->column);
				return DataType();
			}
			p_op->datatype = result;
			return result;
		}
	}
}

// The declared type of an assignment target, and whether it is a constant.
ZVScriptParser::DataType ZVScriptParser::_target_type(Node *p_target, bool &r_constant) {
	r_constant = false;
	if (p_target->type == Node::TYPE_IDENTIFIER) {
		IdentifierNode *id = static_cast<IdentifierNode *>(p_target);
		for (ClassNode *c = current_class; c; c = c->owner) {
			// A class constant blocks the assignment only if the plain name really means the
			// constant: a local in one of the open blocks or an argument of the same name hides
			// it.
			if (c->constant_expressions.has(id->name)) {
				bool local = false;
				for (BlockNode *b = current_block; b && !local; b = b->parent_block) {
					local = b->variables.has(id->name);
				}
				if (!local && !(current_function && current_function->arguments.has(id->name))) {
					r_constant = true;
				}
			}
		}
		// Repeats the lookup of _identifier_type instead of calling it, because an assignment has
		// to raise the variable's assignments and not its usages.
		for (BlockNode *b = current_block; b; b = b->parent_block) {
			const Map<StringName, LocalVarNode *>::Element *E = b->variables.find(id->name);
			if (E) {
				E->get()->assignments++;
				// The type is returned with its infer flag still on, unlike in _identifier_type;
				// _check_assignment tests that flag itself.
				return E->get()->datatype;
			}
		}
		if (current_function) {
			const int idx = current_function->arguments.find(id->name);
			if (idx >= 0) {
				return current_function->argument_types[idx];
			}
		}
		for (ClassNode *c = current_class; c; c = c->owner) {
			bool found = false;
			DataType dt = _member_type(c->get_datatype(), id->name, found);
			if (found) {
				return dt;
			}
		}
		return DataType();
	}
	// Targets such as "a.b" or "a[0]" are typed like any expression, which also reports errors
	// inside them.
	return _reduce_node_type(p_target);
}

void ZVScriptParser::_check_assignment(OperatorNode *p_op) {
	if (p_op->arguments.size() < 2) {
		_set_error("Parser bug: operation without enough arguments.", p_op->line, p_op->column);
		return;
	}
	bool constant = false;
	DataType target = _target_type(p_op->arguments[0], constant);
	if (error_set) {
		return;
	}
	if (constant) {
		_set_error("Can't assign a new value to a constant.", p_op->line, p_op->column);
		return;
	}
	const DataType value = _reduce_node_type(p_op->arguments[1]);
	// The value was reduced before this exit on purpose of order: errors inside it are found even
	// when the target has no known type to compare with.
	if (error_set || !target.has_type || target.infer_type) {
		return;
	}
	if (p_op->op == OperatorNode::OP_ASSIGN || p_op->op == OperatorNode::OP_INIT_ASSIGN) {
		// Conversion is allowed, so an int may be assigned to a float variable and a Node to a
		// Timer variable.
		if (!_is_type_compatible(target, value, true)) {
			_set_error("The assigned value's type (" + value.to_string() + ") doesn't match the variable's type (" + target.to_string() + ").", p_op->line, p_op->column);
		}
		return;
	}
	// A compound assignment is the operator followed by a plain assignment.
	Variant::Operator vop = Variant::OP_MAX;
	switch (p_op->op) {
		case OperatorNode::OP_ASSIGN_ADD: vop = Variant::OP_ADD; break;
		case OperatorNode::OP_ASSIGN_SUB: vop = Variant::OP_SUBTRACT; break;
		case OperatorNode::OP_ASSIGN_MUL: vop = Variant::OP_MULTIPLY; break;
		case OperatorNode::OP_ASSIGN_DIV: vop = Variant::OP_DIVIDE; break;
		case OperatorNode::OP_ASSIGN_MOD: vop = Variant::OP_MODULE; break;
		case OperatorNode::OP_ASSIGN_SHIFT_LEFT: vop = Variant::OP_SHIFT_LEFT; break;
		case OperatorNode::OP_ASSIGN_SHIFT_RIGHT: vop = Variant::OP_SHIFT_RIGHT; break;
		case OperatorNode::OP_ASSIGN_BIT_AND: vop = Variant::OP_BIT_AND; break;
		case OperatorNode::OP_ASSIGN_BIT_OR: vop = Variant::OP_BIT_OR; break;
		case OperatorNode::OP_ASSIGN_BIT_XOR: vop = Variant::OP_BIT_XOR; break;
		default: break;
	}
	DataType result;
	if (!_binary_result(vop, target, value, result)) {
		_set_error("Invalid operand types (\"" + target.to_string() + "\" and \"" + value.to_string() + "\") to assignment operator \"" + _operator_name(p_op->op) + "\".", p_op->line, p_op->column);
		return;
	}
	// The operator's result has to fit back into the target. With a Vector2 target, "v *= 2" gives
	// a Vector2 and passes; with an int target, "n *= Vector2(1, 1)" is a valid product but a
	// Vector2, and is refused here.
	if (!_is_type_compatible(target, result, true)) {
		_set_error("The assigned value's type (" + result.to_string() + ") doesn't match the variable's type (" + target.to_string() + ").", p_op->line, p_op->column);
	}
}

/* Class-level checks */

void ZVScriptParser::_check_class_level_types(ClassNode *p_class) {
	ClassNode *previous = current_class;
	current_class = p_class;

	// Constants come first, so their types are resolved and inferred before default values and
	// member initializers use them.
	for (Map<StringName, ClassNode::Constant>::Element *E = p_class->constant_expressions.front(); E; E = E->next()) {
		ClassNode::Constant &c = E->get();
		if (!_resolve_type(c.type, c.expression ? c.expression->line : p_class->line)) {
			return;
		}
		const DataType value = c.expression ? c.expression->get_datatype() : DataType();
		// "const A := 5" simply takes the type of its value.
		if (c.type.infer_type) {
			c.type = value;
			continue;
		}
		// No conversion here, unlike for variables: a constant keeps the value it was written
		// with, so its type has to fit as it is.
		if (!_is_type_compatible(c.type, value, false)) {
			_set_error("The constant value type (" + value.to_string() + ") isn't compatible with declared type (" + c.type.to_string() + ").", c.expression->line, c.expression->column);
			return;
		}
	}

	// Signatures first: setters and getters are checked against them.
	for (Vector<FunctionNode *> *list : { &p_class->functions, &p_class->static_functions }) {
		for (FunctionNode *f : *list) {
			if (!_check_function_signature(p_class, f)) {
				return;
			}
		}
	}

	for (int i = 0; i < p_class->variables.size(); i++) {
		ClassNode::Member &m = p_class->variables.write(i);
		if (!_resolve_type(m.data_type, m.line)) {
			return;
		}
		// A member may not hide one of a base class.
		DataType walk = p_class->base_type;
		bool found = false;
		// The search starts at the base class, as the class itself would find the member being
		// checked. The type is of no interest, only found.
		_member_type(walk, m.identifier, found);
		if (found) {
			_set_error("The member \"" + String(m.identifier) + "\" already exists in a parent class.", m.line, 1);
			return;
		}
		if (m.expression) {
			// An initializer runs outside of any function, so block and function are cleared and
			// its names can resolve to class-level names only.
			current_block = nullptr;
			current_function = nullptr;
			const DataType value = _reduce_node_type(m.expression);
			if (error_set) {
				return;
			}
			if (m.data_type.infer_type) {
				// Neither an unknown type nor nil says what the variable should hold later, so
				// ":=" needs a value with a real type.
				if (!value.has_type || (value.kind == DataType::BUILTIN && value.builtin_type == Variant::NIL)) {
					_set_error("The assigned value doesn't have a set type; the variable type can't be inferred.", m.line, 1);
					return;
				}
				m.data_type = value;
				// The flags describe the value and not the variable: the variable can be assigned
				// again and is declared to hold an instance.
				m.data_type.is_constant = false;
				m.data_type.is_meta_type = false;
			} else if (!_is_type_compatible(m.data_type, value, true)) {
				_set_error("The assigned expression's type (" + value.to_string() + ") doesn't match the variable's type (" + m.data_type.to_string() + ").", m.line, 1);
				return;
			}
		}
		// These two checks follow the inference, since both compare against the member's final
		// type.
		if (!_check_export_type(m)) {
			return;
		}
		if (!_check_setget(p_class, m)) {
			return;
		}
	}

	// Inner classes are checked after their owner, so the types of the owner's members are settled
	// when an inner class refers to them.
	for (ClassNode *c : p_class->subclasses) {
		_check_class_level_types(c);
		if (error_set) {
			return;
		}
	}
	current_class = previous;
}

bool ZVScriptParser::_check_function_signature(ClassNode *p_class, FunctionNode *p_function) {
	// Set while the default values are typed, so that names in them can resolve to the function's
	// own arguments; cleared again at the end.
	current_function = p_function;
	for (int i = 0; i < p_function->argument_types.size(); i++) {
		if (!_resolve_type(p_function->argument_types.write(i), p_function->line)) {
			return false;
		}
	}
	if (!_resolve_type(p_function->return_type, p_function->line)) {
		return false;
	}
	// Default values belong to the last arguments. For f(a, b, c = 1, d = 2) this is 4 - 2 = 2, so
	// default 0 goes with argument 2, which is c.
	const int first_default = p_function->arguments.size() - p_function->default_values.size();
	for (int i = 0; i < p_function->default_values.size(); i++) {
		// Each default is stored as an assignment to the argument, and the value is its second
		// operand.
		OperatorNode *assign = static_cast<OperatorNode *>(p_function->default_values[i]);
		if (assign->type != Node::TYPE_OPERATOR || assign->arguments.size() != 2) {
			_set_error("Parser bug: invalid argument default value.", p_function->line, 1);
			return false;
		}
		const DataType value = _reduce_node_type(assign->arguments[1]);
		if (error_set) {
			return false;
		}
		DataType &arg = p_function->argument_types.write(first_default + i);
		if (arg.infer_type) {
			// If the value's type is unknown the infer flag stays on, and _identifier_type then
			// treats the argument as untyped.
			if (value.has_type) {
				arg = value;
				arg.is_constant = false;
			}
			continue;
		}
		if (!_is_type_compatible(arg, value, true)) {
			_set_error("Value type (" + value.to_string() + ") doesn't match the type of argument '" + String(p_function->arguments[first_default + i]) + "' (" + arg.to_string() + ").", assign->line, assign->column);
			return false;
		}
	}
	current_function = nullptr;
	return true;
}

// Whether a base of the class has the function: classes of this file by
// their functions, natives through the registry; a script base is taken on
// trust unless the script layer can say.
bool ZVScriptParser::_base_has_function(ClassNode *p_class, const StringName &p_name) const {
	DataType walk = p_class->base_type;
	for (int steps = 0; steps < MAX_NESTING && walk.kind == DataType::CLASS && walk.class_type; steps++) {
		if (_find_function(walk.class_type, p_name)) {
			return true;
		}
		walk = walk.class_type->base_type;
	}
	if (walk.kind == DataType::NATIVE) {
		return ClassDB::has_method(walk.native_type, p_name);
	}
	if ((walk.kind == DataType::SCRIPT || walk.kind == DataType::ZVSCRIPT) && script_class_hooks.get_function_signature) {
		DataType ret;
		Vector<DataType> args;
		int defaults = 0;
		// A native method of the script's base counts as well, since a setter or getter may be
		// inherited from there.
		return script_class_hooks.get_function_signature(walk.script_type, p_name, &ret, &args, &defaults) ||
				ClassDB::has_method(walk.script_type->get_instance_base_type(), p_name);
	}
	// Reached when the base can't be read, for instance without the signature hook. Answering true
	// avoids an error that might be wrong.
	return true;
}

// Whether a value of p_base certainly has no method p_name. Only a chain
// read to its native end gives certainty: classes of this file by their
// functions (static ones too), scripts of this language through the script
// layer, then the class registry, which also holds what every Object has.
// A script the parser cannot read, a meta-type other than a class of this
// file, or an object a native method returned (it may carry a script)
// leaves the call to run time.
bool ZVScriptParser::_surely_lacks_method(const DataType &p_base, const StringName &p_name) const {
	// An unknown type, a built-in type or an object returned by native code can't give certainty.
	// Built-in types have their own test in the OP_CALL case.
	if (!p_base.has_type || p_base.kind == DataType::BUILTIN || p_base.from_native_result) {
		return false;
	}
	// On a class used as a value, "new" exists without being declared. Other meta types, such as
	// native classes and loaded scripts, are left to run time.
	if (p_base.is_meta_type && (p_base.kind != DataType::CLASS || p_name == StringName("new"))) {
		return false;
	}
	if (p_name == StringName("free")) {
		return false; // every Object answers it, outside the registry
	}
	DataType walk = p_base;
	for (int steps = 0; steps < MAX_NESTING && walk.has_type; steps++) {
		if (walk.kind == DataType::CLASS && walk.class_type) {
			if (_find_function(walk.class_type, p_name)) {
				return false;
			}
			walk = walk.class_type->base_type;
			continue;
		}
		if (walk.kind == DataType::SCRIPT || walk.kind == DataType::ZVSCRIPT) {
			const Ref<Script> script = walk.script_type;
			if (script.is_null() || !script_class_hooks.is_zvscript || !script_class_hooks.get_function_signature ||
					!script_class_hooks.get_base_script) {
				return false;
			}
			// Every script down the chain must be one whose members are known.
			Ref<Script> s = script;
			// One script of another language, or one not fully loaded, is enough to give up: its
			// functions couldn't be listed, so the absence of a name would prove nothing. The
			// depth limit ends the loop for a cyclic chain.
			for (int depth = 0; s.is_valid(); depth++) {
				if (depth >= MAX_NESTING || !script_class_hooks.is_zvscript(s) ||
						(script_class_hooks.is_script_valid && !script_class_hooks.is_script_valid(s))) {
					return false;
				}
				s = script_class_hooks.get_base_script(s);
			}
			DataType ret;
			Vector<DataType> args;
			int defaults = 0;
			// Only the first script is asked, so the hook's answer has to cover its base scripts
			// too.
			if (script_class_hooks.get_function_signature(script, p_name, &ret, &args, &defaults)) {
				return false;
			}
			walk = DataType::native(script->get_instance_base_type());
			continue;
		}
		if (walk.kind == DataType::NATIVE) {
			// A class missing from the registry can't be searched, which is not the same as
			// lacking the method.
			if (walk.native_type == StringName() || !ClassDB::class_exists(walk.native_type)) {
				return false;
			}
			if (p_base.is_meta_type) {
				// Called on the class itself: the script object's own methods.
				return !ClassDB::has_method(walk.native_type, p_name) && !ClassDB::has_method("ZVScript", p_name) &&
						!ClassDB::has_method("Script", p_name);
			}
			return !ClassDB::has_method(walk.native_type, p_name);
		}
		return false;
	}
	return false;
}

// A call with no base: a function of the current class along its bases, or
// of an enclosing class. A name that is also a variable, a constant or a
// signal of one of those classes is left to run time. Like bare names, these
// are checked only once the script layer answers for globals, so a bare
// parser given a fragment never refuses them.
bool ZVScriptParser::_self_surely_lacks_method(const StringName &p_name) const {
	if (!script_class_hooks.get_global_constant) {
		return false;
	}
	for (const ClassNode *c = current_class; c; c = c->owner) {
		// The current class is left out because _surely_lacks_method looks through its functions
		// at the end; this loop adds the functions of the enclosing classes.
		if (c != current_class && _find_function(c, p_name)) {
			return false;
		}
		const ClassNode *w = c;
		// For each enclosing class the bases within this file are searched as well. A base from a
		// loaded script or a native class ends this inner walk.
		for (int steps = 0; steps < MAX_NESTING && w; steps++) {
			for (const ClassNode::Member &m : w->variables) {
				if (m.identifier == p_name) {
					return false;
				}
			}
			for (const ClassNode::Signal &sig : w->_signals) {
				if (sig.name == p_name) {
					return false;
				}
			}
			// A constant or an inner class of that name makes the call one whose target is known
			// only at run time, so it isn't reported.
			if (w->constant_expressions.find(p_name) || _find_inner_class(const_cast<ClassNode *>(w), p_name)) {
				return false;
			}
			w = w->base_type.kind == DataType::CLASS ? w->base_type.class_type : nullptr;
		}
	}
	return _surely_lacks_method(current_class->get_datatype(), p_name);
}

bool ZVScriptParser::_check_setget(ClassNode *p_class, const ClassNode::Member &p_member) {
	if (p_member.setter != StringName()) {
		const FunctionNode *f = _find_function(p_class, p_member.setter);
		if (!f) {
			// A setter inherited from a base is accepted by name alone; its arguments aren't
			// checked as those of a function in this class are.
			if (!_base_has_function(p_class, p_member.setter)) {
				_set_error("The setter function isn't defined.", p_member.line, 1);
				return false;
			}
		} else {
			const String see = " See \"" + String(f->name) + "()\" definition at line " + itos(f->line) + ".";
			if (f->_static) {
				_set_error("The setter can't be a static function." + see, p_member.line, 1);
				return false;
			}
			// Exactly one argument is also what makes the access to argument_types[0] below valid.
			if (f->arguments.size() != 1) {
				_set_error("The setter function needs to receive exactly 1 argument." + see, p_member.line, 1);
				return false;
			}
			// No conversion is allowed between the member and its setter's argument; an untyped
			// argument fits any member.
			if (!_is_type_compatible(p_member.data_type, f->argument_types[0], false)) {
				_set_error("The setter argument's type (" + f->argument_types[0].to_string() + ") doesn't match the variable's type (" + p_member.data_type.to_string() + ")." + see, p_member.line, 1);
				return false;
			}
		}
	}
	if (p_member.getter != StringName()) {
		const FunctionNode *f = _find_function(p_class, p_member.getter);
		if (!f) {
			if (!_base_has_function(p_class, p_member.getter)) {
				_set_error("The getter function isn't defined.", p_member.line, 1);
				return false;
			}
		} else {
			const String see = " See \"" + String(f->name) + "()\" definition at line " + itos(f->line) + ".";
			if (f->_static) {
				_set_error("The getter can't be a static function." + see, p_member.line, 1);
				return false;
			}
			if (f->arguments.size() != 0) {
				_set_error("The getter function can't receive arguments." + see, p_member.line, 1);
				return false;
			}
			// The same strict test as for the setter. A getter without a declared return type
			// passes.
			if (!_is_type_compatible(p_member.data_type, f->return_type, false)) {
				_set_error("The getter return type (" + f->return_type.to_string() + ") doesn't match the variable's type (" + p_member.data_type.to_string() + ")." + see, p_member.line, 1);
				return false;
			}
		}
	}
	return true;
}

/* Function bodies */

void ZVScriptParser::_check_class_blocks_types(ClassNode *p_class) {
	ClassNode *previous = current_class;
	current_class = p_class;
	for (Vector<FunctionNode *> *list : { &p_class->functions, &p_class->static_functions }) {
		for (FunctionNode *f : *list) {
			current_function = f;
			// The body's own entry sets this again; what matters is that both fields belong to
			// this function before its body is checked, and that both are cleared afterwards.
			current_block = f->body;
			_check_block_types(f->body);
			if (error_set) {
				return;
			}
			// A function without a declared return type counts as void here, so it isn't asked to
			// return on each path.
			const bool is_void = !f->return_type.has_type || (f->return_type.kind == DataType::BUILTIN && f->return_type.builtin_type == Variant::NIL);
			// has_return was set by _check_block_types just before, so this test can't be moved
			// ahead of that call. The constructor is exempt, as it may not return a value at all.
			if (!is_void && !f->body->has_return && f->name != StringName("_init")) {
				_set_error("A non-void function must return a value in all possible paths.", f->line, f->column);
				return;
			}
			current_function = nullptr;
			current_block = nullptr;
		}
	}
	for (ClassNode *c : p_class->subclasses) {
		_check_class_blocks_types(c);
		if (error_set) {
			return;
		}
	}
	current_class = previous;
}

void ZVScriptParser::_check_return(ControlFlowNode *p_return) {
	const FunctionNode *f = current_function;
	const bool has_value = !p_return->arguments.empty();
	// The value is typed before the function is looked at, so errors inside the expression are
	// reported also where any return is allowed.
	const DataType value = has_value ? _reduce_node_type(p_return->arguments[0]) : DataType();
	if (error_set || !f) {
		return;
	}
	if (f->name == StringName("_init") && has_value) {
		_set_error("The constructor can't return a value.", p_return->line, p_return->column);
		return;
	}
	// Without a declared type both a bare return and one with a value are fine.
	if (!f->return_type.has_type) {
		return;
	}
	// void is stored as the built-in type nil, with has_type set; that sets it apart from a
	// function that declares nothing.
	const bool is_void = f->return_type.kind == DataType::BUILTIN && f->return_type.builtin_type == Variant::NIL;
	if (is_void && has_value) {
		_set_error("A void function cannot return a value.", p_return->line, p_return->column);
		return;
	}
	if (!is_void && !has_value) {
		_set_error("A non-void function must return a value.", p_return->line, p_return->column);
		return;
	}
	if (has_value && !_is_type_compatible(f->return_type, value, true)) {
		_set_error("The returned value type (" + value.to_string() + ") doesn't match the function return type (" + f->return_type.to_string() + ").", p_return->line, p_return->column);
	}
}

void ZVScriptParser::_check_block_types(BlockNode *p_block) {
	BlockNode *previous = current_block;
	current_block = p_block;
	// Locals become visible at their declaration: hide them all, then
	// reveal each as it is met.
	Map<StringName, LocalVarNode *> declared = p_block->variables;
	p_block->variables.clear();
	for (Map<StringName, LocalVarNode *>::Element *E = declared.front(); E; E = E->next()) {
		// The loop variable that the CF_FOR case inserts has no assign_op and so stays visible
		// from the start. A binding lowered by _generate_pattern has one by now and is revealed by
		// its declaration at the front of the body.
		if (E->get()->assign_op == nullptr) {
			p_block->variables.insert(E->key(), E->get()); // match bindings: visible in the whole branch
		}
	}

	for (List<Node *>::Element *S = p_block->statements.front(); S && !error_set; S = S->next()) {
		Node *statement = S->get();
		switch (statement->type) {
			case Node::TYPE_LOCAL_VAR: {
				LocalVarNode *lv = static_cast<LocalVarNode *>(statement);
				if (!_resolve_type(lv->datatype, lv->line)) {
					break;
				}
				const DataType value = _reduce_node_type(lv->assign);
				if (error_set) {
					break;
				}
				if (lv->datatype.infer_type) {
					if (!value.has_type || (value.kind == DataType::BUILTIN && value.builtin_type == Variant::NIL)) {
						_set_error("The assigned value doesn't have a set type; the variable type can't be inferred.", lv->line, lv->column);
						break;
					}
					// From here on reads of the variable get the inferred type, as assigning the
					// value's type also replaces the infer flag.
					lv->datatype = value;
					lv->datatype.is_constant = false;
					lv->datatype.is_meta_type = false;
				} else if (!_is_type_compatible(lv->datatype, value, true)) {
					_set_error("The assigned value's type (" + value.to_string() + ") doesn't match the variable's type (" + lv->datatype.to_string() + ").", lv->line, lv->column);
					break;
				}
				// Revealed only after its initializer was typed, so in "var hp = hp" the right
				// side can't mean the new local and is looked up further out, for example among
				// the members.
				p_block->variables.insert(lv->name, lv);
				// The assignment statement that follows was checked here already.
				if (S->next() && S->next()->get() == lv->assign_op) {
					// Stepping over it avoids a second check of the same value and keeps
					// _target_type from counting the first assignment twice, as the parser already
					// set assignments to 1.
					S = S->next();
				}
			} break;
			case Node::TYPE_CONTROL_FLOW: {
				ControlFlowNode *cf = static_cast<ControlFlowNode *>(statement);
				switch (cf->cf_type) {
					case ControlFlowNode::CF_IF: {
						_reduce_node_type(cf->arguments[0]);
						_check_block_types(cf->body);
						if (cf->body_else) {
							_check_block_types(cf->body_else);
							// The "if" returns on every path only when both sides do, so without
							// an else it doesn't count. An elif is an "if" inside the else block,
							// whose has_return was set by the recursive call.
							if (cf->body->has_return && cf->body_else->has_return) {
								p_block->has_return = true;
							}
						}
					} break;
					case ControlFlowNode::CF_WHILE:
						// A return inside a loop body doesn't mark this block, because the body
						// may not run even once. The same holds for the for loop below.
						_reduce_node_type(cf->arguments[0]);
						_check_block_types(cf->body);
						break;
					case ControlFlowNode::CF_FOR: {
						_reduce_node_type(cf->arguments[1]);
						// The loop variable is a local of the body.
						IdentifierNode *id = static_cast<IdentifierNode *>(cf->arguments[0]);
						LocalVarNode *lv = alloc_node<LocalVarNode>();
						lv->name = id->name;
						lv->line = id->line;
						lv->column = id->column;
						lv->assignments = 1;
						// If the body declares a variable of the same name, the table entry is
						// that variable's and must neither be replaced here nor erased after the
						// check.
						const bool shadowing = cf->body->variables.has(id->name);
						if (!shadowing) {
							cf->body->variables.insert(id->name, lv);
						}
						_check_block_types(cf->body);
						if (!shadowing) {
							// The recursive call restores each entry it found, the loop variable
							// included, so the temporary entry has to be taken out again here.
							cf->body->variables.erase(id->name);
						}
					} break;
					case ControlFlowNode::CF_RETURN:
						_check_return(cf);
						p_block->has_return = true;
						break;
					case ControlFlowNode::CF_MATCH: {
						// The order counts: the value's type must be stored before the patterns
						// are lowered, and lowering also checks the branch bodies, which sets the
						// has_return flags read below.
						_reduce_node_type(cf->arguments[0]);
						_transform_match_statement(cf);
						// A match returns on every path when some branch takes
						// any value and every branch returns.
						bool catch_all = false;
						bool all_return = !cf->match->branches.empty();
						for (const PatternBranchNode *b : cf->match->branches) {
							all_return = all_return && b->body->has_return;
							for (const PatternNode *p : b->patterns) {
								// Only a whole pattern that is a wildcard or a binding takes any
								// value. "[..]" doesn't count, as it still asks for an array.
								catch_all = catch_all || p->pt_type == PatternNode::PT_WILDCARD || p->pt_type == PatternNode::PT_BIND;
							}
						}
						// A match with "1: return a" and "_: return b" marks the block as
						// returning; without the "_" branch a value of 2 would run past it.
						if (catch_all && all_return) {
							p_block->has_return = true;
						}
					} break;
					default:
						break;
				}
			} break;
			case Node::TYPE_ASSERT: {
				AssertNode *an = static_cast<AssertNode *>(statement);
				_reduce_node_type(an->condition);
				// A missing message is null, which _reduce_node_type answers with an untyped
				// result.
				_reduce_node_type(an->message);
			} break;
			case Node::TYPE_NEWLINE:
			case Node::TYPE_BREAKPOINT:
				break;
			default:
				// Expression statements, assignments among them, are typed just for the errors
				// this may raise.
				_reduce_node_type(statement);
				break;
		}
	}
	// Restore every local for the compiler, which reads the block's table.
	for (Map<StringName, LocalVarNode *>::Element *E = declared.front(); E; E = E->next()) {
		// Errors leave the loop above without returning from the function, so the table is
		// complete again in that case too.
		p_block->variables[E->key()] = E->get();
	}
	current_block = previous;
}

