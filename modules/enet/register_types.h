/*
 * Start-up and shutdown entry points of the ENet module, a pair.
 */
#pragma once

void register_enet_types();
void unregister_enet_types();
