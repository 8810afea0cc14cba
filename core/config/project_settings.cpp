#include "core/config/project_settings.h"

#include "core/object/class_db.h"
#include "core/io/compression.h"
#include "core/io/file_access_pack.h"
#include "core/io/path_roots.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/containers/pool_vector.h"
#include "core/io/variant_parser.h"

ProjectSettings *ProjectSettings::singleton = nullptr;

// Names that need quoting in a settings file: "=", double quotes, and
// anything outside printable ASCII.
static String property_name_encode(const String &p_name) {
	bool needs_quotes = false;
	for (int i = 0; i < p_name.length(); i++) {
		char32_t c = p_name[i];
		if (c == '=' || c == '"' || c < 33 || c > 126) {
			needs_quotes = true;
			break;
		}
	}
	if (!needs_quotes) {
		return p_name;
	}
	return "\"" + p_name.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

bool ProjectSettings::has_feature(const String &p_feature) const {
	MutexLock lock(mutex);
	if (custom_features.has(p_feature)) {
		return true;
	}
	OS *os = OS::get_singleton();
	return os && os->has_feature(p_feature);
}

namespace {

// The settings user:// is derived from (see OS::get_user_data_dir), with or
// without a feature suffix.
bool is_user_folder_setting(const String &p_name) {
	const String base = p_name.get_slicec('.', 0);
	return base == "application/config/name" || base == "application/config/use_custom_user_dir" || base == "application/config/custom_user_dir_name";
}

} // namespace

// PathRoots holds the values the OS derives user:// from; they are pushed
// again whenever one of them changes, so the folder, globalize_path and
// directory cursors follow a change made at any time.
void ProjectSettings::_push_user_folder_settings() const {
	PathRoots::set_application_name(has_setting("application/config/name") ? String(get("application/config/name")) : String());
	PathRoots::set_use_custom_user_dir(has_setting("application/config/use_custom_user_dir") && bool(get("application/config/use_custom_user_dir")));
	PathRoots::set_custom_user_dir_name(has_setting("application/config/custom_user_dir_name") ? String(get("application/config/custom_user_dir_name")) : String());
}

bool ProjectSettings::_set(const StringName &p_name, const Variant &p_value) {
	_store(p_name, p_value);
	if (is_user_folder_setting(p_name)) {
		_push_user_folder_settings();
	}
	return true;
}

void ProjectSettings::_store(const StringName &p_name, const Variant &p_value) {
	MutexLock lock(mutex);

	if (p_value.get_type() == Variant::NIL) {
		props.erase(p_name);
		return;
	}

	if (p_name == StringName("_custom_features")) {
		Vector<String> features = String(p_value).split(",");
		for (int i = 0; i < features.size(); i++) {
			custom_features.insert(features[i]);
		}
		return;
	}

	if (!disable_feature_overrides) {
		String name = p_name;
		if (name.find(".") != -1) {
			Vector<String> parts = name.split(".");
			for (int i = 1; i < parts.size(); i++) {
				String feature = parts[i].strip_edges();
				if (has_feature(feature)) {
					feature_overrides[parts[0]] = p_name;
					break;
				}
			}
		}
	}

	Map<StringName, VariantContainer>::Element *e = props.find(p_name);
	if (e) {
		if (!e->value().overridden) {
			e->value().variant = p_value;
		}
	} else {
		props[p_name] = VariantContainer(p_value, last_order++);
	}
}

bool ProjectSettings::_get(const StringName &p_name, Variant &r_ret) const {
	MutexLock lock(mutex);

	StringName name = p_name;
	if (!disable_feature_overrides) {
		const Map<StringName, StringName>::Element *o = feature_overrides.find(name);
		if (o) {
			name = o->value();
		}
	}
	const Map<StringName, VariantContainer>::Element *e = props.find(name);
	if (!e) {
		PRINT_WARN(String("Property not found: ") + String(name));
		return false;
	}
	r_ret = e->value().variant;
	return true;
}

namespace {
struct SettingSort {
	StringName name;
	Variant::Type type = Variant::NIL;
	int order = 0;
	uint32_t flags = 0;

	bool operator<(const SettingSort &p_other) const {
		if (order == p_other.order) {
			return String(name) < String(p_other.name);
		}
		return order < p_other.order;
	}
};
} // namespace

void ProjectSettings::_get_property_list(List<PropertyInfo> *p_list) const {
	MutexLock lock(mutex);

	Set<SettingSort> vclist;
	for (const Map<StringName, VariantContainer>::Element *e = props.front(); e; e = e->next()) {
		const VariantContainer &v = e->value();
		if (v.hide_from_editor) {
			continue;
		}
		SettingSort vc;
		vc.name = e->key();
		vc.order = v.order;
		vc.type = v.variant.get_type();
		String name = vc.name;
		if (name.begins_with("input/") || name.begins_with("import/") || name.begins_with("export/") || name.begins_with("/remap") || name.begins_with("/locale") || name.begins_with("/autoload")) {
			vc.flags = PROPERTY_USAGE_STORAGE;
		} else {
			vc.flags = PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_STORAGE;
		}
		if (v.restart_if_changed) {
			vc.flags |= PROPERTY_USAGE_RESTART_IF_CHANGED;
		}
		vclist.insert(vc);
	}

	for (const Set<SettingSort>::Element *e = vclist.front(); e; e = e->next()) {
		const SettingSort &vc = e->get();
		String prop_info_name = vc.name;
		int dot = prop_info_name.find(".");
		if (dot != -1) {
			prop_info_name = prop_info_name.substr(0, dot);
		}
		const Map<StringName, PropertyInfo>::Element *info = custom_prop_info.find(prop_info_name);
		if (info) {
			PropertyInfo pi = info->value();
			pi.name = vc.name;
			pi.usage = vc.flags;
			p_list->push_back(pi);
		} else {
			p_list->push_back(PropertyInfo(vc.type, vc.name, PROPERTY_HINT_NONE, "", vc.flags));
		}
	}
}

bool ProjectSettings::has_setting(const String &p_var) const {
	MutexLock lock(mutex);
	return props.has(p_var);
}

void ProjectSettings::clear(const String &p_name) {
	{
		MutexLock lock(mutex);
		FAIL_COND(!props.has(p_name));
		props.erase(p_name);
	}
	if (is_user_folder_setting(p_name)) {
		_push_user_folder_settings();
	}
}

int ProjectSettings::get_order(const String &p_name) const {
	MutexLock lock(mutex);
	FAIL_COND_V(!props.has(p_name), -1);
	return props.find(p_name)->value().order;
}

void ProjectSettings::set_order(const String &p_name, int p_order) {
	MutexLock lock(mutex);
	FAIL_COND(!props.has(p_name));
	Map<StringName, VariantContainer>::Element *e = props.find(p_name);
	e->value().order = p_order;
}

void ProjectSettings::set_builtin_order(const String &p_name) {
	MutexLock lock(mutex);
	FAIL_COND(!props.has(p_name));
	Map<StringName, VariantContainer>::Element *e = props.find(p_name);
	if (e->value().order >= NO_BUILTIN_ORDER_BASE) {
		e->value().order = last_builtin_order++;
	}
}

void ProjectSettings::set_initial_value(const String &p_name, const Variant &p_value) {
	MutexLock lock(mutex);
	FAIL_COND(!props.has(p_name));
	Map<StringName, VariantContainer>::Element *e = props.find(p_name);
	e->value().initial = p_value;
}

void ProjectSettings::set_restart_if_changed(const String &p_name, bool p_restart) {
	MutexLock lock(mutex);
	FAIL_COND(!props.has(p_name));
	Map<StringName, VariantContainer>::Element *e = props.find(p_name);
	e->value().restart_if_changed = p_restart;
}

void ProjectSettings::set_overridden(const String &p_name, bool p_overridden) {
	MutexLock lock(mutex);
	FAIL_COND(!props.has(p_name));
	Map<StringName, VariantContainer>::Element *e = props.find(p_name);
	e->value().overridden = p_overridden;
}

void ProjectSettings::set_hide_from_editor(const String &p_name, bool p_hide) {
	MutexLock lock(mutex);
	FAIL_COND(!props.has(p_name));
	Map<StringName, VariantContainer>::Element *e = props.find(p_name);
	e->value().hide_from_editor = p_hide;
}

bool ProjectSettings::property_can_revert(const String &p_name) {
	MutexLock lock(mutex);
	Map<StringName, VariantContainer>::Element *e = props.find(p_name);
	if (!e) {
		return false;
	}
	return !(e->value().initial == e->value().variant);
}

Variant ProjectSettings::property_get_revert(const String &p_name) {
	MutexLock lock(mutex);
	Map<StringName, VariantContainer>::Element *e = props.find(p_name);
	if (!e) {
		return Variant();
	}
	return e->value().initial;
}

void ProjectSettings::set_custom_property_info(const String &p_prop, const PropertyInfo &p_info) {
	MutexLock lock(mutex);
	FAIL_COND(!props.has(p_prop));
	custom_prop_info[p_prop] = p_info;
	custom_prop_info[p_prop].name = p_prop;
}

void ProjectSettings::_add_property_info_bind(const Dictionary &p_info) {
	FAIL_COND(!p_info.has("name"));
	FAIL_COND(!p_info.has("type"));

	PropertyInfo pinfo;
	pinfo.name = p_info["name"];
	FAIL_COND(!props.has(pinfo.name));
	pinfo.type = Variant::Type(p_info["type"].operator int());
	FAIL_INDEX(pinfo.type, Variant::VARIANT_MAX);
	if (p_info.has("hint")) {
		pinfo.hint = PropertyHint(p_info["hint"].operator int());
	}
	if (p_info.has("hint_string")) {
		pinfo.hint_string = p_info["hint_string"];
	}
	set_custom_property_info(pinfo.name, pinfo);
}

String ProjectSettings::get_resource_path() const {
	MutexLock lock(mutex);
	return resource_path;
}

void ProjectSettings::_set_resource_path(const String &p_path) {
	{
		MutexLock lock(mutex);
		resource_path = p_path;
	}
	PathRoots::set_resource_path(p_path);
}

String ProjectSettings::globalize_path(const String &p_path) const {
	String res = get_resource_path();
	if (p_path.begins_with("res://")) {
		if (res != "") {
			return p_path.replace("res:/", res);
		}
		return p_path.replace("res://", "");
	} else if (p_path.begins_with("user://")) {
		String data_dir = OS::get_singleton()->get_user_data_dir();
		if (data_dir != "") {
			return p_path.replace("user:/", data_dir);
		}
		return p_path.replace("user://", "");
	}
	return p_path;
}

String ProjectSettings::localize_path(const String &p_path) const {
	String res = get_resource_path();
	if (res == "") {
		return p_path;
	}
	if (p_path.begins_with("res://") || p_path.begins_with("user://") || (p_path.is_abs_path() && !p_path.begins_with(res))) {
		return p_path.simplify_path();
	}

	DirAccess *dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	FAIL_NULL_V(dir, p_path);
	String path = p_path.replace("\\", "/").simplify_path();

	if (dir->change_dir(path) == OK) {
		String cwd = dir->get_current_dir().replace("\\", "/");
		zdelete(dir);
		// Compare whole folders: "/proj2" must not pass for "/proj".
		String res_dir = res.ends_with("/") ? res : res + "/";
		if (!cwd.ends_with("/")) {
			cwd += "/";
		}
		if (!cwd.begins_with(res_dir)) {
			return p_path;
		}
		return cwd.replace_first(res_dir, "res://");
	}
	zdelete(dir);

	int sep = path.rfind("/");
	if (sep == -1) {
		return "res://" + path;
	}
	String parent = path.substr(0, sep);
	String plocal = localize_path(parent);
	if (plocal == "") {
		return "";
	}
	// The parent already ends with "/" when it is the project root itself.
	if (plocal.ends_with("/")) {
		sep += 1;
	}
	return plocal + path.substr(sep, path.length() - sep);
}

Error ProjectSettings::_load_settings_text(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		// Whatever the cause, the caller treats it as "no such file".
		return ERR_FILE_NOT_FOUND;
	}

	VariantParser::StreamFile stream(f);
	String assign;
	Variant value;
	VariantParser::Tag next_tag;
	int lines = 0;
	String error_text;
	String section;
	int config_version = 0;

	while (true) {
		assign = String();
		next_tag.fields.clear();
		next_tag.name = String();

		err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, next_tag, assign, value, nullptr, true);
		if (err == ERR_FILE_EOF) {
			zdelete(f);
			break;
		}
		if (err != OK) {
			PRINT_ERR("Error parsing " + p_path + " at line " + itos(lines) + ": " + error_text + " File might be corrupted.");
			zdelete(f);
			return err;
		}

		if (assign != String()) {
			if (section == String() && assign == "config_version") {
				config_version = value;
				if (config_version > CONFIG_VERSION) {
					zdelete(f);
					FAIL_V(ERR_FILE_CANT_OPEN);
				}
			} else if (section == String()) {
				set(assign, value);
			} else {
				set(section + "/" + assign, value);
			}
		} else if (next_tag.name != String()) {
			section = next_tag.name;
		}
	}

	// Files older than version 4 keep input actions as bare event arrays.
	if (config_version <= 3) {
		MutexLock lock(mutex);
		for (Map<StringName, VariantContainer>::Element *e = props.front(); e; e = e->next()) {
			String name = e->key();
			if (name.begins_with("input/") && e->value().variant.get_type() == Variant::ARRAY) {
				Dictionary action;
				action["deadzone"] = 0.5f;
				action["events"] = e->value().variant;
				e->value().variant = action;
			}
		}
	}
	return OK;
}

