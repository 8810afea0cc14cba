#include "main/fleet_services.h"

#include "core/io/ip_address.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "main/health_server.h"
#include "main/server_figures.h"

#include <atomic>

static FleetOptions fleet_options;
static HealthServer *health = nullptr;
static std::atomic<bool> stopping{ false };
static uint64_t last_frame_usec = 0;
static uint64_t next_stats_usec = 0;

FleetOptions &FleetServices::options() {
	return fleet_options;
}

static ServerFigures gather_now() {
	return ServerStats::gather(OS::get_singleton()->get_ticks_usec());
}

static HealthView current_view() {
	HealthView view;
	view.gather = gather_now;
	if (stopping.load()) {
		view.healthy = false;
		view.reason = "stopping";
	} else if (last_frame_usec > FleetServices::STUCK_FRAME_USEC) {
		view.healthy = false;
		view.reason = "frame stuck";
	}
	return view;
}

static bool start_health(uint64_t p_now_usec) {
	OS *os = OS::get_singleton();
	const IPAddress bind_address(fleet_options.health_bind);
	health = znew(HealthServer);
	if (!bind_address.is_valid() || health->listen((uint16_t)fleet_options.health_port, bind_address) != OK) {
		os->printerr("Could not listen for health checks on %s:%d.\n", fleet_options.health_bind.utf8().get_data(), fleet_options.health_port);
		zdelete(health);
		health = nullptr;
		return false;
	}
	os->print("Health endpoint listening on %s:%d.\n", fleet_options.health_bind.utf8().get_data(), (int)health->get_local_port());
	return true;
}

bool FleetServices::start(uint64_t p_now_usec) {
	stopping.store(false);
	last_frame_usec = 0;
	const bool wanted = fleet_options.health_port >= 0 || fleet_options.print_stats_usec > 0;
	if (!wanted) {
		return true;
	}
	ServerStats::start();
	if (fleet_options.health_port >= 0 && !start_health(p_now_usec)) {
		ServerStats::stop();
		return false;
	}
	next_stats_usec = p_now_usec + fleet_options.print_stats_usec;
	active = true;
	return true;
}

void FleetServices::frame(uint64_t p_frame_usec, uint64_t p_now_usec) {
	last_frame_usec = p_frame_usec;
	ServerStats::record_frame(p_frame_usec, p_now_usec);
	if (health) {
		health->poll(current_view(), p_now_usec);
	}
	if (fleet_options.print_stats_usec > 0 && p_now_usec >= next_stats_usec) {
		next_stats_usec = p_now_usec + fleet_options.print_stats_usec;
		OS::get_singleton()->print("%s\n", ServerStats::gather(p_now_usec).to_line().utf8().get_data());
	}
}

void FleetServices::begin_stop() {
	stopping.store(true);
}

bool FleetServices::is_stopping() {
	return stopping.load();
}

uint16_t FleetServices::get_health_port() {
	return health ? health->get_local_port() : 0;
}

void FleetServices::cleanup() {
	if (health) {
		zdelete(health);
		health = nullptr;
	}
	ServerStats::stop();
	active = false;
	fleet_options = FleetOptions();
}
