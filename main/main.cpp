#include "main/main.h"

#include "core/config/engine.h"
#include "core/error/error_macros.h"
#include "core/os/input_map.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/io/ip.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/resource_register.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/object/script_debugger.h"
#include "core/object/script_language.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/containers/pool_vector.h"
#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "core/os/register_input_types.h"
#include "core/string/string_name.h"
#include "core/bind/core_singletons.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "main/input_state.h"
#include "modules/register_module_types.h"
#include "scene/debugger/script_debugger_local.h"
#include "scene/debugger/script_debugger_remote.h"
#include "scene/main/node.h"
#include "scene/main/performance.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/packed_scene.h"
#include "scene/register_scene_types.h"
#include "servers/server_singletons.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_2d_server_factory.h"
#include "main/main_timer_sync.h"
#include "main/fleet_services.h"
#include "main/remote_fs_handshake.h"

#include "core/log/json_logger.h"

#include <cstdio>

// What the command line and the project settings chose for this run. Every
// setup starts again from these defaults; the frame loop reads them until
// cleanup.
struct MainOptions {
	bool show_help = false;
	bool quiet_output = false;
	String audio_driver;
	String video_driver;
	bool use_debug_profiler = false;
	String locale;
	String remotefs;
	String remotefs_password;
	int render_thread_choice = -1; // Unset: the thread model setting decides.
	String project_dir = ".";
	bool upwards = false;
	bool auto_quit = false;
	Vector<String> breakpoints;
	int frame_delay = 0; // 0: "application/run/frame_delay_msec" decides.
	String main_pack_path;
	String debugger_kind; // "", "local" or "remote".
	String debugger_address;
	int64_t allow_focus_steal_pid = 0;
	bool disable_render_loop = false;
	int fixed_fps = -1; // -1: off, frames follow the clock.
	bool print_fps = false;
	bool skip_breakpoints = false;
	bool log_json = false; // --log-format json: every logger writes JSON lines.
	uint64_t stop_grace_usec = 10000000; // From a stop signal to the forced end of the loop.
	// Arguments no option consumed; the script runner reads them back.
	Vector<String> leftover_args;

	// Chosen from the settings once the project is loaded.
	OS::VideoMode video_mode;
	int video_driver_idx = 0;
	int audio_driver_idx = 0;
	bool setting_print_fps = false;
};

// What setup builds and teardown_core destroys.
struct MainState {
	Engine *engine = nullptr;
	ProjectSettings *globals = nullptr;
	InputMap *input_map = nullptr;
	// The remote debugger when an editor answered at start-up, or the local
	// one of -d.
	ScriptDebugger *script_debugger = nullptr;
	Performance *performance = nullptr;
	MessageQueue *message_queue = nullptr;
	PackedData *packed_data = nullptr;
	ZipArchive *zip_packed_data = nullptr;
	MainTimerSync timer_sync;
	// Loaders and savers that global script classes implement; added by
	// start, removed first thing at cleanup.
	Vector<Ref<ResourceFormatLoader>> script_loaders;
	Vector<Ref<ResourceFormatSaver>> script_savers;
	Physics2DServer *physics_2d_server = nullptr;
	bool start_success = false;
};

// The frame loop's counters; start resets them.
struct FrameCounters {
	uint64_t last_ticks = 0; // When the previous frame began.
	uint64_t target_ticks = 0; // The next frame's deadline under a target frame rate.
	uint32_t frame = 0; // Microseconds since the frame rate was last counted...
	uint32_t frames = 0; // ...and the frames in them.
	uint64_t idle_process_max = 0;
	uint64_t physics_process_max = 0;
	uint64_t frame_physics_max = 0; // The longest physics step of this frame.
	uint64_t frame_idle = 0; // This frame's idle step.
};

static MainOptions options;
static MainState state;
static FrameCounters counters;
static int iterating = 0; // Depth of Main::iteration calls in progress.
static bool force_redraw_requested = false;

static String get_full_version_string() {
	return String(ZV_VERSION_FULL);
}

static void print_banner() {
	// The temporary made by utf8() lives until the end of the full expression, so the pointer from
	// get_data() is valid for the whole print call. Storing that pointer in a variable first would
	// leave it dangling.
	OS::get_singleton()->print("%s\n", (String("Zarvo Engine v") + get_full_version_string() + " - " + ZV_VERSION_WEBSITE).utf8().get_data());
}

void Main::print_help(const char *p_binary) {
	OS *os = OS::get_singleton();
	print_banner();
	os->print("Free and open source software under the terms of the MIT license.\n");
	os->print("(c) 2026 the Zarvo developers.\n");
	os->print("Headless runtime for dedicated game servers.\n");
	os->print("\n");
	os->print("Usage: %s [options] [path to scene or 'project.zarvo' file]\n", p_binary);
	os->print("\n");

	os->print("General options:\n");
	os->print("  -h, --help                       Display this help message.\n");
	os->print("  --version                        Display the version string.\n");
	os->print("  -v, --verbose                    Use verbose stdout mode.\n");
	os->print("  --quiet                          Quiet mode, silences stdout messages. Errors are still displayed.\n");
	os->print("\n");

	os->print("Run options:\n");
	os->print("  -q, --quit                       Quit after the first iteration.\n");
	os->print("  -l, --language <locale>          Use a specific locale (<locale> being a two-letter code).\n");
	os->print("  --path <directory>               Path to a project (<directory> must contain a 'project.zarvo' file).\n");
	os->print("  -u, --upwards                    Scan folders upwards for project.zarvo file.\n");
	os->print("  --main-pack <file>               Path to a pack (.pck) file to load.\n");
	os->print("  --render-thread <mode>           Render thread mode ('unsafe', 'safe', 'separate').\n");
	os->print("  --remote-fs <address>            Remote filesystem (<host/IP>[:<port>] address).\n");
	os->print("  --remote-fs-password <password>  Password for remote filesystem.\n");

	os->print("  --audio-driver <driver>          Audio driver (");
	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (i != 0) {
			os->print(", ");
		}
		os->print("'%s'", os->get_audio_driver_name(i));
	}
	os->print(").\n");
	os->print("  --video-driver <driver>          Video driver (");
	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (i != 0) {
			os->print(", ");
		}
		os->print("'%s'", os->get_video_driver_name(i));
	}
	os->print(").\n");
	os->print("\n");

	os->print("Debug options:\n");
	os->print("  -d, --debug                      Debug (local stdout debugger).\n");
	os->print("  -b, --breakpoints                Breakpoint list as source::line comma-separated pairs, no spaces (use %%20 instead).\n");
	os->print("  --profiling                      Enable profiling in the script debugger.\n");
	os->print("  --remote-debug <address>         Remote debug (<host/IP>:<port> address).\n");
	os->print("  --frame-delay <ms>               Simulate high CPU load (delay each frame by <ms> milliseconds).\n");
	os->print("  --time-scale <scale>             Force time scale (higher values are faster, 1.0 is normal speed).\n");
	os->print("  --disable-render-loop            Disable render loop so rendering only occurs when called explicitly from script.\n");
	os->print("  --disable-crash-handler          Disable crash handler when supported by the platform code.\n");
	os->print("  --fixed-fps <fps>                Force a fixed number of frames per second. This setting disables real-time synchronization.\n");
	os->print("  --print-fps                      Print the frames per second to the stdout.\n");
	os->print("\n");

	os->print("Server options:\n");
	os->print("  --log-format <format>            Log format ('text', 'json': one JSON object per line).\n");
	os->print("  --health-port <port>             Answer HTTP health checks (/healthz) and metrics (/metrics) on this port.\n");
	os->print("  --health-bind <address>          Address of the health endpoint (default 127.0.0.1, '*' for every address).\n");
	os->print("  --print-stats <seconds>          Print a line of the server's figures every <seconds> seconds.\n");
	os->print("  --agones                         Tell the Agones sidecar when the server is ready, healthy and shutting down.\n");
	os->print("  --stop-grace <seconds>           Time a stop signal gives the game to quit before the loop is ended (default 10).\n");
	os->print("\n");

	os->print("Standalone tools:\n");
	os->print("  -s, --script <script>            Run a script.\n");
	os->print("  --check-only                     Only parse for errors and quit (use with --script).\n");
}

