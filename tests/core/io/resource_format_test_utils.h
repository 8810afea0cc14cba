// Shared by the binary and text resource format tests: a resource whose
// properties are whatever was set on it (in the order they were set), a
// resource with registered properties and defaults, a project in a scratch
// folder, and a value with one of every storable type.
#pragma once

#include "core/config/project_settings.h"
#include "core/io/file_access_memory.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_register.h"
#include "core/io/resource_saver.h"
#include "core/io/variant_parser.h"
#include "core/object/class_db.h"
#include "platform/headless/os_server.h"
#include "tests/core/file_test_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace resource_test {

using namespace file_test;

// Properties are created by setting them; the list keeps their order.
class DynRes : public Resource {
	ZVCLASS(DynRes, Resource);

	Vector<StringName> order;
	Map<StringName, Variant> values;

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (!values.has(p_name)) {
			order.push_back(p_name);
		}
		values[p_name] = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		const Map<StringName, Variant>::Element *E = values.find(p_name);
		if (!E) {
			return false;
		}
		r_ret = E->get();
		return true;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		for (int i = 0; i < order.size(); i++) {
			p_list->push_back(PropertyInfo(values[order[i]].get_type(), order[i], PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR));
		}
	}

public:
	Vector<StringName> get_order() const { return order; }
};

// Registered properties: "count" (default 5) and "next" (a resource).
class DefRes : public Resource {
	ZVCLASS(DefRes, Resource);

	int count = 5;
	RES next;

protected:
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("set_count", "count"), &DefRes::set_count);
		ClassDB::bind_method(ZV_METHOD("get_count"), &DefRes::get_count);
		ClassDB::bind_method(ZV_METHOD("set_next", "next"), &DefRes::set_next);
		ClassDB::bind_method(ZV_METHOD("get_next"), &DefRes::get_next);
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "count"), "set_count", "get_count");
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::OBJECT, "next", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_next", "get_next");
	}

public:
	void set_count(int p_count) { count = p_count; }
	int get_count() const { return count; }
	void set_next(const RES &p_next) { next = p_next; }
	RES get_next() const { return next; }
};

inline Ref<DynRes> dyn(std::initializer_list<std::pair<const char *, Variant>> p_props) {
	Ref<DynRes> r;
	r.instance();
	for (const auto &kv : p_props) {
		r->set(kv.first, kv.second);
	}
	return r;
}

inline std::string text_of(const Variant &p_value) {
	String out;
	if (VariantWriter::write_to_string(p_value, out) != OK) {
		return "<unwritable>";
	}
	return U(out);
}

