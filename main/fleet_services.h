// FleetServices: what a server run by a fleet manager adds to the frame
// loop, each part off unless its option asks for it: the health endpoint
// (--health-port), the stats line (--print-stats), the fleet manager's
// sidecar calls (--agones, agones_client.h). All of it runs between
// frames on the main thread; with everything off a frame pays one test of
// `active`.
#pragma once

#include "core/error/error_list.h"
#include "core/string/string.h"
#include "core/typedefs.h"

class AgonesClient;

struct FleetOptions {
	int health_port = -1; // -1: no endpoint.
	String health_bind = "127.0.0.1";
	uint64_t print_stats_usec = 0; // 0: no stats line.
	bool agones = false; // Calls to the fleet manager's sidecar.
};

class FleetServices {
public:
	// A frame longer than this makes /healthz answer 503 until a shorter one.
	static constexpr uint64_t STUCK_FRAME_USEC = 5000000;

	static inline bool active = false;

	// The command line's choices; setup starts them afresh.
	static FleetOptions &options();
	// Opens what the options ask for; false (after its message) when the
	// endpoint cannot listen.
	static bool start(uint64_t p_now_usec);
	// Once per frame, after it: p_frame_usec is how long it ran.
	static void frame(uint64_t p_frame_usec, uint64_t p_now_usec);
	// The process is stopping: health turns to 503 from now on.
	static void begin_stop();
	static bool is_stopping();
	// Ends what start opened; a pending shutdown call to the sidecar gets a
	// bounded wait here, since no frame is left to block.
	static void cleanup();

	// The "Agones" script singleton; registered before the script languages
	// start so that they see it among the globals.
	static void register_types();
	static void unregister_types();
	// A call a script asks for: ERR_UNCONFIGURED without --agones.
	[[nodiscard]] static Error agones_call(int p_call);
	// The port the endpoint listens on (useful with --health-port 0); 0 without one.
	static uint16_t get_health_port();
};