Error ProjectSettings::_load_settings_text_or_binary(const String &p_text_path, const String &p_bin_path) {
	Error err = _load_settings_text(p_text_path);
	if (err == OK) {
		return OK;
	}
	if (err != ERR_FILE_NOT_FOUND) {
		PRINT_ERR("Couldn't load file '" + p_text_path + "', error code " + itos(err) + ".");
		return err;
	}
	return _load_settings_binary(p_bin_path);
}

bool ProjectSettings::load_resource_pack(const String &p_pack, bool p_replace_files) {
	PackedData *packed = PackedData::get_singleton();
	if (!packed || packed->is_disabled()) {
		return false;
	}
	// Mounting also turns res:// listings over to the packs.
	if (packed->add_pack(p_pack, p_replace_files) != OK) {
		return false;
	}
	MutexLock lock(mutex);
	using_datapack = true;
	return true;
}

Error ProjectSettings::_setup(const String &p_path, const String &p_main_pack, bool p_upwards) {
	// A pack named on the command line holds the whole project.
	if (p_main_pack != "") {
		bool ok = load_resource_pack(p_main_pack);
		FAIL_COND_V(!ok, ERR_CANT_OPEN);

		Error err = _load_settings_text_or_binary("res://project.zarvo", "res://project.binary");
		if (err == OK) {
			// The override file sits beside the pack, outside it.
			(void)_load_settings_text(p_main_pack.get_base_dir().plus_file("override.cfg"));
		}
		return err;
	}

	// A game ships as the executable plus a pack named after it (next to it
	// or in the working directory), or with the pack appended to it.
	OS *os = OS::get_singleton();
	String exec_path = os ? os->get_executable_path() : String();
	if (exec_path != "") {
		String exec_dir = exec_path.get_base_dir();
		String exec_filename = exec_path.get_file();
		String exec_basename = exec_filename.get_basename();

		bool found = load_resource_pack(exec_dir.plus_file(exec_basename + ".pck")) ||
				load_resource_pack(exec_dir.plus_file(exec_filename + ".pck")) ||
				load_resource_pack(exec_basename + ".pck") ||
				load_resource_pack(exec_filename + ".pck") ||
				load_resource_pack(exec_path);

		if (found) {
			Error err = _load_settings_text_or_binary("res://project.zarvo", "res://project.binary");
			if (err == OK) {
				(void)_load_settings_text(exec_dir.plus_file("override.cfg"));
			}
			return err;
		}
	}

	DirAccess *d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	FAIL_COND_V(!d, ERR_CANT_CREATE);

	(void)d->change_dir(p_path);
	String current_dir = d->get_current_dir();
	String candidate = current_dir;
	bool found = false;
	Error err = ERR_FILE_NOT_FOUND;

	while (true) {
		err = _load_settings_text_or_binary(current_dir.plus_file("project.zarvo"), current_dir.plus_file("project.binary"));
		if (err == OK) {
			// The override file sits beside the project file and wins over it.
			(void)_load_settings_text(current_dir.plus_file("override.cfg"));
			candidate = current_dir;
			found = true;
			break;
		}
		if (!p_upwards) {
			break;
		}
		(void)d->change_dir("..");
		if (d->get_current_dir() == current_dir) {
			break; // The root was reached.
		}
		current_dir = d->get_current_dir();
	}
	zdelete(d);

	String res = candidate.replace("\\", "/");
	if (!found) {
		_set_resource_path(res);
		return err;
	}
	if (res.length() > 1 && res.ends_with("/")) {
		res = res.substr(0, res.length() - 1);
	}
	_set_resource_path(res);
	return OK;
}