// "'A', 'B' and 'C'": the driver list of the unknown-driver messages.
static String quoted_driver_list(bool p_audio) {
	OS *os = OS::get_singleton();
	int count = p_audio ? os->get_audio_driver_count() : os->get_video_driver_count();
	String list;
	for (int i = 0; i < count; i++) {
		// With three names, i = 1 gets ", " and i = 2, the last, gets " and ". Two names are
		// joined by " and " alone, a single name gets no separator, and no drivers give an empty
		// string.
		if (i > 0) {
			list += (i == count - 1) ? " and " : ", ";
		}
		list += String("'") + (p_audio ? os->get_audio_driver_name(i) : os->get_video_driver_name(i)) + "'";
	}
	return list;
}

// Catches a mistyped driver while parsing. The index search later in setup would not report it,
// since it falls back to driver 0 when no name matches.
static bool is_known_driver(const String &p_name, bool p_audio) {
	OS *os = OS::get_singleton();
	int count = p_audio ? os->get_audio_driver_count() : os->get_video_driver_count();
	for (int i = 0; i < count; i++) {
		if (p_name == (p_audio ? os->get_audio_driver_name(i) : os->get_video_driver_name(i))) {
			return true;
		}
	}
	return false;
}

// The last steps of shutdown, shared by cleanup and a failed setup: the pack
// registry, the settings, the engine, the class registries, the platform
// core, and last of all the name table, so names still held anywhere above
// show as leaks.
static void teardown_core() {
	OS *os = OS::get_singleton();
	if (state.script_debugger) {
		zdelete(state.script_debugger);
		state.script_debugger = nullptr;
	}
	if (state.packed_data) {
		zdelete(state.packed_data); // Also deletes its sources, the ZIP one included.
		state.packed_data = nullptr;
		state.zip_packed_data = nullptr;
	}
	if (state.input_map) {
		zdelete(state.input_map);
		state.input_map = nullptr;
	}
	if (state.globals) {
		zdelete(state.globals);
		state.globals = nullptr;
	}
	if (state.engine) {
		zdelete(state.engine);
		state.engine = nullptr;
	}
	unregister_input_types();
	unregister_resource_types();
	unregister_core_types();
	os->clear_cmdline();
	if (state.message_queue) {
		zdelete(state.message_queue);
		state.message_queue = nullptr;
	}
	os->finalize_core();
	Variant::unregister_variant_methods();
	MemoryPool::cleanup();
	StringName::cleanup();
}

// Undoes what setup built so far and gives setup's result for a bad command
// line or project.
[[nodiscard]] static Error setup_fail(const char *p_execpath) {
	if (options.show_help) {
		Main::print_help(p_execpath);
	}
	teardown_core();
	return ERR_INVALID_PARAMETER;
}

// Connects to the editor named by --remote-debug ("host:port", the port after
// the last ":", 6007 without one). Nobody listening is not fatal: six tries
// with waits of 1, 10, 100, 1000, 1000 and 1000 ms, then the game runs
// without a debugger.
static Ref<StreamPeerTCP> connect_remote_debugger(const String &p_address) {
	OS *os = OS::get_singleton();
	String host = p_address;
	int port = 6007;
	int sep = p_address.rfind(":");
	if (sep != -1) {
		host = p_address.substr(0, sep);
		port = p_address.substr(sep + 1).to_int();
	}
	IPAddress ip = IPAddress(host);
	if (!ip.is_valid() && IP::get_singleton()) {
		ip = IP::get_singleton()->resolve_hostname(host);
	}

	Ref<StreamPeerTCP> tcp = Ref<StreamPeerTCP>(znew(StreamPeerTCP));
	if (ip.is_valid()) {
		(void)tcp->connect_to_host(ip, port);
	}
	static const int waits_ms[] = { 1, 10, 100, 1000, 1000, 1000 };
	for (int wait : waits_ms) {
		if (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
			break;
		}
		if (os->is_stdout_verbose()) {
			os->print("%s\n", (String("Remote Debugger: Connection failed with status: '") + itos(tcp->get_status()) + "', retrying in " + itos(wait) + " msec.").utf8().get_data());
		}
		os->delay_usec(wait * 1000);
		if (ip.is_valid() && tcp->get_status() != StreamPeerTCP::STATUS_CONNECTING && tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
			tcp->disconnect_from_host();
			(void)tcp->connect_to_host(ip, port); // Refused: try again after the wait.
		}
	}
	if (tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		PRINT_ERR("Remote Debugger: Unable to connect. Status: " + itos(tcp->get_status()) + ".");
		return Ref<StreamPeerTCP>();
	}
	if (os->is_stdout_verbose()) {
		os->print("Remote Debugger: Connected!\n");
	}
	return tcp;
}

// Start-up waits this long for the remote file system to connect and
// again for its reply, then gives up.
static constexpr int REMOTE_FS_TIMEOUT_MSEC = 3000;

// The remote file system's handshake. This runtime reads files only from
// its own disk: a server that accepts is told apart from one that refuses,
// but start-up stops either way rather than run with the wrong files.
static bool open_remote_fs(const String &p_address, const String &p_password) {
	// Standard error itself, not the loggers (which print to standard
	// output): an orchestrator watches that stream for start-up failures.
	RemoteFsAddress address = parse_remote_fs_address(p_address);
	Error err = remote_fs_handshake(address, p_password, REMOTE_FS_TIMEOUT_MSEC);
	if (err != OK) {
		fprintf(stderr, "Could not connect to remotefs: %s:%i.\n", address.host.utf8().get_data(), address.port);
		return false;
	}
	fprintf(stderr, "Remote file access is not available in this runtime: %s:%i accepted the connection, but project files are read only from the local disk.\n", address.host.utf8().get_data(), address.port);
	return false;
}

// A setting with a range hint for the inspector.
static Variant define_ranged(const char *p_name, const Variant &p_default, const char *p_range) {
	// Needs the ProjectSettings singleton, so it can be called only once globals exists. The hint
	// takes its type from the default, which makes that default's Variant type part of the
	// setting's definition: 30 declares an integer, 30.0 a float.
	Variant v = GLOBAL_DEF(p_name, p_default);
	ProjectSettings::get_singleton()->set_custom_property_info(p_name, PropertyInfo(p_default.get_type(), p_name, PROPERTY_HINT_RANGE, p_range));
	return v;
}

// The engine, the class registrations and the empty settings and input map,
// in the order their constructors need each other.
static void create_core_singletons() {
	// Names come first: every class registration interns them.
	StringName::setup();
	OS::get_singleton()->initialize_core();

	state.engine = znew(Engine);

	MemoryPool::setup();
	Variant::register_variant_methods();
	register_core_types();
	register_resource_types();
	// Before the settings: the default input actions are event objects.
	register_input_types();

	Thread::make_main_thread();

	state.globals = znew(ProjectSettings);
	state.input_map = znew(InputMap);
}

static void define_network_settings() {
	define_ranged("network/limits/tcp/connect_timeout_seconds", 30, "1,1800,1");
	define_ranged("network/limits/packet_peer_stream/max_buffer_po2", 16, "0,64,1,or_greater");
	GLOBAL_DEF("network/ssl/certificates", "");
	ProjectSettings::get_singleton()->set_custom_property_info("network/ssl/certificates", PropertyInfo(Variant::STRING, "network/ssl/certificates", PROPERTY_HINT_FILE, "*.crt"));
	GLOBAL_DEF("debug/settings/crash_handler/message", "Please include this when reporting the bug on the project's issue tracker.");
}

