#include "core/io/path_roots.h"

#include "core/os/mutex.h"

namespace {

struct Roots {
	BinaryMutex mutex;
	bool has_resource_path = false;
	String resource_path;
	String application_name;
	bool use_custom_user_dir = false;
	String custom_user_dir_name;
};

// Built on first use: other static initialisers may map paths.
Roots &roots() {
	// The language runs this initialisation once even when threads race to it.
	static Roots r;
	return r;
}

} // namespace

void PathRoots::set_resource_path(const String &p_path) {
	Roots &r = roots();
	BinaryMutexLock lock(r.mutex);
	r.resource_path = p_path;
	// Kept apart from the string because an empty path is a valid setting.
	r.has_resource_path = true;
}

String PathRoots::get_resource_path() {
	Roots &r = roots();
	BinaryMutexLock lock(r.mutex);
	return r.resource_path;
}

bool PathRoots::has_resource_path() {
	Roots &r = roots();
	BinaryMutexLock lock(r.mutex);
	return r.has_resource_path;
}

void PathRoots::set_application_name(const String &p_name) {
	Roots &r = roots();
	BinaryMutexLock lock(r.mutex);
	r.application_name = p_name;
}

String PathRoots::get_application_name() {
	Roots &r = roots();
	BinaryMutexLock lock(r.mutex);
	return r.application_name;
}

void PathRoots::set_use_custom_user_dir(bool p_enable) {
	Roots &r = roots();
	BinaryMutexLock lock(r.mutex);
	r.use_custom_user_dir = p_enable;
}

bool PathRoots::is_using_custom_user_dir() {
	Roots &r = roots();
	BinaryMutexLock lock(r.mutex);
	return r.use_custom_user_dir;
}

void PathRoots::set_custom_user_dir_name(const String &p_name) {
	Roots &r = roots();
	BinaryMutexLock lock(r.mutex);
	r.custom_user_dir_name = p_name;
}

String PathRoots::get_custom_user_dir_name() {
	Roots &r = roots();
	BinaryMutexLock lock(r.mutex);
	return r.custom_user_dir_name;
}

void PathRoots::reset() {
	Roots &r = roots();
	// One lock covers all the fields, so no getter can run halfway through.
	BinaryMutexLock lock(r.mutex);
	r.has_resource_path = false;
	r.resource_path = String();
	r.application_name = String();
	r.use_custom_user_dir = false;
	r.custom_user_dir_name = String();
}
