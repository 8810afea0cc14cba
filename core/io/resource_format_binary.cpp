/*
 * Reads binary resource files step by step, and can rewrite the dependency paths stored in them.
 * The format loader opens a file and hands it to an interactive loader, which owns it from then
 * on. open() reads the header and the string, external and internal tables; each poll() then
 * handles one external file or one record, and the last record is the main resource. Records find
 * each other through ResourceCache under the file's path plus a number, so sub-resources have to
 * be built before the records that use them. Counts are checked against the bytes left before use.
 */
#include "core/io/resource_format_binary.h"

#include "core/config/project_settings.h"
#include "core/io/file_access_compressed.h"
#include "core/io/resource_format_binary_codes.h"
#include "core/object/class_db.h"
#include "core/os/dir_access.h"

#include <cstring>

using namespace resource_binary;

// Reading.

ResourceInteractiveLoaderBinary::~ResourceInteractiveLoaderBinary() {
	if (f) {
		f->close();
		zdelete(f);
		f = nullptr;
	}
}

// A short read gives 0, the same as a stored zero, so callers tell the two apart with
// eof_reached(). The wider readers below work the same way.
uint16_t ResourceInteractiveLoaderBinary::_get_16() {
	uint16_t v = 0;
	if (f->get_buffer((uint8_t *)&v, 2) != 2) {
		return 0;
	}
	return big_endian ? __builtin_bswap16(v) : v;
}

uint32_t ResourceInteractiveLoaderBinary::_get_32() {
	uint32_t v = 0;
	if (f->get_buffer((uint8_t *)&v, 4) != 4) {
		return 0;
	}
	return big_endian ? swap32(v) : v;
}

uint64_t ResourceInteractiveLoaderBinary::_get_64() {
	uint64_t v = 0;
	if (f->get_buffer((uint8_t *)&v, 8) != 8) {
		return 0;
	}
	return big_endian ? swap64(v) : v;
}

float ResourceInteractiveLoaderBinary::_get_float() {
	uint32_t bits = _get_32();
	float v;
	memcpy(&v, &bits, 4);
	return v;
}

double ResourceInteractiveLoaderBinary::_get_double() {
	uint64_t bits = _get_64();
	double v;
	memcpy(&v, &bits, 8);
	return v;
}

// Gives 0 at or past the end, where the unsigned subtraction would wrap to a huge number and let a
// bad count through _fits().
uint64_t ResourceInteractiveLoaderBinary::_bytes_left() const {
	uint64_t pos = f->get_position();
	return pos < file_len ? file_len - pos : 0;
}

// Tells whether p_count items of at least p_size bytes each can still be in the file. Dividing
// avoids a product that could overflow: with 100 bytes left and 12-byte items, 100 / 12 = 8, so 8
// pass and 9 fail. p_size must not be zero.
bool ResourceInteractiveLoaderBinary::_fits(uint64_t p_count, uint64_t p_size) const {
	return p_count <= _bytes_left() / p_size;
}

Error ResourceInteractiveLoaderBinary::_get_string(String &r_string) {
	uint32_t len = _get_32();
	if (len == 0) {
		r_string = String();
		return f->eof_reached() ? ERR_FILE_CORRUPT : OK;
	}
	FAIL_COND_V_MSG(!_fits(len, 1), ERR_FILE_CORRUPT, "String length " + itos(len) + " runs past the end of the file.");
	// The stored length counts the terminating zero.
	CharString buf;
	if (buf.resize((int)len + 1) != OK) {
		return ERR_OUT_OF_MEMORY;
	}
	char *data = buf.ptrw();
	if (f->get_buffer((uint8_t *)data, (int)len) != (int)len) {
		return ERR_FILE_CORRUPT;
	}
	// The buffer has one byte more than the stored length, so the text is terminated even if the
	// file left the zero out. strnlen then stops at the first zero: a stored length of 4 holding
	// a, b, c and a zero gives three characters.
	data[len] = 0;
	r_string = String::utf8(data, (int)strnlen(data, len));
	return OK;
}

// name -> u32 index into the string table
//       | u32 (length | INLINE_NAME_BIT) bytes
Error ResourceInteractiveLoaderBinary::_get_name(StringName &r_name) {
	uint32_t id = _get_32();
	if (id & INLINE_NAME_BIT) {
		uint32_t len = id & COUNT_MASK;
		FAIL_COND_V_MSG(!_fits(len, 1), ERR_FILE_CORRUPT, "Name length " + itos(len) + " runs past the end of the file.");
		CharString buf;
		if (buf.resize((int)len + 1) != OK) {
			return ERR_OUT_OF_MEMORY;
		}
		char *data = buf.ptrw();
		if (f->get_buffer((uint8_t *)data, (int)len) != (int)len) {
			return ERR_FILE_CORRUPT;
		}
		data[len] = 0;
		r_name = StringName(String::utf8(data, (int)strnlen(data, len)));
		return OK;
	}
	// A table of 5 names accepts 0 to 4. A failed read arrives here as index 0, which may be
	// valid, so callers must still check for the end of the file.
	FAIL_COND_V_MSG(id >= (uint32_t)string_map.size(), ERR_FILE_CORRUPT, "String table index " + itos(id) + " is outside the table (" + itos(string_map.size()) + " entries).");
	r_name = string_map[(int)id];
	return OK;
}