// The pack registry (kept if a test or the platform made one already) with
// the ZIP source registered, so the project search can open packs.
static void open_pack_registry() {
	state.packed_data = PackedData::get_singleton();
	if (!state.packed_data) {
		state.packed_data = znew(PackedData);
	}
	state.zip_packed_data = znew(ZipArchive);
	state.packed_data->add_pack_source(state.zip_packed_data);
}

// Arguments arrive as UTF-8; "%20" is how a space survives some launchers.
static Vector<String> read_arguments(int p_argc, char *p_argv[]) {
	Vector<String> args;
	for (int i = 0; i < p_argc; i++) {
		args.push_back(String::utf8(p_argv[i]).strip_edges().replace("%20", " "));
	}
	return args;
}

// The folder of a "project.zarvo" argument becomes the working directory, or
// the project folder when the directory cannot be entered.
static void enter_project_dir(const String &p_dir) {
	if (OS::get_singleton()->set_cwd(p_dir) != OK) {
		options.project_dir = p_dir;
	}
}

static void set_audio_driver(const String &p_value, String &r_refusal) {
	if (!is_known_driver(p_value, true)) {
		r_refusal = String("Unknown audio driver '") + p_value + "', aborting.\nValid options are " + quoted_driver_list(true) + ".\n";
	}
	options.audio_driver = p_value;
}

static void set_video_driver(const String &p_value, String &r_refusal) {
	if (!is_known_driver(p_value, false)) {
		r_refusal = String("Unknown video driver '") + p_value + "', aborting.\nValid options are " + quoted_driver_list(false) + ".\n";
	}
	options.video_driver = p_value;
}

// Any other word leaves the choice as it was.
static void set_render_thread(const String &p_value, String &) {
	if (p_value == "safe") {
		options.render_thread_choice = OS::RENDER_THREAD_SAFE;
	} else if (p_value == "unsafe") {
		options.render_thread_choice = OS::RENDER_THREAD_UNSAFE;
	} else if (p_value == "separate") {
		options.render_thread_choice = OS::RENDER_SEPARATE_THREAD;
	}
}

static void set_remote_debug(const String &p_value, String &r_refusal) {
	options.debugger_kind = "remote";
	options.debugger_address = p_value;
	if (p_value.find(":") == -1) {
		r_refusal = "Invalid debug host address, it should be of the form <host/IP>:<port>.\n";
	}
}

// A positive whole frame rate, or -1 for off. 0 (also what a word reads as)
// would make every idle step infinite and the loop spin without sleeping;
// other negative rates give negative steps.
static void set_fixed_fps(const String &p_value, String &r_refusal) {
	// Eleven characters hold every int with its sign; longer texts are refused
	// before they can overflow the conversion.
	int64_t fps = (p_value.is_valid_integer() && p_value.length() <= 11) ? p_value.to_int64() : 0;
	if (fps == 0 || fps < -1 || fps > INT32_MAX) {
		r_refusal = String("Invalid fixed-fps argument '") + p_value + "', aborting.\nIt must be a positive whole number of frames per second, or -1 to turn it off.\n";
		return;
	}
	options.fixed_fps = (int)fps;
}

// Seconds, fractions allowed; at most a day, so that the microseconds fit
// anywhere they are added to a clock.
static void set_stop_grace(const String &p_value, String &r_refusal) {
	const double seconds = p_value.is_valid_float() ? p_value.to_double() : -1.0;
	if (!(seconds >= 0.0 && seconds <= 86400.0)) {
		r_refusal = String("Invalid stop-grace argument '") + p_value + "', aborting.\nIt must be a number of seconds from 0 to 86400.\n";
		return;
	}
	options.stop_grace_usec = (uint64_t)(seconds * 1000000.0);
}

// Takes effect at once, so that everything printed after the option,
// start-up messages included, is in the chosen form.
static void set_log_format(const String &p_value, String &r_refusal) {
	if (p_value == "text") {
		return;
	}
	if (p_value != "json") {
		r_refusal = String("Invalid log format '") + p_value + "', aborting.\nValid options are 'text' and 'json'.\n";
		return;
	}
	if (options.log_json) {
		return;
	}
	options.log_json = true;
	Vector<Logger *> loggers;
	loggers.push_back(znew(JsonLogger(znew(StdLogger))));
	OS::get_singleton()->_set_logger(znew(CompositeLogger(loggers)));
}

static void set_health_port(const String &p_value, String &r_refusal) {
	const int64_t port = (p_value.is_valid_integer() && p_value.length() <= 6) ? p_value.to_int64() : -1;
	if (port < 0 || port > 65535) {
		r_refusal = String("Invalid health port '") + p_value + "', aborting.\nIt must be a port number from 0 to 65535.\n";
		return;
	}
	FleetServices::options().health_port = (int)port;
}

static void set_health_bind(const String &p_value, String &r_refusal) {
	const IPAddress address(p_value);
	if (!address.is_valid() && !address.is_wildcard()) {
		r_refusal = String("Invalid health bind address '") + p_value + "', aborting.\nIt must be an IP address, or '*' for every address.\n";
		return;
	}
	FleetServices::options().health_bind = p_value;
}

static void set_print_stats(const String &p_value, String &r_refusal) {
	const double seconds = p_value.is_valid_float() ? p_value.to_double() : 0.0;
	if (!(seconds > 0.0 && seconds <= 86400.0)) {
		r_refusal = String("Invalid print-stats argument '") + p_value + "', aborting.\nIt must be a number of seconds above 0, at most 86400.\n";
		return;
	}
	FleetServices::options().print_stats_usec = MAX((uint64_t)(seconds * 1000000.0), (uint64_t)1);
}

// An option followed by its value. apply stores the value; a non-empty
// refusal stops start-up with that message.
struct ValuedOption {
	const char *name;
	const char *alias;
	const char *missing; // Printed when the option is the last argument.
	void (*apply)(const String &p_value, String &r_refusal);
};

static const ValuedOption valued_options[] = {
	{ "--audio-driver", nullptr, "Missing audio driver argument, aborting.\n", set_audio_driver },
	{ "--video-driver", nullptr, "Missing video driver argument, aborting.\n", set_video_driver },
	{ "-l", "--language", "Missing language argument, aborting.\n",
			[](const String &p_value, String &) { options.locale = p_value; } },
	{ "--remote-fs", nullptr, "Missing remote filesystem address, aborting.\n",
			[](const String &p_value, String &) { options.remotefs = p_value; } },
	{ "--remote-fs-password", nullptr, "Missing remote filesystem password, aborting.\n",
			[](const String &p_value, String &) { options.remotefs_password = p_value; } },
	{ "--render-thread", nullptr, "Missing render thread mode argument, aborting.\n", set_render_thread },
	{ "--path", nullptr, "Missing relative or absolute path, aborting.\n",
			[](const String &p_value, String &) { enter_project_dir(p_value); } },
	{ "-b", "--breakpoints", "Missing list of breakpoints, aborting.\n",
			[](const String &p_value, String &) { options.breakpoints.append_array(p_value.split(",")); } },
	{ "--frame-delay", nullptr, "Missing frame delay argument, aborting.\n",
			[](const String &p_value, String &) { options.frame_delay = p_value.to_int(); } },
	{ "--time-scale", nullptr, "Missing time scale argument, aborting.\n",
			[](const String &p_value, String &) { state.engine->set_time_scale(p_value.to_double()); } },
	{ "--main-pack", nullptr, "Missing path to main pack file, aborting.\n",
			[](const String &p_value, String &) { options.main_pack_path = p_value; } },
	{ "--remote-debug", nullptr, "Missing remote debug host address, aborting.\n", set_remote_debug },
	{ "--allow_focus_steal_pid", nullptr, "Missing editor PID argument, aborting.\n",
			[](const String &p_value, String &) { options.allow_focus_steal_pid = p_value.to_int64(); } },
	{ "--fixed-fps", nullptr, "Missing fixed-fps argument, aborting.\n", set_fixed_fps },
	{ "--log-format", nullptr, "Missing log format argument, aborting.\n", set_log_format },
	{ "--health-port", nullptr, "Missing health port argument, aborting.\n", set_health_port },
	{ "--health-bind", nullptr, "Missing health bind address argument, aborting.\n", set_health_bind },
	{ "--print-stats", nullptr, "Missing print-stats interval argument, aborting.\n", set_print_stats },
	{ "--stop-grace", nullptr, "Missing stop grace period argument, aborting.\n", set_stop_grace },
};

