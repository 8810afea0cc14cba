/*
 * Turns a resource and the sub-resources it reaches into one file image in memory, then stores
 * that image in a single call. The stages of save are ordered: discovery sorts resources into
 * external_list and saved_resources, a gathering pass reads property values and interns their
 * names, and then header, tables and records are appended through the _put methods. Each stage
 * fills state the next one reads, so the string table, external indices and sub-resource numbers
 * must be settled before a record refers to them. Failures while building only set flags, which
 * save checks before opening the target.
 */
#include "core/io/resource_format_binary.h"

#include "core/io/file_access_compressed.h"
#include "core/io/resource_format_binary_codes.h"
#include "core/object/class_db.h"

#include <cstring>

using namespace resource_binary;

// Makes room for p_bytes more, at least doubling so that many small puts cause few reallocations.
// out.size() is the capacity and out_len the part written: with 4096 bytes held, 4000 used and 200
// wanted, 4200 does not fit and the buffer becomes 8192. A failed resize sets out_failed, which
// nothing clears.
void ResourceFormatSaverBinaryInstance::_grow(int p_bytes) {
	if (out_len + p_bytes <= out.size()) {
		return;
	}
	int want = MAX(out.size() * 2, out_len + p_bytes);
	want = MAX(want, 4096);
	if (out.resize(want) != OK) {
		out_failed = true;
	}
}

void ResourceFormatSaverBinaryInstance::_put_bytes(const uint8_t *p_bytes, int p_len) {
	_grow(p_len);
	// After a failure nothing is copied and out_len stands still, so callers can go on putting
	// without checks of their own.
	if (out_failed || p_len == 0) {
		return;
	}
	memcpy(out.ptrw() + out_len, p_bytes, p_len);
	out_len += p_len;
}

// Values are swapped only for big-endian files, so the unswapped order is the host's, taken to be
// little-endian.
void ResourceFormatSaverBinaryInstance::_put_16(uint16_t p_v) {
	if (big_endian) {
		p_v = __builtin_bswap16(p_v);
	}
	_put_bytes((const uint8_t *)&p_v, 2);
}

void ResourceFormatSaverBinaryInstance::_put_32(uint32_t p_v) {
	if (big_endian) {
		p_v = swap32(p_v);
	}
	_put_bytes((const uint8_t *)&p_v, 4);
}

void ResourceFormatSaverBinaryInstance::_put_64(uint64_t p_v) {
	if (big_endian) {
		p_v = swap64(p_v);
	}
	_put_bytes((const uint8_t *)&p_v, 8);
}

// memcpy moves the bit pattern into an integer without breaking aliasing rules, so a float gets
// the same byte swap as any 32-bit field: 1.0 goes out as 0x3F800000.
void ResourceFormatSaverBinaryInstance::_put_float(float p_v) {
	uint32_t bits;
	memcpy(&bits, &p_v, 4);
	_put_32(bits);
}

void ResourceFormatSaverBinaryInstance::_put_double(double p_v) {
	uint64_t bits;
	memcpy(&bits, &p_v, 8);
	_put_64(bits);
}

// Without a swap the values in memory already have the file's layout and are copied in one run; a
// big-endian file takes them one by one. p_count counts floats, not vectors or colours.
void ResourceFormatSaverBinaryInstance::_put_floats(const float *p_v, int p_count) {
	if (!big_endian) {
		_put_bytes((const uint8_t *)p_v, p_count * 4);
		return;
	}
	for (int i = 0; i < p_count; i++) {
		_put_float(p_v[i]);
	}
}

// The length counts UTF-8 bytes, not characters, and includes the closing zero, which is stored
// too: "ab" gives 3 and then three bytes.
void ResourceFormatSaverBinaryInstance::_put_string(const String &p_string) {
	CharString utf8 = p_string.utf8();
	_put_32((uint32_t)utf8.length() + 1);
	_put_bytes((const uint8_t *)utf8.get_data(), utf8.length() + 1);
}