// Fills all p_count slots even when the file ends early, with 0 for the missing ones, because
// _parse_variant() builds its value from them before it returns the error.
Error ResourceInteractiveLoaderBinary::_read_floats(float *r_values, int p_count) {
	for (int i = 0; i < p_count; i++) {
		r_values[i] = _get_float();
	}
	return f->eof_reached() ? ERR_FILE_CORRUPT : OK;
}

String ResourceInteractiveLoaderBinary::_external_path(const String &p_path) const {
	String path = p_path;
	const Map<String, String>::Element *mapped = remaps.find(path);
	if (mapped) {
		path = mapped->get();
	}
	// Saved with relative paths: relative to this file's folder.
	if (path.find("://") == -1 && path.is_rel_path()) {
		path = localize(res_path.get_base_dir().plus_file(path));
	}
	return path;
}

// object -> u32 kind
//   0: null; 1: type string, path string; 2: u32 sub-resource number;
//   3: u32 index into the external table
Error ResourceInteractiveLoaderBinary::_parse_object(Variant &r_v) {
	// A resource that can't be found gives null and a warning, not an error, so the rest of the
	// record still loads. An unknown kind stops the file, because the length of the data after it
	// can't be known.
	uint32_t kind = _get_32();
	switch (kind) {
		case OBJECT_EMPTY:
			r_v = Variant();
			return OK;
		case OBJECT_INTERNAL_RESOURCE: {
			uint32_t index = _get_32();
			String path = res_path + "::" + itos(index);
			RES res = ResourceCache::get(path);
			// A record that refers to itself by number reads null here, so it doesn't end up
			// holding a reference to itself.
			if (res == building) {
				res.unref();
			}
			if (res.is_null()) {
				PRINT_WARN("Couldn't load resource: " + path + ".");
			}
			r_v = res;
			return OK;
		}
		case OBJECT_EXTERNAL_RESOURCE: {
			String ext_type;
			String path;
			Error err = _get_string(ext_type);
			if (err == OK) {
				err = _get_string(path);
			}
			if (err != OK) {
				return err;
			}
			path = _external_path(path);
			RES res = ResourceLoader::load(path, ext_type);
			if (res.is_null()) {
				PRINT_WARN("Couldn't load resource: " + path + ".");
			}
			r_v = res;
			return OK;
		}
		case OBJECT_EXTERNAL_RESOURCE_INDEX: {
			uint32_t index = _get_32();
			// The index word has been read in full, so the stream is still in step and a bad index
			// can be treated like a missing resource.
			if (index >= (uint32_t)external_resources.size()) {
				PRINT_WARN("Broken external resource! (index out of size)");
				r_v = Variant();
				return OK;
			}
			const ExtResource &er = external_resources[(int)index];
			String path = _external_path(er.path);
			// poll() has already tried each table entry and keeps a reference to those that
			// loaded, so they are still alive when asked for again by path.
			RES res = ResourceLoader::load(path, er.type);
			if (res.is_null()) {
				PRINT_WARN("Couldn't load resource: " + path + ".");
			}
			r_v = res;
			return OK;
		}
		default:
			FAIL_V(ERR_FILE_CORRUPT);
	}
}

// A legacy image value. This runtime has no image class: the data is
// checked and skipped, and the value reads as null.
Error ResourceInteractiveLoaderBinary::_parse_image(Variant &r_v) {
	r_v = Variant();
	uint32_t encoding = _get_32();
	uint32_t len = 0;
	if (encoding == IMAGE_ENCODING_EMPTY) {
		return f->eof_reached() ? ERR_FILE_CORRUPT : OK;
	}
	if (encoding == IMAGE_ENCODING_RAW) {
		_get_32(); // width
		_get_32(); // height
		_get_32(); // mipmaps
		uint32_t format = _get_32();
		if ((format >> 24) != 0) {
			FAIL_V_MSG(ERR_PARSE_ERROR, "Format version for encoded binary image is too new.");
		}
		len = _get_32();
	} else if (encoding == IMAGE_ENCODING_LOSSLESS || encoding == IMAGE_ENCODING_LOSSY) {
		len = _get_32();
	} else {
		FAIL_V(ERR_FILE_CORRUPT);
	}
	// Data is padded to a multiple of 4: 5 bytes take 8, and 8 bytes take 8. The sum is done in 64
	// bits so that a length near the 32-bit limit can't wrap to a small one.
	uint64_t padded = ((uint64_t)len + 3) & ~(uint64_t)3;
	FAIL_COND_V_MSG(f->eof_reached() || !_fits(padded, 1), ERR_FILE_CORRUPT, "Image data runs past the end of the file.");
	f->seek(f->get_position() + padded);
	return OK;
}

