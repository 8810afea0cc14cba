// _JSON and JSONParseResult: the script-facing JSON reader and writer,
// published as the singleton "JSON". parse() never fails as a call: the
// outcome, with the error text and line when the text is not JSON, comes
// back in a JSONParseResult.
#pragma once

#include "core/object/reference.h"

class JSONParseResult : public Reference {
	ZVCLASS(JSONParseResult, Reference);

	friend class _JSON;

	Error error = OK;
	String error_string;
	int error_line = -1;
	Variant result;

protected:
	static void _bind_methods();

public:
	void set_error(Error p_error) { error = p_error; }
	[[nodiscard]] Error get_error() const { return error; }
	void set_error_string(const String &p_error_string) { error_string = p_error_string; }
	String get_error_string() const { return error_string; }
	void set_error_line(int p_error_line) { error_line = p_error_line; }
	int get_error_line() const { return error_line; }
	void set_result(const Variant &p_result) { result = p_result; }
	Variant get_result() const { return result; }
};

class _JSON : public Object {
	ZVCLASS(_JSON, Object);

	static _JSON *singleton;

protected:
	static void _bind_methods();

public:
	static _JSON *get_singleton() { return singleton; }

	String print(const Variant &p_value, const String &p_indent = "", bool p_sort_keys = false);
	Ref<JSONParseResult> parse(const String &p_json);

	_JSON();
	~_JSON() override;
};