static const ValuedOption *find_valued_option(const String &p_arg) {
	for (const ValuedOption &option : valued_options) {
		if (p_arg == option.name || (option.alias && p_arg == option.alias)) {
			return &option;
		}
	}
	return nullptr;
}

// A switch: an option without a value that turns one flag on.
struct SwitchOption {
	const char *name;
	const char *alias;
	bool MainOptions::*flag;
};

static const SwitchOption switch_options[] = {
	{ "--quiet", nullptr, &MainOptions::quiet_output },
	{ "-u", "--upwards", &MainOptions::upwards },
	{ "-q", "--quit", &MainOptions::auto_quit },
	{ "--profiling", nullptr, &MainOptions::use_debug_profiler },
	{ "--disable-render-loop", nullptr, &MainOptions::disable_render_loop },
	{ "--print-fps", nullptr, &MainOptions::print_fps },
	{ "--skip-breakpoints", nullptr, &MainOptions::skip_breakpoints },
};

// The options that take no value; false when p_arg is none of them.
static bool apply_switch(const String &p_arg) {
	if (p_arg == "-v" || p_arg == "--verbose") {
		OS::get_singleton()->set_verbose_stdout(true);
		return true;
	}
	if (p_arg == "-d" || p_arg == "--debug") {
		options.debugger_kind = "local";
		return true;
	}
	if (p_arg == "--agones") {
		FleetServices::options().agones = true;
		return true;
	}
	if (p_arg == "--disable-crash-handler") {
		OS::get_singleton()->disable_crash_handler();
		return true;
	}
	for (const SwitchOption &option : switch_options) {
		if (p_arg == option.name || (option.alias && p_arg == option.alias)) {
			options.*option.flag = true;
			return true;
		}
	}
	return false;
}

// Reads the arguments left to right into options. False when start-up stops
// here: a refused or missing value (r_message holds its text), --help (the
// help is printed while start-up is undone) or --version (already printed).
static bool parse_command_line(const Vector<String> &p_args, String &r_message) {
	for (int i = 0; i < p_args.size(); i++) {
		const String &arg = p_args[i];
		if (arg == "-h" || arg == "--help" || arg == "/?") {
			options.show_help = true;
			return false;
		}
		if (arg == "--version") {
			OS::get_singleton()->print("%s\n", get_full_version_string().utf8().get_data());
			return false;
		}
		if (const ValuedOption *option = find_valued_option(arg)) {
			if (i >= p_args.size() - 1) {
				r_message = option->missing;
				return false;
			}
			option->apply(p_args[++i], r_message);
			if (!r_message.is_empty()) {
				return false;
			}
		} else if (apply_switch(arg)) {
			continue;
		} else if (arg.ends_with("project.zarvo")) {
			int sep = MAX(arg.rfind("/"), arg.rfind("\\"));
			enter_project_dir(sep == -1 ? String(".") : arg.substr(0, sep));
		} else {
			options.leftover_args.push_back(arg);
		}
	}
	return true;
}

// Loads the project from --path, --main-pack or the search next to the
// executable, then the override file its settings may name.
static bool load_project(const char *p_execpath) {
	OS *os = OS::get_singleton();
	// The pack search next to the executable needs its path now; the full
	// command line is stored later.
	os->set_cmdline(p_execpath, Vector<String>());

	if (state.globals->setup(options.project_dir, options.main_pack_path, options.upwards) != OK) {
		String msg = String("Error: Couldn't load project data at path \"") + options.project_dir + "\". Is the .pck file missing?\nIf you've renamed the executable, the associated .pck file should also be renamed to match the executable's name (without the extension).\n";
		os->print("%s", msg.utf8().get_data());
		os->alert(msg);
		return false;
	}

	String override_path = GLOBAL_DEF("application/config/project_settings_override", "");
	if (override_path != "") {
		(void)state.globals->load_text_overrides(override_path);
	}
	return true;
}

// The remote debugger once its editor answers, or the local one; then the
// breakpoints of the command line ("source:line", the line after the last
// ":").
static void create_debugger() {
	if (options.debugger_kind == "remote") {
		Ref<StreamPeerTCP> tcp = connect_remote_debugger(options.debugger_address);
		if (tcp.is_valid()) {
			ScriptDebuggerRemote *sdr = znew(ScriptDebuggerRemote);
			sdr->attach(tcp);
			state.script_debugger = sdr;
		}
	} else if (options.debugger_kind == "local") {
		state.script_debugger = znew(ScriptDebuggerLocal);
		OS::get_singleton()->initialize_debugging();
	}
	if (!state.script_debugger) {
		return;
	}
	state.script_debugger->set_skip_breakpoints(options.skip_breakpoints);
	for (int i = 0; i < options.breakpoints.size(); i++) {
		const String &bp = options.breakpoints[i];
		int sp = bp.rfind(":");
		CONTINUE_COND(sp == -1);
		state.script_debugger->insert_breakpoint(bp.substr(sp + 1).to_int(), bp.substr(0, sp));
	}
}

static void define_debugger_settings() {
	define_ranged("memory/limits/multithreaded_server/rid_pool_prealloc", 60, "0,500,1");
	define_ranged("network/limits/debugger_stdout/max_chars_per_second", 2048, "0, 4096, 1, or_greater");
	define_ranged("network/limits/debugger_stdout/max_messages_per_frame", 10, "0, 20, 1, or_greater");
	define_ranged("network/limits/debugger_stdout/max_errors_per_second", 100, "0, 200, 1, or_greater");
	define_ranged("network/limits/debugger_stdout/max_warnings_per_second", 100, "0, 200, 1, or_greater");
}

static void add_file_logger() {
	bool file_logging = GLOBAL_DEF("logging/file_logging/enable_file_logging", false);
	String log_path = GLOBAL_DEF("logging/file_logging/log_path", "user://logs/log.txt");
	int max_log_files = define_ranged("logging/file_logging/max_log_files", 10, "0,20,1,or_greater");
	if (file_logging && FileAccess::get_create_func(FileAccess::ACCESS_USERDATA)) {
		// The log usually lives under user://, which may not exist yet.
		OS *os = OS::get_singleton();
		os->ensure_user_data_dir();
		Logger *file_logger = znew(RotatedFileLogger(log_path, max_log_files));
		os->add_logger(options.log_json ? znew(JsonLogger(file_logger)) : file_logger);
	}
}

// Silences the streams the settings or --quiet ask for, then stores the
// command line for scripts.
static void apply_output_settings(const char *p_execpath) {
	OS *os = OS::get_singleton();
	if (bool(GLOBAL_GET("application/run/disable_stdout"))) {
		options.quiet_output = true;
	}
	if (bool(GLOBAL_GET("application/run/disable_stderr"))) {
		os->set_stderr_enabled(false);
	}
	if (options.quiet_output) {
		os->set_stdout_enabled(false);
	}
	os->set_cmdline(p_execpath, options.leftover_args);
}

