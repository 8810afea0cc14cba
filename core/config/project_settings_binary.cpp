// project.binary: "ECFG", an entry count, then per entry a key (u32 length +
// UTF-8 bytes) and a value (u32 length + binary value encoding). All
// integers little-endian.
#include "core/io/variant_binary.h"
#include "core/os/file_access.h"
#include "core/config/project_settings.h"

// An entry cannot claim more bytes than the file has left: a corrupt length
// must not turn into a huge allocation.
static bool read_block(FileAccess *p_f, uint32_t p_len, Vector<uint8_t> &r_data) {
	uint64_t left = p_f->get_len() - p_f->get_position();
	if ((uint64_t)p_len > left || r_data.resize((int)p_len) != OK) {
		return false;
	}
	return (int64_t)p_f->get_buffer(r_data.ptrw(), p_len) == (int64_t)p_len;
}

Error ProjectSettings::_load_settings_binary(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err != OK) {
		return err;
	}

	uint8_t hdr[4];
	f->get_buffer(hdr, 4);
	if (hdr[0] != 'E' || hdr[1] != 'C' || hdr[2] != 'F' || hdr[3] != 'G') {
		zdelete(f);
		FAIL_V(ERR_FILE_CORRUPT);
	}

	uint32_t count = f->get_32();
	// Every entry holds at least its two lengths, so a count the file has no
	// room for is damage, not four billion empty entries to walk through.
	if ((uint64_t)count * 8 > f->get_len() - f->get_position()) {
		zdelete(f);
		FAIL_V_MSG(ERR_FILE_CORRUPT, "Truncated entry in project.binary.");
	}
	for (uint32_t i = 0; i < count; i++) {
		uint32_t slen = f->get_32();
		Vector<uint8_t> keybuf;
		if (!read_block(f, slen, keybuf)) {
			zdelete(f);
			FAIL_V_MSG(ERR_FILE_CORRUPT, "Truncated entry in project.binary.");
		}
		String key;
		key.parse_utf8((const char *)keybuf.ptr(), keybuf.size());

		uint32_t vlen = f->get_32();
		Vector<uint8_t> d;
		if (!read_block(f, vlen, d)) {
			zdelete(f);
			FAIL_V_MSG(ERR_FILE_CORRUPT, "Truncated entry in project.binary.");
		}
		Variant value;
		err = decode_variant(value, d.ptr(), d.size(), nullptr, true);
		CONTINUE_COND(err != OK);
		set(key, value);
	}

	zdelete(f);
	return OK;
}

[[nodiscard]] static Error store_key_value(FileAccess *p_file, const String &p_key, const Variant &p_value, bool p_full_objects) {
	CharString utf8 = p_key.utf8();
	p_file->store_32((uint32_t)utf8.length());
	p_file->store_buffer((const uint8_t *)utf8.get_data(), utf8.length());

	int len;
	Error err = encode_variant(p_value, nullptr, len, p_full_objects);
	if (err != OK) {
		return err;
	}
	Vector<uint8_t> buff;
	if (buff.resize(len) != OK) {
		return ERR_OUT_OF_MEMORY;
	}
	err = encode_variant(p_value, buff.ptrw(), len, p_full_objects);
	if (err != OK) {
		return err;
	}
	p_file->store_32((uint32_t)len);
	p_file->store_buffer(buff.ptr(), buff.size());
	return OK;
}

Error ProjectSettings::_save_settings_binary(const String &p_file, const Map<String, List<String>> &p_props, const Map<String, Variant> &p_custom, const String &p_custom_features) {
	Error err;
	FileAccess *file = FileAccess::open(p_file, FileAccess::WRITE, &err);
	FAIL_COND_V(err != OK, err);

	uint8_t hdr[4] = { 'E', 'C', 'F', 'G' };
	file->store_buffer(hdr, 4);

	int count = 0;
	for (const Map<String, List<String>>::Element *e = p_props.front(); e; e = e->next()) {
		count += e->value().size();
	}
	if (p_custom_features != String()) {
		file->store_32(count + 1);
		err = store_key_value(file, "_custom_features", p_custom_features, false);
		if (err != OK) {
			zdelete(file);
		}
		FAIL_COND_V(err != OK, ERR_INVALID_DATA);
	} else {
		file->store_32(count);
	}

	for (const Map<String, List<String>>::Element *e = p_props.front(); e; e = e->next()) {
		for (const List<String>::Element *f = e->value().front(); f; f = f->next()) {
			String key = f->get();
			if (e->key() != "") {
				key = e->key() + "/" + key;
			}
			const Map<String, Variant>::Element *c = p_custom.find(key);
			Variant value = c ? c->value() : get(key);
			err = store_key_value(file, key, value, true);
			if (err != OK) {
				zdelete(file);
			}
			FAIL_COND_V(err != OK, ERR_INVALID_DATA);
		}
	}

	Error werr = file->get_error();
	file->close();
	zdelete(file);
	return (werr == OK || werr == ERR_FILE_EOF) ? OK : werr;
}
