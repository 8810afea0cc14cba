#include "core/io/config_file.h"

#include "core/object/class_db.h"
#include "core/os/file_access.h"

PoolStringArray ConfigFile::_get_sections() const {
	List<String> s;
	get_sections(&s);
	PoolStringArray arr;
	if (arr.resize(s.size()) != OK) {
		return PoolStringArray();
	}
	PoolStringArray::Write w = arr.write();
	int idx = 0;
	for (const List<String>::Element *E = s.front(); E; E = E->next()) {
		w[idx++] = E->get();
	}
	return arr;
}

PoolStringArray ConfigFile::_get_section_keys(const String &p_section) const {
	List<String> s;
	get_section_keys(p_section, &s);
	PoolStringArray arr;
	if (arr.resize(s.size()) != OK) {
		return PoolStringArray();
	}
	PoolStringArray::Write w = arr.write();
	int idx = 0;
	for (const List<String>::Element *E = s.front(); E; E = E->next()) {
		w[idx++] = E->get();
	}
	return arr;
}

void ConfigFile::set_value(const String &p_section, const String &p_key, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		OrderedHashMap<String, OrderedHashMap<String, Variant>>::Element E = values.find(p_section);
		if (!E) {
			return;
		}
		E.value().erase(p_key);
		if (E.value().empty()) {
			values.erase(E);
		}
		return;
	}
	values[p_section][p_key] = p_value;
}

Variant ConfigFile::get_value(const String &p_section, const String &p_key, const Variant &p_default) const {
	OrderedHashMap<String, OrderedHashMap<String, Variant>>::ConstElement S = values.find(p_section);
	if (S) {
		OrderedHashMap<String, Variant>::ConstElement K = S.value().find(p_key);
		if (K) {
			return K.value();
		}
	}
	FAIL_COND_V(p_default.get_type() == Variant::NIL, Variant());
	return p_default;
}

bool ConfigFile::has_section(const String &p_section) const {
	return values.has(p_section);
}

bool ConfigFile::has_section_key(const String &p_section, const String &p_key) const {
	OrderedHashMap<String, OrderedHashMap<String, Variant>>::ConstElement S = values.find(p_section);
	return S && S.value().has(p_key);
}

void ConfigFile::get_sections(List<String> *r_sections) const {
	for (OrderedHashMap<String, OrderedHashMap<String, Variant>>::ConstElement E = values.front(); E; E = E.next()) {
		r_sections->push_back(E.key());
	}
}

void ConfigFile::get_section_keys(const String &p_section, List<String> *r_keys) const {
	FAIL_COND(!values.has(p_section));
	for (OrderedHashMap<String, Variant>::ConstElement E = values[p_section].front(); E; E = E.next()) {
		r_keys->push_back(E.key());
	}
}

void ConfigFile::erase_section(const String &p_section) {
	FAIL_COND(!values.has(p_section));
	values.erase(p_section);
}

void ConfigFile::erase_section_key(const String &p_section, const String &p_key) {
	FAIL_COND(!values.has(p_section));
	FAIL_COND(!values[p_section].has(p_key));
	values[p_section].erase(p_key);
}

