/*
 * Reads and writes resources and scenes as tagged text. To load, load_interactive() opens a file
 * and reads its header, then each poll() handles the tag waiting in next_tag; a finished main
 * resource or scene is reported as ERR_FILE_EOF. External and sub-resource tags must come before
 * the values that refer to them, since references are looked up as they are parsed. To save, the
 * saver instance first walks the values to find and order the resources they reach, then builds
 * the whole text in memory and opens the target last. Scene hooks connect both directions to
 * packed scenes.
 */
#include "scene/resources/resource_format_text.h"

#include "core/config/project_settings.h"
#include "core/io/resource_format_binary.h"
#include "core/object/class_db.h"
#include "core/os/dir_access.h"

#include <cstring>

// Null until the scene types install their hooks. While it is null, a text scene fails to load
// with ERR_UNAVAILABLE and the saver instance writes whatever it is given as a plain resource.
TextSceneHooks *ResourceFormatLoaderText::scene_hooks = nullptr;

namespace {

// The format number written to each header, and the highest one open() accepts.
constexpr int FORMAT_VERSION = 2;
constexpr int OUT_BLOCK = 65536;

// Without project settings there is nothing to map the path against, so it comes back unchanged.
String localize(const String &p_path) {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	return ps ? ps->localize_path(p_path) : p_path;
}

// Property names that need quoting: "=", double quotes, and anything
// outside printable ASCII.
String property_name_encode(const String &p_name) {
	for (int i = 0; i < p_name.length(); i++) {
		char32_t c = p_name[i];
		if (c == '=' || c == '"' || c < 33 || c > 126) {
			// Backslashes are doubled before the quotes are escaped; the other way round would
			// double the backslash just put before a quote. The name a"b becomes "a\"b".
			return "\"" + p_name.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
		}
	}
	return p_name;
}

String quote(const String &p_text) {
	return "\"" + p_text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

// Number fields may be quoted or bare: the saver itself writes index="2" for nodes but id=2 for
// resources.
int int_field(const Variant &p_value) {
	if (p_value.get_type() == Variant::STRING) {
		return String(p_value).to_int();
	}
	return p_value;
}

} // namespace

// Reading.

char32_t ResourceInteractiveLoaderText::BufferedStream::get_char() {
	// Refills the buffer once it is used up. A read of zero or fewer bytes sets eof, so later
	// calls return 0 without touching the file again.
	if (pos >= len) {
		if (eof || !f) {
			return 0;
		}
		len = f->get_buffer(buffer, (int)sizeof(buffer));
		pos = 0;
		if (len <= 0) {
			len = 0;
			eof = true;
			return 0;
		}
	}
	return buffer[pos++];
}

// The loader owns the file from open() on, so loading, type lookup and dependency listing all rely
// on this to close it.
ResourceInteractiveLoaderText::~ResourceInteractiveLoaderText() {
	if (f) {
		f->close();
		zdelete(f);
		f = nullptr;
	}
}

void ResourceInteractiveLoaderText::_printerr() {
	PRINT_ERR(res_path + ":" + itos(lines) + " - Parse Error: " + error_text);
}

// Records the failure in `error` (which open() and the queries read back)
// and hands it on, so that a step can return it directly.
Error ResourceInteractiveLoaderText::_fail(Error p_error, const String &p_text) {
	error_text = p_text;
	error = p_error;
	_printerr();
	return error;
}

String ResourceInteractiveLoaderText::_absolute(const String &p_path) const {
	if (p_path.find("://") == -1 && p_path.is_rel_path()) {
		return localize(res_path.get_base_dir().plus_file(p_path));
	}
	return p_path;
}

// Relative paths and the "::" paths of sub-resources are built from this name, so it has to be set
// before the tags that use it are polled.
void ResourceInteractiveLoaderText::set_local_path(const String &p_local_path) {
	res_path = p_local_path;
}

// The parser takes plain function pointers, so this and the next function get the loader back from
// the userdata that open() set.
Error ResourceInteractiveLoaderText::_parse_sub_resources(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
	return ((ResourceInteractiveLoaderText *)p_self)->_parse_sub_resource(p_stream, r_res, line, r_err_str);
}

Error ResourceInteractiveLoaderText::_parse_ext_resources(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
	return ((ResourceInteractiveLoaderText *)p_self)->_parse_ext_resource(p_stream, r_res, line, r_err_str);
}

// Last step of both reference parsers: a reference holds a single number, so anything but ')'
// after it is an error.
[[nodiscard]] static Error expect_close(VariantParser::Stream *p_stream, int &line, String &r_err_str) {
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_PARENTHESIS_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// sub_resource_ref -> "SubResource" "(" number ")"
Error ResourceInteractiveLoaderText::_parse_sub_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_NUMBER) {
		r_err_str = "Expected number (sub-resource index)";
		return ERR_PARSE_ERROR;
	}
	String path = res_path + "::" + itos(token.value.operator int64_t());
	RES res = ResourceCache::get(path);
	// The resource whose properties are being read has its path already but is not finished, so a
	// reference to itself is refused.
	if (res.is_null() || res == building) {
		r_err_str = "Can't load cached sub-resource: " + path;
		return ERR_PARSE_ERROR;
	}
	r_res = res;
	return expect_close(p_stream, line, r_err_str);
}

