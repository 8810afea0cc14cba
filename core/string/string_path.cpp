// String paths. Both "/" and "\" separate components. A path may begin with
// a root: a scheme ("res://", "user://"), a drive ("C:/") or "/"; the
// functions below never split or climb past it.
#include "core/string/string.h"

static int last_separator(const String &p_path) {
	return MAX(p_path.rfind("/"), p_path.rfind("\\"));
}

bool String::is_abs_path() const {
	const int len = length();
	if (len == 0) {
		return false;
	}
	if (ptr()[0] == '/' || ptr()[0] == '\\') {
		return true;
	}
	return find(":/") != -1 || find(":\\") != -1;
}

bool String::is_resource_file() const {
	return begins_with("res://") && find("::") == -1;
}

String String::get_base_dir() const {
	String rest;
	String base;
	int scheme = find("://");
	if (scheme != -1) {
		base = substr(0, scheme + 3);
		rest = substr(scheme + 3);
	} else if (begins_with("/")) {
		base = "/";
		rest = substr(1);
	} else {
		rest = *this;
	}
	int sep = last_separator(rest);
	if (sep == -1) {
		return base;
	}
	return base + rest.substr(0, sep);
}

String String::get_file() const {
	int sep = last_separator(*this);
	if (sep == -1) {
		return *this;
	}
	return substr(sep + 1);
}

String String::get_extension() const {
	int pos = rfind(".");
	if (pos < 0 || pos < last_separator(*this)) {
		return String();
	}
	return substr(pos + 1);
}

String String::get_basename() const {
	int pos = rfind(".");
	if (pos < 0 || pos < last_separator(*this)) {
		return *this;
	}
	return substr(0, pos);
}

String String::plus_file(const String &p_file) const {
	if (is_empty()) {
		return p_file;
	}
	if (ptr()[length() - 1] == '/' || (p_file.length() > 0 && p_file[0] == '/')) {
		return *this + p_file;
	}
	return *this + "/" + p_file;
}

// Splits off the root of a path with "/" separators: "scheme://", "X:/" or
// "/". Returns the root and leaves the rest in r_rest.
static String split_root(const String &p_path, String *r_rest) {
	int scheme = p_path.find("://");
	if (scheme > 0 && p_path.substr(0, scheme).is_valid_identifier()) {
		*r_rest = p_path.substr(scheme + 3);
		return p_path.substr(0, scheme + 3);
	}
	if (p_path.begins_with("/")) {
		*r_rest = p_path.substr(1);
		return "/";
	}
	int drive = p_path.find(":/");
	if (drive > 0 && p_path.find("/") == drive + 1) {
		*r_rest = p_path.substr(drive + 2);
		return p_path.substr(0, drive + 2);
	}
	*r_rest = p_path;
	return String();
}

String String::simplify_path() const {
	String rest;
	String root = split_root(replace("\\", "/"), &rest);
	Vector<String> dirs = rest.split("/", false);
	Vector<String> out;
	for (const String &d : dirs) {
		if (d == ".") {
			continue;
		}
		if (d == ".." && out.size() > 0 && out[out.size() - 1] != "..") {
			out.remove_at(out.size() - 1);
			continue;
		}
		if (d == ".." && !root.is_empty()) {
			continue; // Nothing lies above a root.
		}
		out.push_back(d);
	}
	return root + String("/").join(out);
}

// Relative path between two directories; r_related is false when they do
// not share a root, and the target is then returned unchanged.
static String relative_dir_path(const String &p_from, const String &p_to, bool *r_related) {
	String from_rest;
	String to_rest;
	String from_root = split_root(p_from.replace("\\", "/"), &from_rest);
	String to_root = split_root(p_to.replace("\\", "/"), &to_rest);
	if (from_root != to_root) {
		*r_related = false;
		return p_to;
	}
	*r_related = true;
	Vector<String> src = from_rest.split("/", false);
	Vector<String> dst = to_rest.split("/", false);
	int common = 0;
	while (common < src.size() && common < dst.size() && src[common] == dst[common]) {
		common++;
	}
	String dir;
	for (int i = common; i < src.size(); i++) {
		dir += "../";
	}
	for (int i = common; i < dst.size(); i++) {
		dir += dst[i] + "/";
	}
	return dir.is_empty() ? String("./") : dir;
}

String String::path_to(const String &p_path) const {
	bool related;
	return relative_dir_path(*this, p_path, &related);
}

String String::path_to_file(const String &p_path) const {
	bool related;
	String rel = relative_dir_path(get_base_dir(), p_path.get_base_dir(), &related);
	if (!related) {
		return p_path;
	}
	return rel + p_path.get_file();
}