Error ProjectSettings::setup(const String &p_path, const String &p_main_pack, bool p_upwards) {
	Error err = _setup(p_path, p_main_pack, p_upwards);
	// The user-data folder is named after the project; a feature variant
	// read from the file may have won over a value stored before it.
	_push_user_folder_settings();
	return err;
}

Error ProjectSettings::save() {
	return save_custom(get_resource_path().plus_file("project.zarvo"));
}

Error ProjectSettings::_save_custom_bind(const String &p_file) {
	return save_custom(p_file);
}

Error ProjectSettings::save_custom(const String &p_path, const Map<String, Variant> &p_custom, const Vector<String> &p_custom_features, bool p_merge_with_current) {
	FAIL_COND_V(p_path == "", ERR_INVALID_PARAMETER);

	Set<SettingSort> vclist;
	if (p_merge_with_current) {
		MutexLock lock(mutex);
		for (Map<StringName, VariantContainer>::Element *e = props.front(); e; e = e->next()) {
			const VariantContainer &v = e->value();
			if (v.hide_from_editor) {
				continue;
			}
			if (p_custom.has(e->key())) {
				continue;
			}
			// Settings still at their defaults are not saved.
			if (v.variant.hash_compare(v.initial)) {
				continue;
			}
			SettingSort vc;
			vc.name = e->key();
			vc.order = v.order;
			vc.type = v.variant.get_type();
			vc.flags = PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_STORAGE;
			vclist.insert(vc);
		}
	}
	for (const Map<String, Variant>::Element *e = p_custom.front(); e; e = e->next()) {
		SettingSort vc;
		vc.name = e->key();
		{
			MutexLock lock(mutex);
			const Map<StringName, VariantContainer>::Element *p = props.find(vc.name);
			vc.order = p ? p->value().order : 0xFFFFFFF;
		}
		vc.type = e->value().get_type();
		vc.flags = PROPERTY_USAGE_STORAGE;
		vclist.insert(vc);
	}

	Map<String, List<String>> by_category;
	for (const Set<SettingSort>::Element *e = vclist.front(); e; e = e->next()) {
		String name = e->get().name;
		String category = name;
		int div = category.find("/");
		if (div < 0) {
			category = "";
		} else {
			category = name.substr(0, div);
			name = name.substr(div + 1);
		}
		by_category[category].push_back(name);
	}

	String custom_features;
	for (int i = 0; i < p_custom_features.size(); i++) {
		if (i > 0) {
			custom_features += ",";
		}
		custom_features += p_custom_features[i].strip_edges().replace("\"", "");
	}

	if (p_path.ends_with(".zarvo")) {
		return _save_settings_text(p_path, by_category, p_custom, custom_features);
	} else if (p_path.ends_with(".binary")) {
		return _save_settings_binary(p_path, by_category, p_custom, custom_features);
	}
	FAIL_V(ERR_FILE_UNRECOGNIZED);
}