// Reads an array whose elements are N 32-bit words each, straight into the pool memory. The byte
// swap works on words, not elements, so a Vector3 is swapped as three.
template <class T, int N>
Error ResourceInteractiveLoaderBinary::_parse_pool(Variant &r_v) {
	static_assert(sizeof(T) == N * 4, "pool elements are N 32-bit words");
	uint32_t count = _get_32();
	FAIL_COND_V_MSG(f->eof_reached() || !_fits(count, sizeof(T)), ERR_FILE_CORRUPT, "Array of " + itos(count) + " elements runs past the end of the file.");
	PoolVector<T> array;
	uint32_t done = 0;
	while (done < count) {
		// A chunk is no larger than what has been read so far, or than the first chunk size if
		// that is greater, so memory grows with data that has really arrived. With a first chunk
		// of c and a count of 10c, the chunks are c, c, 2c, 4c and 2c.
		uint32_t chunk = MIN(count - done, MAX(POOL_FIRST_CHUNK, done));
		if (array.resize((int)(done + chunk)) != OK) {
			return ERR_OUT_OF_MEMORY;
		}
		typename PoolVector<T>::Write w = array.write();
		uint8_t *dst = (uint8_t *)(w.ptr() + done);
		int bytes = (int)(chunk * sizeof(T));
		if (f->get_buffer(dst, bytes) != bytes) {
			return ERR_FILE_CORRUPT;
		}
		if (big_endian) {
			uint32_t *words = (uint32_t *)dst;
			for (uint32_t i = 0; i < chunk * N; i++) {
				words[i] = swap32(words[i]);
			}
		}
		done += chunk;
	}
	r_v = array;
	return OK;
}

Error ResourceInteractiveLoaderBinary::_parse_pool_bytes(Variant &r_v) {
	uint32_t count = _get_32();
	uint64_t padded = ((uint64_t)count + 3) & ~(uint64_t)3;
	FAIL_COND_V_MSG(f->eof_reached() || !_fits(padded, 1), ERR_FILE_CORRUPT, "Byte array of " + itos(count) + " bytes runs past the end of the file.");
	PoolVector<uint8_t> array;
	uint32_t done = 0;
	while (done < count) {
		uint32_t chunk = MIN(count - done, MAX(POOL_FIRST_CHUNK, done));
		if (array.resize((int)(done + chunk)) != OK) {
			return ERR_OUT_OF_MEMORY;
		}
		PoolVector<uint8_t>::Write w = array.write();
		if (f->get_buffer(w.ptr() + done, (int)chunk) != (int)chunk) {
			return ERR_FILE_CORRUPT;
		}
		done += chunk;
	}
	uint8_t pad[3];
	// For 5 bytes padded is 8, so 3 pad bytes are read; for 8 there are none. Leaving them unread
	// would make the next value start inside the padding.
	int pad_len = (int)(padded - count);
	if (pad_len && f->get_buffer(pad, pad_len) != pad_len) {
		return ERR_FILE_CORRUPT;
	}
	r_v = array;
	return OK;
}

Error ResourceInteractiveLoaderBinary::_parse_pool_ints(Variant &r_v) {
	// Stored as 32-bit words, like the reals.
	static_assert(sizeof(int) == 4, "int arrays hold 32-bit words");
	uint32_t count = _get_32();
	FAIL_COND_V_MSG(f->eof_reached() || !_fits(count, 4), ERR_FILE_CORRUPT, "Array of " + itos(count) + " elements runs past the end of the file.");
	PoolVector<int> array;
	uint32_t done = 0;
	while (done < count) {
		uint32_t chunk = MIN(count - done, MAX(POOL_FIRST_CHUNK, done));
		if (array.resize((int)(done + chunk)) != OK) {
			return ERR_OUT_OF_MEMORY;
		}
		PoolVector<int>::Write w = array.write();
		uint32_t *dst = (uint32_t *)(w.ptr() + done);
		if (f->get_buffer((uint8_t *)dst, (int)chunk * 4) != (int)chunk * 4) {
			return ERR_FILE_CORRUPT;
		}
		if (big_endian) {
			for (uint32_t i = 0; i < chunk; i++) {
				dst[i] = swap32(dst[i]);
			}
		}
		done += chunk;
	}
	r_v = array;
	return OK;
}

Error ResourceInteractiveLoaderBinary::_parse_pool_strings(Variant &r_v) {
	uint32_t count = _get_32();
	// Every stored string takes at least its length word.
	FAIL_COND_V_MSG(f->eof_reached() || !_fits(count, 4), ERR_FILE_CORRUPT, "Array of " + itos(count) + " strings runs past the end of the file.");
	PoolVector<String> array;
	if (array.resize((int)count) != OK) {
		return ERR_OUT_OF_MEMORY;
	}
	PoolVector<String>::Write w = array.write();
	for (uint32_t i = 0; i < count; i++) {
		Error err = _get_string(w[(int)i]);
		if (err != OK) {
			return err;
		}
	}
	w = PoolVector<String>::Write();
	r_v = array;
	return OK;
}