// Writes the table index of an interned name, otherwise the text itself with INLINE_NAME_BIT set
// in its length so the two can be told apart: an unlisted "ab" starts with 0x80000003. It must not
// intern the name, because the string table is already in the buffer when records are written.
void ResourceFormatSaverBinaryInstance::_put_name(const StringName &p_name) {
	const Map<StringName, int>::Element *index = string_map.find(p_name);
	if (index) {
		_put_32((uint32_t)index->get());
		return;
	}
	CharString utf8 = String(p_name).utf8();
	_put_32(((uint32_t)utf8.length() + 1) | INLINE_NAME_BIT);
	_put_bytes((const uint8_t *)utf8.get_data(), utf8.length() + 1);
}

// Overwrites eight bytes that an earlier _put_64 reserved at p_at and leaves out_len alone. After
// a failed growth the slot may not exist, hence the early return.
void ResourceFormatSaverBinaryInstance::_patch_64(int p_at, uint64_t p_v) {
	if (out_failed) {
		return;
	}
	if (big_endian) {
		p_v = swap64(p_v);
	}
	memcpy(out.ptrw() + p_at, &p_v, 8);
}

// The new index is the length of strings before the append, so map and list stay in step and a
// repeated name gets the same number. A name added after save has written the table would get an
// index the file does not hold.
int ResourceFormatSaverBinaryInstance::_get_string_index(const StringName &p_string) {
	const Map<StringName, int>::Element *index = string_map.find(p_string);
	if (index) {
		return index->get();
	}
	int id = strings.size();
	string_map[p_string] = id;
	strings.push_back(p_string);
	return id;
}

// Picks the form of reference from what discovery decided. The internal form needs
// number_sub_resources to have run, since it writes the subindex under which the resource table
// lists the resource.
void ResourceFormatSaverBinaryInstance::_write_object(const Variant &p_property) {
	RES res = p_property;
	if (res.is_null()) {
		_put_32(VARIANT_OBJECT);
		_put_32(OBJECT_EMPTY);
		return;
	}
	const Map<RES, int>::Element *ext = external_resources.find(res);
	if (ext) {
		_put_32(VARIANT_OBJECT);
		_put_32(OBJECT_EXTERNAL_RESOURCE_INDEX);
		_put_32((uint32_t)ext->get());
		return;
	}
	// A sub-resource that leads back to the main resource: it is the file
	// itself, which no reference inside the file can name.
	if (res == main_resource || !resource_set.has(res)) {
		_put_32(VARIANT_OBJECT);
		_put_32(OBJECT_EMPTY);
		// The empty reference is in the buffer before the error is reported, so the record keeps
		// its shape and the properties after it stay readable.
		if (res != main_resource) {
			FAIL_MSG("Resource was not discovered before saving: " + res->get_class() + ".");
		}
		return;
	}
	if (!res->get_path().is_empty() && res->get_path().find("::") == -1) {
		// Bundled under its own path: the load finds it by that path.
		_put_32(VARIANT_OBJECT);
		_put_32(OBJECT_EXTERNAL_RESOURCE);
		_put_string(res->get_save_class());
		_put_string(res->get_path());
		return;
	}
	_put_32(VARIANT_OBJECT);
	_put_32(OBJECT_INTERNAL_RESOURCE);
	_put_32((uint32_t)res->get_subindex());
}