Error ProjectSettings::_save_settings_text(const String &p_file, const Map<String, List<String>> &p_props, const Map<String, Variant> &p_custom, const String &p_custom_features) {
	Error err;
	FileAccess *file = FileAccess::open(p_file, FileAccess::WRITE, &err);
	FAIL_COND_V(err != OK, err);

	file->store_line("; Engine configuration file.");
	file->store_line("; It's best edited using the editor UI and not directly,");
	file->store_line("; since the parameters that go here are not all obvious.");
	file->store_line(";");
	file->store_line("; Format:");
	file->store_line(";   [section] ; section goes between []");
	file->store_line(";   param=value ; assign values to parameters");
	file->store_line("");

	file->store_string("config_version=" + itos(CONFIG_VERSION) + "\n");
	if (p_custom_features != String()) {
		file->store_string("custom_features=\"" + p_custom_features + "\"\n");
	}
	file->store_string("\n");

	for (const Map<String, List<String>>::Element *e = p_props.front(); e; e = e->next()) {
		if (e != p_props.front()) {
			file->store_string("\n");
		}
		if (e->key() != "") {
			file->store_string("[" + e->key() + "]\n\n");
		}
		for (const List<String>::Element *f = e->value().front(); f; f = f->next()) {
			String key = f->get();
			if (e->key() != "") {
				key = e->key() + "/" + key;
			}
			Variant value;
			const Map<String, Variant>::Element *c = p_custom.find(key);
			if (c) {
				value = c->value();
			} else {
				value = get(key);
			}
			String vstr;
			if (VariantWriter::write_to_string(value, vstr) != OK) {
				vstr = "null";
			}
			file->store_string(property_name_encode(f->get()) + "=" + vstr + "\n");
		}
	}

	// Save-and-swap: the old file is replaced only when everything was written.
	Error werr = file->get_error();
	file->close();
	zdelete(file);
	return (werr == OK || werr == ERR_FILE_EOF) ? OK : werr;
}

