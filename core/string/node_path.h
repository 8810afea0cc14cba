// NodePath: a parsed path of node names ("/root/Main", "../Sibling") plus
// property sub-names (":position:x"). Copies share one reference-counted
// record; the empty path has none. The text form is "/" when absolute, the
// names joined by "/", then each sub-name after a ":".
#pragma once

#include "core/os/safe_refcount.h"
#include "core/string/string_name.h"
#include "core/string/string.h"
#include "core/containers/vector.h"

#include <atomic>

class NodePath {
	struct Data {
		SafeRefCount refcount;
		Vector<StringName> path;
		Vector<StringName> subpath;
		bool absolute = false;
		bool has_slashes = false;
		// Filled on first use; racing threads compute the same value.
		mutable std::atomic<bool> hash_cache_valid{ false };
		mutable std::atomic<uint32_t> hash_cache{ 0 };
	};

	Data *data = nullptr;

	void unref();
	void _set(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute);
	uint32_t _compute_hash() const;

public:
	bool is_absolute() const { return data && data->absolute; }
	int get_name_count() const { return data ? data->path.size() : 0; }
	StringName get_name(int p_idx) const;
	int get_subname_count() const { return data ? data->subpath.size() : 0; }
	StringName get_subname(int p_idx) const;
	Vector<StringName> get_names() const;
	Vector<StringName> get_subnames() const;
	// Whether the text form held any "/".
	bool has_slashes() const { return data && data->has_slashes; }

	// The sub-names joined by ":".
	StringName get_concatenated_subnames() const;
	// The same target addressed as a property of the node itself:
	// "a/b:c" becomes ":a/b:c".
	NodePath get_as_property_path() const;
	// The path of the parent node: this path with its last name dropped.
	NodePath get_parent() const;
	// Path from this node to p_np, both absolute.
	NodePath rel_path_to(const NodePath &p_np) const;

	// Removes "." names and "<name>/.." pairs; a single name is left as is.
	void simplify();
	NodePath simplified() const;

	uint32_t hash() const;
	bool is_empty() const { return data == nullptr; }

	operator String() const;

	bool operator==(const NodePath &p_path) const;
	bool operator!=(const NodePath &p_path) const { return !(*this == p_path); }
	NodePath &operator=(const NodePath &p_path);
	NodePath &operator=(NodePath &&p_path);

	NodePath(const Vector<StringName> &p_path, bool p_absolute);
	NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute);
	NodePath(const String &p_path);
	NodePath(const char *p_path) : NodePath(String(p_path)) {}
	NodePath(const NodePath &p_path);
	NodePath(NodePath &&p_path) : data(p_path.data) { p_path.data = nullptr; }
	NodePath() {}
	~NodePath() { unref(); }
};
