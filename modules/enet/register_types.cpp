/*
 * Starts the ENet library and registers the multiplayer peer class; enet_ok records success, so a
 * repeated start does nothing and shutdown follows a successful start only.
 */
#include "modules/enet/register_types.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "modules/enet/networked_multiplayer_enet.h"

namespace {

bool enet_ok = false;

} // namespace

void register_enet_types() {
	if (enet_ok) {
		return;
	}
	if (enet_initialize() != 0) {
		PRINT_ERR("ENet initialization failure");
		return;
	}
	enet_ok = true;
	ClassDB::register_class<NetworkedMultiplayerENet>();
}

void unregister_enet_types() {
	if (enet_ok) {
		enet_deinitialize();
		enet_ok = false;
	}
}