// value -> u32 type code, then the data of that type
Error ResourceInteractiveLoaderBinary::_parse_variant(Variant &r_v, int p_depth) {
	// Every value starts with this code, and containers call back into here for their elements
	// with a depth one higher. On an error r_v may hold a partial or zero-filled value, so callers
	// check the result before using it.
	uint32_t code = _get_32();
	if (f->eof_reached()) {
		return ERR_FILE_CORRUPT;
	}
	float v[12];
	Error err = OK;
	switch (code) {
		case VARIANT_NIL:
			r_v = Variant();
			break;
		case VARIANT_BOOL:
			r_v = _get_32() != 0;
			break;
		case VARIANT_INT:
			// The step through int32_t extends the sign: 0xFFFFFFFF becomes -1, not 4294967295.
			r_v = (int64_t)(int32_t)_get_32();
			break;
		case VARIANT_INT64:
			r_v = (int64_t)_get_64();
			break;
		case VARIANT_REAL:
			r_v = (double)_get_float();
			break;
		case VARIANT_DOUBLE:
			r_v = _get_double();
			break;
		case VARIANT_STRING: {
			String s;
			err = _get_string(s);
			r_v = s;
		} break;
		case VARIANT_VECTOR2:
			err = _read_floats(v, 2);
			r_v = Vector2(v[0], v[1]);
			break;
		case VARIANT_RECT2:
			err = _read_floats(v, 4);
			r_v = Rect2(v[0], v[1], v[2], v[3]);
			break;
		case VARIANT_VECTOR3:
			err = _read_floats(v, 3);
			r_v = Vector3(v[0], v[1], v[2]);
			break;
		case VARIANT_PLANE:
			err = _read_floats(v, 4);
			r_v = Plane(Vector3(v[0], v[1], v[2]), v[3]);
			break;
		case VARIANT_QUAT: {
			err = _read_floats(v, 4);
			Quat q;
			q.x = v[0];
			q.y = v[1];
			q.z = v[2];
			q.w = v[3];
			r_v = q;
		} break;
		case VARIANT_AABB:
			err = _read_floats(v, 6);
			r_v = AABB(Vector3(v[0], v[1], v[2]), Vector3(v[3], v[4], v[5]));
			break;
		case VARIANT_MATRIX3: {
			err = _read_floats(v, 9);
			Basis b;
			for (int i = 0; i < 9; i++) {
				b.elements[i / 3][i % 3] = v[i];
			}
			r_v = b;
		} break;
		case VARIANT_TRANSFORM: {
			err = _read_floats(v, 12);
			Transform t;
			for (int i = 0; i < 9; i++) {
				t.basis.elements[i / 3][i % 3] = v[i];
			}
			t.origin = Vector3(v[9], v[10], v[11]);
			r_v = t;
		} break;
		case VARIANT_MATRIX32: {
			err = _read_floats(v, 6);
			Transform2D t;
			for (int i = 0; i < 3; i++) {
				t.elements[i] = Vector2(v[i * 2], v[i * 2 + 1]);
			}
			r_v = t;
		} break;
		case VARIANT_COLOR:
			err = _read_floats(v, 4);
			r_v = Color(v[0], v[1], v[2], v[3]);
			break;
		case VARIANT_IMAGE:
			err = _parse_image(r_v);
			break;
		case VARIANT_NODE_PATH: {
			uint32_t name_count = _get_16();
			uint32_t subname_count = _get_16();
			// The top bit of the second count is the absolute flag: 0x8002 means an absolute path
			// with 2 subnames, or 3 in files older than FORMAT_VERSION_NO_NODEPATH_PROPERTY.
			const bool absolute = subname_count & 0x8000;
			subname_count &= 0x7FFF;
			if (ver_format < FORMAT_VERSION_NO_NODEPATH_PROPERTY) {
				subname_count++; // The property was stored as one more part.
			}
			FAIL_COND_V_MSG(f->eof_reached() || !_fits(name_count + subname_count, 4), ERR_FILE_CORRUPT, "Node path runs past the end of the file.");
			Vector<StringName> names;
			Vector<StringName> subnames;
			for (uint32_t i = 0; i < name_count + subname_count && err == OK; i++) {
				StringName part;
				err = _get_name(part);
				(i < name_count ? names : subnames).push_back(part);
			}
			r_v = NodePath(names, subnames, absolute);
		} break;
		case VARIANT_RID:
			r_v = (int64_t)_get_32();
			break;
		case VARIANT_OBJECT:
			err = _parse_object(r_v);
			break;
		case VARIANT_DICTIONARY: {
			// Limits the recursion, and with it the stack a deeply nested file can use. poll()
			// starts at 0, so at most MAX_NESTING_DEPTH containers can lie inside one another.
			FAIL_COND_V_MSG(p_depth >= MAX_NESTING_DEPTH, ERR_FILE_CORRUPT, "Values nest too deeply.");
			uint32_t count = _get_32() & COUNT_MASK;
			FAIL_COND_V_MSG(f->eof_reached() || !_fits(count, 8), ERR_FILE_CORRUPT, "Dictionary of " + itos(count) + " entries runs past the end of the file.");
			Dictionary d;
			for (uint32_t i = 0; i < count; i++) {
				Variant key;
				err = _parse_variant(key, p_depth + 1);
				FAIL_COND_V(err, ERR_FILE_CORRUPT);
				Variant value;
				err = _parse_variant(value, p_depth + 1);
				FAIL_COND_V(err, ERR_FILE_CORRUPT);
				d[key] = value;
			}
			r_v = d;
		} break;
		case VARIANT_ARRAY: {
			FAIL_COND_V_MSG(p_depth >= MAX_NESTING_DEPTH, ERR_FILE_CORRUPT, "Values nest too deeply.");
			uint32_t count = _get_32() & COUNT_MASK;
			FAIL_COND_V_MSG(f->eof_reached() || !_fits(count, 4), ERR_FILE_CORRUPT, "Array of " + itos(count) + " values runs past the end of the file.");
			Array a;
			if (a.resize((int)count) != OK) {
				return ERR_OUT_OF_MEMORY;
			}
			for (uint32_t i = 0; i < count; i++) {
				Variant value;
				err = _parse_variant(value, p_depth + 1);
				FAIL_COND_V(err, ERR_FILE_CORRUPT);
				a.set((int)i, value);
			}
			r_v = a;
		} break;
		case VARIANT_RAW_ARRAY:
			err = _parse_pool_bytes(r_v);
			break;
		case VARIANT_INT_ARRAY:
			err = _parse_pool_ints(r_v);
			break;
		case VARIANT_REAL_ARRAY:
			err = _parse_pool<real_t, 1>(r_v);
			break;
		case VARIANT_STRING_ARRAY:
			err = _parse_pool_strings(r_v);
			break;
		case VARIANT_VECTOR2_ARRAY:
			err = _parse_pool<Vector2, 2>(r_v);
			break;
		case VARIANT_VECTOR3_ARRAY:
			err = _parse_pool<Vector3, 3>(r_v);
			break;
		case VARIANT_COLOR_ARRAY:
			err = _parse_pool<Color, 4>(r_v);
			break;
		default:
			FAIL_V(ERR_FILE_CORRUPT);
	}
	// Cases such as bool, int and double don't look for a short read themselves; a zero they got
	// that way is turned into an error here.
	if (err == OK && f->eof_reached()) {
		err = ERR_FILE_CORRUPT;
	}
	return err;
}