// Keys are written bare unless the reader would change them: white space and
// control characters are dropped from bare keys, "=" ends them, ";" starts a
// comment, a leading "[" starts a tag and a double quote starts a quoted key.
// Such keys are written quoted, with backslashes and double quotes escaped.
static String encode_key(const String &p_key) {
	bool quote = p_key.is_empty() || p_key[0] == '[';
	const char32_t *k = p_key.get_data();
	for (int i = 0; !quote && i < p_key.length(); i++) {
		char32_t c = k[i];
		quote = c <= 32 || c == 127 || c == '=' || c == '"' || c == ';';
	}
	if (!quote) {
		return p_key;
	}
	return "\"" + p_key.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

// One section as "[name]", an empty line, then its key=value lines.
static Error save_section(FileAccess *p_file, const String &p_name, const OrderedHashMap<String, Variant> &p_keys) {
	p_file->store_string("[" + p_name + "]\n\n");
	for (OrderedHashMap<String, Variant>::ConstElement F = p_keys.front(); F; F = F.next()) {
		String vstr;
		Error err = VariantWriter::write_to_string(F.value(), vstr);
		if (err != OK) {
			return err;
		}
		p_file->store_string(encode_key(F.key()) + "=" + vstr + "\n");
	}
	return OK;
}

Error ConfigFile::save(const String &p_path) {
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	if (!file) {
		return err;
	}
	// Keys without a section only read back into it when they come before
	// every other section (the empty "[]" header does not switch back to it),
	// so that section is written first.
	OrderedHashMap<String, OrderedHashMap<String, Variant>>::ConstElement unnamed = values.find(String());
	bool first = true;
	err = OK;
	if (unnamed) {
		err = save_section(file, unnamed.key(), unnamed.value());
		first = false;
	}
	for (OrderedHashMap<String, OrderedHashMap<String, Variant>>::ConstElement E = values.front(); E && err == OK; E = E.next()) {
		if (E == unnamed) {
			continue;
		}
		if (!first) {
			file->store_string("\n");
		}
		first = false;
		err = save_section(file, E.key(), E.value());
	}
	file->close();
	Error file_err = file->get_error();
	zdelete(file);
	if (err != OK) {
		return err;
	}
	// The end of the file is where writing leaves it, not a failure.
	return file_err == ERR_FILE_EOF ? OK : file_err;
}

Error ConfigFile::load(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		return err;
	}
	return _internal_load(p_path, f);
}

Error ConfigFile::_internal_load(const String &p_path, FileAccess *f) {
	VariantParser::StreamFile stream(f);
	Error err = _parse(p_path, &stream);
	f->close();
	zdelete(f);
	return err;
}

Error ConfigFile::parse(const String &p_data) {
	VariantParser::StreamString stream(p_data);
	return _parse("<string>", &stream);
}

Error ConfigFile::_parse(const String &p_path, VariantParser::Stream *p_stream) {
	String assign;
	Variant value;
	VariantParser::Tag next_tag;
	int lines = 0;
	String error_text;
	String section;

	while (true) {
		assign = String();
		next_tag.fields.clear();
		next_tag.name = String();

		Error err = VariantParser::parse_tag_assign_eof(p_stream, lines, error_text, next_tag, assign, value, nullptr, true);
		if (err == ERR_FILE_EOF) {
			return OK;
		}
		if (err != OK) {
			PRINT_ERR("ConfigFile parse error at " + p_path + ":" + itos(lines) + ": " + error_text + ".");
			return err;
		}
		if (!assign.is_empty()) {
			set_value(section, assign, value);
		} else if (!next_tag.name.is_empty()) {
			section = next_tag.name;
		}
	}
}

void ConfigFile::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_value", "section", "key", "value"), &ConfigFile::set_value);
	ClassDB::bind_method(ZV_METHOD("get_value", "section", "key", "default"), &ConfigFile::get_value, Variant());
	ClassDB::bind_method(ZV_METHOD("has_section", "section"), &ConfigFile::has_section);
	ClassDB::bind_method(ZV_METHOD("has_section_key", "section", "key"), &ConfigFile::has_section_key);
	ClassDB::bind_method(ZV_METHOD("get_sections"), &ConfigFile::_get_sections);
	ClassDB::bind_method(ZV_METHOD("get_section_keys", "section"), &ConfigFile::_get_section_keys);
	ClassDB::bind_method(ZV_METHOD("erase_section", "section"), &ConfigFile::erase_section);
	ClassDB::bind_method(ZV_METHOD("erase_section_key", "section", "key"), &ConfigFile::erase_section_key);
	ClassDB::bind_method(ZV_METHOD("load", "path"), &ConfigFile::load);
	ClassDB::bind_method(ZV_METHOD("parse", "data"), &ConfigFile::parse);
	ClassDB::bind_method(ZV_METHOD("save", "path"), &ConfigFile::save);
}