// ext_resource_ref -> "ExtResource" "(" number ")"
Error ResourceInteractiveLoaderText::_parse_ext_resource(VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &line, String &r_err_str) {
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_NUMBER) {
		r_err_str = "Expected number (sub-resource index)";
		return ERR_PARSE_ERROR;
	}
	int64_t id = token.value;
	// The range is checked before the cast, since 4294967297 would otherwise shrink to 1 and pick
	// another resource.
	const Map<int, ExtResource>::Element *E = (id >= INT32_MIN && id <= INT32_MAX) ? ext_resources.find((int)id) : nullptr;
	if (!E) {
		r_err_str = "Can't load cached ext-resource #" + itos(id);
		return ERR_PARSE_ERROR;
	}
	const String &path = E->get().path;
	RES res = ResourceLoader::load(path, E->get().type);
	// A missing file is not a parse error: the value becomes null after a warning and reading goes
	// on.
	if (res.is_null()) {
		PRINT_WARN("Couldn't load external resource: " + path);
	}
	r_res = res;
	return expect_close(p_stream, line, r_err_str);
}

// Reads property lines up to the next tag, which is left in next_tag for the following poll().
// With a null p_res the values are parsed and dropped. End of file is returned without a report,
// since it is normal after the main resource and an error after a sub-resource.
Error ResourceInteractiveLoaderText::_read_properties(const RES &p_res) {
	while (true) {
		String assign;
		Variant value;
		// The parser puts the tag it meets into next_tag, so the old one is cleared first and none
		// of its fields carry over.
		next_tag.name = String();
		next_tag.fields.clear();
		Error err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &rp);
		if (err != OK) {
			return err;
		}
		if (assign.is_empty()) {
			return OK; // The next tag.
		}
		if (p_res.is_valid()) {
			p_res->set(assign, value);
		}
	}
}

Error ResourceInteractiveLoaderText::_poll_ext_resource() {
	const Map<String, Variant> &fields = next_tag.fields;
	if (!fields.has("path")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'path' in external resource tag");
	}
	if (!fields.has("type")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'type' in external resource tag");
	}
	if (!fields.has("id")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'id' in external resource tag");
	}
	String path = _absolute(fields["path"]);
	String type = fields["type"];
	int id = int_field(fields["id"]);
	// Remaps are looked up by full path, so this comes after the path was made absolute.
	const Map<String, String>::Element *mapped = remaps.find(path);
	if (mapped) {
		path = mapped->get();
	}

	RES res = ResourceLoader::load(path, type);
	if (res.is_null()) {
		// If missing resources don't abort the load, the entry is still stored below, and each
		// value that refers to it tries to load it again.
		if (ResourceLoader::get_abort_on_missing_resources()) {
			return _fail(ERR_FILE_CORRUPT, "[ext_resource] referenced nonexistent resource at: " + path);
		}
	} else {
		// The reference held here keeps the resource loaded until the values that name it are
		// parsed.
		resource_cache.push_back(res);
	}
	ext_resources[id] = { path, type };

	// The following tag is read now, because poll() chooses its next step from next_tag.
	error = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
	if (error != OK) {
		_printerr();
		return error;
	}
	resource_current++;
	return OK;
}

// A new resource of class p_type. Only resource classes are made:
// constructing any class a file names (a main loop, a server) could have
// effects of its own.
[[nodiscard]] static Error create_resource(const String &p_type, RES &r_res, String &r_err_text) {
	if (ClassDB::class_exists(p_type) && !ClassDB::is_parent_class(p_type, "Resource")) {
		r_err_text = "Can't create sub resource of type, because not a resource: " + p_type;
		return ERR_FILE_CORRUPT;
	}
	Object *obj = ClassDB::instance(p_type);
	Resource *r = Object::cast_to<Resource>(obj);
	if (!r) {
		// An object that is not a Resource has no reference to own it, so it is freed before the
		// error is returned.
		if (obj) {
			zdelete(obj);
		}
		r_err_text = "Can't create sub resource of type: " + p_type;
		return ERR_FILE_CORRUPT;
	}
	r_res = RES(r);
	return OK;
}

Error ResourceInteractiveLoaderText::_poll_sub_resource() {
	if (!next_tag.fields.has("type")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'type' in sub resource tag");
	}
	if (!next_tag.fields.has("id")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'id' in sub resource tag");
	}
	String type = next_tag.fields["type"];
	int id = int_field(next_tag.fields["id"]);
	String path = res_path + "::" + itos(id);

	// The same file loaded before: its sub-resources are shared, and the
	// lines below leave them as they are.
	RES res;
	if (!ResourceCache::has(path)) {
		String text;
		if (create_resource(type, res, text) != OK) {
			return _fail(ERR_FILE_CORRUPT, text);
		}
		// Later references look the sub-resource up by the path set here, and the list keeps it
		// alive until then.
		resource_cache.push_back(res);
		res->set_path(path);
		res->set_subindex(id);
	}
	resource_current++;

	// Marks the resource as unfinished while its values are parsed, for the check in
	// _parse_sub_resource(). When the resource came from the cache this is null and matches
	// nothing.
	building = res;
	Error err = _read_properties(res);
	building.unref();
	// A sub-resource has to be followed by another tag, at least the main one, so the file can't
	// end here.
	if (err == ERR_FILE_EOF) {
		return _fail(ERR_FILE_CORRUPT, "Premature end of file while parsing [sub_resource]");
	}
	if (err != OK) {
		error = err;
		_printerr();
	}
	return err;
}

