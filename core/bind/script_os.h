// _OS: the script-facing wrapper of the platform layer, published to scripts
// as the singleton "OS". It forwards to OS::get_singleton() and turns the
// platform's structs into dictionaries. Without a platform object every
// call answers the neutral value, so a script never dereferences null.
//
// Dates are plain dictionaries with the keys "year", "month", "day",
// "weekday", "dst", "hour", "minute", "second"; conversions to and from
// Unix time use the proleptic Gregorian calendar in UTC.
#pragma once

#include "core/object/object.h"
#include "core/os/os.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

class _OS : public Object {
	ZVCLASS(_OS, Object);

	static _OS *singleton;

protected:
	static void _bind_methods();

public:
	enum Weekday {
		DAY_SUNDAY = OS::DAY_SUNDAY,
		DAY_MONDAY = OS::DAY_MONDAY,
		DAY_TUESDAY = OS::DAY_TUESDAY,
		DAY_WEDNESDAY = OS::DAY_WEDNESDAY,
		DAY_THURSDAY = OS::DAY_THURSDAY,
		DAY_FRIDAY = OS::DAY_FRIDAY,
		DAY_SATURDAY = OS::DAY_SATURDAY,
	};

	enum Month {
		MONTH_JANUARY = OS::MONTH_JANUARY,
		MONTH_FEBRUARY = OS::MONTH_FEBRUARY,
		MONTH_MARCH = OS::MONTH_MARCH,
		MONTH_APRIL = OS::MONTH_APRIL,
		MONTH_MAY = OS::MONTH_MAY,
		MONTH_JUNE = OS::MONTH_JUNE,
		MONTH_JULY = OS::MONTH_JULY,
		MONTH_AUGUST = OS::MONTH_AUGUST,
		MONTH_SEPTEMBER = OS::MONTH_SEPTEMBER,
		MONTH_OCTOBER = OS::MONTH_OCTOBER,
		MONTH_NOVEMBER = OS::MONTH_NOVEMBER,
		MONTH_DECEMBER = OS::MONTH_DECEMBER,
	};

	enum ScreenOrientation {
		SCREEN_ORIENTATION_LANDSCAPE = OS::SCREEN_LANDSCAPE,
		SCREEN_ORIENTATION_PORTRAIT = OS::SCREEN_PORTRAIT,
		SCREEN_ORIENTATION_REVERSE_LANDSCAPE = OS::SCREEN_REVERSE_LANDSCAPE,
		SCREEN_ORIENTATION_REVERSE_PORTRAIT = OS::SCREEN_REVERSE_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR_LANDSCAPE = OS::SCREEN_SENSOR_LANDSCAPE,
		SCREEN_ORIENTATION_SENSOR_PORTRAIT = OS::SCREEN_SENSOR_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR = OS::SCREEN_SENSOR,
	};

	static _OS *get_singleton() { return singleton; }

	// Clock.
	uint64_t get_ticks_msec() const;
	uint64_t get_ticks_usec() const;
	void delay_usec(int64_t p_usec) const;
	void delay_msec(int64_t p_msec) const;
	int64_t get_unix_time() const;
	int64_t get_system_time_secs() const;
	int64_t get_system_time_msecs() const;
	Dictionary get_date(bool p_utc = false) const;
	Dictionary get_time(bool p_utc = false) const;
	Dictionary get_datetime(bool p_utc = false) const;
	Dictionary get_time_zone_info() const;
	// Missing keys count as the start of their unit (January, day 1, 0:00:00).
	int64_t get_unix_time_from_datetime(const Dictionary &p_datetime) const;
	Dictionary get_datetime_from_unix_time(int64_t p_unix_time) const;

	// Process.
	Vector<String> get_cmdline_args();
	String get_executable_path() const;
	int get_process_id() const;
	int get_processor_count() const;
	// Blocking: the program's exit status (output lines appended to
	// p_output as one text); otherwise its process id. -1 on failure.
	int execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking = true, Array p_output = Array(), bool p_read_stderr = false);
	[[nodiscard]] Error kill(int p_pid);
	String get_environment(const String &p_var) const;
	bool has_environment(const String &p_var) const;
	bool set_environment(const String &p_var, const String &p_value) const;
	void set_exit_code(int p_code);
	int get_exit_code() const;
	void set_restart_on_exit(bool p_restart, const Vector<String> &p_arguments = Vector<String>());
	bool is_restart_on_exit_set() const;
	Vector<String> get_restart_on_exit_arguments() const;

	// Platform facts.
	String get_name() const;
	bool has_feature(const String &p_feature) const;
	String get_locale() const;
	bool is_debug_build() const;
	bool is_stdout_verbose() const;
	bool can_draw() const;
	void alert(const String &p_alert, const String &p_title = "Alert!");
	String get_user_data_dir() const;
	String get_data_dir() const;
	String get_config_dir() const;
	String get_cache_dir() const;
	bool is_userfs_persistent() const;
	int get_video_driver_count() const;
	String get_video_driver_name(int p_driver) const;
	int get_audio_driver_count() const;
	String get_audio_driver_name(int p_driver) const;
	// A headless server has no screens; geometry queries answer zeroes.
	int get_screen_count() const;
	Vector2 get_screen_size(int p_screen = -1) const;
	Vector2 get_window_size() const;
	void set_screen_orientation(ScreenOrientation p_orientation);
	ScreenOrientation get_screen_orientation() const;

	// Memory of the engine allocator.
	uint64_t get_static_memory_usage() const;
	uint64_t get_static_memory_peak_usage() const;
	uint64_t get_dynamic_memory_usage() const;

	// Keys.
	String get_scancode_string(uint32_t p_code) const;
	int find_scancode_from_string(const String &p_code) const;

	// Frame-loop behaviour.
	void set_low_processor_usage_mode(bool p_enabled);
	bool is_in_low_processor_usage_mode() const;
	void set_low_processor_usage_mode_sleep_usec(int p_usec);
	int get_low_processor_usage_mode_sleep_usec() const;
	// Files opened for writing alone go to a temporary file first and
	// replace the target on close.
	void set_use_file_access_save_and_swap(bool p_enable);

	_OS();
	~_OS() override;
};
