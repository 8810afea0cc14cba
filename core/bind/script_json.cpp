/*
 * Gives scripts JSON in both directions: print() hands a value straight to the JSON writer, and
 * parse() wraps the reader's outcome in a JSONParseResult. _JSON is a friend of that class, so
 * parse() fills its fields directly, while scripts reach the same fields through the bound
 * accessors and properties. The _JSON constructed last is the one get_singleton() returns.
 */
#include "core/bind/script_json.h"

#include "core/io/json.h"
#include "core/object/class_db.h"

_JSON *_JSON::singleton = nullptr;

void JSONParseResult::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_error"), &JSONParseResult::get_error);
	ClassDB::bind_method(ZV_METHOD("get_error_string"), &JSONParseResult::get_error_string);
	ClassDB::bind_method(ZV_METHOD("get_error_line"), &JSONParseResult::get_error_line);
	ClassDB::bind_method(ZV_METHOD("get_result"), &JSONParseResult::get_result);
	ClassDB::bind_method(ZV_METHOD("set_error", "error"), &JSONParseResult::set_error);
	ClassDB::bind_method(ZV_METHOD("set_error_string", "error_string"), &JSONParseResult::set_error_string);
	ClassDB::bind_method(ZV_METHOD("set_error_line", "error_line"), &JSONParseResult::set_error_line);
	ClassDB::bind_method(ZV_METHOD("set_result", "result"), &JSONParseResult::set_result);

	const StringName cls = get_class_static_name();
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "error", PROPERTY_HINT_NONE, "Error", PROPERTY_USAGE_CLASS_IS_ENUM), "set_error", "get_error");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "error_string"), "set_error_string", "get_error_string");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "error_line"), "set_error_line", "get_error_line");
	// Declared NIL because a parsed value can have any type; the usage flag marks it as any
	// Variant rather than always null.
	ClassDB::add_property(cls, PropertyInfo(Variant::NIL, "result", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT), "set_result", "get_result");
}

String _JSON::print(const Variant &p_value, const String &p_indent, bool p_sort_keys) {
	return JSON::print(p_value, p_indent, p_sort_keys);
}

Ref<JSONParseResult> _JSON::parse(const String &p_json) {
	Ref<JSONParseResult> result;
	// A new object for each call, so a result the script still holds is not overwritten by the
	// next parse. It has to exist before its fields are passed as outputs below.
	result.instance();
	result->error = JSON::parse(p_json, result->result, result->error_string, result->error_line);
	if (result->error != OK) {
		// A script checks get_error(); the report says where the text broke.
		PRINT_ERR("Error parsing JSON at line " + itos(result->error_line) + ": " + result->error_string);
	}
	return result;
}

void _JSON::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("print", "value", "indent", "sort_keys"), &_JSON::print, "", false);
	ClassDB::bind_method(ZV_METHOD("parse", "json"), &_JSON::parse);
}

_JSON::_JSON() {
	singleton = this;
}

_JSON::~_JSON() {
	// An older object destroyed after a newer one registered must leave the newer one in place.
	if (singleton == this) {
		singleton = nullptr;
	}
}
