/*
 * Holds settings in a map of sections, each an ordered map of keys, and converts them to and from
 * text. Loading from a file, an encrypted file or a string ends in one parse loop, which stores
 * each value through set_value, so the rule that null erases holds for parsed text too. Saving
 * runs the other way: the whole text is built first, and only then is the plain or encrypted file
 * opened, written in one piece and closed. The functions that finish a load or a save take over
 * the open file and delete it.
 */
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

// Script form of get_section_keys. For an unknown section that call leaves the list empty, so the
// result is an empty array.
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
		// A section goes with its last key, so has_section turns false and no bare header is
		// saved.
		if (E.value().empty()) {
			values.erase(E);
		}
		return;
	}
	// Both lookups add what is missing, so a new section needs no separate step.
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
	// Null is never stored, as set_value erases instead, so a null result means the value is
	// missing. A caller that expects this passes a default that is not null; without one, the miss
	// counts as an error.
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

// Appends to the list without clearing it, so a caller who wants just these names passes an empty
// one.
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
	// This test must come before the lookups below: on the non-const map, indexing by a missing
	// name would add an empty section, as set_value relies on.
	FAIL_COND(!values.has(p_section));
	FAIL_COND(!values[p_section].has(p_key));
	// Unlike set_value with null, this keeps the section even when its last key is gone.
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
		// Codes up to 32 cover the space, tab and line breaks, and 127 is the delete character. A
		// backslash alone does not call for quoting, so a\b is written bare.
		quote = c <= 32 || c == 127 || c == '=' || c == '"' || c == ';';
	}
	if (!quote) {
		return p_key;
	}
	// Backslashes must be doubled first. In the other order, the backslash put before each double
	// quote would itself be doubled and the quote would end the key early.
	return "\"" + p_key.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

// One section as "[name]", an empty line, then its key=value lines.
[[nodiscard]] static Error section_text(const String &p_name, const OrderedHashMap<String, Variant> &p_keys, String &r_text) {
	r_text += "[" + p_name + "]\n\n";
	for (OrderedHashMap<String, Variant>::ConstElement F = p_keys.front(); F; F = F.next()) {
		String vstr;
		Error err = VariantWriter::write_to_string(F.value(), vstr);
		if (err != OK) {
			return err;
		}
		r_text += encode_key(F.key()) + "=" + vstr + "\n";
	}
	return OK;
}