ProjectSettings::ProjectSettings() {
	singleton = this;

	GLOBAL_DEF("application/config/name", "");
	GLOBAL_DEF("application/config/description", "");
	custom_prop_info["application/config/description"] = PropertyInfo(Variant::STRING, "application/config/description", PROPERTY_HINT_MULTILINE_TEXT);
	GLOBAL_DEF("application/run/main_scene", "");
	custom_prop_info["application/run/main_scene"] = PropertyInfo(Variant::STRING, "application/run/main_scene", PROPERTY_HINT_FILE, "*.tscn,*.scn,*.res");
	GLOBAL_DEF("application/run/disable_stdout", false);
	GLOBAL_DEF("application/run/disable_stderr", false);
	GLOBAL_DEF("application/config/use_custom_user_dir", false);
	GLOBAL_DEF("application/config/custom_user_dir_name", "");
	GLOBAL_DEF("application/config/project_settings_override", "");
	GLOBAL_DEF("audio/default_bus_layout", "res://default_bus_layout.tres");
	custom_prop_info["audio/default_bus_layout"] = PropertyInfo(Variant::STRING, "audio/default_bus_layout", PROPERTY_HINT_FILE, "*.tres");

	PoolStringArray extensions;
	extensions.push_back("zv");
	extensions.push_back("shader");
	GLOBAL_DEF("editor/search_in_file_extensions", extensions);
	custom_prop_info["editor/search_in_file_extensions"] = PropertyInfo(Variant::POOL_STRING_ARRAY, "editor/search_in_file_extensions");

	GLOBAL_DEF("editor/script_templates_search_path", "res://script_templates");
	custom_prop_info["editor/script_templates_search_path"] = PropertyInfo(Variant::STRING, "editor/script_templates_search_path", PROPERTY_HINT_DIR);

	// The built-in ui_* actions: keys, and the standard pad's buttons where
	// the action has one.
	struct DefaultAction {
		const char *name;
		uint32_t keys[3];
		bool shift;
		int joy_button; // -1 for none.
	};
	static const DefaultAction default_actions[] = {
		{ "input/ui_accept", { KEY_ENTER, KEY_KP_ENTER, KEY_SPACE }, false, JOY_BUTTON_0 },
		{ "input/ui_select", { KEY_SPACE, 0, 0 }, false, JOY_BUTTON_3 },
		{ "input/ui_cancel", { KEY_ESCAPE, 0, 0 }, false, JOY_BUTTON_1 },
		{ "input/ui_focus_next", { KEY_TAB, 0, 0 }, false, -1 },
		{ "input/ui_focus_prev", { KEY_TAB, 0, 0 }, true, -1 },
		{ "input/ui_left", { KEY_LEFT, 0, 0 }, false, JOY_DPAD_LEFT },
		{ "input/ui_right", { KEY_RIGHT, 0, 0 }, false, JOY_DPAD_RIGHT },
		{ "input/ui_up", { KEY_UP, 0, 0 }, false, JOY_DPAD_UP },
		{ "input/ui_down", { KEY_DOWN, 0, 0 }, false, JOY_DPAD_DOWN },
		{ "input/ui_page_up", { KEY_PAGEUP, 0, 0 }, false, -1 },
		{ "input/ui_page_down", { KEY_PAGEDOWN, 0, 0 }, false, -1 },
		{ "input/ui_home", { KEY_HOME, 0, 0 }, false, -1 },
		{ "input/ui_end", { KEY_END, 0, 0 }, false, -1 },
	};
	for (const DefaultAction &da : default_actions) {
		Array events;
		for (uint32_t scancode : da.keys) {
			if (!scancode) {
				continue;
			}
			Ref<InputEventKey> key;
			key.instance();
			key->set_scancode(scancode);
			key->set_shift(da.shift);
			events.push_back(key);
		}
		if (da.joy_button >= 0) {
			Ref<InputEventJoypadButton> joyb;
			joyb.instance();
			joyb->set_button_index(da.joy_button);
			events.push_back(joyb);
		}
		Dictionary action;
		action["deadzone"] = 0.5f;
		action["events"] = events;
		GLOBAL_DEF(da.name, action);
		input_presets.push_back(da.name);
	}

	GLOBAL_DEF("debug/settings/profiler/max_functions", 16384);
	custom_prop_info["debug/settings/profiler/max_functions"] = PropertyInfo(Variant::INT, "debug/settings/profiler/max_functions", PROPERTY_HINT_RANGE, "128,65535,1");

	GLOBAL_DEF("compression/formats/zstd/long_distance_matching", false);
	custom_prop_info["compression/formats/zstd/long_distance_matching"] = PropertyInfo(Variant::BOOL, "compression/formats/zstd/long_distance_matching");
	GLOBAL_DEF("compression/formats/zstd/compression_level", 3);
	custom_prop_info["compression/formats/zstd/compression_level"] = PropertyInfo(Variant::INT, "compression/formats/zstd/compression_level", PROPERTY_HINT_RANGE, "1,22,1");
	GLOBAL_DEF("compression/formats/zstd/window_log_size", 27);
	custom_prop_info["compression/formats/zstd/window_log_size"] = PropertyInfo(Variant::INT, "compression/formats/zstd/window_log_size", PROPERTY_HINT_RANGE, "10,30,1");
	GLOBAL_DEF("compression/formats/zlib/compression_level", -1);
	custom_prop_info["compression/formats/zlib/compression_level"] = PropertyInfo(Variant::INT, "compression/formats/zlib/compression_level", PROPERTY_HINT_RANGE, "-1,9,1");
	GLOBAL_DEF("compression/formats/gzip/compression_level", -1);
	custom_prop_info["compression/formats/gzip/compression_level"] = PropertyInfo(Variant::INT, "compression/formats/gzip/compression_level", PROPERTY_HINT_RANGE, "-1,9,1");

	// The codecs read their parameters from here, not from the settings.
	Compression::set_parameters(
			GLOBAL_GET("compression/formats/zlib/compression_level"),
			GLOBAL_GET("compression/formats/gzip/compression_level"),
			GLOBAL_GET("compression/formats/zstd/compression_level"),
			GLOBAL_GET("compression/formats/zstd/long_distance_matching"),
			GLOBAL_GET("compression/formats/zstd/window_log_size"));

	GLOBAL_DEF("android/modules", "");

	custom_prop_info["display/window/handheld/orientation"] = PropertyInfo(Variant::STRING, "display/window/handheld/orientation", PROPERTY_HINT_ENUM, "landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor");
	custom_prop_info["rendering/threads/thread_model"] = PropertyInfo(Variant::INT, "rendering/threads/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
	custom_prop_info["physics/2d/thread_model"] = PropertyInfo(Variant::INT, "physics/2d/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
	custom_prop_info["rendering/quality/intended_usage/framebuffer_allocation"] = PropertyInfo(Variant::INT, "rendering/quality/intended_usage/framebuffer_allocation", PROPERTY_HINT_ENUM, "2D,2D Without Sampling,3D,3D Without Effects");
}

ProjectSettings::~ProjectSettings() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

Variant ProjectSettings::define(const String &p_var, const Variant &p_default, bool p_restart_if_changed) {
	if (!has_setting(p_var)) {
		set(p_var, p_default);
	}
	Variant ret = get(p_var);
	set_initial_value(p_var, p_default);
	set_builtin_order(p_var);
	set_restart_if_changed(p_var, p_restart_if_changed);
	return ret;
}

Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default, bool p_restart_if_changed) {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	FAIL_NULL_V(ps, p_default);
	return ps->define(p_var, p_default, p_restart_if_changed);
}

void ProjectSettings::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("has_setting", "name"), &ProjectSettings::has_setting);
	ClassDB::bind_method(ZV_METHOD("set_setting", "name", "value"), &ProjectSettings::set_setting);
	ClassDB::bind_method(ZV_METHOD("get_setting", "name"), &ProjectSettings::get_setting);
	ClassDB::bind_method(ZV_METHOD("set_order", "name", "position"), &ProjectSettings::set_order);
	ClassDB::bind_method(ZV_METHOD("get_order", "name"), &ProjectSettings::get_order);
	ClassDB::bind_method(ZV_METHOD("set_initial_value", "name", "value"), &ProjectSettings::set_initial_value);
	ClassDB::bind_method(ZV_METHOD("add_property_info", "hint"), &ProjectSettings::_add_property_info_bind);
	ClassDB::bind_method(ZV_METHOD("clear", "name"), &ProjectSettings::clear);
	ClassDB::bind_method(ZV_METHOD("localize_path", "path"), &ProjectSettings::localize_path);
	ClassDB::bind_method(ZV_METHOD("globalize_path", "path"), &ProjectSettings::globalize_path);
	ClassDB::bind_method(ZV_METHOD("save"), &ProjectSettings::save);
	ClassDB::bind_method(ZV_METHOD("has_feature", "feature"), &ProjectSettings::has_feature);
	ClassDB::bind_method(ZV_METHOD("property_can_revert", "name"), &ProjectSettings::property_can_revert);
	ClassDB::bind_method(ZV_METHOD("property_get_revert", "name"), &ProjectSettings::property_get_revert);
	ClassDB::bind_method(ZV_METHOD("save_custom", "file"), &ProjectSettings::_save_custom_bind);
	ClassDB::bind_method(ZV_METHOD("load_resource_pack", "pack", "replace_files"), &ProjectSettings::load_resource_pack, true);
}