// Appends a type code and then the payload, calling itself for container elements. p_depth counts
// the containers around the value and starts at 0 for each property, so the deepest container
// accepted is at MAX_NESTING_DEPTH - 1.
void ResourceFormatSaverBinaryInstance::_write_variant(const Variant &p_property, int p_depth) {
	switch (p_property.get_type()) {
		case Variant::NIL:
			_put_32(VARIANT_NIL);
			break;
		case Variant::BOOL:
			_put_32(VARIANT_BOOL);
			_put_32(p_property.operator bool() ? 1 : 0);
			break;
		case Variant::INT: {
			int64_t v = p_property;
			// Values that fit 32 bits take the short form: -1 becomes 0xFFFFFFFF under
			// VARIANT_INT, while 3000000000 exceeds INT32_MAX and takes eight bytes under
			// VARIANT_INT64.
			if (v >= INT32_MIN && v <= INT32_MAX) {
				_put_32(VARIANT_INT);
				_put_32((uint32_t)(int32_t)v);
			} else {
				_put_32(VARIANT_INT64);
				_put_64((uint64_t)v);
			}
		} break;
		case Variant::REAL: {
			double d = p_property;
			float fl = (float)d;
			// A double is narrowed only if it survives the round trip exactly: 0.5 does, 0.1 does
			// not and stays a double. NaN never equals itself, so it takes the double form too.
			if ((double)fl == d) {
				_put_32(VARIANT_REAL);
				_put_float(fl);
			} else {
				_put_32(VARIANT_DOUBLE);
				_put_double(d);
			}
		} break;
		case Variant::STRING:
			_put_32(VARIANT_STRING);
			_put_string(p_property);
			break;
		case Variant::VECTOR2: {
			_put_32(VARIANT_VECTOR2);
			Vector2 v = p_property;
			const float c[2] = { v.x, v.y };
			_put_floats(c, 2);
		} break;
		case Variant::RECT2: {
			_put_32(VARIANT_RECT2);
			Rect2 v = p_property;
			const float c[4] = { v.position.x, v.position.y, v.size.x, v.size.y };
			_put_floats(c, 4);
		} break;
		case Variant::VECTOR3: {
			_put_32(VARIANT_VECTOR3);
			Vector3 v = p_property;
			const float c[3] = { v.x, v.y, v.z };
			_put_floats(c, 3);
		} break;
		case Variant::PLANE: {
			_put_32(VARIANT_PLANE);
			Plane v = p_property;
			const float c[4] = { v.normal.x, v.normal.y, v.normal.z, v.d };
			_put_floats(c, 4);
		} break;
		case Variant::QUAT: {
			_put_32(VARIANT_QUAT);
			Quat v = p_property;
			const float c[4] = { v.x, v.y, v.z, v.w };
			_put_floats(c, 4);
		} break;
		case Variant::_AABB: {
			_put_32(VARIANT_AABB);
			AABB v = p_property;
			const float c[6] = { v.position.x, v.position.y, v.position.z, v.size.x, v.size.y, v.size.z };
			_put_floats(c, 6);
		} break;
		case Variant::BASIS: {
			_put_32(VARIANT_MATRIX3);
			Basis v = p_property;
			float c[9];
			// Row by row: i = 5 reads elements[1][2].
			for (int i = 0; i < 9; i++) {
				c[i] = v.elements[i / 3][i % 3];
			}
			_put_floats(c, 9);
		} break;
		case Variant::TRANSFORM: {
			_put_32(VARIANT_TRANSFORM);
			Transform v = p_property;
			float c[12];
			for (int i = 0; i < 9; i++) {
				c[i] = v.basis.elements[i / 3][i % 3];
			}
			c[9] = v.origin.x;
			c[10] = v.origin.y;
			c[11] = v.origin.z;
			_put_floats(c, 12);
		} break;
		case Variant::TRANSFORM2D: {
			_put_32(VARIANT_MATRIX32);
			Transform2D v = p_property;
			float c[6];
			// Each element gives an x, y pair, so elements[2] lands in c[4] and c[5].
			for (int i = 0; i < 3; i++) {
				c[i * 2] = v.elements[i].x;
				c[i * 2 + 1] = v.elements[i].y;
			}
			_put_floats(c, 6);
		} break;
		case Variant::COLOR: {
			_put_32(VARIANT_COLOR);
			Color v = p_property;
			const float c[4] = { v.r, v.g, v.b, v.a };
			_put_floats(c, 4);
		} break;
		case Variant::NODE_PATH: {
			_put_32(VARIANT_NODE_PATH);
			NodePath np = p_property;
			_put_16((uint16_t)np.get_name_count());
			// The top bit marks an absolute path and the low 15 bits hold the sub-name count: an
			// absolute path with two sub-names gives 0x8002.
			_put_16((uint16_t)((np.get_subname_count() & 0x7FFF) | (np.is_absolute() ? 0x8000 : 0)));
			for (int i = 0; i < np.get_name_count(); i++) {
				_put_name(np.get_name(i));
			}
			for (int i = 0; i < np.get_subname_count(); i++) {
				_put_name(np.get_subname(i));
			}
		} break;
		case Variant::_RID: {
			_put_32(VARIANT_RID);
			PRINT_WARN("Can't save RIDs.");
			RID rid = p_property;
			_put_32((uint32_t)rid.get_id());
		} break;
		case Variant::OBJECT:
			_write_object(p_property);
			break;
		case Variant::DICTIONARY: {
			Dictionary d = p_property;
			// The limit also ends the recursion for a container that holds itself. The nil only
			// fills the value's place; nesting_failed makes save give up before the target is
			// opened.
			if (p_depth >= ResourceInteractiveLoaderBinary::MAX_NESTING_DEPTH) {
				nesting_failed = true;
				_put_32(VARIANT_NIL);
				break;
			}
			_put_32(VARIANT_DICTIONARY);
			_put_32((uint32_t)d.size());
			// Keys and values alternate, and the count written above is of pairs.
			for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
				_write_variant(*k, p_depth + 1);
				_write_variant(d[*k], p_depth + 1);
			}
		} break;
		case Variant::ARRAY: {
			Array a = p_property;
			if (p_depth >= ResourceInteractiveLoaderBinary::MAX_NESTING_DEPTH) {
				nesting_failed = true;
				_put_32(VARIANT_NIL);
				break;
			}
			_put_32(VARIANT_ARRAY);
			_put_32((uint32_t)a.size());
			for (int i = 0; i < a.size(); i++) {
				_write_variant(a[i], p_depth + 1);
			}
		} break;
		case Variant::POOL_BYTE_ARRAY: {
			_put_32(VARIANT_RAW_ARRAY);
			PoolVector<uint8_t> arr = p_property;
			int len = arr.size();
			_put_32((uint32_t)len);
			PoolVector<uint8_t>::Read r = arr.read();
			_put_bytes(r.ptr(), len);
			static const uint8_t zeros[4] = {};
			// Pads the bytes to a multiple of four: 5 bytes get 3 zeros, and 8 get none because
			// the outer mask turns 4 into 0. The stored length leaves the padding out, so a reader
			// has to work it out the same way.
			_put_bytes(zeros, (4 - (len & 3)) & 3);
		} break;
		case Variant::POOL_INT_ARRAY: {
			_put_32(VARIANT_INT_ARRAY);
			PoolVector<int> arr = p_property;
			int len = arr.size();
			_put_32((uint32_t)len);
			PoolVector<int>::Read r = arr.read();
			if (!big_endian) {
				_put_bytes((const uint8_t *)r.ptr(), len * 4);
			} else {
				for (int i = 0; i < len; i++) {
					_put_32((uint32_t)r[i]);
				}
			}
		} break;
		case Variant::POOL_REAL_ARRAY: {
			_put_32(VARIANT_REAL_ARRAY);
			PoolVector<real_t> arr = p_property;
			_put_32((uint32_t)arr.size());
			PoolVector<real_t>::Read r = arr.read();
			_put_floats(r.ptr(), arr.size());
		} break;
		case Variant::POOL_STRING_ARRAY: {
			_put_32(VARIANT_STRING_ARRAY);
			PoolVector<String> arr = p_property;
			_put_32((uint32_t)arr.size());
			PoolVector<String>::Read r = arr.read();
			for (int i = 0; i < arr.size(); i++) {
				_put_string(r[i]);
			}
		} break;
		case Variant::POOL_VECTOR2_ARRAY: {
			_put_32(VARIANT_VECTOR2_ARRAY);
			PoolVector<Vector2> arr = p_property;
			_put_32((uint32_t)arr.size());
			PoolVector<Vector2>::Read r = arr.read();
			// Treats the vectors as one flat run of floats, which needs Vector2 to be two 32-bit
			// floats without padding. The count above is in vectors: 3 vectors store a 3 and then
			// 6 floats.
			_put_floats((const float *)r.ptr(), arr.size() * 2);
		} break;
		case Variant::POOL_VECTOR3_ARRAY: {
			_put_32(VARIANT_VECTOR3_ARRAY);
			PoolVector<Vector3> arr = p_property;
			_put_32((uint32_t)arr.size());
			PoolVector<Vector3>::Read r = arr.read();
			_put_floats((const float *)r.ptr(), arr.size() * 3);
		} break;
		case Variant::POOL_COLOR_ARRAY: {
			_put_32(VARIANT_COLOR_ARRAY);
			PoolVector<Color> arr = p_property;
			_put_32((uint32_t)arr.size());
			PoolVector<Color>::Read r = arr.read();
			_put_floats((const float *)r.ptr(), arr.size() * 4);
		} break;
		default:
			// A nil takes the value's place, so the name index before it is still followed by a
			// value.
			_put_32(VARIANT_NIL);
			FAIL_MSG("Can't save a value of type " + Variant::get_type_name(p_property.get_type()) + ".");
	}
}

