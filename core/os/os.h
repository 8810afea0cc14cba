// OS: the process-wide platform interface. Start-up builds the one platform
// object (OS_Server on this platform); everything else reaches the clock,
// sleeping, printing, the command line and the exit code through it.
#pragma once

#include "core/error/error_list.h"
#include "core/log/logger.h"
#include "core/typedefs.h"
#include "core/string/string.h"
#include "core/containers/vector.h"

#include <cstdarg>

class MainLoop;

class OS {
	static OS *singleton;

	String _execpath;
	Vector<String> _cmdline;
	bool _verbose_stdout = false;
	bool _stdout_enabled = true;
	bool _stderr_enabled = true;
	bool _no_window = false;
	bool low_processor_usage_mode = false;
	int low_processor_usage_mode_sleep_usec = 6900;
	bool _allow_hidpi = false;
	bool _use_vsync = true;
	bool _vsync_via_compositor = false;
	bool _allow_layered = false;
	bool _keep_screen_on = true;
	int exit_code = 0;
	bool restart_on_exit = false;
	Vector<String> restart_commandline;
	bool crash_handler_disabled = false;

protected:
	CompositeLogger *_logger = nullptr;

public:
	enum RenderThreadMode {
		RENDER_THREAD_UNSAFE,
		RENDER_THREAD_SAFE,
		RENDER_SEPARATE_THREAD
	};

	enum ScreenOrientation {
		SCREEN_LANDSCAPE,
		SCREEN_PORTRAIT,
		SCREEN_REVERSE_LANDSCAPE,
		SCREEN_REVERSE_PORTRAIT,
		SCREEN_SENSOR_LANDSCAPE,
		SCREEN_SENSOR_PORTRAIT,
		SCREEN_SENSOR,
	};

	struct VideoMode {
		int width = 1024;
		int height = 600;
		bool fullscreen = false;
		bool resizable = true;
		bool borderless_window = false;
		bool always_on_top = false;
		bool use_vsync = true;
		bool vsync_via_compositor = false;
		bool layered = false;
	};

protected:
	RenderThreadMode _render_thread_mode = RENDER_THREAD_SAFE;
	ScreenOrientation _orientation = SCREEN_LANDSCAPE;

public:
	static OS *get_singleton() { return singleton; }

	// Replaces the logger chain (takes ownership); start-up uses it to switch
	// the log form.
	void _set_logger(CompositeLogger *p_logger);

