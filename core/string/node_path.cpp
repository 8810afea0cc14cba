/*
 * Parses, compares and transforms node paths that are held as shared, reference-counted records.
 * The constructors from names or text build through _set, copies take a reference on the same
 * Data, and moves take over the pointer, so the names in a record must not change once it is
 * shared. Transformations such as simplified, rel_path_to and get_parent therefore edit copies of
 * the name lists and build a new path. The empty path is a null data pointer, which has to be
 * checked before the record is read.
 */
#include "core/string/node_path.h"

#include "core/containers/hashfuncs.h"

void NodePath::unref() {
	if (data && data->refcount.unref()) {
		zdelete(data);
	}
	data = nullptr;
}

// A relative path without names or sub-names is the empty path: it holds no record.
void NodePath::_set(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute) {
	unref();
	if (p_path.size() == 0 && p_subpath.size() == 0 && !p_absolute) {
		return;
	}
	Data *d = znew(Data);
	FAIL_NULL(d);
	d->refcount.init();
	d->path = p_path;
	d->subpath = p_subpath;
	d->absolute = p_absolute;
	// Derived from the names alone: a leading "/" or at least one separator between two names. The
	// text constructor overwrites it afterwards.
	d->has_slashes = p_absolute || p_path.size() > 1;
	data = d;
}

NodePath::NodePath(const Vector<StringName> &p_path, bool p_absolute) {
	_set(p_path, Vector<StringName>(), p_absolute);
}

NodePath::NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute) {
	_set(p_path, p_subpath, p_absolute);
}

NodePath::NodePath(const NodePath &p_path) {
	// ref fails only when the count has already reached zero; the new path is then empty.
	if (p_path.data && p_path.data->refcount.ref()) {
		data = p_path.data;
	}
}

NodePath &NodePath::operator=(const NodePath &p_path) {
	// Same record, or both empty: nothing to change, and the count stays as it is.
	if (this == &p_path || data == p_path.data) {
		return *this;
	}
	unref();
	if (p_path.data && p_path.data->refcount.ref()) {
		data = p_path.data;
	}
	return *this;
}

NodePath &NodePath::operator=(NodePath &&p_path) {
	// Without the self check, unref could free the very record that is about to be moved.
	if (this != &p_path) {
		unref();
		data = p_path.data;
		p_path.data = nullptr;
	}
	return *this;
}

// path     -> ["/"] names [":" subnames]
// names    -> name ("/" name)*      (repeated slashes make no empty names)
// subnames -> subname (":" subname)* [":"]
NodePath::NodePath(const String &p_path) {
	if (p_path.is_empty()) {
		return;
	}
	const bool absolute = p_path[0] == '/';
	Vector<StringName> subpath;
	// The first ":" ends the names. For "a/b:c:d" names_end is 3, the names are a and b, and the
	// sub-names are c and d.
	int names_end = p_path.find_char(':');
	if (names_end != -1) {
		const int len = p_path.length();
		int from = names_end + 1;
		for (int i = from; i <= len; i++) {
			// Index len reads the terminator, which ends the last piece.
			if (p_path[i] != ':' && i < len) {
				continue;
			}
			if (i == from) {
				if (i == len) {
					break; // A trailing ":" is allowed.
				}
				FAIL(); // An empty sub-name: the path stays empty.
			}
			subpath.push_back(p_path.substr(from, i - from));
			from = i + 1;
		}
	} else {
		names_end = p_path.length();
	}

	Vector<StringName> path;
	bool has_slashes = false;
	int from = absolute ? 1 : 0;
	has_slashes = absolute;
	// The end of the names acts as a last separator. "//a/" is absolute, so the scan starts at 1,
	// finds an empty piece there, takes "a" from index 2, and finds another empty piece at the
	// end.
	for (int i = from; i <= names_end; i++) {
		if (i < names_end && p_path[i] != '/') {
			continue;
		}
		if (i < names_end) {
			has_slashes = true;
		}
		if (i > from) {
			path.push_back(p_path.substr(from, i - from));
		}
		from = i + 1;
	}

	// Text such as ":" parses to nothing. _set would leave data null for it, and the has_slashes
	// assignment below needs a record.
	if (path.size() == 0 && !absolute && subpath.size() == 0) {
		return;
	}
	_set(path, subpath, absolute);
	// Corrects the value from _set: "a/" has a single name, yet its text did hold a slash.
	data->has_slashes = has_slashes;
}

StringName NodePath::get_name(int p_idx) const {
	FAIL_COND_V(!data, StringName());
	FAIL_INDEX_V(p_idx, data->path.size(), StringName());
	return data->path[p_idx];
}

StringName NodePath::get_subname(int p_idx) const {
	FAIL_COND_V(!data, StringName());
	FAIL_INDEX_V(p_idx, data->subpath.size(), StringName());
	return data->subpath[p_idx];
}

Vector<StringName> NodePath::get_names() const {
	return data ? data->path : Vector<StringName>();
}

Vector<StringName> NodePath::get_subnames() const {
	return data ? data->subpath : Vector<StringName>();
}

static String join_names(const Vector<StringName> &p_names, const char *p_separator) {
	String ret;
	for (int i = 0; i < p_names.size(); i++) {
		if (i > 0) {
			ret += p_separator;
		}
		ret += p_names[i].operator String();
	}
	return ret;
}