// The main resource comes last in a file. End of file after its properties is success, told to the
// caller as ERR_FILE_EOF; another tag after them is an error.
Error ResourceInteractiveLoaderText::_poll_resource() {
	if (is_scene) {
		return _fail(ERR_FILE_CORRUPT, "found the 'resource' tag on a scene file!");
	}
	RES res;
	String text;
	if (create_resource(res_type, res, text) != OK) {
		return _fail(ERR_FILE_CORRUPT, text);
	}
	resource_cache.push_back(res);
	resource_current++;

	Error err = _read_properties(res);
	if (err == ERR_FILE_EOF) {
		// If the path is already taken in the cache, the new resource stays without one and the
		// cached one keeps its place.
		if (!ResourceCache::has(res_path)) {
			res->set_path(res_path);
		}
		res->set_as_translation_remapped(translation_remapped);
		resource = res;
		error = ERR_FILE_EOF;
		return error;
	}
	if (err != OK) {
		error = err;
		_printerr();
		return err;
	}
	return _fail(ERR_FILE_CORRUPT, "Extra tag found when parsing main resource file");
}

// node_tag -> "[node" { field } "]" { property line }
Error ResourceInteractiveLoaderText::_parse_node_tag(TextSceneBuilder *p_builder) {
	// Turns one node tag into builder calls. Names, values and paths go into the builder's tables
	// first, and the node record then holds their indexes; -1 stands for an absent name, parent or
	// index.
	const Map<String, Variant> fields = next_tag.fields;
	int name = fields.has("name") ? p_builder->add_name(String(fields["name"])) : -1;
	int parent = -1;
	if (fields.has("parent")) {
		NodePath np = NodePath(String(fields["parent"]));
		// Parents are kept relative to the root: "A/B" is stored as "./A/B".
		if (np.get_name_count() == 0 || np.get_name(0) != StringName(".")) {
			Vector<StringName> names = np.get_names();
			if (names.insert(0, StringName(".")) != OK) {
				return ERR_OUT_OF_MEMORY;
			}
			np = NodePath(names, np.get_subnames(), np.is_absolute());
		}
		parent = p_builder->add_node_path(np);
	}
	int type = fields.has("type") ? p_builder->add_name(String(fields["type"])) : TextSceneBuilder::INSTANCED_TYPE;
	int instance = -1;
	if (fields.has("instance")) {
		int value = p_builder->add_value(fields["instance"]);
		// The count is taken before this node is added, so 0 means the root. Its instance is the
		// scene being inherited and belongs to the state, not to the node record.
		if (p_builder->get_node_count() == 0 && parent == -1) {
			p_builder->set_base_scene(value); // An inherited scene.
		} else {
			instance = value;
		}
	}
	if (fields.has("instance_placeholder")) {
		int value = p_builder->add_value(fields["instance_placeholder"]);
		if (p_builder->get_node_count() == 0) {
			return _fail(ERR_FILE_CORRUPT, "Instance Placeholder can't be used for inheritance.");
		}
		// The bit tells a placeholder path from a scene in the same field: value index 5 is stored
		// as 5 + 1073741824 = 1073741829.
		instance = value | TextSceneBuilder::PLACEHOLDER_BIT;
	}
	int owner;
	if (fields.has("owner")) {
		owner = p_builder->add_node_path(NodePath(String(fields["owner"])));
	} else if (parent != -1) {
		// Owner 0 is the root record, so type="Button" parent="." gives 0. A node with neither
		// type nor instance stands for one that another scene brings in, and gets no owner here.
		owner = (type == TextSceneBuilder::INSTANCED_TYPE && instance == -1) ? -1 : 0;
	} else {
		owner = -1;
	}
	int index = fields.has("index") ? int_field(fields["index"]) : -1;
	int node = p_builder->add_node(parent, owner, type, name, instance, index);
	if (fields.has("groups")) {
		Array groups = fields["groups"];
		for (int i = 0; i < groups.size(); i++) {
			p_builder->add_node_group(node, p_builder->add_name(String(groups[i])));
		}
	}

	// As in _read_properties(), an empty name means that next_tag now holds the next tag. End of
	// file is passed up without a report, since a scene may end after any node.
	while (true) {
		String assign;
		Variant value;
		next_tag.name = String();
		next_tag.fields.clear();
		Error err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, &rp);
		if (err == ERR_FILE_EOF) {
			return err;
		}
		if (err != OK) {
			error = err;
			_printerr();
			return err;
		}
		if (assign.is_empty()) {
			return OK;
		}
		p_builder->add_node_property(node, p_builder->add_name(assign), p_builder->add_value(value));
	}
}