	// Printing goes through the logger chain; print() honours --quiet.
	void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, Logger::ErrorType p_type = Logger::ERR_ERROR);
	void add_logger(Logger *p_logger);
	CompositeLogger *get_logger() const { return _logger; }

	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") = 0;

	// Lifecycle used by Main.
	virtual void initialize_core() = 0;
	[[nodiscard]] virtual Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) = 0;
	virtual void finalize() = 0;
	virtual void finalize_core() = 0;
	virtual void initialize_debugging() {}

	virtual void set_main_loop(MainLoop *p_main_loop) = 0;
	virtual MainLoop *get_main_loop() const = 0;
	virtual void delete_main_loop() = 0;
	virtual void run() = 0;

	virtual int get_video_driver_count() const = 0;
	virtual const char *get_video_driver_name(int p_driver) const = 0;
	virtual int get_audio_driver_count() const = 0;
	virtual const char *get_audio_driver_name(int p_driver) const = 0;

	// The headless platform can never draw.
	virtual bool can_draw() const = 0;

	// Microseconds of the monotonic raw clock since initialize_core.
	virtual uint64_t get_ticks_usec() const = 0;
	uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }
	virtual void delay_usec(uint32_t p_usec) const = 0;
	// Sleeps like delay_usec, but a platform that can ends the sleep as soon
	// as a socket of InputWait (core/os/input_wait.h) has input.
	virtual void delay_usec_for_input(uint32_t p_usec) const { delay_usec(p_usec); }

	[[nodiscard]] virtual Error set_cwd(const String &p_cwd) { return ERR_CANT_OPEN; }

	// Per-user folders. A platform without its own rules keeps everything in
	// the working directory.
	virtual String get_data_path() const { return "."; }
	virtual String get_config_path() const { return "."; }
	virtual String get_cache_path() const { return "."; }
	// The host folder user:// denotes.
	virtual String get_user_data_dir() const { return "."; }
	// Creates the user-data folder when missing (platform initialisation).
	virtual void ensure_user_data_dir() {}
	virtual String get_environment(const String &p_var) const = 0;
	virtual bool has_environment(const String &p_var) const = 0;
	virtual String get_name() const = 0;
	// Feature tags of this build and platform: the platform name, "release",
	// "standalone", "64", "x86_64", "pc" (project custom features are added
	// by the project settings).
	virtual bool has_feature(const String &p_feature) const;
	virtual String get_locale() const { return "en"; }
	virtual int get_process_id() const { return 0; }
	virtual bool is_stdout_verbose() const { return _verbose_stdout; }
	void set_verbose_stdout(bool p_enabled) { _verbose_stdout = p_enabled; }

	void set_cmdline(const char *p_execpath, const Vector<String> &p_args);
	const Vector<String> &get_cmdline_args() const { return _cmdline; }
	// The running executable; platforms resolve it beyond argv[0] where they can.
	virtual String get_executable_path() const { return _execpath; }
	void clear_cmdline() {
		_cmdline.clear();
		_execpath = String();
	}

	bool is_stdout_enabled() const { return _stdout_enabled; }
	bool is_stderr_enabled() const { return _stderr_enabled; }
	void set_stdout_enabled(bool p_enabled) { _stdout_enabled = p_enabled; }
	void set_stderr_enabled(bool p_enabled) { _stderr_enabled = p_enabled; }

	virtual bool is_in_low_processor_usage_mode() const { return low_processor_usage_mode; }
	void set_low_processor_usage_mode(bool p_enabled) { low_processor_usage_mode = p_enabled; }
	int get_low_processor_usage_mode_sleep_usec() const { return low_processor_usage_mode_sleep_usec; }
	void set_low_processor_usage_mode_sleep_usec(int p_usec) { low_processor_usage_mode_sleep_usec = p_usec; }

	void set_exit_code(int p_code) { exit_code = p_code; }
	int get_exit_code() const { return exit_code; }

	void set_restart_on_exit(bool p_restart, const Vector<String> &p_args) {
		restart_on_exit = p_restart;
		restart_commandline = p_args;
	}
	bool is_restart_on_exit_set() const { return restart_on_exit; }
	const Vector<String> &get_restart_on_exit_arguments() const { return restart_commandline; }

	void set_render_thread_mode(RenderThreadMode p_mode) { _render_thread_mode = p_mode; }
	RenderThreadMode get_render_thread_mode() const { return _render_thread_mode; }
	void set_screen_orientation(ScreenOrientation p_orientation) { _orientation = p_orientation; }
	ScreenOrientation get_screen_orientation() const { return _orientation; }

	void set_allow_hidpi(bool p_enabled) { _allow_hidpi = p_enabled; }
	void set_use_vsync(bool p_enabled) { _use_vsync = p_enabled; }
	void set_vsync_via_compositor(bool p_enabled) { _vsync_via_compositor = p_enabled; }
	void set_allow_window_layered(bool p_enabled) { _allow_layered = p_enabled; }
	void set_keep_screen_on(bool p_enabled) { _keep_screen_on = p_enabled; }

	void disable_crash_handler() { crash_handler_disabled = true; }
	bool is_disable_crash_handler() const { return crash_handler_disabled; }

	// Runs another program (restart-on-exit, scripts). Blocking runs wait for
	// it and may collect its standard output (and error) in r_pipe and its
	// exit status in r_exitcode; others report its process id.
	[[nodiscard]] virtual Error execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking, int64_t *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr, bool p_read_stderr = false) { return ERR_UNAVAILABLE; }
	[[nodiscard]] virtual Error kill(int64_t p_pid) { return ERR_UNAVAILABLE; }
	virtual bool set_environment(const String &p_var, const String &p_value) const { return false; }
	virtual int get_processor_count() const { return 1; }

	// Wall-clock time. The tick counter above is for measuring; these are
	// for showing and stamping.
	enum Weekday {
		DAY_SUNDAY,
		DAY_MONDAY,
		DAY_TUESDAY,
		DAY_WEDNESDAY,
		DAY_THURSDAY,
		DAY_FRIDAY,
		DAY_SATURDAY
	};

	enum Month {
		// Start at 1 to follow the calendar.
		MONTH_JANUARY = 1,
		MONTH_FEBRUARY,
		MONTH_MARCH,
		MONTH_APRIL,
		MONTH_MAY,
		MONTH_JUNE,
		MONTH_JULY,
		MONTH_AUGUST,
		MONTH_SEPTEMBER,
		MONTH_OCTOBER,
		MONTH_NOVEMBER,
		MONTH_DECEMBER
	};

	struct Date {
		int year = 1970;
		Month month = MONTH_JANUARY;
		int day = 1;
		Weekday weekday = DAY_THURSDAY;
		bool dst = false;
	};

	struct Time {
		int hour = 0;
		int min = 0;
		int sec = 0;
	};

	struct TimeZoneInfo {
		int bias = 0; // Minutes east of UTC.
		String name;
	};

	virtual Date get_date(bool p_utc = false) const { return Date(); }
	virtual Time get_time(bool p_utc = false) const { return Time(); }
	virtual TimeZoneInfo get_time_zone_info() const { return TimeZoneInfo(); }
	virtual uint64_t get_unix_time() const { return 0; }
	virtual uint64_t get_system_time_secs() const { return get_unix_time(); }
	virtual uint64_t get_system_time_msecs() const { return get_unix_time() * 1000; }

	OS();
	virtual ~OS();
};
