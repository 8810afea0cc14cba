/*
 * Registers the script classes, then the language object, then the loader and saver of script
 * files. script_language_zv doubles as the started flag: a second start returns early, and so does
 * a shutdown without a start.
 */
#include "modules/zvscript/register_types.h"

#include "core/object/class_db.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_resource_format.h"

namespace {

ZVScriptLanguage *script_language_zv = nullptr;
Ref<ResourceFormatLoaderZVScript> resource_loader_zv;
Ref<ResourceFormatSaverZVScript> resource_saver_zv;

} // namespace

void register_zvscript_types() {
	if (script_language_zv) {
		return;
	}
	ClassDB::register_class<ZVScript>();
	ClassDB::register_class<ZVScriptNativeClass>();
	ClassDB::register_class<ZVScriptFunctionState>();
	ClassDB::register_class<ResourceFormatLoaderZVScript>();
	ClassDB::register_class<ResourceFormatSaverZVScript>();

	script_language_zv = znew(ZVScriptLanguage);
	ScriptServer::register_language(script_language_zv);

	resource_loader_zv.instance();
	ResourceLoader::add_resource_format_loader(resource_loader_zv);
	resource_saver_zv.instance();
	ResourceSaver::add_resource_format_saver(resource_saver_zv);
}

void unregister_zvscript_types() {
	if (!script_language_zv) {
		return;
	}
	// The language leaves the ScriptServer before its loader and saver go, and is deleted last;
	// the reset to null lets register_zvscript_types() run again.
	ScriptServer::unregister_language(script_language_zv);
	ResourceLoader::remove_resource_format_loader(resource_loader_zv);
	resource_loader_zv.unref();
	ResourceSaver::remove_resource_format_saver(resource_saver_zv);
	resource_saver_zv.unref();
	zdelete(script_language_zv);
	script_language_zv = nullptr;
}