// Reads everything from the first node tag to the end of the file within one poll(), so a scene
// counts as a single step however many nodes it has. At the top of each pass next_tag holds the
// tag to handle.
Error ResourceInteractiveLoaderText::_parse_scene(TextSceneBuilder *p_builder) {
	while (true) {
		const Map<String, Variant> &fields = next_tag.fields;
		if (next_tag.name == "node") {
			Error err = _parse_node_tag(p_builder);
			if (err == ERR_FILE_EOF) {
				return OK;
			}
			if (err != OK) {
				return err;
			}
			// _parse_node_tag() has read the next tag already; falling through would read one more
			// and lose it.
			continue;
		}
		if (next_tag.name == "connection") {
			const char *required[] = { "from", "to", "signal", "method" };
			for (const char *field : required) {
				if (!fields.has(field)) {
					return _fail(ERR_FILE_CORRUPT, String("missing '") + field + "' field from connection tag");
				}
			}
			NodePath from = NodePath(String(fields["from"])).simplified();
			NodePath to = NodePath(String(fields["to"])).simplified();
			StringName signal = String(fields["signal"]);
			StringName method = String(fields["method"]);
			// The saver leaves the flags out when they equal this default, so the two must agree.
			int flags = fields.has("flags") ? int_field(fields["flags"]) : (int)Object::CONNECT_PERSIST;
			Array binds = fields.has("binds") ? Array(fields["binds"]) : Array();
			Vector<int> bind_values;
			for (int i = 0; i < binds.size(); i++) {
				bind_values.push_back(p_builder->add_value(binds[i]));
			}
			p_builder->add_connection(p_builder->add_node_path(from), p_builder->add_node_path(to), p_builder->add_name(signal), p_builder->add_name(method), flags, bind_values);
		} else if (next_tag.name == "editable") {
			if (!fields.has("path")) {
				return _fail(ERR_FILE_CORRUPT, "missing 'path' field from editable tag");
			}
			p_builder->add_editable_instance(NodePath(String(fields["path"])).simplified());
		} else {
			// This also catches ext_resource and sub_resource tags, which have to come before the
			// first node.
			return _fail(ERR_FILE_CORRUPT, "Unknown tag in file: " + next_tag.name);
		}
		Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
		if (err == ERR_FILE_EOF) {
			return OK;
		}
		if (err != OK) {
			error = err;
			_printerr();
			return err;
		}
	}
}

Error ResourceInteractiveLoaderText::_poll_scene() {
	if (!is_scene) {
		return _fail(ERR_FILE_CORRUPT, "found the 'node' tag on a resource file!");
	}
	TextSceneHooks *hooks = ResourceFormatLoaderText::get_scene_hooks();
	TextSceneBuilder *builder = nullptr;
	// The builder points into the scene, which this local reference keeps alive during the parse.
	RES scene = hooks ? hooks->create_scene(&builder) : RES();
	if (scene.is_null() || !builder) {
		return _fail(ERR_UNAVAILABLE, "Scenes can't be read: packed scenes are not available");
	}
	Error err = _parse_scene(builder);
	if (err != OK) {
		// Some failures come back without having been recorded, such as running out of memory for
		// a parent path. Setting error here makes further polls stop too.
		error = err;
		return err;
	}
	// The path is set after the parse, so a scene that failed is not found under it.
	if (!ResourceCache::has(res_path)) {
		scene->set_path(res_path);
	}
	scene->set_as_translation_remapped(translation_remapped);
	resource = scene;
	resource_current++;
	error = ERR_FILE_EOF;
	return error;
}

// Handles the tag in next_tag. Once error is set, by a failure or by reaching the end, further
// calls return it and read nothing.
Error ResourceInteractiveLoaderText::poll() {
	if (error != OK) {
		return error;
	}
	if (next_tag.name == "ext_resource") {
		return _poll_ext_resource();
	}
	if (next_tag.name == "sub_resource") {
		return _poll_sub_resource();
	}
	if (next_tag.name == "resource") {
		return _poll_resource();
	}
	if (next_tag.name == "node") {
		return _poll_scene();
	}
	return _fail(ERR_FILE_CORRUPT, "Unknown tag in file: " + next_tag.name);
}

// Takes over p_f and reads the header, then the first tag after it unless p_skip_first_tag is set.
// The outcome is left in error, which callers must check.
void ResourceInteractiveLoaderText::open(FileAccess *p_f, bool p_skip_first_tag) {
	error = ERR_FILE_CANT_OPEN;
	FAIL_NULL(p_f);
	error = OK;
	lines = 1;
	f = p_f;
	stream.f = f;
	is_scene = false;
	resource_current = 0;

	VariantParser::Tag tag;
	Error err = VariantParser::parse_tag(&stream, lines, error_text, tag);
	if (err != OK) {
		error = err;
		_printerr();
		return;
	}
	// A file without a format number is accepted, as is 2; 3 and above are refused.
	if (tag.fields.has("format") && int_field(tag.fields["format"]) > FORMAT_VERSION) {
		(void)_fail(ERR_PARSE_ERROR, "Saved with newer format version");
		return;
	}
	if (tag.name == "zv_scene") {
		is_scene = true;
	} else if (tag.name == "zv_resource") {
		if (!tag.fields.has("type")) {
			(void)_fail(ERR_PARSE_ERROR, "Missing 'type' field in 'zv_resource' tag");
			return;
		}
		res_type = tag.fields["type"];
	} else {
		(void)_fail(ERR_PARSE_ERROR, "Unrecognized file type: " + tag.name);
		return;
	}
	resources_total = tag.fields.has("load_steps") ? int_field(tag.fields["load_steps"]) : 0;
	// Type lookup needs no more than the header, so it stops before the callbacks are set up.
	if (p_skip_first_tag) {
		return;
	}

	// From here on, ExtResource and SubResource in a value are resolved by this loader.
	rp.userdata = this;
	rp.ext_func = _parse_ext_resources;
	rp.sub_func = _parse_sub_resources;
	rp.func = nullptr;
	// A header with nothing after it is refused: a file needs at least one more tag.
	err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
	if (err != OK) {
		(void)_fail(ERR_FILE_CORRUPT, "Unexpected end of file");
	}
}