// Rendering settings: kept for scripts and the rendering server even here.
static void read_rendering_settings() {
	GLOBAL_DEF("rendering/quality/driver/driver_name", "GLES3");
	state.globals->set_custom_property_info("rendering/quality/driver/driver_name", PropertyInfo(Variant::STRING, "rendering/quality/driver/driver_name", PROPERTY_HINT_ENUM, "GLES2,GLES3"));
	if (options.video_driver == "") {
		options.video_driver = GLOBAL_GET("rendering/quality/driver/driver_name");
	}
	GLOBAL_DEF("rendering/quality/driver/fallback_to_gles2", false);
	GLOBAL_DEF("rendering/quality/2d/gles2_use_nvidia_rect_flicker_workaround", false);
}

static void read_window_settings() {
	OS *os = OS::get_singleton();
	OS::VideoMode &mode = options.video_mode;
	mode.width = define_ranged("display/window/size/width", 1024, "0,7680,or_greater");
	mode.height = define_ranged("display/window/size/height", 600, "0,4320,or_greater");
	mode.resizable = GLOBAL_DEF("display/window/size/resizable", true);
	mode.borderless_window = GLOBAL_DEF("display/window/size/borderless", false);
	mode.fullscreen = GLOBAL_DEF("display/window/size/fullscreen", false);
	mode.always_on_top = GLOBAL_DEF("display/window/size/always_on_top", false);
	int test_width = GLOBAL_DEF("display/window/size/test_width", 0);
	int test_height = GLOBAL_DEF("display/window/size/test_height", 0);
	if (test_width > 0 && test_height > 0) {
		mode.width = test_width;
		mode.height = test_height;
	}
	os->set_allow_hidpi(GLOBAL_DEF("display/window/dpi/allow_hidpi", false));
	mode.use_vsync = GLOBAL_DEF("display/window/vsync/use_vsync", true);
	os->set_use_vsync(mode.use_vsync);
	mode.vsync_via_compositor = GLOBAL_DEF("display/window/vsync/vsync_via_compositor", false);
	os->set_vsync_via_compositor(mode.vsync_via_compositor);
	os->set_allow_window_layered(GLOBAL_DEF("display/window/per_pixel_transparency/allowed", false));
	mode.layered = GLOBAL_DEF("display/window/per_pixel_transparency/enabled", false);
	GLOBAL_DEF("rendering/quality/intended_usage/framebuffer_allocation", 2);
	GLOBAL_DEF("rendering/quality/intended_usage/framebuffer_allocation.mobile", 3);
	state.engine->set_use_pixel_snap(GLOBAL_DEF("rendering/quality/2d/use_pixel_snap", false));
	os->set_keep_screen_on(GLOBAL_DEF("display/window/energy_saving/keep_screen_on", true));
	if (options.render_thread_choice == -1) {
		options.render_thread_choice = GLOBAL_DEF("rendering/threads/thread_model", OS::RENDER_THREAD_SAFE);
	}
	if (options.render_thread_choice >= 0 && options.render_thread_choice <= 2) {
		os->set_render_thread_mode((OS::RenderThreadMode)options.render_thread_choice);
	}
}

// The requested driver by name, else the first.
static void choose_drivers() {
	OS *os = OS::get_singleton();
	options.video_driver_idx = 0;
	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (options.video_driver == os->get_video_driver_name(i)) {
			options.video_driver_idx = i;
			break;
		}
	}
	if (options.audio_driver == "") {
		options.audio_driver = GLOBAL_DEF("audio/driver", os->get_audio_driver_name(0));
	}
	options.audio_driver_idx = 0;
	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (options.audio_driver == os->get_audio_driver_name(i)) {
			options.audio_driver_idx = i;
			break;
		}
	}
}

static void read_orientation_setting() {
	String orientation = GLOBAL_DEF("display/window/handheld/orientation", "landscape");
	static const char *const names[] = { "landscape", "portrait", "reverse_landscape", "reverse_portrait", "sensor_landscape", "sensor_portrait", "sensor" };
	int index = 0;
	for (int i = 0; i < 7; i++) {
		if (orientation == names[i]) {
			index = i;
		}
	}
	OS::get_singleton()->set_screen_orientation((OS::ScreenOrientation)index);
}

// The physics rate, frame pacing and stdout settings the frame loop follows.
static void read_frame_settings() {
	OS *os = OS::get_singleton();
	Engine *engine = state.engine;
	engine->set_iterations_per_second(GLOBAL_DEF("physics/common/physics_fps", 60));
	engine->set_physics_jitter_fix(GLOBAL_DEF("physics/common/physics_jitter_fix", 0.5));
	engine->set_target_fps(GLOBAL_DEF("debug/settings/fps/force_fps", 0));
	options.setting_print_fps = GLOBAL_DEF("debug/settings/stdout/print_fps", false);
	if (!os->is_stdout_verbose()) {
		os->set_verbose_stdout(GLOBAL_DEF("debug/settings/stdout/verbose_stdout", false));
	}
	if (options.frame_delay == 0) {
		options.frame_delay = GLOBAL_DEF("application/run/frame_delay_msec", 0);
	}
	os->set_low_processor_usage_mode(GLOBAL_DEF("application/run/low_processor_mode", false));
	os->set_low_processor_usage_mode_sleep_usec(define_ranged("application/run/low_processor_mode_sleep_usec", 6900, "0,33200,1,or_greater"));
	GLOBAL_DEF("display/window/ios/hide_home_indicator", true);
	engine->set_frame_delay(options.frame_delay);
}

// The order of the steps is the order settings are defined in, which is the
// order they are listed and saved in; keep it.
Error Main::setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase) {
	options = MainOptions();
	FleetServices::options() = FleetOptions();
	create_core_singletons();
	define_network_settings();
	Vector<String> args = read_arguments(p_argc, p_argv);
	open_pack_registry();

	String refusal;
	if (!parse_command_line(args, refusal)) {
		if (!refusal.is_empty()) {
			OS::get_singleton()->print("%s", refusal.utf8().get_data());
		}
		return setup_fail(p_execpath);
	}

	define_ranged("network/remote_fs/page_size", 65536, "1,65536,1,or_greater");
	define_ranged("network/remote_fs/page_read_ahead", 4, "0,8,1,or_greater");
	if (options.remotefs != "" && !open_remote_fs(options.remotefs, options.remotefs_password)) {
		return setup_fail(p_execpath);
	}
	if (!load_project(p_execpath)) {
		return setup_fail(p_execpath);
	}
	define_debugger_settings();

	create_debugger();
	add_file_logger();

	if (options.leftover_args.empty() && String(GLOBAL_DEF("application/run/main_scene", "")) == "") {
		OS::get_singleton()->print("Error: Can't run project: no main scene defined.\n");
		return setup_fail(p_execpath);
	}

	state.input_map->load_from_globals();
	apply_output_settings(p_execpath);
	read_rendering_settings();
	read_window_settings();
	choose_drivers();
	read_orientation_setting();
	read_frame_settings();

	state.message_queue = znew(MessageQueue(define_ranged("memory/limits/message_queue/max_size_kb", MessageQueue::DEFAULT_MAX_SIZE_KB, "1024,4096,1,or_greater")));

	if (p_second_phase) {
		return setup2();
	}
	return OK;
}

