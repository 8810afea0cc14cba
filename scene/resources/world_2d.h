// World2D: the physics space a viewport's 2D nodes share. The space is made
// active at once; its default area already carries the default gravity and
// damping settings. Scripts query it through direct_space_state.
#pragma once

#include "core/io/resource.h"

class Physics2DDirectSpaceState;

class World2D : public Resource {
	ZVCLASS(World2D, Resource);

	RID space;

protected:
	static void _bind_methods();

public:
	RID get_space() const { return space; }
	// Null while the space steps.
	Physics2DDirectSpaceState *get_direct_space_state();

	World2D();
	~World2D() override;
};