// Changes res_path, the base for relative dependencies and sub-resource names. It belongs before
// the first poll(), as paths built earlier would not match later ones.
void ResourceInteractiveLoaderBinary::set_local_path(const String &p_local_path) {
	res_path = p_local_path;
}

// Does one stage per call. With 2 external files and 3 records, stages 0 and 1 load the files, 2
// and 3 build sub-resources and 4 builds the main resource. A failure stays in the error field, so
// later calls return it again without touching the file.
Error ResourceInteractiveLoaderBinary::poll() {
	if (error != OK) {
		return error;
	}

	int s = stage;
	if (s < external_resources.size()) {
		const ExtResource &er = external_resources[s];
		String path = _external_path(er.path);
		RES res = ResourceLoader::load(path, er.type);
		if (res.is_null()) {
			if (ResourceLoader::get_abort_on_missing_resources()) {
				error = ERR_FILE_MISSING_DEPENDENCIES;
				FAIL_V(error);
			}
		} else {
			// The reference keeps the resource alive until the records that use it have been read.
			resource_cache.push_back(res);
		}
		stage++;
		return error;
	}

	s -= external_resources.size();
	if (s >= internal_resources.size()) {
		error = ERR_BUG;
		FAIL_COND_V(s >= internal_resources.size(), error);
	}

	const bool main = s == internal_resources.size() - 1;
	String path;
	int subindex = 0;
	if (!main) {
		path = internal_resources[s].path;
		if (path.begins_with("local://")) {
			String number = path.substr(8);
			subindex = number.to_int();
			path = res_path + "::" + number;
		}
		// The same file loaded before: its sub-resources are shared.
		if (ResourceCache::has(path)) {
			stage++;
			return error;
		}
	} else if (!ResourceCache::has(res_path)) {
		// When the cache already holds res_path, path stays empty, so the new main resource
		// doesn't claim a path that is in use.
		path = res_path;
	}

	uint64_t offset = internal_resources[s].offset;
	if (offset >= file_len) {
		error = ERR_FILE_CORRUPT;
		FAIL_V_MSG(error, "Resource record offset " + itos(offset) + " is outside the file.");
	}
	f->seek(offset);

	String t;
	error = _get_string(t);
	if (error != OK) {
		error = ERR_FILE_CORRUPT;
		return error;
	}
	// Only resource classes are made: constructing any class a file names (a
	// main loop, a server) could have effects of its own.
	if (ClassDB::class_exists(t) && !ClassDB::is_parent_class(t, "Resource")) {
		error = ERR_FILE_CORRUPT;
		FAIL_V(ERR_FILE_CORRUPT);
	}
	Object *obj = ClassDB::instance(t);
	if (!obj) {
		error = ERR_FILE_CORRUPT;
		FAIL_V(ERR_FILE_CORRUPT);
	}
	Resource *r = Object::cast_to<Resource>(obj);
	if (!r) {
		String obj_class = obj->get_class();
		zdelete(obj);
		error = ERR_FILE_CORRUPT;
		FAIL_V(ERR_FILE_CORRUPT);
	}
	RES res(r);
	r->set_path(path);
	r->set_subindex(subindex);
	resource_cache.push_back(res);

	uint32_t pc = _get_32();
	// A property needs at least 8 bytes: a name word and a type code.
	if (f->eof_reached() || !_fits(pc, 8)) {
		error = ERR_FILE_CORRUPT;
		FAIL_V_MSG(error, "Property count " + itos(pc) + " runs past the end of the file.");
	}
	// Marks the record being filled for _parse_object(). It is cleared on each way out of the loop
	// below, so that no extra reference remains.
	building = res;
	for (uint32_t i = 0; i < pc; i++) {
		StringName name;
		error = _get_name(name);
		if (error == OK && name == StringName()) {
			error = ERR_FILE_CORRUPT;
		}
		if (error != OK) {
			building.unref();
			FAIL_V(error);
		}
		Variant value;
		error = _parse_variant(value, 0);
		if (error != OK) {
			building.unref();
			return error;
		}
		res->set(name, value);
	}
	building.unref();
	stage++;

	// The main record ends the load: the file is closed at once, and the end-of-file code is
	// stored for the next call while this one still returns OK.
	if (main) {
		f->close();
		zdelete(f);
		f = nullptr;
		resource = res;
		resource->set_as_translation_remapped(translation_remapped);
		error = ERR_FILE_EOF;
	}
	return OK;
}