Error Main::setup2() {
	OS *os = OS::get_singleton();
	print_banner();

	Error err = os->initialize(options.video_mode, options.video_driver_idx, options.audio_driver_idx);
	if (err != OK) {
		return err;
	}
	os->print(" \n");

	// The 2D physics settings the server and its spaces read, with their
	// inspector ranges.
	GLOBAL_DEF("physics/2d/sleep_threshold_linear", 2.0);
	GLOBAL_DEF("physics/2d/sleep_threshold_angular", Math::deg2rad(8.0));
	define_ranged("physics/2d/time_before_sleep", 0.5, "0,5,0.01,or_greater");
	GLOBAL_DEF("physics/2d/default_gravity", 98);
	GLOBAL_DEF("physics/2d/default_gravity_vector", Vector2(0, 1));
	define_ranged("physics/2d/default_linear_damp", 0.1, "-1,100,0.001,or_greater");
	define_ranged("physics/2d/default_angular_damp", 1.0, "-1,100,0.001,or_greater");
	define_ranged("physics/2d/bp_hash_table_size", 4096, "0,8192,1,or_greater");
	define_ranged("physics/2d/cell_size", 128, "0,512,1,or_greater");
	define_ranged("physics/2d/large_object_surface_threshold_in_cells", 512, "0,1024,1,or_greater");
	state.physics_2d_server = physics_2d_server_create();

	// Scripts reach OS, Engine, ClassDB, Input and the rest by these names.
	register_core_singletons();
	register_server_types();
	create_server_singletons();
	physics_2d_server_register(state.physics_2d_server);
	register_scene_types();
	register_module_types();
	FleetServices::register_types();

	// Before the languages, which take every engine singleton as a global.
	state.performance = znew(Performance);
	Engine::get_singleton()->add_singleton(Engine::Singleton("Performance", state.performance));

	// The global script classes are read first: a language's globals may
	// name them.
	ScriptServer::init_languages();

	if (InputDefault *id = Object::cast_to<InputDefault>(Input::get_singleton())) {
		id->set_emulate_touch_from_mouse(GLOBAL_DEF("input_devices/pointing/emulate_touch_from_mouse", false));
		id->set_emulate_mouse_from_touch(GLOBAL_DEF("input_devices/pointing/emulate_mouse_from_touch", true));
	}

	// Translations and path remaps: read once the project settings are final.
	GLOBAL_DEF("locale/fallback", "en");
	ResourceLoader::load_translation_remaps();
	ResourceLoader::load_path_remaps();

	if (options.use_debug_profiler && state.script_debugger) {
		state.script_debugger->profiling_start();
	}
	state.start_success = true;
	return OK;
}

// What Main::start reads back from the arguments setup did not consume.
struct StartChoice {
	String script;
	String scene_to_run;
	bool parse_only = false;
};

static StartChoice read_start_arguments(const Vector<String> &p_args) {
	StartChoice choice;
	bool positional_seen = false;
	for (int i = 0; i < p_args.size(); i++) {
		const String &arg = p_args[i];
		if (arg == "--check-only") {
			choice.parse_only = true;
			continue;
		}
		if (arg.begins_with("-")) {
			// An option takes the next argument only when one follows.
			if (i + 1 < p_args.size() && (arg == "-s" || arg == "--script")) {
				choice.script = p_args[++i];
			} else if (i + 1 < p_args.size() && arg == "--test") {
				++i; // Tests are not built into this runtime.
			}
			continue;
		}
		if (!positional_seen) {
			positional_seen = true;
			if (arg.ends_with(".scn") || arg.ends_with(".tscn") || arg.ends_with(".escn")) {
				choice.scene_to_run = arg;
			}
		}
	}
	return choice;
}

// An object of the named main-loop class ("" means SceneTree), or null
// after the report.
static MainLoop *create_main_loop_of_type(String p_type) {
	if (p_type == "") {
		p_type = "SceneTree";
	}
	if (!ClassDB::class_exists(p_type)) {
		OS::get_singleton()->alert("Error: MainLoop type doesn't exist: " + p_type);
		return nullptr;
	}
	Object *ml = ClassDB::instance(p_type);
	FAIL_COND_V(!ml, nullptr);
	MainLoop *main_loop = Object::cast_to<MainLoop>(ml);
	if (!main_loop) {
		zdelete(ml);
		FAIL_V(nullptr);
	}
	return main_loop;
}

// The node of a loaded autoload resource: a scene's instance, or an object
// of a script's node class with the script attached. The checks repeat the
// fixed report texts users match (__null is how the null constant reads).
static Node *make_autoload_node(const RES &p_res) {
	if (p_res->is_class("PackedScene")) {
		return Object::cast_to<Node>(p_res->call("instance").operator Object *());
	}
	Script *script_res = Object::cast_to<Script>(p_res.ptr());
	if (!script_res) {
		return nullptr;
	}
	const StringName ibt = script_res->get_instance_base_type();
	const bool valid_type = ClassDB::is_parent_class(ibt, "Node");
	if (!valid_type) {
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"!valid_type\" is true. Continuing.");
		return nullptr;
	}
	Object *obj = ClassDB::instance(ibt);
	if (!obj) {
		_err_print_error(_ZV_FUNC_, __FILE__, __LINE__, "Condition \"obj == __null\" is true. Continuing.");
		return nullptr;
	}
	Node *n = Object::cast_to<Node>(obj);
	n->set_script(p_res);
	return n;
}

// The "autoload/<name>" settings: first every starred name becomes a null
// global of every language, so scripts compiled while loading can name it;
// then each entry is loaded in order, and the nodes join the root together
// at the end, so every ready callback sees every singleton.
static void add_autoloads(SceneTree *p_tree) {
	struct Entry {
		String name;
		String path;
		bool singleton = false;
	};
	Vector<Entry> entries;
	List<PropertyInfo> props;
	ProjectSettings::get_singleton()->get_property_list(&props);
	for (const PropertyInfo &pi : props) {
		if (!pi.name.begins_with("autoload/")) {
			continue;
		}
		Entry e;
		e.name = pi.name.substr(9, pi.name.length() - 9);
		e.path = GLOBAL_GET(pi.name);
		if (e.path.begins_with("*")) {
			e.singleton = true;
			e.path = e.path.substr(1, e.path.length() - 1);
		}
		entries.push_back(e);
	}
	for (int i = 0; i < entries.size(); i++) {
		if (!entries[i].singleton) {
			continue;
		}
		for (int l = 0; l < ScriptServer::get_language_count(); l++) {
			ScriptServer::get_language(l)->add_global_constant(entries[i].name, Variant());
		}
	}
	Vector<Node *> nodes;
	for (int i = 0; i < entries.size(); i++) {
		RES res = ResourceLoader::load(entries[i].path);
		CONTINUE_COND(res.is_null());
		Node *n = make_autoload_node(res);
		if (!n && Object::cast_to<Script>(res.ptr())) {
			continue; // The script's own check was reported.
		}
		CONTINUE_COND(!n);
		n->set_name(entries[i].name);
		nodes.push_back(n);
		if (!entries[i].singleton) {
			continue;
		}
		for (int l = 0; l < ScriptServer::get_language_count(); l++) {
			ScriptServer::get_language(l)->add_global_constant(entries[i].name, n);
		}
	}
	for (int i = 0; i < nodes.size(); i++) {
		p_tree->get_root()->add_child(nodes[i]);
	}
}

// An object of the global script class p_class (whose native base is
// p_native) with its script attached, held as a value (so a Reference is
// counted before its script first runs on it); nil after the report.
static Variant instance_global_script_class(const StringName &p_class, const StringName &p_native) {
	Ref<Script> script_res = ResourceLoader::load(ScriptServer::get_global_class_path(p_class));
	FAIL_COND_V_MSG(script_res.is_null(), Variant(), "Can't load the script of the global class '" + String(p_class) + "'.");
	FAIL_COND_V_MSG(!ClassDB::is_parent_class(script_res->get_instance_base_type(), p_native), Variant(), "The script of the global class '" + String(p_class) + "' does not derive from " + String(p_native) + ".");
	Object *obj = ClassDB::instance(script_res->get_instance_base_type());
	FAIL_NULL_V(obj, Variant());
	Reference *ref = Object::cast_to<Reference>(obj);
	Variant held = ref ? Variant(REF(ref)) : Variant(obj);
	obj->set_script(script_res);
	return held;
}

