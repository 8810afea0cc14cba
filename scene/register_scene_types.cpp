/*
 * Sets up the scene layer at startup and takes its hooks and text formats down again at shutdown.
 * Registration defines project settings, creates the shared string names, registers the classes,
 * installs the hooks that link nodes with packed scenes, and last adds the text saver and loader.
 * The two format references double as the record of whether the formats were added, which both
 * functions consult.
 */
#include "scene/register_scene_types.h"

#include "core/object/class_db.h"
#include "core/config/project_settings.h"
#include "core/io/resource_register.h"
#include "core/io/resource_loader.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/joints_2d.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/node_network.h"
#include "scene/main/performance.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/world_2d.h"

namespace {

// Held here so that unregistering removes the same objects that were added.
Ref<ResourceFormatSaverText> resource_saver_text;
Ref<ResourceFormatLoaderText> resource_loader_text;

} // namespace

// Node::duplicate with instancing makes the copy of a scene root this way.
static Node *instance_scene_file(const String &p_path) {
	// A load that yields no PackedScene gives null instead of a node, so callers must check.
	Ref<PackedScene> scene = ResourceLoader::load(p_path, "PackedScene");
	return scene.is_valid() ? scene->instance() : nullptr;
}

void register_scene_types() {
	// Without project settings this step is skipped and the classes are still registered.
	if (ProjectSettings::get_singleton()) {
		GLOBAL_DEF("node/name_num_separator", 0);
		// The setting holds a position in the hint list: 0 is "None", the default, and 2 is
		// "Underscore".
		ProjectSettings::get_singleton()->set_custom_property_info("node/name_num_separator", PropertyInfo(Variant::INT, "node/name_num_separator", PROPERTY_HINT_ENUM, "None,Space,Underscore,Dash"));
		GLOBAL_DEF("node/name_casing", 0);
		ProjectSettings::get_singleton()->set_custom_property_info("node/name_casing", PropertyInfo(Variant::INT, "node/name_casing", PROPERTY_HINT_ENUM, "PascalCase,camelCase,snake_case"));
	}
	// Created before any class is registered here and freed last in unregister_scene_types, so the
	// names outlast the other teardown steps.
	SceneStringNames::create();
	Node::reset_name_counter();
	ClassDB::register_class<Node>();
	ClassDB::register_class<Node2D>();
	ClassDB::register_virtual_class<CollisionObject2D>();
	ClassDB::register_virtual_class<PhysicsBody2D>();
	ClassDB::register_class<StaticBody2D>();
	ClassDB::register_class<RigidBody2D>();
	ClassDB::register_class<KinematicBody2D>();
	ClassDB::register_class<KinematicCollision2D>();
	ClassDB::register_class<Area2D>();
	ClassDB::register_class<CollisionShape2D>();
	ClassDB::register_class<CollisionPolygon2D>();
	ClassDB::register_virtual_class<Joint2D>();
	ClassDB::register_class<PinJoint2D>();
	ClassDB::register_class<GrooveJoint2D>();
	ClassDB::register_class<DampedSpringJoint2D>();
	ClassDB::register_class<World2D>();
	register_shape_2d_types();
	ClassDB::register_class<SceneTreeTimer>();
	ClassDB::register_class<SceneTree>();
	ClassDB::register_class<Timer>();
	ClassDB::register_class<Performance>();
	ClassDB::register_class<InstancePlaceholder>();
	ClassDB::register_class<SceneState>();
	ClassDB::register_class<PackedScene>();
	ClassDB::add_resource_base_extension("scn", "PackedScene");
	Node::instance_scene_func = instance_scene_file;
	install_node_multiplayer_access();
	install_packed_scene_text_hooks();

	// At the front: text files are tried before binary ones. Node tests run
	// without the resource framework, and then no format is added.
	if (!are_resource_types_registered() || resource_loader_text.is_valid()) {
		// Only the formats are skipped; everything above has already run. A repeated call also
		// ends here while the loader is held, so the pair is not added twice.
		return;
	}
	resource_saver_text.instance();
	ResourceSaver::add_resource_format_saver(resource_saver_text, true);
	resource_loader_text.instance();
	ResourceLoader::add_resource_format_loader(resource_loader_text, true);
}

void unregister_scene_types() {
	remove_packed_scene_text_hooks();
	// Formats go in the reverse order of adding. Each is tested because registration may have
	// added none, and unref lets a later registration add them again.
	if (resource_loader_text.is_valid()) {
		ResourceLoader::remove_resource_format_loader(resource_loader_text);
		resource_loader_text.unref();
	}
	if (resource_saver_text.is_valid()) {
		ResourceSaver::remove_resource_format_saver(resource_saver_text);
		resource_saver_text.unref();
	}
	SceneStringNames::free();
}
