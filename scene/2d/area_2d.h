// Area2D: a region that reports the bodies and areas overlapping it. The
// server reports each shape pair that starts or stops overlapping; the node
// counts them per object and emits body_entered/area_entered when the first
// shape of an object comes in and the *_exited signal when its last leaves.
#pragma once

#include "scene/2d/collision_object_2d.h"

#include <map>

class Area2D : public CollisionObject2D {
	ZVCLASS(Area2D, CollisionObject2D);

	bool monitoring = true;
	bool monitorable = true;
	// Overlapping objects by instance id: the number of shape pairs.
	std::map<ObjectID, int> bodies;
	std::map<ObjectID, int> areas;

	void _inout(std::map<ObjectID, int> &r_map, int p_status, ObjectID p_id, const char *p_entered, const char *p_exited);
	void _set_callbacks(bool p_on);
	void _clear_monitoring();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Called by the server during its query flush.
	void _body_inout(int p_status, RID p_body, int64_t p_instance, int p_body_shape, int p_area_shape);
	void _area_inout(int p_status, RID p_area, int64_t p_instance, int p_other_shape, int p_area_shape);

	void set_monitoring(bool p_enable);
	bool is_monitoring() const { return monitoring; }
	void set_monitorable(bool p_enable);
	bool is_monitorable() const { return monitorable; }
	Array get_overlapping_bodies() const;
	Array get_overlapping_areas() const;
	bool overlaps_body(Node *p_body) const;
	bool overlaps_area(Node *p_area) const;

	Area2D();
};