StringName NodePath::get_concatenated_subnames() const {
	if (!data || data->subpath.size() == 0) {
		return StringName();
	}
	return join_names(data->subpath, ":");
}

NodePath NodePath::get_as_property_path() const {
	// Without names the path is empty or already in property form. Otherwise the result loses the
	// absolute flag: "/a:b" and "a:b" both become ":a:b".
	if (!data || data->path.size() == 0) {
		return *this;
	}
	Vector<StringName> new_subpath = data->subpath;
	(void)new_subpath.insert(0, join_names(data->path, "/"));
	return NodePath(Vector<StringName>(), new_subpath, false);
}

NodePath NodePath::get_parent() const {
	if (!data) {
		return NodePath();
	}
	Vector<StringName> names = data->path;
	// Appending ".." lets simplified drop the last name: "a/b" becomes "a/b/.." and then "a",
	// while ".." grows to "../..". Sub-names are not carried over.
	names.push_back("..");
	NodePath parent = NodePath(names, data->absolute).simplified();
	if (parent.is_empty()) {
		return NodePath(".");
	}
	return parent;
}

NodePath NodePath::rel_path_to(const NodePath &p_np) const {
	FAIL_COND_V(!is_absolute(), NodePath());
	FAIL_COND_V(!p_np.is_absolute(), NodePath());
	const Vector<StringName> &src = data->path;
	const Vector<StringName> &dst = p_np.data->path;
	int common = 0;
	// Climbs out of the names that differ, then descends. From /root/a/b to /root/c:x one name is
	// common, so two ".." and "c" give "../../c:x". Equal name lists give ".".
	while (common < src.size() && common < dst.size() && src[common] == dst[common]) {
		common++;
	}
	Vector<StringName> rel;
	for (int i = common; i < src.size(); i++) {
		rel.push_back("..");
	}
	for (int i = common; i < dst.size(); i++) {
		rel.push_back(dst[i]);
	}
	if (rel.size() == 0) {
		rel.push_back(".");
	}
	return NodePath(rel, p_np.data->subpath, false);
}

NodePath NodePath::simplified() const {
	if (!data || data->path.size() == 1) {
		return *this;
	}
	const StringName dot = ".";
	const StringName dotdot = "..";
	Vector<StringName> out;
	// out works as a stack: ".." removes the name before it unless that is missing or is itself
	// "..". "a/./b/../../.." pushes a and b, removes both, and keeps the last "..".
	for (const StringName &name : data->path) {
		if (name == dot) {
			continue;
		}
		// "." names never reach out, so only ".." can block the pair removal.
		if (name == dotdot && out.size() > 0 && out[out.size() - 1] != dotdot) {
			out.remove_at(out.size() - 1);
			continue;
		}
		out.push_back(name);
	}
	// The size test keeps a path made only of sub-names, such as ":x", from gaining a ".".
	if (out.size() == 0 && !data->absolute && data->path.size() > 0) {
		out.push_back(dot); // "a/.." is the node itself.
	}
	return NodePath(out, data->subpath, data->absolute);
}

void NodePath::simplify() {
	*this = simplified();
}

uint32_t NodePath::_compute_hash() const {
	// Covers exactly what operator== compares. has_slashes is in neither, so "a/" and "a" are
	// equal and hash alike.
	uint32_t h = data->absolute ? 1 : 0;
	for (const StringName &name : data->path) {
		h = hash_djb2_one_32(name.hash(), h);
	}
	// The name count separates "a/b:c" from "a/b/c".
	h = hash_djb2_one_32((uint32_t)data->path.size(), h);
	for (const StringName &name : data->subpath) {
		h = hash_djb2_one_32(name.hash(), h);
	}
	return h;
}

uint32_t NodePath::hash() const {
	if (!data) {
		return 0;
	}
	if (!data->hash_cache_valid.load(std::memory_order_acquire)) {
		data->hash_cache.store(_compute_hash(), std::memory_order_relaxed);
		// Set after the value and with release order, so a thread that sees the flag through its
		// acquire load also sees the hash.
		data->hash_cache_valid.store(true, std::memory_order_release);
	}
	return data->hash_cache.load(std::memory_order_relaxed);
}

bool NodePath::operator==(const NodePath &p_path) const {
	if (data == p_path.data) {
		return true;
	}
	if (!data || !p_path.data) {
		return false;
	}
	if (data->absolute != p_path.data->absolute) {
		return false;
	}
	// Cached hashes can only prove that the paths differ; when one is not cached, or both match,
	// the lists below decide.
	if (data->hash_cache_valid.load(std::memory_order_acquire) && p_path.data->hash_cache_valid.load(std::memory_order_acquire) && data->hash_cache.load(std::memory_order_relaxed) != p_path.data->hash_cache.load(std::memory_order_relaxed)) {
		return false;
	}
	return data->path == p_path.data->path && data->subpath == p_path.data->subpath;
}

NodePath::operator String() const {
	if (!data) {
		return String();
	}
	// Rebuilt from the lists, so the text is normalised: "//a/" comes back as "/a".
	String ret = data->absolute ? "/" : "";
	ret += join_names(data->path, "/");
	for (const StringName &sub : data->subpath) {
		ret += ":";
		ret += sub.operator String();
	}
	return ret;
}