// Takes ownership of p_f, then reads the header and the tables in their stored order. On success
// the position is left at the first byte after the internal table, which rename_dependencies()
// relies on.
void ResourceInteractiveLoaderBinary::open(FileAccess *p_f) {
	error = ERR_FILE_CANT_OPEN;
	FAIL_NULL(p_f);
	error = OK;
	f = p_f;
	uint8_t header[4] = {};
	f->get_buffer(header, 4);
	if (memcmp(header, "RSCC", 4) == 0) {
		FileAccessCompressed *fac = znew(FileAccessCompressed);
		fac->configure("RSCC");
		error = fac->open_after_magic(f);
		if (error != OK) {
			zdelete(fac);
			f->close();
			zdelete(f);
			f = nullptr;
			FAIL();
		}
		f = fac;
	} else if (memcmp(header, "RSRC", 4) != 0) {
		f->close();
		zdelete(f);
		f = nullptr;
		error = ERR_FILE_UNRECOGNIZED;
		FAIL();
	}
	// _fits() depends on this length, so it has to be set before the first string is read, and
	// after the decompressing wrapper is in place.
	file_len = f->get_len();

	// The flag itself is little-endian; everything after it follows it.
	big_endian = _get_32() != 0;
	_get_32(); // use real64: reals are always stored as 32-bit floats
	ver_major = _get_32();
	ver_minor = _get_32();
	ver_format = _get_32();
	if (ver_format > FORMAT_VERSION || ver_major > VERSION_MAJOR) {
		f->close();
		zdelete(f);
		f = nullptr;
		FAIL();
	}

	if (_get_string(type) != OK) {
		error = ERR_FILE_CORRUPT;
		FAIL();
	}
	importmd_ofs = _get_64();
	for (int i = 0; i < RESERVED_FIELDS; i++) {
		_get_32();
	}

	uint32_t string_count = _get_32();
	// The size given to _fits() is the smallest an entry can be: a length word for a string, two
	// for an external entry, and a length word plus a 64-bit offset, 12 bytes, for an internal
	// one. With 100 bytes left, 9 internal entries are refused, as 100 / 12 = 8.
	if (f->eof_reached() || !_fits(string_count, 4)) {
		error = ERR_FILE_CORRUPT;
		FAIL();
	}
	if (string_map.resize((int)string_count) != OK) {
		error = ERR_OUT_OF_MEMORY;
		return;
	}
	for (uint32_t i = 0; i < string_count; i++) {
		String s;
		if (_get_string(s) != OK) {
			error = ERR_FILE_CORRUPT;
			FAIL();
		}
		string_map.write((int)i) = StringName(s);
	}

	uint32_t ext_count = _get_32();
	if (f->eof_reached() || !_fits(ext_count, 8)) {
		error = ERR_FILE_CORRUPT;
		FAIL();
	}
	for (uint32_t i = 0; i < ext_count; i++) {
		ExtResource er;
		if (_get_string(er.type) != OK || _get_string(er.path) != OK) {
			error = ERR_FILE_CORRUPT;
			FAIL();
		}
		external_resources.push_back(er);
	}

	uint32_t int_count = _get_32();
	if (f->eof_reached() || !_fits(int_count, 12)) {
		error = ERR_FILE_CORRUPT;
		FAIL();
	}
	for (uint32_t i = 0; i < int_count; i++) {
		IntResource ir;
		if (_get_string(ir.path) != OK) {
			error = ERR_FILE_CORRUPT;
			FAIL();
		}
		ir.offset = _get_64();
		internal_resources.push_back(ir);
	}

	// The number readers don't report a short read, so a cut-off last offset is caught here.
	if (f->eof_reached()) {
		error = ERR_FILE_CORRUPT;
		FAIL();
	}
}