// Walks a value depth first and puts a resource either into external_list or, once its own
// properties are walked, into saved_resources. Users therefore follow what they use: a main
// resource A holding B, which holds C, is saved as C, B, A. p_main is true only for the outermost
// call and keeps the main resource from being treated as external because it has a path of its
// own.
void ResourceFormatSaverBinaryInstance::_find_resources(const Variant &p_variant, bool p_main, int p_depth) {
	if (p_depth > ResourceInteractiveLoaderBinary::MAX_NESTING_DEPTH) {
		nesting_failed = true;
		return;
	}
	switch (p_variant.get_type()) {
		case Variant::OBJECT: {
			RES res = p_variant;
			if (res.is_null() || external_resources.has(res)) {
				return;
			}
			const String &res_path = res->get_path();
			if (!p_main && (res == main_resource || (!bundle_resources && !res_path.is_empty() && res_path.find("::") == -1))) {
				if (res == main_resource || res_path == path) {
					PRINT_ERR("Circular reference to resource being saved found: '" + local_path + "' will be null next time it's loaded.");
					return;
				}
				// The index is taken before the append, so it equals the position in
				// external_list, the order in which the table is written.
				external_resources[res] = external_list.size();
				external_list.push_back(res);
				return;
			}
			// Met again while its own properties are being discovered: a
			// cycle, which the first visit already covers.
			if (resource_set.has(res) || discovering.has(res)) {
				return;
			}
			discovering.insert(res);
			// Kept for writing: building a property list is the dearest step.
			List<PropertyInfo> &plist = property_lists[res.ptr()];
			res->get_property_list(&plist);
			for (const PropertyInfo &pi : plist) {
				if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
					continue;
				}
				// One name lookup per property: each String to StringName
				// conversion goes through the shared name table.
				const StringName name = pi.name;
				Variant value = res->get(name);
				if (pi.usage & Resource::USAGE_RESOURCE_NOT_PERSISTENT) {
					RES sres = value;
					if (sres.is_valid()) {
						// The object is recorded so that the gathering pass writes this very one,
						// which is in resource_set, and not whatever another get would return.
						non_persistent_map[res.ptr()][name] = sres;
						if (!resource_set.has(sres)) {
							resource_set.insert(sres);
							saved_resources.push_back(sres);
						}
					}
				} else {
					_find_resources(value, false, p_depth + 1);
				}
			}
			// Only now, with everything below it listed, does the resource join the saved list;
			// adding it earlier would put it ahead of its sub-resources.
			discovering.erase(res);
			resource_set.insert(res);
			saved_resources.push_back(res);
		} break;
		case Variant::ARRAY: {
			Array a = p_variant;
			for (int i = 0; i < a.size(); i++) {
				_find_resources(a[i], false, p_depth + 1);
			}
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_variant;
			for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
				// Keys are walked as well, since a key can itself be a resource or hold one.
				_find_resources(*k, false, p_depth + 1);
				_find_resources(d[*k], false, p_depth + 1);
			}
		} break;
		case Variant::NODE_PATH: {
			NodePath np = p_variant;
			// Interning now, before the string table is written, lets _put_name use indices later.
			for (int i = 0; i < np.get_name_count(); i++) {
				_get_string_index(np.get_name(i));
			}
			for (int i = 0; i < np.get_subname_count(); i++) {
				_get_string_index(np.get_subname(i));
			}
		} break;
		default:
			break;
	}
}

