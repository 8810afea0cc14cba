/*
 * Brings the resource framework up and takes it down again. Start-up registers the classes, adds
 * the binary saver, the binary loader and the importer to the lists of ResourceSaver and
 * ResourceLoader, and creates the two objects offered to the engine by name. Shutdown deletes
 * those objects, removes the formats in the opposite order to their adding, and finally clears the
 * remaps and the cache. One flag ties both calls together, so each does nothing when its work is
 * already done.
 */
#include "core/io/resource_register.h"

#include "core/object/class_db.h"
#include "core/config/engine.h"
#include "core/io/resource_bind.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_importer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

namespace {

bool resource_types_registered = false;
// Removal takes the same reference that was added, so all three are kept from start-up to
// shutdown.
Ref<ResourceFormatImporter> resource_format_importer;
Ref<ResourceFormatSaverBinary> resource_saver_binary;
Ref<ResourceFormatLoaderBinary> resource_loader_binary;
_ResourceLoader *resource_loader_singleton = nullptr;
_ResourceSaver *resource_saver_singleton = nullptr;

} // namespace

void register_resource_types() {
	if (resource_types_registered) {
		return;
	}
	resource_types_registered = true;

	ClassDB::register_class<Resource>();
	ClassDB::register_virtual_class<ResourceInteractiveLoader>();
	ClassDB::register_class<ResourceFormatLoader>();
	ClassDB::register_class<ResourceFormatSaver>();
	ClassDB::register_class<ResourceFormatImporter>();
	ClassDB::register_class<_ResourceLoader>();
	ClassDB::register_class<_ResourceSaver>();

	ClassDB::add_resource_base_extension("res", "Resource");

	// Formats registered before the import redirector are tried before it.
	resource_saver_binary.instance();
	ResourceSaver::add_resource_format_saver(resource_saver_binary);
	resource_loader_binary.instance();
	ResourceLoader::add_resource_format_loader(resource_loader_binary);

	resource_format_importer.instance();
	ResourceLoader::add_resource_format_loader(resource_format_importer);

	resource_loader_singleton = znew(_ResourceLoader);
	resource_saver_singleton = znew(_ResourceSaver);
	// Without an Engine the two objects still exist and are deleted at shutdown; they are just not
	// published by name.
	if (Engine::get_singleton()) {
		Engine::get_singleton()->add_singleton(Engine::Singleton("ResourceLoader", resource_loader_singleton));
		Engine::get_singleton()->add_singleton(Engine::Singleton("ResourceSaver", resource_saver_singleton));
	}
}

bool are_resource_types_registered() {
	return resource_types_registered;
}

void unregister_resource_types() {
	if (!resource_types_registered) {
		return;
	}
	// Cleared so that a later register_resource_types() runs in full again.
	resource_types_registered = false;

	zdelete(resource_loader_singleton);
	resource_loader_singleton = nullptr;
	zdelete(resource_saver_singleton);
	resource_saver_singleton = nullptr;

	ResourceLoader::remove_resource_format_loader(resource_format_importer);
	resource_format_importer.unref();
	ResourceLoader::remove_resource_format_loader(resource_loader_binary);
	resource_loader_binary.unref();
	ResourceSaver::remove_resource_format_saver(resource_saver_binary);
	resource_saver_binary.unref();

	ResourceLoader::clear_translation_remaps();
	ResourceLoader::clear_path_remaps();
	ResourceCache::clear();
}