// Sections held in the order "a", unnamed, "b" are written as unnamed, "a", "b". If a value cannot
// be written, r_text is left with the part made so far, so callers must drop it on error.
Error ConfigFile::_to_text(String &r_text) const {
	// Keys without a section only read back into it when they come before
	// every other section (the empty "[]" header does not switch back to it),
	// so that section is written first.
	OrderedHashMap<String, OrderedHashMap<String, Variant>>::ConstElement unnamed = values.find(String());
	bool first = true;
	if (unnamed) {
		Error err = section_text(unnamed.key(), unnamed.value(), r_text);
		if (err != OK) {
			return err;
		}
		first = false;
	}
	for (OrderedHashMap<String, OrderedHashMap<String, Variant>>::ConstElement E = values.front(); E; E = E.next()) {
		// Already written above; without this skip its keys would appear twice.
		if (E == unnamed) {
			continue;
		}
		if (!first) {
			r_text += "\n";
		}
		first = false;
		Error err = section_text(E.key(), E.value(), r_text);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

// Writes the whole text and closes the file, which also deletes it.
[[nodiscard]] static Error store_text_and_close(FileAccess *p_file, const String &p_text) {
	// Kept in a variable because the pointer passed below is into this buffer.
	CharString utf8 = p_text.utf8();
	p_file->store_buffer((const uint8_t *)utf8.get_data(), utf8.length());
	p_file->close();
	// Read after closing, so that an error left by the close is seen too, and before the object is
	// deleted.
	Error err = p_file->get_error();
	zdelete(p_file);
	// The end of the file is where writing leaves it, not a failure.
	return err == ERR_FILE_EOF ? OK : err;
}

Error ConfigFile::save(const String &p_path) {
	String text;
	Error err = _to_text(text);
	if (err != OK) {
		// Nothing has been opened yet, so a value that cannot be written leaves the old file
		// untouched.
		return err;
	}
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	if (!file) {
		return err;
	}
	return store_text_and_close(file, text);
}

Error ConfigFile::load(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		return err;
	}
	// Hands f over: _internal_load closes and deletes it whether or not the parse succeeds.
	return _internal_load(p_path, f);
}

static Vector<uint8_t> key_from_pool(const PoolVector<uint8_t> &p_key) {
	Vector<uint8_t> key;
	// An empty array, or a failed resize, skips the copy. The result then has the wrong length for
	// a key, and _save_encrypted turns it down.
	if (p_key.size() == 0 || key.resize(p_key.size()) != OK) {
		return key;
	}
	PoolVector<uint8_t>::Read r = p_key.read();
	memcpy(key.ptrw(), r.ptr(), (size_t)p_key.size());
	return key;
}

// Shared by loading and saving, which differ only in the mode and in what p_wrap does. p_wrap is
// called once, with the new encrypted file and the open base file, and its error decides who owns
// the base: on success the encrypted file has it, and the caller handles r_file alone. r_file is
// set only on success.
template <class W>
Error ConfigFile::_open_encrypted(const String &p_path, FileAccessEncrypted::Mode p_mode, FileAccess *&r_file, W &&p_wrap) {
	Error err = OK;
	FileAccess *base = FileAccess::open(p_path, p_mode == FileAccessEncrypted::MODE_READ ? FileAccess::READ : FileAccess::WRITE, &err);
	if (!base) {
		return err;
	}
	FileAccessEncrypted *fae = znew(FileAccessEncrypted);
	err = p_wrap(fae, base);
	if (err != OK) {
		// The base file is still ours.
		zdelete(fae);
		zdelete(base);
		return err;
	}
	r_file = fae;
	return OK;
}

// With p_key null, the key is derived from p_pass.
Error ConfigFile::_load_encrypted(const String &p_path, const Vector<uint8_t> *p_key, const String &p_pass) {
	FileAccess *f = nullptr;
	Error err = _open_encrypted(p_path, FileAccessEncrypted::MODE_READ, f, [&](FileAccessEncrypted *p_fae, FileAccess *p_base) {
		// The pointer, not the key's length, picks the branch, so an empty key is still treated as
		// a key and never as a password.
		return p_key ? p_fae->open_and_parse(p_base, *p_key, FileAccessEncrypted::MODE_READ) : p_fae->open_and_parse_password(p_base, p_pass, FileAccessEncrypted::MODE_READ);
	});
	if (err != OK) {
		return err;
	}
	return _internal_load(p_path, f);
}

Error ConfigFile::_save_encrypted(const String &p_path, const Vector<uint8_t> *p_key, const String &p_pass) {
	// Checked here, before the open empties the file, though the encrypted
	// file checks it again.
	FAIL_COND_V(p_key && p_key->size() != 32, ERR_INVALID_PARAMETER);
	String text;
	Error err = _to_text(text);
	// As in save, the text must be complete before the open below, since opening for writing
	// empties the file.
	if (err != OK) {
		return err;
	}
	FileAccess *f = nullptr;
	err = _open_encrypted(p_path, FileAccessEncrypted::MODE_WRITE_AES256, f, [&](FileAccessEncrypted *p_fae, FileAccess *p_base) {
		return p_key ? p_fae->open_and_parse(p_base, *p_key, FileAccessEncrypted::MODE_WRITE_AES256) : p_fae->open_and_parse_password(p_base, p_pass, FileAccessEncrypted::MODE_WRITE_AES256);
	});
	if (err != OK) {
		return err;
	}
	return store_text_and_close(f, text);
}

Error ConfigFile::load_encrypted(const String &p_path, const PoolVector<uint8_t> &p_key) {
	const Vector<uint8_t> key = key_from_pool(p_key);
	// The address is that of a local, which is enough because the key is used only during this
	// call.
	return _load_encrypted(p_path, &key, String());
}

Error ConfigFile::load_encrypted_pass(const String &p_path, const String &p_pass) {
	return _load_encrypted(p_path, nullptr, p_pass);
}

Error ConfigFile::save_encrypted(const String &p_path, const PoolVector<uint8_t> &p_key) {
	const Vector<uint8_t> key = key_from_pool(p_key);
	return _save_encrypted(p_path, &key, String());
}

Error ConfigFile::save_encrypted_pass(const String &p_path, const String &p_pass) {
	return _save_encrypted(p_path, nullptr, p_pass);
}

// The stream reads from f, so the file is closed and deleted only after the parse has ended. The
// parse result is kept in err and returned on success and failure alike.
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

// Each turn of the loop yields an assignment, a section tag or the end of the text. For "[a]"
// followed by "x=1", the first turn sets section to "a", the second calls set_value("a", "x", 1)
// and the third returns OK. Keys before the first tag go to the unnamed section.
Error ConfigFile::_parse(const String &p_path, VariantParser::Stream *p_stream) {
	String assign;
	Variant value;
	VariantParser::Tag next_tag;
	int lines = 0;
	String error_text;
	String section;

	while (true) {
		// The branches below tell an assignment from a tag by which name is filled in, so
		// leftovers from the previous turn would be taken for new input.
		assign = String();
		next_tag.fields.clear();
		next_tag.name = String();

		Error err = VariantParser::parse_tag_assign_eof(p_stream, lines, error_text, next_tag, assign, value, nullptr, true);
		if (err == ERR_FILE_EOF) {
			return OK;
		}
		if (err != OK) {
			PRINT_ERR("ConfigFile parse error at " + p_path + ":" + itos(lines) + ": " + error_text + ".");
			// Values stored before the bad line stay in place; a failed load is not rolled back.
			return err;
		}
		if (!assign.is_empty()) {
			set_value(section, assign, value);
		} else if (!next_tag.name.is_empty()) {
			// An empty tag name never gets here, so "[]" leaves the current section unchanged.
			section = next_tag.name;
		}
	}
}

void ConfigFile::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("set_value", "section", "key", "value"), &ConfigFile::set_value);
	ClassDB::bind_method(ZV_METHOD("get_value", "section", "key", "default"), &ConfigFile::get_value, Variant());
	ClassDB::bind_method(ZV_METHOD("has_section", "section"), &ConfigFile::has_section);
	ClassDB::bind_method(ZV_METHOD("has_section_key", "section", "key"), &ConfigFile::has_section_key);
	// Scripts get the forms that return arrays; the public ones fill a List through a pointer and
	// serve C++ callers.
	ClassDB::bind_method(ZV_METHOD("get_sections"), &ConfigFile::_get_sections);
	ClassDB::bind_method(ZV_METHOD("get_section_keys", "section"), &ConfigFile::_get_section_keys);
	ClassDB::bind_method(ZV_METHOD("erase_section", "section"), &ConfigFile::erase_section);
	ClassDB::bind_method(ZV_METHOD("erase_section_key", "section", "key"), &ConfigFile::erase_section_key);
	ClassDB::bind_method(ZV_METHOD("load", "path"), &ConfigFile::load);
	ClassDB::bind_method(ZV_METHOD("parse", "data"), &ConfigFile::parse);
	ClassDB::bind_method(ZV_METHOD("save", "path"), &ConfigFile::save);
	ClassDB::bind_method(ZV_METHOD("load_encrypted", "path", "key"), &ConfigFile::load_encrypted);
	ClassDB::bind_method(ZV_METHOD("load_encrypted_pass", "path", "password"), &ConfigFile::load_encrypted_pass);
	ClassDB::bind_method(ZV_METHOD("save_encrypted", "path", "key"), &ConfigFile::save_encrypted);
	ClassDB::bind_method(ZV_METHOD("save_encrypted_pass", "path", "password"), &ConfigFile::save_encrypted_pass);
}