// A path taken over in save contains "::" as well, so a resource stays numbered after its path
// changes and _write_object still refers to it by number.
bool ResourceFormatSaverBinaryInstance::is_numbered(const RES &p_res) {
	return p_res->get_path().is_empty() || p_res->get_path().find("::") != -1;
}

void ResourceFormatSaverBinaryInstance::number_sub_resources(const Vector<RES> &p_resources) {
	// Duplicate numbers are dropped first; every fresh number then lies above
	// all the ones kept, so none can be handed out twice.
	Set<int> used;
	// Numbers 3, 0, 3, 5 keep the first 3 and the 5; the other two are set to 0 and become 6 and 7
	// in the second loop.
	int largest = 0;
	for (int i = 0; i < p_resources.size(); i++) {
		const RES &r = p_resources[i];
		if (!is_numbered(r)) {
			continue;
		}
		int idx = r->get_subindex();
		if (idx <= 0 || used.has(idx)) {
			r->set_subindex(0);
			continue;
		}
		used.insert(idx);
		largest = MAX(largest, idx);
	}
	for (int i = 0; i < p_resources.size(); i++) {
		const RES &r = p_resources[i];
		if (is_numbered(r) && r->get_subindex() == 0) {
			r->set_subindex(++largest);
		}
	}
}

