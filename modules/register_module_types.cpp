/*
 * Starts the script language first, then ENet, and shuts them down in reverse order.
 */
#include "modules/register_module_types.h"

#include "modules/enet/register_types.h"
#include "modules/zvscript/register_types.h"

void register_module_types() {
	register_zvscript_types();
	register_enet_types();
}

void unregister_module_types() {
	unregister_enet_types();
	unregister_zvscript_types();
}
