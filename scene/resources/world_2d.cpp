/*
 * Gives each World2D a physics space of its own, created with the resource and freed with it;
 * without a physics server the RID stays empty and no direct state can be had.
 */
#include "scene/resources/world_2d.h"

#include "core/object/class_db.h"
#include "servers/physics_2d_direct_state.h"
#include "servers/physics_2d_server.h"

World2D::World2D() {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (ps) {
		space = ps->space_create();
		ps->space_set_active(space, true);
	}
}

World2D::~World2D() {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (ps && space.is_valid()) {
		ps->free(space);
	}
}

Physics2DDirectSpaceState *World2D::get_direct_space_state() {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	FAIL_COND_V_MSG(!ps, nullptr, "There is no 2D physics server.");
	return ps->space_get_direct_state(space);
}

void World2D::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_space"), &World2D::get_space);
	ClassDB::bind_method(ZV_METHOD("get_direct_space_state"), &World2D::get_direct_space_state);
	// With no setter and a usage of 0, this property and the next can be read by scripts but are
	// not stored with the resource.
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::_RID, "space", PROPERTY_HINT_NONE, "", 0), "", "get_space");
	ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::OBJECT, "direct_space_state", PROPERTY_HINT_RESOURCE_TYPE, "Physics2DDirectSpaceState", 0),
			"", "get_direct_space_state");
}
