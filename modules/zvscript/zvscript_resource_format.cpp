/*
 * Turns script files into ZVScript resources and writes them back as source text. The loader
 * chooses by extension between compiled tokens and plain source; a separate pass parses a source
 * just to list what it depends on. The saver accepts ZVScript objects and writes their source
 * code, never compiled tokens.
 */
#include "modules/zvscript/zvscript_resource_format.h"

#include "core/os/file_access.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"

RES ResourceFormatLoaderZVScript::load(const String &p_path, const String &p_original_path, Error *r_error) {
	// Set up front so that the early returns below report a failure; OK replaces it only at the
	// end.
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	Ref<ZVScript> script = Ref<ZVScript>(znew(ZVScript));

	// Contents are read from p_path, but the script is given p_original_path as its path, so the
	// two may differ.
	if (p_path.ends_with(".zve") || p_path.ends_with(".zvc")) {
		script->set_script_path(p_original_path);
		Error err = script->load_byte_code(p_path);
		FAIL_COND_V(err != OK, RES());
	} else {
		Error err = script->load_source_code(p_path);
		if (err != OK) {
			return RES();
		}
		script->set_script_path(p_original_path);
		// A script that does not compile is still the resource at this
		// path: it stays invalid, and its errors are reported already.
		(void)script->reload();
	}
	if (r_error) {
		*r_error = OK;
	}
	return script;
}

void ResourceFormatLoaderZVScript::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("zv");
	p_extensions->push_back("zvc");
	p_extensions->push_back("zve");
}

bool ResourceFormatLoaderZVScript::handles_type(const String &p_type) const {
	return p_type == "Script" || p_type == "ZVScript";
}

String ResourceFormatLoaderZVScript::get_resource_type(const String &p_path) const {
	const String el = p_path.get_extension().to_lower();
	if (el == "zv" || el == "zvc" || el == "zve") {
		return "ZVScript";
	}
	return "";
}

void ResourceFormatLoaderZVScript::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *file = FileAccess::open(p_path, FileAccess::READ);
	FAIL_COND(!file);
	String source = file->get_as_utf8_string();
	zdelete(file);
	if (source.is_empty()) {
		return;
	}
	ZVScriptParser parser;
	if (parser.parse(source, p_path.get_base_dir(), true, p_path, false, nullptr, true) != OK) {
		return;
	}
	// Appends to the caller's list without clearing it; an empty or unparsable source adds
	// nothing.
	for (const List<String>::Element *E = parser.get_dependencies().front(); E; E = E->next()) {
		p_dependencies->push_back(E->get());
	}
}

Error ResourceFormatSaverZVScript::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	Ref<ZVScript> sqscr = p_resource;
	// Refused before the file is opened for writing, so a bad resource leaves an existing file at
	// p_path alone.
	FAIL_COND_V(sqscr.is_null(), ERR_INVALID_PARAMETER);
	const String source = sqscr->get_source_code();
	Error err = OK;
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	FAIL_COND_V_MSG(err != OK, err, "Cannot save ZVScript file '" + p_path + "'.");
	file->store_string(source);
	// ERR_FILE_EOF does not count as a failed write. The handle has to be deleted on this path
	// too, since the caller never sees it.
	if (file->get_error() != OK && file->get_error() != ERR_FILE_EOF) {
		zdelete(file);
		return ERR_CANT_CREATE;
	}
	file->close();
	zdelete(file);
	return OK;
}

void ResourceFormatSaverZVScript::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	if (Object::cast_to<ZVScript>(*p_resource)) {
		p_extensions->push_back("zv");
	}
}

bool ResourceFormatSaverZVScript::recognize(const RES &p_resource) const {
	return Object::cast_to<ZVScript>(*p_resource) != nullptr;
}
