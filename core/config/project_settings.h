// ProjectSettings: every project setting by its slash-separated name, with
// the default each piece of code gives it (GLOBAL_DEF), per-feature variants
// ("name.Server" replaces "name" on this platform) and the project file in
// its text (project.zarvo) and binary (project.binary) forms. setup() also
// fixes the folder res:// maps to. Every read and write holds the mutex, so
// loader threads may read settings while the main thread works.
#pragma once

#include "core/containers/map.h"
#include "core/object/object.h"
#include "core/os/mutex.h"
#include "core/containers/set.h"

class ProjectSettings : public Object {
	ZVCLASS(ProjectSettings, Object);

public:
	// Settings first seen by a plain write are ordered after every setting
	// that code defined.
	static constexpr int NO_BUILTIN_ORDER_BASE = 1 << 16;
	static constexpr int CONFIG_VERSION = 4;

	struct VariantContainer {
		int order = 0;
		bool persist = false;
		Variant variant;
		Variant initial;
		bool hide_from_editor = false;
		bool overridden = false;
		bool restart_if_changed = false;

		VariantContainer() {}
		VariantContainer(const Variant &p_variant, int p_order, bool p_persist = false) :
				order(p_order), persist(p_persist), variant(p_variant) {}
	};

protected:
	mutable Mutex mutex;
	Map<StringName, VariantContainer> props;
	int last_order = NO_BUILTIN_ORDER_BASE;
	int last_builtin_order = 0;
	String resource_path;
	Map<StringName, PropertyInfo> custom_prop_info;
	Map<StringName, StringName> feature_overrides;
	Set<String> custom_features;
	bool disable_feature_overrides = false;
	bool using_datapack = false;
	List<String> input_presets;

	static ProjectSettings *singleton;

	bool _set(const StringName &p_name, const Variant &p_value);
	void _store(const StringName &p_name, const Variant &p_value);
	void _push_user_folder_settings() const;
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	[[nodiscard]] Error _load_settings_text(const String &p_path);
	[[nodiscard]] Error _load_settings_binary(const String &p_path);
	[[nodiscard]] Error _load_settings_text_or_binary(const String &p_text_path, const String &p_bin_path);
	[[nodiscard]] Error _save_settings_text(const String &p_file, const Map<String, List<String>> &p_props, const Map<String, Variant> &p_custom, const String &p_custom_features);
	[[nodiscard]] Error _save_settings_binary(const String &p_file, const Map<String, List<String>> &p_props, const Map<String, Variant> &p_custom, const String &p_custom_features);
	[[nodiscard]] Error _setup(const String &p_path, const String &p_main_pack, bool p_upwards);
	void _set_resource_path(const String &p_path);

	// Script-facing forms.
	void _add_property_info_bind(const Dictionary &p_info);
	[[nodiscard]] Error _save_custom_bind(const String &p_file);

	static void _bind_methods();

public:
	static ProjectSettings *get_singleton() { return singleton; }

	// Whether the platform or the project's custom features include p_feature.
	bool has_feature(const String &p_feature) const;

	void set_setting(const String &p_setting, const Variant &p_value) { set(p_setting, p_value); }
	Variant get_setting(const String &p_setting) const { return get(p_setting); }
	bool has_setting(const String &p_var) const;
	void clear(const String &p_name);
	int get_order(const String &p_name) const;
	void set_order(const String &p_name, int p_order);
	void set_builtin_order(const String &p_name);
	void set_initial_value(const String &p_name, const Variant &p_value);
	void set_restart_if_changed(const String &p_name, bool p_restart);
	bool property_can_revert(const String &p_name);
	Variant property_get_revert(const String &p_name);
	void set_custom_property_info(const String &p_prop, const PropertyInfo &p_info);
	// Marks a setting so that later plain writes leave it alone.
	void set_overridden(const String &p_name, bool p_overridden);
	void set_hide_from_editor(const String &p_name, bool p_hide);

	String get_resource_path() const;
	String localize_path(const String &p_path) const;
	String globalize_path(const String &p_path) const;

	[[nodiscard]] Error setup(const String &p_path, const String &p_main_pack, bool p_upwards = false);
	// Loads a text settings file over the current settings (override files).
	[[nodiscard]] Error load_text_overrides(const String &p_path) { return _load_settings_text(p_path); }

	[[nodiscard]] Error save();
	[[nodiscard]] Error save_custom(const String &p_path = "", const Map<String, Variant> &p_custom = Map<String, Variant>(), const Vector<String> &p_custom_features = Vector<String>(), bool p_merge_with_current = true);

	// Mounts a pack (replacing packed files of the same path unless told
	// not to); false when packs are unavailable or the file is no pack.
	bool load_resource_pack(const String &p_pack, bool p_replace_files = true);

	bool is_using_datapack() const { return using_datapack; }
	void set_using_datapack(bool p_using) { using_datapack = p_using; }

	// Defines p_var with its default (see GLOBAL_DEF) and returns the effective value.
	Variant define(const String &p_var, const Variant &p_default, bool p_restart_if_changed = false);

	ProjectSettings();
	~ProjectSettings();
};

// Defines a setting with its default the first time code asks for it, and
// returns the effective value (a feature variant applies).
Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default, bool p_restart_if_changed = false);
#define GLOBAL_DEF(m_var, m_value) _GLOBAL_DEF(m_var, m_value)
#define GLOBAL_DEF_RST(m_var, m_value) _GLOBAL_DEF(m_var, m_value, true)
#define GLOBAL_GET(m_var) ProjectSettings::get_singleton()->get(m_var)