// One value of every type a resource file stores (objects aside), with
// reals that 32 bits hold exactly and doubles that need 64.
inline Dictionary every_value_type() {
	Dictionary d;
	d["nil"] = Variant();
	d["bool"] = true;
	d["int"] = -7;
	d["int64"] = (int64_t)3000000000LL;
	d["int_min"] = (int64_t)INT64_MIN;
	d["real"] = 0.5;
	d["double"] = 0.1;
	d["string"] = String::utf8("h\xc3\xa9llo \"q\" \\ \n end");
	d["empty_string"] = String();
	d["vector2"] = Vector2(1.5, -2);
	d["rect2"] = Rect2(1, 2, 3, 4);
	d["vector3"] = Vector3(1, 2, 3);
	Transform2D t2;
	t2.elements[0] = Vector2(1, 2);
	t2.elements[1] = Vector2(3, 4);
	t2.elements[2] = Vector2(5, 6);
	d["transform2d"] = t2;
	d["plane"] = Plane(Vector3(0, 1, 0), 2.5);
	Quat q;
	q.x = 0.25;
	q.y = 0.5;
	q.z = 0.75;
	q.w = 1;
	d["quat"] = q;
	d["aabb"] = AABB(Vector3(1, 2, 3), Vector3(4, 5, 6));
	Basis b(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	d["basis"] = b;
	Transform t;
	t.basis = b;
	t.origin = Vector3(10, 11, 12);
	d["transform"] = t;
	d["color"] = Color(0.25, 0.5, 0.75, 1);
	d["node_path"] = NodePath("/root/a/b:c:d");
	d["rel_node_path"] = NodePath("../x");
	Array a;
	a.push_back(1);
	a.push_back("two");
	Array inner;
	inner.push_back(Vector2(3, 4));
	a.push_back(inner);
	d["array"] = a;
	Dictionary dd;
	dd["k"] = 1;
	dd[2] = "v";
	d["dictionary"] = dd;
	PoolVector<uint8_t> bytes;
	for (int i = 0; i < 5; i++) {
		bytes.push_back((uint8_t)(i * 50));
	}
	d["bytes"] = bytes;
	PoolVector<int> ints;
	ints.push_back(-1);
	ints.push_back(1 << 30);
	d["ints"] = ints;
	PoolVector<real_t> reals;
	reals.push_back(0.5);
	reals.push_back(-1e10);
	d["reals"] = reals;
	PoolVector<String> strings;
	strings.push_back("a");
	strings.push_back(String::utf8("\xc3\xa9\t\""));
	d["strings"] = strings;
	PoolVector<Vector2> v2s;
	v2s.push_back(Vector2(1, 2));
	d["vector2s"] = v2s;
	PoolVector<Vector3> v3s;
	v3s.push_back(Vector3(1, 2, 3));
	v3s.push_back(Vector3(-4, 5, 6));
	d["vector3s"] = v3s;
	PoolVector<Color> colors;
	colors.push_back(Color(1, 0, 0, 0.5));
	d["colors"] = colors;
	d["empty_bytes"] = PoolVector<uint8_t>();
	return d;
}

// A project in a scratch folder, with the resource framework up.
class ResourceFormatFixture : public testing::Test {
protected:
	OS_Server os;
	TempDir dir;
	ProjectSettings *ps = nullptr;

	void SetUp() override {
		install_unix_access();
		FileAccess::set_backup_save(false);
		register_resource_types();
		ClassDB::register_class<DynRes>();
		ClassDB::register_class<DefRes>();
		ps = znew(ProjectSettings);
		write_raw(dir / "project.zarvo", "config_version=4\n");
		ASSERT_EQ(ps->setup(S(dir.path()), ""), OK);
		ResourceLoader::set_abort_on_missing_resources(true);
	}
	void TearDown() override {
		ResourceLoader::set_abort_on_missing_resources(true);
		FileAccess::set_backup_save(false);
		EXPECT_EQ(ResourceLoader::get_loading_count(), 0);
		unregister_resource_types();
		zdelete(ps);
		PathRoots::reset();
	}
	std::string host(const std::string &p_rel) const { return dir / p_rel; }
};

// An open file holding p_bytes, kept in memory (sweeps over thousands of
// damaged copies stay off the disk).
inline FileAccess *memory_file(const std::string &p_bytes) {
	FileAccessMemory::set_file("res://mem.bin", (const uint8_t *)p_bytes.data(), (int)p_bytes.size());
	FileAccessMemory *f = znew(FileAccessMemory);
	if (f->_open("res://mem.bin", FileAccess::READ) != OK) {
		zdelete(f);
		return nullptr;
	}
	return f;
}

// Saves with the process's file size limited to p_limit bytes, so writes
// past it fail as on a full disk (SIGXFSZ ignored for the call).
inline Error save_on_full_disk(const String &p_path, const RES &p_res, uint32_t p_flags, rlim_t p_limit) {
	struct rlimit old_limit;
	if (getrlimit(RLIMIT_FSIZE, &old_limit) != 0) {
		return FAILED;
	}
	void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit limit = old_limit;
	limit.rlim_cur = p_limit;
	Error err = FAILED;
	if (setrlimit(RLIMIT_FSIZE, &limit) == 0) {
		err = ResourceSaver::save(p_path, p_res, p_flags);
		setrlimit(RLIMIT_FSIZE, &old_limit);
	}
	signal(SIGXFSZ, old_handler);
	return err;
}

// Silences condition reports for a scope (damaged-input sweeps print
// thousands).
struct QuietReports {
	QuietReports() { _err_error_exists_suppress++; }
	~QuietReports() { _err_error_exists_suppress--; }
};

// Every property of p_expected is on p_actual with the same value text.
inline void expect_same_properties(const RES &p_expected, const RES &p_actual) {
	ASSERT_TRUE(p_actual.is_valid());
	EXPECT_EQ(p_expected->get_class(), p_actual->get_class());
	List<PropertyInfo> plist;
	p_expected->get_property_list(&plist);
	for (const PropertyInfo &pi : plist) {
		if (!(pi.usage & PROPERTY_USAGE_STORAGE) || pi.name == "script") {
			continue;
		}
		Variant e = p_expected->get(pi.name);
		Variant a = p_actual->get(pi.name);
		SCOPED_TRACE(U(pi.name));
		EXPECT_EQ(e.get_type(), a.get_type());
		if (e.get_type() == Variant::OBJECT) {
			continue;
		}
		EXPECT_EQ(text_of(e), text_of(a));
		// The text has six digits; the bits must match too.
		if (e.get_type() != Variant::DICTIONARY) {
			EXPECT_TRUE(e.hash_compare(a)) << text_of(a);
		}
	}
}

} // namespace resource_test
