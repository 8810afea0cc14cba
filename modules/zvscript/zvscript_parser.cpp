// ZVScriptParser: the parse driver, the node list and the static types'
// printed form.
#include "modules/zvscript/zvscript_parser.h"

#include "core/io/resource.h"

ZVScriptParser::ScriptClassHooks ZVScriptParser::script_class_hooks;

String ZVScriptParser::DataType::to_string() const {
	if (!has_type) {
		return "var";
	}
	switch (kind) {
		case BUILTIN: {
			if (builtin_type == Variant::NIL) {
				return "null";
			}
			return Variant::get_type_name(builtin_type);
		}
		case NATIVE: {
			if (is_meta_type) {
				return "ZVScriptNativeClass";
			}
			return native_type.operator String();
		}
		case SCRIPT:
		case ZVSCRIPT: {
			if (is_meta_type) {
				return script_type.is_valid() ? script_type->get_class_name().operator String() : String("Script");
			}
			if (script_type.is_null()) {
				return "Script";
			}
			// Scripts that are resources print by their name, else their file.
			if (const Resource *res = Object::cast_to<Resource>(script_type.ptr())) {
				if (res->get_name() != String()) {
					return res->get_name();
				}
				if (res->get_path().get_file() != String()) {
					return res->get_path().get_file();
				}
			}
			return script_type->get_instance_base_type().operator String();
		}
		case CLASS: {
			if (is_meta_type) {
				return "ZVScript";
			}
			if (class_type && class_type->name != StringName()) {
				return class_type->name.operator String();
			}
			return "self";
		}
		case UNRESOLVED: {
		} break;
	}
	return "Unresolved";
}

bool ZVScriptParser::DataType::operator==(const DataType &p_other) const {
	if (!has_type || !p_other.has_type) {
		return true; // an untyped side matches anything
	}
	if (kind != p_other.kind || is_meta_type != p_other.is_meta_type) {
		return false;
	}
	switch (kind) {
		case BUILTIN:
			return builtin_type == p_other.builtin_type;
		case NATIVE:
			return native_type == p_other.native_type;
		case SCRIPT:
		case ZVSCRIPT:
			return script_type == p_other.script_type;
		case CLASS:
			return class_type == p_other.class_type;
		case UNRESOLVED:
			break;
	}
	return false;
}

void ZVScriptParser::_set_error(const String &p_error, int p_line, int p_column) {
	if (error_set) {
		return; // the first error wins
	}
	error = p_error;
	error_line = p_line < 0 && tokenizer ? tokenizer->get_token_line() : p_line;
	error_column = p_column < 0 && tokenizer ? tokenizer->get_token_column() : p_column;
	error_set = true;
}

Error ZVScriptParser::parse(const String &p_code, const String &p_base_path, bool p_just_validate, const String &p_self_path, bool p_for_completion, Set<int> *r_safe_lines, bool p_dependencies_only) {
	clear();
	_set_error("The script parser is not available yet.", 1, 1);
	return ERR_PARSE_ERROR;
}

Error ZVScriptParser::parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path, const String &p_self_path) {
	clear();
	_set_error("The script parser is not available yet.", 1, 1);
	return ERR_PARSE_ERROR;
}

bool ZVScriptParser::is_tool_script() const {
	return head && head->type == Node::TYPE_CLASS && static_cast<const ClassNode *>(head)->tool;
}

void ZVScriptParser::clear() {
	while (list) {
		Node *n = list;
		list = list->next;
		zdelete(n);
	}
	head = nullptr;
	list = nullptr;
	current_class = nullptr;
	current_function = nullptr;
	current_block = nullptr;
	indent_level.clear();
	parenthesis = 0;
	depth = 0;
	validating = false;
	for_completion = false;
	dependencies_only = false;
	check_types = true;
	safe_lines = nullptr;
	base_path = String();
	self_path = String();
	error_set = false;
	error = String();
	error_line = 0;
	error_column = 0;
	dependencies.clear();
	if (tokenizer) {
		zdelete(tokenizer);
		tokenizer = nullptr;
	}
}