// Reads only as far as the type name, leaving the tables alone, and returns an empty string for a
// foreign, too new or damaged file. The file stays in f for the destructor to close.
String ResourceInteractiveLoaderBinary::recognize(FileAccess *p_f) {
	error = OK;
	f = p_f;
	uint8_t header[4] = {};
	f->get_buffer(header, 4);
	if (memcmp(header, "RSCC", 4) == 0) {
		FileAccessCompressed *fac = znew(FileAccessCompressed);
		fac->configure("RSCC");
		error = fac->open_after_magic(f);
		if (error != OK) {
			zdelete(fac); // The plain file stays with this loader, which closes it.
			return String();
		}
		f = fac;
	} else if (memcmp(header, "RSRC", 4) != 0) {
		error = ERR_FILE_UNRECOGNIZED;
		return String();
	}
	file_len = f->get_len();
	big_endian = _get_32() != 0;
	_get_32();
	ver_major = _get_32();
	ver_minor = _get_32();
	ver_format = _get_32();
	if (ver_format > FORMAT_VERSION || ver_major > VERSION_MAJOR) {
		return String();
	}
	String r;
	if (_get_string(r) != OK) {
		return String();
	}
	return r;
}

void ResourceInteractiveLoaderBinary::get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types) {
	open(p_f);
	if (error != OK) {
		return;
	}
	for (int i = 0; i < external_resources.size(); i++) {
		String dep = external_resources[i].path;
		if (p_add_types && !external_resources[i].type.is_empty()) {
			dep += "::" + external_resources[i].type;
		}
		p_dependencies->push_back(dep);
	}
}

// The format loader.

Ref<ResourceInteractiveLoader> ResourceFormatLoaderBinary::load_interactive(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err != OK && f) {
		zdelete(f);
		f = nullptr;
	}
	FAIL_COND_V(err != OK, Ref<ResourceInteractiveLoader>());

	Ref<ResourceInteractiveLoaderBinary> ria;
	ria.instance();
	// p_path is what is read from disk, while the original path, if given, is the identity that
	// names the resource and its sub-resources.
	ria->local_path = localize(p_original_path.is_empty() ? p_path : p_original_path);
	ria->res_path = ria->local_path;
	ria->open(f);
	if (r_error) {
		*r_error = ria->error;
	}
	if (ria->error != OK) {
		return Ref<ResourceInteractiveLoader>();
	}
	return ria;
}

void ResourceFormatLoaderBinary::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type.is_empty()) {
		get_recognized_extensions(p_extensions);
		return;
	}
	List<String> extensions;
	ClassDB::get_extensions_for_type(p_type, &extensions);
	extensions.sort();
	for (const String &e : extensions) {
		p_extensions->push_back(e.to_lower());
	}
}

void ResourceFormatLoaderBinary::get_recognized_extensions(List<String> *p_extensions) const {
	List<String> extensions;
	ClassDB::get_resource_base_extensions(&extensions);
	extensions.sort();
	for (const String &e : extensions) {
		p_extensions->push_back(e.to_lower());
	}
}

String ResourceFormatLoaderBinary::get_resource_type(const String &p_path) const {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return String();
	}
	Ref<ResourceInteractiveLoaderBinary> ria;
	ria.instance();
	ria->local_path = localize(p_path);
	ria->res_path = ria->local_path;
	// The loader holds the file from here on and closes it when it dies.
	String r = ria->recognize(f);
	return ClassDB::get_compatibility_remapped_class(r);
}

void ResourceFormatLoaderBinary::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FAIL_NULL(p_dependencies);
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	FAIL_NULL_MSG(f, "Cannot open file '" + p_path + "'.");
	Ref<ResourceInteractiveLoaderBinary> ria;
	ria.instance();
	ria->local_path = localize(p_path);
	ria->res_path = ria->local_path;
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

