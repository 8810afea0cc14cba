// OS_Unix: the POSIX parts of the platform layer (clock, sleeping, the
// environment, the working directory, running other programs).
#pragma once

#include "core/os/os.h"

class OS_Unix : public OS {
	uint64_t ticks_start = 0;

protected:
	// Reads the raw monotonic clock, in microseconds.
	static uint64_t read_clock_usec();

public:
	OS_Unix();

	void initialize_core() override;
	void finalize_core() override;

	void alert(const String &p_alert, const String &p_title = "ALERT!") override;

	uint64_t get_ticks_usec() const override;
	void delay_usec(uint32_t p_usec) const override;

	[[nodiscard]] Error set_cwd(const String &p_cwd) override;

	// XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, each falling back to a
	// folder under HOME.
	String get_data_path() const override;
	String get_config_path() const override;
	String get_cache_path() const override;
	String get_user_data_dir() const override;
	void ensure_user_data_dir() override;
	String get_environment(const String &p_var) const override;
	bool has_environment(const String &p_var) const override;
	String get_locale() const override;
	int get_process_id() const override;
	String get_executable_path() const override;
	[[nodiscard]] Error execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking, int64_t *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr, bool p_read_stderr = false) override;
	[[nodiscard]] Error kill(int64_t p_pid) override;
	bool set_environment(const String &p_var, const String &p_value) const override;
	int get_processor_count() const override;

	Date get_date(bool p_utc = false) const override;
	Time get_time(bool p_utc = false) const override;
	TimeZoneInfo get_time_zone_info() const override;
	uint64_t get_unix_time() const override;
	uint64_t get_system_time_secs() const override;
	uint64_t get_system_time_msecs() const override;
};