// Every global script class that is a resource loader or saver joins the
// loader and saver lists, ahead of the built-in formats' fallbacks.
static void add_scripted_formats() {
	List<StringName> classes;
	ScriptServer::get_global_class_list(&classes);
	for (const StringName &name : classes) {
		const StringName native = ScriptServer::get_global_class_native_base(name);
		if (native == StringName("ResourceFormatLoader")) {
			Ref<ResourceFormatLoader> loader = instance_global_script_class(name, native);
			CONTINUE_COND(loader.is_null());
			ResourceLoader::add_resource_format_loader(loader);
			state.script_loaders.push_back(loader);
		} else if (native == StringName("ResourceFormatSaver")) {
			Ref<ResourceFormatSaver> saver = instance_global_script_class(name, native);
			CONTINUE_COND(saver.is_null());
			ResourceSaver::add_resource_format_saver(saver);
			state.script_savers.push_back(saver);
		}
	}
}

static void remove_scripted_formats() {
	for (int i = 0; i < state.script_loaders.size(); i++) {
		ResourceLoader::remove_resource_format_loader(state.script_loaders[i]);
	}
	for (int i = 0; i < state.script_savers.size(); i++) {
		ResourceSaver::remove_resource_format_saver(state.script_savers[i]);
	}
	state.script_loaders.clear();
	state.script_savers.clear();
}

// The tree's settings that come from the project: stretch, quitting.
static void configure_scene_tree(SceneTree *p_tree) {
	static const char *const stretch_modes[] = { "disabled", "2d", "viewport" };
	static const char *const stretch_aspects[] = { "ignore", "keep", "keep_width", "keep_height", "expand" };
	const String mode = GLOBAL_DEF("display/window/stretch/mode", "disabled");
	const String aspect = GLOBAL_DEF("display/window/stretch/aspect", "ignore");
	int mode_idx = 0;
	for (int i = 0; i < 3; i++) {
		if (mode == stretch_modes[i]) {
			mode_idx = i;
		}
	}
	int aspect_idx = 0;
	for (int i = 0; i < 5; i++) {
		if (aspect == stretch_aspects[i]) {
			aspect_idx = i;
		}
	}
	const int width = GLOBAL_DEF("display/window/size/width", 1024);
	const int height = GLOBAL_DEF("display/window/size/height", 600);
	const float shrink = GLOBAL_DEF("display/window/stretch/shrink", 1.0);
	p_tree->set_screen_stretch((SceneTree::StretchMode)mode_idx, (SceneTree::StretchAspect)aspect_idx, width, height, shrink);
	p_tree->set_auto_accept_quit(GLOBAL_DEF("application/config/auto_accept_quit", true));
	p_tree->set_quit_on_go_back(GLOBAL_DEF("application/config/quit_on_go_back", true));
	p_tree->set_use_font_oversampling(GLOBAL_DEF("rendering/quality/dynamic_fonts/use_oversampling", true));
}

// The scene named on the command line or in the settings as a resource
// path: backslashes become slashes, a relative path is taken from the
// current folder (or from the pack, when the project runs from one).
static String localize_scene_path(const String &p_path) {
	String local = p_path.replace("\\", "/");
	const bool absolute = local.length() > 1 && (local[0] == '/' || local[1] == ':');
	if (!local.begins_with("res://") && !absolute) {
		if (ProjectSettings::get_singleton()->is_using_datapack()) {
			local = "res://" + local;
		} else {
			DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
			if (da) {
				local = da->get_current_dir().plus_file(local).simplify_path();
				zdelete(da);
			}
		}
	}
	return ProjectSettings::get_singleton()->localize_path(local);
}

// Instances the first scene and makes it the current one; false after the
// report when it cannot be loaded or instanced.
static bool add_main_scene(SceneTree *p_tree, const String &p_path) {
	const String local = localize_scene_path(p_path);
	Ref<PackedScene> scene_res = ResourceLoader::load(local, "PackedScene");
	Node *scene = scene_res.is_valid() ? scene_res->instance() : nullptr;
	FAIL_COND_V(!scene, false);
	p_tree->add_current_scene(scene);
	return true;
}

// Picks what runs and installs it as the main loop. Returns false when
// nothing runs; r_failed tells a failure from a finished --check-only.
static bool start_main_loop(bool &r_failed) {
	r_failed = true;
	OS *os = OS::get_singleton();
	StartChoice choice = read_start_arguments(os->get_cmdline_args());
	if (choice.script == "" && choice.scene_to_run == "") {
		choice.scene_to_run = GLOBAL_DEF("application/run/main_scene", "");
	}

	MainLoop *main_loop = nullptr;
	if (choice.script != "") {
		Ref<Script> script_res = ResourceLoader::load(choice.script);
		FAIL_COND_V_MSG(script_res.is_null(), false, "Can't load script: " + choice.script);
		if (choice.parse_only) {
			r_failed = !script_res->is_valid();
			return false;
		}
		if (!script_res->can_instance()) {
			return false;
		}
		Object *obj = ClassDB::instance(script_res->get_instance_base_type());
		main_loop = Object::cast_to<MainLoop>(obj);
		if (!main_loop) {
			if (obj) {
				zdelete(obj);
			}
			FAIL_V_MSG(false, "Can't load the script \"" + choice.script + "\" as it doesn't inherit from SceneTree or MainLoop.");
		}
		main_loop->set_init_script(script_res);
	} else {
		main_loop = create_main_loop_of_type(GLOBAL_DEF("application/run/main_loop_type", ""));
		if (!main_loop) {
			return false;
		}
	}

	SceneTree *tree = Object::cast_to<SceneTree>(main_loop);
	if (tree) {
		add_scripted_formats();
	}
	if (tree && (choice.script != "" || choice.scene_to_run != "")) {
		if (state.script_debugger && state.script_debugger->is_remote()) {
			state.script_debugger->set_scene_tree(tree);
			state.script_debugger->set_multiplayer(Ref<Reference>(tree->get_multiplayer()));
		}
		add_autoloads(tree);
	}
	if (tree) {
		configure_scene_tree(tree);
	}
	if (tree && choice.scene_to_run != "" && !add_main_scene(tree, choice.scene_to_run)) {
		zdelete(main_loop);
		return false;
	}

	os->set_main_loop(main_loop);
	r_failed = false;
	return true;
}

bool Main::start() {
	OS *os = OS::get_singleton();
	if (!state.start_success) {
		os->set_exit_code(1);
		FAIL_V(false);
	}
	state.timer_sync.init(os->get_ticks_usec());
	counters = FrameCounters();
	counters.last_ticks = os->get_ticks_usec();

	// A server that cannot start must look failed to whatever runs it; only
	// a --check-only of a valid script ends here without an error.
	bool failed = false;
	bool started = start_main_loop(failed);
	if (started && !FleetServices::start(os->get_ticks_usec())) {
		started = false;
		failed = true;
	}
	if (failed) {
		os->set_exit_code(1);
	}
	return started;
}

// Never more than MAX_PHYSICS_STEPS physics steps per frame unless the frame
// rate is fixed; the time not simulated is dropped from the idle step, not
// carried. Returns the idle step.
static constexpr int MAX_PHYSICS_STEPS = 8;
static double cap_physics_steps(MainFrameTime &r_advance, float p_physics_tick) {
	double step = r_advance.idle_step;
	if (options.fixed_fps == -1 && r_advance.physics_steps > MAX_PHYSICS_STEPS) {
		step -= (r_advance.physics_steps - MAX_PHYSICS_STEPS) * p_physics_tick;
		r_advance.physics_steps = MAX_PHYSICS_STEPS;
	}
	return step;
}