// Gives the type named in the header. A scene gives an empty string; get_resource_type() answers
// for those by extension.
String ResourceInteractiveLoaderText::recognize(FileAccess *p_f) {
	open(p_f, true);
	return error == OK && !is_scene ? res_type : String();
}

void ResourceInteractiveLoaderText::get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types) {
	open(p_f);
	// Only the header and the external tags are read: no value is parsed.
	while (error == OK && next_tag.name == "ext_resource") {
		if (!next_tag.fields.has("path") || !next_tag.fields.has("type")) {
			(void)_fail(ERR_FILE_CORRUPT, "Missing 'path' or 'type' in external resource tag");
			return;
		}
		String dep = next_tag.fields["path"];
		if (p_add_types) {
			dep += "::" + String(next_tag.fields["type"]);
		}
		p_dependencies->push_back(dep);
		Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
		// End of file and a parse error both end the list, and what was gathered so far stays in
		// it.
		if (err != OK) {
			return;
		}
	}
}

// External tags are rewritten in place; every other line is copied as it
// is. The result goes to a ".depren" file that then replaces the original.
Error ResourceInteractiveLoaderText::rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map) {
	// The whole text is read and the file closed before anything is written, as the same path is
	// replaced below.
	String text = p_f->get_as_utf8_string();
	p_f->close();
	zdelete(p_f);
	Vector<String> text_lines = text.split("\n");
	String result;
	for (int i = 0; i < text_lines.size(); i++) {
		String line = text_lines[i];
		if (line.begins_with("[ext_resource")) {
			VariantParser::StreamString ss(line);
			VariantParser::Tag tag;
			int tag_line = 0;
			String err_text;
			// A line that doesn't parse as a complete tag is kept as it was.
			if (VariantParser::parse_tag(&ss, tag_line, err_text, tag) == OK && tag.fields.has("path") && tag.fields.has("type") && tag.fields.has("id")) {
				String path = tag.fields["path"];
				const Map<String, String>::Element *mapped = p_map.find(path);
				// The map may hold the path as written or in its full form, so both are tried.
				if (!mapped) {
					mapped = p_map.find(_absolute(path));
				}
				if (mapped) {
					line = "[ext_resource path=" + quote(mapped->get()) + " type=" + quote(tag.fields["type"]) + " id=" + itos(int_field(tag.fields["id"])) + "]";
				}
			}
		}
		result += line;
		// No newline follows the last line, so joining gives back the text that was split.
		if (i < text_lines.size() - 1) {
			result += "\n";
		}
	}
	String depren = p_path + ".depren";
	Error err;
	FileAccess *fw = FileAccess::open(depren, FileAccess::WRITE, &err);
	if (err != OK && fw) {
		zdelete(fw);
		fw = nullptr;
	}
	FAIL_COND_V_MSG(err != OK, ERR_FILE_CANT_WRITE, "Cannot create file '" + depren + "'.");
	fw->store_string(result);
	fw->close();
	err = fw->get_error();
	zdelete(fw);
	FAIL_COND_V(err != OK && err != ERR_FILE_EOF, ERR_FILE_CANT_WRITE);

	// The original is removed only after the new text was written and its error checked, so a
	// failed write leaves it in place. If the removal fails, the rename is not tried.
	DirAccess *da = DirAccess::create_for_path(p_path);
	FAIL_NULL_V(da, ERR_CANT_CREATE);
	err = da->remove(p_path);
	if (err == OK) {
		err = da->rename(depren, p_path);
	}
	zdelete(da);
	return err;
}

// The format loader.

Ref<ResourceInteractiveLoader> ResourceFormatLoaderText::load_interactive(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	// The error code decides; a file object that comes with an error is freed.
	if (err != OK && f) {
		zdelete(f);
		f = nullptr;
	}
	FAIL_COND_V(err != OK, Ref<ResourceInteractiveLoader>());

	Ref<ResourceInteractiveLoaderText> ria;
	ria.instance();
	// The resource goes by its original path, even when its text is read from p_path.
	ria->local_path = localize(p_original_path.is_empty() ? p_path : p_original_path);
	ria->res_path = ria->local_path;
	// Header and first tag are read here; the resource itself comes from the poll() calls that
	// follow. If this fails, the caller gets null and the code in r_error.
	ria->open(f);
	if (r_error) {
		*r_error = ria->error;
	}
	if (ria->error != OK) {
		return Ref<ResourceInteractiveLoader>();
	}
	return ria;
}

void ResourceFormatLoaderText::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type.is_empty()) {
		get_recognized_extensions(p_extensions);
		return;
	}
	// Types other than PackedScene are all answered with tres, without a check that the class
	// exists.
	p_extensions->push_back(p_type == "PackedScene" ? "tscn" : "tres");
}

void ResourceFormatLoaderText::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("tscn");
	p_extensions->push_back("tres");
}

