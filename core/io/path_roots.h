// PathRoots: the two folders the path domains map to, res:// (the project
// folder) and user:// (derived from the project name), kept in one small
// place that file and directory access and the OS layer read.
//
// The project settings own these values. Until they exist nothing sets the
// resource path, and res:// paths stay unmapped; once the project is found,
// the settings code pushes the resource path and the three user-folder
// settings here ("application/config/name",
// "application/config/use_custom_user_dir",
// "application/config/custom_user_dir_name"), again whenever one of those
// settings changes, so user:// moves with them. Every value is read and written
// under one lock, so loader threads may map paths while start-up sets them.
#pragma once

#include "core/string/string.h"

class PathRoots {
public:
	// The host folder res:// denotes, without a trailing "/". Setting it (even
	// to "") turns res:// mapping on: an empty resource path maps res:// to
	// the process's working directory.
	static void set_resource_path(const String &p_path);
	static String get_resource_path();
	static bool has_resource_path();

	// Inputs of the user-data folder rules (see OS::get_user_data_dir).
	static void set_application_name(const String &p_name);
	static String get_application_name();
	static void set_use_custom_user_dir(bool p_enable);
	static bool is_using_custom_user_dir();
	static void set_custom_user_dir_name(const String &p_name);
	static String get_custom_user_dir_name();

	// Back to the state before any project: res:// unmapped, no name. The
	// strings are released, so tests that count live blocks can call this.
	static void reset();
};