// Each physics step runs the main loop's physics callback and flushes the
// deferred calls on both sides of the physics servers' step. True when the
// main loop asked to stop; the remaining steps are skipped.
bool Main::run_physics_steps(MainLoop *p_main_loop, int p_steps, float p_physics_tick, float p_time_scale) {
	OS *os = OS::get_singleton();
	Engine *engine = state.engine;
	bool exit = false;
	engine->_in_physics = true;
	counters.frame_physics_max = 0;
	for (int iters = 0; iters < p_steps; ++iters) {
		uint64_t physics_begin = os->get_ticks_usec();

		Physics2DServer *physics_2d = state.physics_2d_server;
		if (physics_2d) {
			physics_2d->sync();
			physics_2d->flush_queries();
		}

		if (p_main_loop && p_main_loop->iteration(p_physics_tick * p_time_scale)) {
			if (physics_2d) {
				physics_2d->end_sync();
			}
			exit = true;
			break;
		}

		state.message_queue->flush();

		if (physics_2d) {
			physics_2d->end_sync();
			physics_2d->step(p_physics_tick * p_time_scale);
		}

		state.message_queue->flush();

		uint64_t physics_time = os->get_ticks_usec() - physics_begin;
		counters.physics_process_max = MAX(counters.physics_process_max, physics_time);
		counters.frame_physics_max = MAX(counters.frame_physics_max, physics_time);
		engine->_physics_frames++;
	}
	engine->_in_physics = false;
	return exit;
}

// The main loop's idle callback, the deferred calls, drawing (which never
// happens on this platform) and the script languages' per-frame call. True
// when the main loop asked to stop.
bool Main::run_idle_step(MainLoop *p_main_loop, double p_step, float p_time_scale) {
	OS *os = OS::get_singleton();
	uint64_t idle_begin = os->get_ticks_usec();

	bool exit = p_main_loop && p_main_loop->idle(p_step * p_time_scale);
	state.message_queue->flush();

	if (os->can_draw() && !options.disable_render_loop) {
		if (!os->is_in_low_processor_usage_mode() || force_redraw_requested) {
			force_redraw_requested = false;
		}
		state.engine->frames_drawn++;
	}

	ScriptServer::frame();

	uint64_t idle_process_ticks = os->get_ticks_usec() - idle_begin;
	counters.idle_process_max = MAX(idle_process_ticks, counters.idle_process_max);
	counters.frame_idle = idle_process_ticks;
	return exit;
}

// Once a second of frames: the rate is published (and printed when asked for)
// and the counts start again.
void Main::count_frame() {
	Engine *engine = state.engine;
	counters.frames++;
	engine->_idle_frames++;
	if (counters.frame <= 1000000) {
		return;
	}
	if (options.setting_print_fps || options.print_fps) {
		OS::get_singleton()->print("%s\n", (String("Game FPS: ") + itos(counters.frames)).utf8().get_data());
	}
	engine->_fps = counters.frames;
	if (state.performance) {
		state.performance->set_process_time(counters.idle_process_max / 1000000.0f);
		state.performance->set_physics_process_time(counters.physics_process_max / 1000000.0f);
	}
	counters.idle_process_max = 0;
	counters.physics_process_max = 0;
	counters.frame %= 1000000;
	counters.frames = 0;
}

// The sleeps after a real-time frame: the low-processor sleep (always, on a
// platform that cannot draw) or the frame delay, then the wait for the
// deadline of a target frame rate. Input on a network peer's socket ends the
// low-processor sleep at once, so a packet waits for no sleep; the deadline
// of a target frame rate is kept whatever arrives.
static void pace_frame() {
	OS *os = OS::get_singleton();
	if (os->is_in_low_processor_usage_mode() || !os->can_draw()) {
		os->delay_usec_for_input(os->get_low_processor_usage_mode_sleep_usec());
	} else {
		uint32_t frame_delay_ms = state.engine->get_frame_delay();
		if (frame_delay_ms) {
			os->delay_usec(frame_delay_ms * 1000);
		}
	}

	// The rate arrives as a float; past a million frames a second the step is
	// under one microsecond and there is nothing to wait for, so the rate is
	// bounded there before it becomes an integer (force_fps may be INT_MAX).
	float target_fps = state.engine->get_target_fps();
	if (!(target_fps > 0.0f)) {
		return;
	}
	uint64_t time_step = 1000000 / (uint64_t)MIN(target_fps, 1000000.0f);
	counters.target_ticks += time_step;
	uint64_t current_ticks = os->get_ticks_usec();
	if (current_ticks < counters.target_ticks) {
		os->delay_usec(counters.target_ticks - current_ticks);
	}
	current_ticks = os->get_ticks_usec();
	// The deadline never lags or leads the clock by more than one step.
	int64_t lowest = (int64_t)current_ticks - (int64_t)time_step;
	int64_t highest = (int64_t)(current_ticks + time_step);
	counters.target_ticks = (uint64_t)CLAMP((int64_t)counters.target_ticks, MAX(lowest, (int64_t)0), highest);
}

bool Main::iteration() {
	iterating++;

	OS *os = OS::get_singleton();
	Engine *engine = state.engine;
	uint64_t ticks = os->get_ticks_usec();
	engine->_frame_ticks = ticks;
	state.timer_sync.set_cpu_ticks_usec(ticks);
	state.timer_sync.set_fixed_fps(options.fixed_fps);

	int physics_fps = engine->get_iterations_per_second();
	float physics_tick = 1.0f / physics_fps;
	float time_scale = engine->get_time_scale();

	MainFrameTime advance = state.timer_sync.advance(physics_tick, physics_fps);
	engine->_frame_step = advance.idle_step;
	engine->_physics_interpolation_fraction = advance.interpolation_fraction;

	counters.frame += ticks - counters.last_ticks;
	counters.last_ticks = ticks;

	double step = cap_physics_steps(advance, physics_tick);
	MainLoop *main_loop = os->get_main_loop();
	bool exit = run_physics_steps(main_loop, advance.physics_steps, physics_tick, time_scale);
	if (run_idle_step(main_loop, step, time_scale)) {
		exit = true;
	}
	if (ScriptDebugger *debugger = state.script_debugger) {
		if (debugger->is_profiling()) {
			const float frame_time = (os->get_ticks_usec() - ticks) / 1000000.0f;
			debugger->profiling_set_frame_times(frame_time, counters.frame_idle / 1000000.0f, counters.frame_physics_max / 1000000.0f, physics_tick);
		}
		debugger->idle_poll();
	}
	count_frame();
	if (FleetServices::active) {
		const uint64_t now = os->get_ticks_usec();
		FleetServices::frame(now - ticks, now);
	}

	iterating--;

	// A fixed frame rate runs as fast as it can and ignores -q.
	if (options.fixed_fps != -1) {
		return exit;
	}
	pace_frame();
	return exit || options.auto_quit;
}

uint64_t Main::get_stop_grace_usec() {
	return options.stop_grace_usec;
}

bool Main::is_iterating() {
	return iterating > 0;
}

void Main::force_redraw() {
	force_redraw_requested = true;
}

void Main::cleanup() {
	FAIL_COND(!state.start_success);
	OS *os = OS::get_singleton();

	if (state.script_debugger) {
		state.script_debugger->idle_poll();
	}

	remove_scripted_formats();
	FleetServices::cleanup();

	if (state.message_queue) {
		state.message_queue->flush();
		zdelete(state.message_queue);
		state.message_queue = nullptr;
	}

	if (state.script_debugger) {
		if (options.use_debug_profiler) {
			state.script_debugger->profiling_end();
		}
		// A remote debugger sends what the game said last before it closes
		// the connection.
		zdelete(state.script_debugger);
		state.script_debugger = nullptr;
	}

	os->delete_main_loop();
	os->clear_cmdline();

	physics_2d_server_destroy(state.physics_2d_server);
	state.physics_2d_server = nullptr;

	ScriptServer::finish_languages();
	unregister_module_types();
	unregister_scene_types();
	delete_server_singletons();
	FleetServices::unregister_types();
	unregister_core_singletons();

	os->finalize();

	if (state.performance) {
		if (Engine::get_singleton()->has_singleton("Performance")) {
			Engine::get_singleton()->remove_singleton("Performance");
		}
		zdelete(state.performance);
		state.performance = nullptr;
	}
	state.start_success = false;
	teardown_core();
}