// The extension settles scenes without opening the file. For tres the type stands in the header,
// so that much is read.
String ResourceFormatLoaderText::get_resource_type(const String &p_path) const {
	String ext = p_path.get_extension().to_lower();
	if (ext == "tscn") {
		return "PackedScene";
	}
	if (ext != "tres") {
		return String();
	}
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return String();
	}
	Ref<ResourceInteractiveLoaderText> ria;
	ria.instance();
	ria->local_path = localize(p_path);
	ria->res_path = ria->local_path;
	return ria->recognize(f);
}

void ResourceFormatLoaderText::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FAIL_NULL(p_dependencies);
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	FAIL_NULL_MSG(f, "Cannot open file '" + p_path + "'.");
	Ref<ResourceInteractiveLoaderText> ria;
	ria.instance();
	ria->local_path = localize(p_path);
	ria->res_path = ria->local_path;
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

Error ResourceFormatLoaderText::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	FAIL_NULL_V_MSG(f, ERR_CANT_OPEN, "Cannot open file '" + p_path + "'.");
	Ref<ResourceInteractiveLoaderText> ria;
	ria.instance();
	ria->local_path = localize(p_path);
	ria->res_path = ria->local_path;
	return ria->rename_dependencies(f, p_path, p_map);
}

// Writing.

ResourceFormatSaverTextInstance::~ResourceFormatSaverTextInstance() {
	if (f) {
		f->close();
		zdelete(f);
	}
}

// Appends text to the memory buffer as UTF-8. A failure to grow sets out_failed instead of being
// returned, so callers can write piece by piece and save() checks once at the end.
void ResourceFormatSaverTextInstance::_put(const String &p_string) {
	CharString utf8 = p_string.utf8();
	int len = utf8.length();
	if (out_len + len > out.size()) {
		// With 65000 of 65536 bytes used, 1000 more need 66000, and doubling grows the buffer to
		// 131072. The first write gets at least OUT_BLOCK.
		int want = MAX(MAX(out.size() * 2, out_len + len), OUT_BLOCK);
		if (out_failed || out.resize(want) != OK) {
			out_failed = true;
			return;
		}
	}
	memcpy(out.ptrw() + out_len, utf8.get_data(), len);
	out_len += len;
}

// Reports success to the writer in any case, as a failed append is remembered in out_failed.
Error ResourceFormatSaverTextInstance::_store(void *p_ud, const String &p_string) {
	((ResourceFormatSaverTextInstance *)p_ud)->_put(p_string);
	return OK;
}

String ResourceFormatSaverTextInstance::_write_resources(void *p_ud, const RES &p_resource) {
	return ((ResourceFormatSaverTextInstance *)p_ud)->_write_resource(p_resource);
}

// Gives the text of a reference. Ids handed out for this file come first; a plain path is used for
// a resource that has its own file but no entry here.
String ResourceFormatSaverTextInstance::_write_resource(const RES &p_resource) {
	const Map<RES, int>::Element *ext = external_resources.find(p_resource);
	if (ext) {
		return "ExtResource( " + itos(ext->get()) + " )";
	}
	const Map<RES, int>::Element *in = internal_resources.find(p_resource);
	if (in) {
		return "SubResource( " + itos(in->get()) + " )";
	}
	const String &path = p_resource->get_path();
	if (!path.is_empty() && path.find("::") == -1) {
		if (path == local_path) {
			return "null"; // The file itself: a cycle back to the main resource.
		}
		return "Resource( " + quote(relative_paths ? local_path.path_to_file(path) : path) + " )";
	}
	// Not discovered: met again inside a cycle before it was written.
	FAIL_V("null");
}

Error ResourceFormatSaverTextInstance::_put_value(const Variant &p_value) {
	Error err = VariantWriter::write(p_value, _store, this, _write_resources, this);
	// Callers drop the returned error, so the failure is also kept where save() looks for it.
	if (err != OK) {
		out_failed = true;
	}
	return err;
}

// Collects the resources that p_variant refers to. Those with a file of their own are listed as
// external; others are walked and, cycles aside, added to saved_resources after the ones they use,
// so that the file defines a resource before referring to it. p_main marks the resource being
// saved, which is walked even though it may have a path.
void ResourceFormatSaverTextInstance::_find_resources(const Variant &p_variant, bool p_main, int p_depth) {
	// Bounds the recursion. The walk just stops here, and save() refuses the file when it sees
	// nesting_failed.
	if (p_depth > VariantParser::MAX_NESTING_DEPTH) {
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
			// When bundling, a resource with its own file is walked like a built-in one and
			// written into this file.
			if (!p_main && (res == main_resource || (!bundle_resources && !res_path.is_empty() && res_path.find("::") == -1))) {
				if (res == main_resource || res_path == local_path) {
					PRINT_ERR("Circular reference to resource being saved found: '" + local_path + "' will be null next time it's loaded.");
					return;
				}
				// Ids start at 1 and follow the order of the list, which save() relies on when it
				// writes i + 1.
				int id = external_list.size() + 1;
				external_resources[res] = id;
				external_list.push_back(res);
				return;
			}
			// Met again while its own properties are being discovered.
			if (resource_set.has(res) || discovering.has(res)) {
				return;
			}
			discovering.insert(res);
			List<PropertyInfo> plist;
			res->get_property_list(&plist);
			plist.sort();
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
						// The object is kept so that save() writes the very one listed here, even
						// if another get() would return a different one.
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
			discovering.erase(res);
			resource_set.insert(res);
			// The recursion above has added the resources this one uses, so the main resource ends
			// up last; save() tells it by that position.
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
			// Keys can hold resources too, so both sides of each pair are walked.
			for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
				_find_resources(*k, false, p_depth + 1);
				_find_resources(d[*k], false, p_depth + 1);
			}
		} break;
		default:
			break;
	}
}

