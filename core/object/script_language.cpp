#include "core/object/script_language.h"

ScriptInstance::~ScriptInstance() {
}

Variant ScriptInstance::call(const StringName &p_method, ZV_ARGS_LIST) {
	ZV_ARGS_PTRS;
	Variant::CallError ce;
	return call(p_method, argptrs, zv_args_count_until_nil(argptrs), ce);
}

void ScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce);
}

void ScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce);
}

ScriptLanguage *ScriptServer::get_language(int p_idx) {
	FAIL_INDEX_V(p_idx, _language_count, nullptr);
	return _languages[p_idx];
}

void ScriptServer::register_language(ScriptLanguage *p_language) {
	FAIL_NULL(p_language);
	FAIL_COND(_language_count >= MAX_LANGUAGES);
	for (int i = 0; i < _language_count; i++) {
		FAIL_COND(_languages[i] == p_language);
	}
	_languages[_language_count++] = p_language;
}

void ScriptServer::unregister_language(ScriptLanguage *p_language) {
	for (int i = 0; i < _language_count; i++) {
		if (_languages[i] == p_language) {
			_language_count--;
			for (int j = i; j < _language_count; j++) {
				_languages[j] = _languages[j + 1];
			}
			_languages[_language_count] = nullptr;
			return;
		}
	}
}