// Besides writing the file this changes the resources: sub-resources may be renumbered and, with
// takeover_paths, get new paths, both before the target is opened.
Error ResourceFormatSaverBinaryInstance::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	skip_editor = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	big_endian = p_flags & ResourceSaver::FLAG_SAVE_BIG_ENDIAN;
	takeover_paths = p_flags & ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS;
	if (!p_path.begins_with("res://")) {
		takeover_paths = false;
	}
	local_path = p_path.get_base_dir();
	path = localize(p_path);
	main_resource = p_resource;

	_find_resources(p_resource, true, 0);

	if (!(p_flags & ResourceSaver::FLAG_COMPRESS)) {
		_put_bytes((const uint8_t *)"RSRC", 4);
	}
	// The flag is written before the byte order switches.
	bool swap = big_endian;
	// _put_32 consults big_endian, so it is cleared for this one field: a reader must understand
	// the flag before it knows the byte order.
	big_endian = false;
	_put_32(swap ? 1 : 0);
	big_endian = swap;
	_put_32(0); // reals are 32-bit
	_put_32(VERSION_MAJOR);
	_put_32(VERSION_MINOR);
	_put_32(FORMAT_VERSION);
	_put_string(p_resource->get_class());
	_put_64(0); // import metadata offset
	for (int i = 0; i < RESERVED_FIELDS; i++) {
		_put_32(0);
	}

	// A value waiting to be written, its name already turned into a string table index.
	struct Property {
		int name_idx;
		Variant value;
	};
	// A snapshot of one resource. Values are gathered before anything more is written because
	// gathering interns names, and the string table has to be complete before it goes out.
	struct ResourceData {
		String type;
		Vector<Property> properties;
	};
	Vector<ResourceData> resources;
	for (int i = 0; i < saved_resources.size(); i++) {
		const RES &r = saved_resources[i];
		ResourceData rd;
		rd.type = r->get_class();
		const Map<const Resource *, Map<StringName, Variant>>::Element *np = non_persistent_map.find(r.ptr());
		List<PropertyInfo> &plist = property_lists[r.ptr()];
		if (plist.empty()) {
			r->get_property_list(&plist); // Saved without discovery (not persistent).
		}
		for (const PropertyInfo &pi : plist) {
			if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
				continue;
			}
			if (skip_editor && pi.name.begins_with("__editor")) {
				continue;
			}
			const StringName name = pi.name;
			Property p;
			if ((pi.usage & Resource::USAGE_RESOURCE_NOT_PERSISTENT) && np && np->get().has(name)) {
				p.value = np->get()[name];
			} else {
				p.value = r->get(name);
			}
			bool has_default = false;
			Variant default_value = ClassDB::class_get_default_property_value(r->get_class_name(), name, &has_default);
			// A value equal to its class default is left out of the record. With no default, or a
			// nil one, the value is written whatever it is.
			if (has_default && default_value.get_type() != Variant::NIL && default_value == p.value) {
				continue;
			}
			p.name_idx = _get_string_index(name);
			rd.properties.push_back(p);
		}
		resources.push_back(rd);
	}

	_put_32((uint32_t)strings.size());
	for (int i = 0; i < strings.size(); i++) {
		_put_string(strings[i]);
	}

	_put_32((uint32_t)external_list.size());
	for (int i = 0; i < external_list.size(); i++) {
		const RES &r = external_list[i];
		_put_string(r->get_save_class());
		String ext_path = r->get_path();
		if (relative_paths) {
			ext_path = path.path_to_file(ext_path);
		}
		_put_string(ext_path);
	}

	// Must come before the table and the records, which both use these numbers.
	number_sub_resources(saved_resources);
	_put_32((uint32_t)saved_resources.size());
	Vector<int> offset_slots;
	for (int i = 0; i < saved_resources.size(); i++) {
		const RES &r = saved_resources[i];
		if (is_numbered(r)) {
			_put_string("local://" + itos(r->get_subindex()));
			if (takeover_paths) {
				r->set_path(path + "::" + itos(r->get_subindex()), true);
			}
		} else {
			_put_string(r->get_path());
		}
		// A record's offset is unknown until the record is written, so the place of each zero is
		// kept and patched below. resources and offset_slots both follow the order of
		// saved_resources, so index i means the same resource in all three.
		offset_slots.push_back(out_len);
		_put_64(0);
	}

	for (int i = 0; i < resources.size(); i++) {
		const ResourceData &rd = resources[i];
		// The offset counts from the start of the uncompressed stream. A plain file includes the
		// leading RSRC in it; a compressed one has no such bytes in the buffer.
		_patch_64(offset_slots[i], (uint64_t)out_len);
		_put_string(rd.type);
		_put_32((uint32_t)rd.properties.size());
		for (int j = 0; j < rd.properties.size(); j++) {
			const Property &p = rd.properties[j];
			_put_32((uint32_t)p.name_idx);
			_write_variant(p.value, 0);
		}
	}
	_put_bytes((const uint8_t *)"RSRC", 4);

	// The file is built before the target is opened, so a save that cannot
	// be built leaves the old file as it was.
	if (out_failed || nesting_failed) {
		FAIL_V_MSG(ERR_CANT_CREATE, out_failed ? "Out of memory while saving '" + p_path + "'." : "Values nest too deeply to save '" + p_path + "'.");
	}

	Error err;
	FileAccess *f = nullptr;
	if (p_flags & ResourceSaver::FLAG_COMPRESS) {
		FileAccessCompressed *fac = znew(FileAccessCompressed);
		// This magic takes the place of the RSRC left out of the buffer above.
		fac->configure("RSCC");
		err = fac->_open(p_path, FileAccess::WRITE);
		if (err != OK) {
			zdelete(fac);
		} else {
			f = fac;
		}
	} else {
		f = FileAccess::open(p_path, FileAccess::WRITE, &err);
		if (err != OK && f) {
			zdelete(f);
			f = nullptr;
		}
	}
	// On an error neither branch leaves a file object behind, so there is nothing to free here.
	FAIL_COND_V(err != OK, err);

	f->store_buffer(out.ptr(), out_len);
	f->close();
	err = f->get_error();
	zdelete(f);
	// ERR_FILE_EOF does not count as a failed write; other errors are all reported as
	// ERR_CANT_CREATE.
	if (err != OK && err != ERR_FILE_EOF) {
		return ERR_CANT_CREATE;
	}
	return OK;
}

// The format saver.

Error ResourceFormatSaverBinary::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	// An instance never clears its lists or its buffer, so each save needs a new one.
	ResourceFormatSaverBinaryInstance saver;
	return saver.save(localize(p_path), p_resource, p_flags);
}

void ResourceFormatSaverBinary::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	FAIL_NULL(p_extensions);
	if (p_resource.is_null()) {
		return;
	}
	// The resource's own extension comes first and "res" is added unless it is the same, so the
	// list gets no duplicate from here.
	String base = p_resource->get_base_extension().to_lower();
	p_extensions->push_back(base);
	if (base != "res") {
		p_extensions->push_back("res");
	}
}