// Writes the tags that _parse_scene() reads back: nodes in record order, so that a parent comes
// before its children, then connections and editable paths.
void ResourceFormatSaverTextInstance::_save_scene() {
	const int node_count = scene->get_node_count();
	for (int i = 0; i < node_count; i++) {
		String header = "[node name=\"" + String(scene->get_node_name(i)).c_escape() + "\"";
		StringName type = scene->get_node_type(i);
		// Without this field the loader gives the node INSTANCED_TYPE.
		if (type != StringName()) {
			header += " type=\"" + String(type) + "\"";
		}
		NodePath parent = scene->get_node_parent_path(i);
		if (!parent.is_empty()) {
			header += " parent=\"" + String(parent.simplified()).c_escape() + "\"";
		}
		NodePath owner = scene->get_node_owner_path(i);
		// An owner that is the root is left out, since the loader assumes it for a node with a
		// type or an instance.
		if (!owner.is_empty() && owner != NodePath(".")) {
			header += " owner=\"" + String(owner.simplified()).c_escape() + "\"";
		}
		if (scene->get_node_index(i) >= 0) {
			header += " index=\"" + itos(scene->get_node_index(i)) + "\"";
		}
		Vector<StringName> groups = scene->get_node_groups(i);
		if (groups.size()) {
			header += " groups=[\n";
			for (int j = 0; j < groups.size(); j++) {
				header += "\"" + String(groups[j]).c_escape() + "\",\n";
			}
			header += "]";
		}
		// The header goes out before its bracket is closed, because the values below are written
		// straight to the buffer.
		_put(header);
		String placeholder = scene->get_node_instance_placeholder(i);
		if (!placeholder.is_empty()) {
			_put(" instance_placeholder=");
			(void)_put_value(placeholder);
		}
		RES instance = scene->get_node_instance(i);
		if (instance.is_valid()) {
			_put(" instance=");
			(void)_put_value(instance);
		}
		_put("]\n");
		for (int j = 0; j < scene->get_node_property_count(i); j++) {
			_put(property_name_encode(scene->get_node_property_name(i, j)) + " = ");
			(void)_put_value(scene->get_node_property_value(i, j));
			_put("\n");
		}
		// Separates the nodes. After the last one, the connections and editable tags bring their
		// own blank line.
		if (i < node_count - 1) {
			_put("\n");
		}
	}

	for (int i = 0; i < scene->get_connection_count(); i++) {
		if (i == 0) {
			_put("\n");
		}
		String line = "[connection signal=\"" + String(scene->get_connection_signal(i)) + "\"";
		line += " from=\"" + String(scene->get_connection_source(i).simplified()).c_escape() + "\"";
		line += " to=\"" + String(scene->get_connection_target(i).simplified()).c_escape() + "\"";
		line += " method=\"" + String(scene->get_connection_method(i)) + "\"";
		int flags = scene->get_connection_flags(i);
		if (flags != Object::CONNECT_PERSIST) {
			line += " flags=" + itos(flags);
		}
		_put(line);
		Array binds = scene->get_connection_binds(i);
		if (binds.size()) {
			_put(" binds= ");
			(void)_put_value(binds);
		}
		_put("]\n");
	}

	Vector<NodePath> editable = scene->get_editable_instances();
	for (int i = 0; i < editable.size(); i++) {
		_put("\n[editable path=\"" + String(editable[i]).c_escape() + "\"]\n");
	}
}

