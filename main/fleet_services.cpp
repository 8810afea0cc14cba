/*
 * Keeps the state of the fleet extras in file statics and works on it once per frame. The options
 * are filled in first, then start() opens what they ask for, frame() runs after each frame, and
 * cleanup() closes everything and puts the options back to their defaults. The null pointers
 * `health` and `agones` mark a part that is off, so later code tests them instead of the options.
 * begin_stop() only raises a flag, which the next health poll turns into a 503.
 */
#include "main/fleet_services.h"

#include "core/io/ip_address.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/config/engine.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/object/class_db.h"
#include "main/agones_client.h"
#include "main/health_server.h"
#include "scene/main/scene_tree.h"
#include "main/server_figures.h"

#include <atomic>

static FleetOptions fleet_options;
static HealthServer *health = nullptr;
static std::atomic<bool> stopping{ false };
// The length of the last frame, not a point in time; next_stats_usec below is a point in time.
static uint64_t last_frame_usec = 0;
static uint64_t next_stats_usec = 0;
static AgonesClient *agones = nullptr;
static Agones *agones_singleton = nullptr;

// At most this long after the loop to tell the sidecar the server is gone.
static constexpr uint64_t SHUTDOWN_WAIT_USEC = 2000000;

FleetOptions &FleetServices::options() {
	return fleet_options;
}

// HealthView::gather is a bare function pointer without arguments, so the clock has to be read
// here.
static ServerFigures gather_now() {
	return ServerStats::gather(OS::get_singleton()->get_ticks_usec());
}

// Stopping wins over a long frame. A frame of 6000000 usec exceeds the limit of 5000000 and gives
// "frame stuck"; a following one of 16000 makes the view healthy again.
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
	// Text that is neither an address nor a wildcard fails here before listen() is tried.
	if ((!bind_address.is_valid() && !bind_address.is_wildcard()) || health->listen((uint16_t)fleet_options.health_port, bind_address) != OK) {
		os->printerr("Could not listen for health checks on %s:%d.\n", fleet_options.health_bind.utf8().get_data(), fleet_options.health_port);
		zdelete(health);
		health = nullptr;
		return false;
	}
	// Prints the port actually bound, since with port 0 the system chooses one.
	os->print("Health endpoint listening on %s:%d.\n", fleet_options.health_bind.utf8().get_data(), (int)health->get_local_port());
	return true;
}

static void start_agones() {
	OS *os = OS::get_singleton();
	agones = znew(AgonesClient);
	if (os->has_environment("AGONES_SDK_HTTP_PORT")) {
		const String text = os->get_environment("AGONES_SDK_HTTP_PORT");
		// The length limit keeps the conversion far from overflow, and the range test does the
		// rest: "808080" has six characters but is above 65535, so the default port stays.
		const int64_t port = (text.is_valid_integer() && text.length() <= 6) ? text.to_int64() : 0;
		if (port >= 1 && port <= 65535) {
			agones->set_port((int)port);
		} else {
			os->printerr("AGONES_SDK_HTTP_PORT '%s' is not a port; using %d.\n", text.utf8().get_data(), AgonesClient::DEFAULT_PORT);
		}
	}
}

// Ready once the main scene is in the tree and, when the game has a network
// peer, once that peer is up (a server peer is then listening).
static bool game_is_ready() {
	SceneTree *tree = SceneTree::get_singleton();
	if (!tree || !tree->get_current_scene()) {
		return false;
	}
	if (!tree->has_network_peer()) {
		return true;
	}
	Ref<NetworkedMultiplayerPeer> peer = tree->get_network_peer();
	return peer.is_valid() && peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED;
}

bool FleetServices::start(uint64_t p_now_usec) {
	stopping.store(false);
	last_frame_usec = 0;
	if (fleet_options.agones) {
		start_agones();
	}
	// With nothing wanted, `active` stays false and no figures are collected.
	const bool wanted = fleet_options.health_port >= 0 || fleet_options.print_stats_usec > 0 || fleet_options.agones;
	if (!wanted) {
		return true;
	}
	ServerStats::start();
	if (fleet_options.health_port >= 0 && !start_health(p_now_usec)) {
		ServerStats::stop();
		return false;
	}
	// The first stats line comes one full interval after the start.
	next_stats_usec = p_now_usec + fleet_options.print_stats_usec;
	active = true;
	return true;
}

void FleetServices::frame(uint64_t p_frame_usec, uint64_t p_now_usec) {
	last_frame_usec = p_frame_usec;
	// Recorded before the poll below, so a /metrics answer already counts this frame.
	ServerStats::record_frame(p_frame_usec, p_now_usec);
	if (health) {
		health->poll(current_view(), p_now_usec);
	}
	if (agones) {
		if (!agones->is_delivered(AgonesClient::CALL_READY) && !agones->is_pending(AgonesClient::CALL_READY) && game_is_ready()) {
			agones->request_call(AgonesClient::CALL_READY);
		}
		agones->poll(p_now_usec, true);
	}
	if (fleet_options.print_stats_usec > 0 && p_now_usec >= next_stats_usec) {
		// Counted from now, not from the missed due time: with a 10 s interval due at 20 s, a
		// frame ending at 23 s prints one line and the next is due at 33 s, with no burst to catch
		// up.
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

// The exchange under way finishes first, then the shutdown call is made;
// a sidecar that is not there costs at most SHUTDOWN_WAIT_USEC.
static void send_shutdown() {
	OS *os = OS::get_singleton();
	agones->request_call(AgonesClient::CALL_SHUTDOWN);
	const uint64_t deadline = os->get_ticks_usec() + SHUTDOWN_WAIT_USEC;
	while (!agones->is_delivered(AgonesClient::CALL_SHUTDOWN)) {
		const uint64_t now = os->get_ticks_usec();
		if (now >= deadline) {
			break;
		}
		agones->poll(now, false);
		// The sleep keeps the wait from spinning at full load while the exchange moves on.
		os->delay_usec(1000);
	}
}

// OK means the call was queued, not that the sidecar received it. The number is cast unchecked, so
// it must be one of the values of AgonesClient::Call.
Error FleetServices::agones_call(int p_call) {
	if (!agones) {
		return ERR_UNCONFIGURED;
	}
	agones->request_call((AgonesClient::Call)p_call);
	return OK;
}

void FleetServices::register_types() {
	ClassDB::register_class<Agones>();
	if (!agones_singleton) {
		agones_singleton = znew(Agones);
	}
	Engine *engine = Engine::get_singleton();
	if (engine && !engine->has_singleton("Agones")) {
		engine->add_singleton(Engine::Singleton("Agones", agones_singleton));
	}
}

void FleetServices::unregister_types() {
	if (Engine *engine = Engine::get_singleton()) {
		// The engine was given the bare pointer, so its entry goes before the object is deleted.
		engine->remove_singleton("Agones");
	}
	if (agones_singleton) {
		zdelete(agones_singleton);
		agones_singleton = nullptr;
	}
}

// The sidecar is told first, and /healthz is not polled during that wait.
void FleetServices::cleanup() {
	if (agones) {
		send_shutdown();
		zdelete(agones);
		agones = nullptr;
	}
	if (health) {
		zdelete(health);
		health = nullptr;
	}
	ServerStats::stop();
	active = false;
	fleet_options = FleetOptions();
}