// Renaming rewrites the file up to the end of the external table with the
// new paths, then copies the records, moving every offset in the internal
// table by the change in length. Compressed files are decompressed first
// and written back plain.
Error ResourceFormatLoaderBinary::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	Ref<ResourceInteractiveLoaderBinary> ria;
	ria.instance();
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	FAIL_NULL_V_MSG(f, ERR_CANT_OPEN, "Cannot open file '" + p_path + "'.");
	ria->local_path = localize(p_path);
	ria->res_path = ria->local_path;
	ria->open(f);
	FAIL_COND_V(ria->error != OK, ria->error);
	FAIL_COND_V_MSG(ria->internal_resources.empty(), ERR_FILE_UNRECOGNIZED, "Cannot rename the dependencies of '" + p_path + "'.");
	if (ria->ver_format < FORMAT_VERSION_CAN_RENAME_DEPS) {
		FAIL_V_MSG(ERR_UNAVAILABLE, "This file is old, so it can't refactor dependencies, opening and resaving '" + p_path + "'.");
	}

	// Where the records start: right after the internal table.
	FileAccess *src = ria->f;
	uint64_t records_start = src->get_position();
	uint64_t records_len = ria->file_len - records_start;
	FAIL_COND_V(records_len > (uint64_t)INT32_MAX, ERR_FILE_CORRUPT);
	Vector<uint8_t> records;
	if (records.resize((int)records_len) != OK) {
		return ERR_OUT_OF_MEMORY;
	}
	FAIL_COND_V(src->get_buffer(records.ptrw(), (int)records_len) != (int)records_len, ERR_FILE_CORRUPT);

	ResourceFormatSaverBinaryInstance dummy;
	// The new file is written beside the original, which stays untouched until the copy is
	// complete.
	String depren = p_path + ".depren";
	Error err;
	FileAccess *fw = FileAccess::open(depren, FileAccess::WRITE, &err);
	if (err != OK && fw) {
		zdelete(fw);
		fw = nullptr;
	}
	FAIL_COND_V_MSG(err != OK, ERR_FILE_CANT_WRITE, "Cannot create file '" + depren + "'.");
	fw->set_endian_swap(ria->big_endian);

	// Writes text in the form _get_string() reads: abc is stored as length 4, three letters and a
	// zero. An empty string takes 5 bytes here even if the source stored a bare zero length; the
	// shift below is measured from positions, so it covers that too.
	auto store_string = [fw](const String &p_s) {
		CharString utf8 = p_s.utf8();
		fw->store_32((uint32_t)utf8.length() + 1);
		fw->store_buffer((const uint8_t *)utf8.get_data(), utf8.length() + 1);
	};
	fw->store_buffer((const uint8_t *)"RSRC", 4);
	fw->set_endian_swap(false);
	// The reader takes this word before it knows the byte order, so it has to go out unswapped.
	fw->store_32(ria->big_endian ? 1 : 0);
	fw->set_endian_swap(ria->big_endian);
	fw->store_32(0);
	fw->store_32(ria->ver_major);
	fw->store_32(ria->ver_minor);
	fw->store_32(ria->ver_format);
	store_string(ria->type);
	fw->store_64(ria->importmd_ofs);
	for (int i = 0; i < RESERVED_FIELDS; i++) {
		fw->store_32(0);
	}
	// The order is kept because the copied records refer to names by index. The same holds for the
	// external table below.
	fw->store_32((uint32_t)ria->string_map.size());
	for (int i = 0; i < ria->string_map.size(); i++) {
		store_string(ria->string_map[i]);
	}
	fw->store_32((uint32_t)ria->external_resources.size());
	for (int i = 0; i < ria->external_resources.size(); i++) {
		String path = ria->external_resources[i].path;
		const Map<String, String>::Element *mapped = p_map.find(path);
		if (mapped) {
			path = mapped->get();
		}
		store_string(ria->external_resources[i].type);
		store_string(path);
	}
	fw->store_32((uint32_t)ria->internal_resources.size());
	// The table's own length does not change, so one pass finds the shift.
	uint64_t table_start = fw->get_position();
	for (int i = 0; i < ria->internal_resources.size(); i++) {
		store_string(ria->internal_resources[i].path);
		fw->store_64(0);
	}
	// Signed, as shorter paths move the records back. If they started at 400 and now start at 406,
	// the shift is 6 and an offset of 520 becomes 526.
	int64_t shift = (int64_t)fw->get_position() - (int64_t)records_start;
	fw->seek(table_start);
	for (int i = 0; i < ria->internal_resources.size(); i++) {
		store_string(ria->internal_resources[i].path);
		fw->store_64((uint64_t)((int64_t)ria->internal_resources[i].offset + shift));
	}
	fw->seek_end();
	// Copied byte for byte, which works because the new header keeps the byte order and format
	// version of the source.
	fw->store_buffer(records.ptr(), records.size());
	fw->close();
	err = fw->get_error();
	zdelete(fw);
	// Dropping the loader closes the source, which it still holds open; Windows, for one, may
	// refuse to remove an open file.
	ria.unref();
	FAIL_COND_V(err != OK && err != ERR_FILE_EOF, ERR_FILE_CANT_WRITE);

	DirAccess *da = DirAccess::create_for_path(p_path);
	FAIL_NULL_V(da, ERR_CANT_CREATE);
	// Reached only after the new file was written without error. If the removal fails, nothing is
	// renamed and both files remain.
	err = da->remove(p_path);
	if (err == OK) {
		err = da->rename(depren, p_path);
	}
	zdelete(da);
	return err;
}