// Works in passes: find the resources, number them, build the text, write the file. It expects a
// new instance for each call, as the lists and the buffer are not reset.
Error ResourceFormatSaverTextInstance::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	TextSceneHooks *hooks = ResourceFormatLoaderText::get_scene_hooks();
	// Otherwise scene stays null, and a packed scene is written as an ordinary resource with
	// properties instead of node tags.
	if (p_path.ends_with(".tscn") && hooks && hooks->is_scene(p_resource)) {
		packed_scene = p_resource;
		scene = hooks->get_scene_source(p_resource);
	}
	local_path = localize(p_path);
	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	skip_editor = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	takeover_paths = (p_flags & ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS) && p_path.begins_with("res://");
	main_resource = p_resource;

	if (scene) {
		// The scene's own values, then the scenes its nodes instance.
		for (int i = 0; i < scene->get_node_count(); i++) {
			for (int j = 0; j < scene->get_node_property_count(i); j++) {
				_find_resources(scene->get_node_property_value(i, j), false, 1);
			}
		}
		for (int i = 0; i < scene->get_connection_count(); i++) {
			_find_resources(scene->get_connection_binds(i), false, 1);
		}
		// Instanced scenes are listed by path and not walked, so their content stays in their own
		// files even when bundling.
		for (int i = 0; i < scene->get_node_count(); i++) {
			RES instance = scene->get_node_instance(i);
			if (instance.is_valid() && !external_resources.has(instance)) {
				external_resources[instance] = external_list.size() + 1;
				external_list.push_back(instance);
			}
		}
		// The scene goes last without being walked itself, since _save_scene() writes its content.
		resource_set.insert(p_resource);
		saved_resources.push_back(p_resource);
	} else {
		_find_resources(p_resource, true, 0);
	}
	FAIL_COND_V_MSG(nesting_failed, ERR_CANT_CREATE, "Values nest too deeply to save '" + p_path + "'.");

	String title = scene ? "[zv_scene " : "[zv_resource type=\"" + p_resource->get_class() + "\" ";
	// Two external resources, three sub-resources and the main one give 6. A lone main resource
	// gives 1 and the field is left out, which open() reads as 0.
	int load_steps = saved_resources.size() + external_list.size();
	if (load_steps > 1) {
		title += "load_steps=" + itos(load_steps) + " ";
	}
	title += "format=" + itos(FORMAT_VERSION) + "]\n\n";
	_put(title);

	for (int i = 0; i < external_list.size(); i++) {
		const RES &r = external_list[i];
		String path = relative_paths ? local_path.path_to_file(r->get_path()) : r->get_path();
		_put("[ext_resource path=" + quote(path) + " type=\"" + r->get_save_class() + "\" id=" + itos(i + 1) + "]\n");
	}
	if (external_list.size()) {
		_put("\n");
	}

	// The subindex of a sub-resource serves as its id below, so the numbers must be settled before
	// the first tag is written.
	ResourceFormatSaverBinaryInstance::number_sub_resources(saved_resources);

	for (int i = 0; i < saved_resources.size(); i++) {
		const RES &res = saved_resources[i];
		const bool main = i == saved_resources.size() - 1;
		if (main && scene) {
			break; // The scene's nodes follow instead.
		}
		if (main) {
			_put("[resource]\n");
		} else {
			int id = res->get_subindex();
			_put("[sub_resource type=\"" + res->get_class() + "\" id=" + itos(id) + "]\n");
			// Resources written later can now refer to this one as SubResource( id ).
			internal_resources[res] = id;
			if (takeover_paths) {
				res->set_path(local_path + "::" + itos(id), true);
			}
		}

		const Map<const Resource *, Map<StringName, Variant>>::Element *np = non_persistent_map.find(res.ptr());
		List<PropertyInfo> plist;
		res->get_property_list(&plist);
		for (const PropertyInfo &pi : plist) {
			if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
				continue;
			}
			if (skip_editor && pi.name.begins_with("__editor")) {
				continue;
			}
			const StringName name = pi.name;
			Variant value;
			// The object found during the walk is used, for it is the one that has an entry in
			// this file.
			if ((pi.usage & Resource::USAGE_RESOURCE_NOT_PERSISTENT) && np && np->get().has(name)) {
				value = np->get()[name];
			} else {
				value = res->get(name);
			}
			bool has_default = false;
			Variant default_value = ClassDB::class_get_default_property_value(res->get_class_name(), name, &has_default);
			// A value equal to the class default is left out. A null default doesn't count here,
			// so such a property is not skipped by this test.
			if (has_default && default_value.get_type() != Variant::NIL && default_value == value) {
				continue;
			}
			if (pi.type == Variant::OBJECT && value.get_validated_object() == nullptr && !(pi.usage & PROPERTY_USAGE_STORE_IF_NULL)) {
				continue;
			}
			_put(property_name_encode(pi.name) + " = ");
			(void)_put_value(value);
			_put("\n");
		}
		if (!main) {
			_put("\n");
		}
	}

	if (scene) {
		_save_scene();
	}

	// The text is complete before the target is opened: a value that could
	// not be written leaves the old file as it was.
	FAIL_COND_V_MSG(out_failed, ERR_CANT_CREATE, "Could not write the text of '" + p_path + "'.");
	Error err;
	f = FileAccess::open(p_path, FileAccess::WRITE, &err);
	if (err != OK && f) {
		zdelete(f);
		f = nullptr;
	}
	FAIL_COND_V(err, ERR_CANT_OPEN);
	f->store_buffer(out.ptr(), out_len);
	f->close();
	err = f->get_error();
	zdelete(f);
	f = nullptr;
	// End of file is not counted as a failed write.
	if (err != OK && err != ERR_FILE_EOF) {
		return ERR_CANT_CREATE;
	}
	return OK;
}

// The format saver.

Error ResourceFormatSaverText::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	TextSceneHooks *hooks = ResourceFormatLoaderText::get_scene_hooks();
	if (p_path.ends_with(".sct") && !(hooks && hooks->is_scene(p_resource))) {
		return ERR_FILE_UNRECOGNIZED;
	}
	ResourceFormatSaverTextInstance saver;
	return saver.save(localize(p_path), p_resource, p_flags);
}

void ResourceFormatSaverText::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	FAIL_NULL(p_extensions);
	TextSceneHooks *hooks = ResourceFormatLoaderText::get_scene_hooks();
	// Without hooks a packed scene can't be told from other resources, so it gets tres as well.
	p_extensions->push_back(hooks && hooks->is_scene(p_resource) ? "tscn" : "tres");
}
