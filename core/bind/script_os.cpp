/*
 * Forwards script calls to the platform object and answers with a neutral value when there is
 * none. The forwarders look up OS::get_singleton() on each call and cache nothing, so the platform
 * may appear or go away between calls. Memory figures, key names and the save-and-swap switch go
 * to their own modules instead and need no platform. The calendar conversions are computed here,
 * on top of days_from_civil() and its inverse civil_from_days(). _bind_methods() publishes the
 * methods, properties and enum constants to scripts.
 */
#include "core/bind/script_os.h"

#include "core/object/class_db.h"
#include "core/os/file_access.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"

// Null until an _OS is constructed. The pointer does not own the object; the constructor sets it
// and the destructor clears it.
_OS *_OS::singleton = nullptr;

// The date dictionaries carry weekday and month as plain integers, and the arithmetic below counts
// months from 1 to 12 and takes Thursday as 4. If the end of either enum shifts, the build stops
// here.
static_assert((int)_OS::DAY_SATURDAY == 6 && (int)_OS::MONTH_DECEMBER == 12);

// Every forwarder starts here: a script may run while no platform exists
// (tools, tests), and then it gets the neutral value.
#define OS_OR_RETURN(m_ret) \
	OS *os = OS::get_singleton(); \
	if (!os) { \
		return m_ret; \
	} else \
		((void)0)

/* Clock */

uint64_t _OS::get_ticks_msec() const {
	// The macro declares os in this scope, so a function can use it only once, and the code after
	// it needs no null check.
	OS_OR_RETURN(0);
	return os->get_ticks_msec();
}

uint64_t _OS::get_ticks_usec() const {
	OS_OR_RETURN(0);
	return os->get_ticks_usec();
}

void _OS::delay_usec(int64_t p_usec) const {
	// The platform call takes 32 bits, so a larger count would be cut by the cast: 4294967296
	// would become 0. The longest single wait is about 71 minutes; delay_msec() takes longer ones.
	FAIL_COND(p_usec < 0 || p_usec > 0xFFFFFFFFll);
	// With an empty argument the macro expands to a plain return, as a void function needs.
	OS_OR_RETURN();
	os->delay_usec((uint32_t)p_usec);
}

void _OS::delay_msec(int64_t p_msec) const {
	// Zero is accepted and skips the loop; a negative wait is reported even when there is no
	// platform.
	FAIL_COND(p_msec < 0);
	OS_OR_RETURN();
	// Long waits in slices, so a microsecond count never overflows.
	while (p_msec > 0) {
		// A full slice is 1000000 ms, or 1000000000 usec, which fits in 32 bits. A wait of 2500000
		// ms runs as two full slices and one of 500000 ms.
		const int64_t slice = MIN(p_msec, (int64_t)1000000);
		os->delay_usec((uint32_t)(slice * 1000));
		p_msec -= slice;
	}
}

int64_t _OS::get_unix_time() const {
	OS_OR_RETURN(0);
	return (int64_t)os->get_unix_time();
}

int64_t _OS::get_system_time_secs() const {
	OS_OR_RETURN(0);
	return (int64_t)os->get_system_time_secs();
}

int64_t _OS::get_system_time_msecs() const {
	OS_OR_RETURN(0);
	return (int64_t)os->get_system_time_msecs();
}

// The casts store month and weekday as plain integers. put_time() writes a separate set of keys,
// so both helpers can fill the same dictionary.
static void put_date(Dictionary &r_dict, const OS::Date &p_date) {
	r_dict["year"] = p_date.year;
	r_dict["month"] = (int)p_date.month;
	r_dict["day"] = p_date.day;
	r_dict["weekday"] = (int)p_date.weekday;
	r_dict["dst"] = p_date.dst;
}

static void put_time(Dictionary &r_dict, const OS::Time &p_time) {
	r_dict["hour"] = p_time.hour;
	r_dict["minute"] = p_time.min;
	r_dict["second"] = p_time.sec;
}

Dictionary _OS::get_date(bool p_utc) const {
	// Built before the macro because it is also the fallback: with no platform the caller gets an
	// empty dictionary. get_time(), get_datetime() and get_time_zone_info() do the same.
	Dictionary d;
	OS_OR_RETURN(d);
	put_date(d, os->get_date(p_utc));
	return d;
}

Dictionary _OS::get_time(bool p_utc) const {
	Dictionary d;
	OS_OR_RETURN(d);
	put_time(d, os->get_time(p_utc));
	return d;
}

Dictionary _OS::get_datetime(bool p_utc) const {
	Dictionary d;
	OS_OR_RETURN(d);
	// p_utc goes to both queries, so the date and the time refer to the same zone.
	put_date(d, os->get_date(p_utc));
	put_time(d, os->get_time(p_utc));
	return d;
}

Dictionary _OS::get_time_zone_info() const {
	Dictionary d;
	OS_OR_RETURN(d);
	OS::TimeZoneInfo info = os->get_time_zone_info();
	d["bias"] = info.bias;
	d["name"] = info.name;
	return d;
}

// Days since 1970-01-01 of a civil date, and back: the era-based method
// (400-year cycles of 146097 days), exact for every year in range.
static int64_t days_from_civil(int64_t p_year, int p_month, int p_day) {
	// January and February count as the last months of the previous year. That puts the leap day
	// at the very end of the counting year, where it shifts no other month.
	const int64_t y = p_year - (p_month <= 2 ? 1 : 0);
	// Division truncates toward zero, so negative years are lowered by 399 first to make it round
	// down. Year -1 gives -400 / 400 = -1, and yoe is then 399; without this yoe would leave its
	// range of 0 to 399.
	const int64_t era = (y >= 0 ? y : y - 399) / 400;
	const int64_t yoe = y - era * 400;
	const int64_t mp = (p_month + 9) % 12; // March is 0.
	// (153 * mp + 2) / 5 is the number of days before month mp, counted from March: 0, 31, 61, 92
	// for March to June. It works because March to July and August to December each total 153
	// days.
	const int64_t doy = (153 * mp + 2) / 5 + p_day - 1;
	const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	// 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, y is
	// 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 = 0.
	return era * 146097 + doe - 719468;
}

// Undoes days_from_civil() from the largest unit down: era, year of the era, day of the year, then
// month and day. The two must keep the same offset and the same March-based year.
static void civil_from_days(int64_t p_days, int64_t &r_year, int &r_month, int &r_day) {
	const int64_t z = p_days + 719468;
	// Rounds down for negative day counts too, which keeps doe between 0 and 146096.
	const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
	const int64_t doe = z - era * 146097;
	// The corrections take out the leap days so that dividing by 365 gives whole years. The last
	// one matters only on the final day of an era: doe 146096 gives 145999 / 365 = 399, where
	// 146000 / 365 would give a year 400 that does not exist.
	const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	// Inverts the month formula. For 2000-02-29 doy is 365, so mp is 1827 / 153 = 11, the day is
	// 365 - 337 + 1 = 29 and the month is 11 - 9 = 2.
	const int64_t mp = (5 * doy + 2) / 153;
	r_day = (int)(doy - (153 * mp + 2) / 5 + 1);
	r_month = (int)(mp < 10 ? mp + 3 : mp - 9);
	// January and February were counted with the previous year, so they get it back here: for
	// 2000-02-29, 399 + 1600 + 1 = 2000.
	r_year = yoe + era * 400 + (r_month <= 2 ? 1 : 0);
}

int64_t _OS::get_unix_time_from_datetime(const Dictionary &p_datetime) const {
	// Missing keys default to the epoch, so an empty dictionary gives 0 and a date without a time
	// means midnight. The weekday and dst keys are not read.
	const int64_t year = p_datetime.has("year") ? (int64_t)p_datetime["year"] : 1970;
	const int month = p_datetime.has("month") ? (int)p_datetime["month"] : 1;
	const int day = p_datetime.has("day") ? (int)p_datetime["day"] : 1;
	// A refused date returns 0, which is also the true answer for 1970-01-01 00:00:00; the error
	// report is what tells them apart.
	FAIL_COND_V_MSG(month < 1 || month > 12, 0, "Invalid month value of: " + itos(month) + ".");
	FAIL_COND_V_MSG(day < 1 || day > 31, 0, "Invalid day value of: " + itos(day) + ".");
	const int64_t hour = p_datetime.has("hour") ? (int64_t)p_datetime["hour"] : 0;
	const int64_t minute = p_datetime.has("minute") ? (int64_t)p_datetime["minute"] : 0;
	const int64_t second = p_datetime.has("second") ? (int64_t)p_datetime["second"] : 0;
	// Hour, minute and second are not range-checked and simply carry over, so a second of 90 adds
	// a minute and a half. No zone or dst correction is applied: the fields are read as UTC.
	return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// Splits the count into whole days and seconds within the day, so -1 becomes day -1 and second
// 86399, which is 1969-12-31 23:59:59. For the weekday, days % 7 may be as low as -6; adding 11,
// Thursday's 4 plus a full week, keeps the sum positive. Day -1 gives 10 % 7 = 3, a Wednesday.
Dictionary _OS::get_datetime_from_unix_time(int64_t p_unix_time) const {
	// Floor division, so times before 1970 land on the right day.
	int64_t days = p_unix_time / 86400;
	int64_t secs = p_unix_time % 86400;
	if (secs < 0) {
		secs += 86400;
		days--;
	}
	int64_t year;
	int month, day;
	civil_from_days(days, year, month, day);
	// The same keys as get_datetime(), so the result can go back through
	// get_unix_time_from_datetime() and yield the same number.
	Dictionary d;
	d["year"] = year;
	d["month"] = month;
	d["day"] = day;
	// 1970-01-01 was a Thursday.
	d["weekday"] = (int)(((days % 7) + 11) % 7);
	// The fields are in UTC, where daylight saving never applies.
	d["dst"] = false;
	d["hour"] = (int)(secs / 3600);
	d["minute"] = (int)(secs / 60 % 60);
	d["second"] = (int)(secs % 60);
	return d;
}

/* Process */

Vector<String> _OS::get_cmdline_args() {
	OS_OR_RETURN(Vector<String>());
	return os->get_cmdline_args();
}

String _OS::get_executable_path() const {
	OS_OR_RETURN(String());
	return os->get_executable_path();
}

int _OS::get_process_id() const {
	OS_OR_RETURN(0);
	return os->get_process_id();
}

int _OS::get_processor_count() const {
	// One rather than zero, so a script can divide by the count or size its work from it.
	OS_OR_RETURN(1);
	return os->get_processor_count();
}

// The return value depends on the mode: the exit code after a blocking run, the process id after a
// non-blocking one, and -1 when the platform is absent or reports an error. A child that itself
// exits with -1 looks the same as a failure.
int _OS::execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking, Array p_output, bool p_read_stderr) {
	OS_OR_RETURN(-1);
	String pipe;
	int64_t pid = -1;
	int exitcode = 0;
	// Output is collected only for a blocking run. Otherwise the call returns without waiting for
	// the text, so a null pipe is passed and p_output stays untouched.
	Error err = os->execute(p_path, p_arguments, p_blocking, &pid, p_blocking ? &pipe : nullptr, &exitcode, p_read_stderr);
	if (err != OK) {
		return -1;
	}
	if (!p_blocking) {
		return (int)pid;
	}
	// Old contents are dropped, so after a successful blocking run the array holds exactly one
	// element, the captured text, even if that is empty. On failure it keeps what it had.
	p_output.clear();
	p_output.push_back(pipe);
	return exitcode;
}

Error _OS::kill(int p_pid) {
	// An error rather than OK, so the script does not take the process for killed.
	OS_OR_RETURN(ERR_UNAVAILABLE);
	return os->kill(p_pid);
}

String _OS::get_environment(const String &p_var) const {
	OS_OR_RETURN(String());
	return os->get_environment(p_var);
}

bool _OS::has_environment(const String &p_var) const {
	OS_OR_RETURN(false);
	return os->has_environment(p_var);
}

bool _OS::set_environment(const String &p_var, const String &p_value) const {
	OS_OR_RETURN(false);
	return os->set_environment(p_var, p_value);
}

void _OS::set_exit_code(int p_code) {
	OS_OR_RETURN();
	os->set_exit_code(p_code);
}

int _OS::get_exit_code() const {
	OS_OR_RETURN(0);
	return os->get_exit_code();
}

void _OS::set_restart_on_exit(bool p_restart, const Vector<String> &p_arguments) {
	OS_OR_RETURN();
	os->set_restart_on_exit(p_restart, p_arguments);
}

bool _OS::is_restart_on_exit_set() const {
	OS_OR_RETURN(false);
	return os->is_restart_on_exit_set();
}

Vector<String> _OS::get_restart_on_exit_arguments() const {
	OS_OR_RETURN(Vector<String>());
	return os->get_restart_on_exit_arguments();
}

/* Platform facts */

String _OS::get_name() const {
	OS_OR_RETURN(String());
	return os->get_name();
}

bool _OS::has_feature(const String &p_feature) const {
	OS_OR_RETURN(false);
	return os->has_feature(p_feature);
}

String _OS::get_locale() const {
	// A usable language code instead of an empty string, so choosing a translation still works
	// without a platform.
	OS_OR_RETURN("en");
	return os->get_locale();
}

bool _OS::is_debug_build() const {
	return false; // Release builds only: scripts carry no debug instrumentation.
}

bool _OS::is_stdout_verbose() const {
	OS_OR_RETURN(false);
	return os->is_stdout_verbose();
}

bool _OS::can_draw() const {
	OS_OR_RETURN(false);
	return os->can_draw();
}

void _OS::alert(const String &p_alert, const String &p_title) {
	OS_OR_RETURN();
	os->alert(p_alert, p_title);
}

String _OS::get_user_data_dir() const {
	OS_OR_RETURN(String());
	return os->get_user_data_dir();
}

String _OS::get_data_dir() const {
	OS_OR_RETURN(String());
	return os->get_data_path();
}

String _OS::get_config_dir() const {
	OS_OR_RETURN(String());
	return os->get_config_path();
}

String _OS::get_cache_dir() const {
	OS_OR_RETURN(String());
	return os->get_cache_path();
}

bool _OS::is_userfs_persistent() const {
	return true;
}

int _OS::get_video_driver_count() const {
	OS_OR_RETURN(0);
	return os->get_video_driver_count();
}

String _OS::get_video_driver_name(int p_driver) const {
	OS_OR_RETURN(String());
	// The limit comes from the platform, so this check must follow the macro. With two drivers, 0
	// and 1 pass; -1 and 2 are reported and give an empty string. get_audio_driver_name() works
	// the same way.
	FAIL_INDEX_V(p_driver, os->get_video_driver_count(), String());
	return os->get_video_driver_name(p_driver);
}

int _OS::get_audio_driver_count() const {
	OS_OR_RETURN(0);
	return os->get_audio_driver_count();
}

String _OS::get_audio_driver_name(int p_driver) const {
	OS_OR_RETURN(String());
	FAIL_INDEX_V(p_driver, os->get_audio_driver_count(), String());
	return os->get_audio_driver_name(p_driver);
}

int _OS::get_screen_count() const {
	return 0;
}

Vector2 _OS::get_screen_size(int p_screen) const {
	return Vector2();
}

Vector2 _OS::get_window_size() const {
	return Vector2();
}

void _OS::set_screen_orientation(ScreenOrientation p_orientation) {
	// Compares with the first and last enumerators only, so the values between them must stay
	// contiguous and a new one must not be added after SENSOR without moving this limit.
	FAIL_COND(p_orientation < SCREEN_ORIENTATION_LANDSCAPE || p_orientation > SCREEN_ORIENTATION_SENSOR);
	OS_OR_RETURN();
	// The value crosses between the two enums by cast, here and in get_screen_orientation(), so
	// both must number the orientations alike.
	os->set_screen_orientation((OS::ScreenOrientation)p_orientation);
}

_OS::ScreenOrientation _OS::get_screen_orientation() const {
	OS_OR_RETURN(SCREEN_ORIENTATION_LANDSCAPE);
	return (ScreenOrientation)os->get_screen_orientation();
}

/* Memory */

uint64_t _OS::get_static_memory_usage() const {
	// Read straight from the allocator's counters, so the figure is available without a platform.
	return Memory::get_mem_usage();
}

uint64_t _OS::get_static_memory_peak_usage() const {
	return Memory::get_mem_max_usage();
}

uint64_t _OS::get_dynamic_memory_usage() const {
	return 0; // Everything goes through the one static allocator.
}

/* Keys */

String _OS::get_scancode_string(uint32_t p_code) const {
	return keycode_get_string(p_code);
}

int _OS::find_scancode_from_string(const String &p_code) const {
	return find_keycode(p_code);
}

/* Frame loop */

void _OS::set_low_processor_usage_mode(bool p_enabled) {
	OS_OR_RETURN();
	os->set_low_processor_usage_mode(p_enabled);
}

bool _OS::is_in_low_processor_usage_mode() const {
	OS_OR_RETURN(false);
	return os->is_in_low_processor_usage_mode();
}

void _OS::set_low_processor_usage_mode_sleep_usec(int p_usec) {
	OS_OR_RETURN();
	os->set_low_processor_usage_mode_sleep_usec(p_usec);
}

int _OS::get_low_processor_usage_mode_sleep_usec() const {
	OS_OR_RETURN(0);
	return os->get_low_processor_usage_mode_sleep_usec();
}

void _OS::set_use_file_access_save_and_swap(bool p_enable) {
	// A static setting of FileAccess, not tied to one open file or to this object.
	FileAccess::set_backup_save(p_enable);
}

#undef OS_OR_RETURN

// The strings are the names scripts call, so changing one breaks existing scripts even though the
// C++ still compiles. Trailing values are default arguments and belong to the last parameters.
void _OS::_bind_methods() {
	ClassDB::bind_method(ZV_METHOD("get_ticks_msec"), &_OS::get_ticks_msec);
	ClassDB::bind_method(ZV_METHOD("get_ticks_usec"), &_OS::get_ticks_usec);
	ClassDB::bind_method(ZV_METHOD("delay_usec", "usec"), &_OS::delay_usec);
	ClassDB::bind_method(ZV_METHOD("delay_msec", "msec"), &_OS::delay_msec);
	ClassDB::bind_method(ZV_METHOD("get_unix_time"), &_OS::get_unix_time);
	ClassDB::bind_method(ZV_METHOD("get_system_time_secs"), &_OS::get_system_time_secs);
	ClassDB::bind_method(ZV_METHOD("get_system_time_msecs"), &_OS::get_system_time_msecs);
	ClassDB::bind_method(ZV_METHOD("get_date", "utc"), &_OS::get_date, false);
	ClassDB::bind_method(ZV_METHOD("get_time", "utc"), &_OS::get_time, false);
	ClassDB::bind_method(ZV_METHOD("get_datetime", "utc"), &_OS::get_datetime, false);
	ClassDB::bind_method(ZV_METHOD("get_time_zone_info"), &_OS::get_time_zone_info);
	ClassDB::bind_method(ZV_METHOD("get_unix_time_from_datetime", "datetime"), &_OS::get_unix_time_from_datetime);
	ClassDB::bind_method(ZV_METHOD("get_datetime_from_unix_time", "unix_time_val"), &_OS::get_datetime_from_unix_time);

	ClassDB::bind_method(ZV_METHOD("get_cmdline_args"), &_OS::get_cmdline_args);
	ClassDB::bind_method(ZV_METHOD("get_executable_path"), &_OS::get_executable_path);
	ClassDB::bind_method(ZV_METHOD("get_process_id"), &_OS::get_process_id);
	ClassDB::bind_method(ZV_METHOD("get_processor_count"), &_OS::get_processor_count);
	// The three defaults cover blocking, output and read_stderr, so a script has to give only the
	// path and the arguments, and then waits for the process to end.
	ClassDB::bind_method(ZV_METHOD("execute", "path", "arguments", "blocking", "output", "read_stderr"), &_OS::execute, true, Array(), false);
	ClassDB::bind_method(ZV_METHOD("kill", "pid"), &_OS::kill);
	ClassDB::bind_method(ZV_METHOD("get_environment", "variable"), &_OS::get_environment);
	ClassDB::bind_method(ZV_METHOD("has_environment", "variable"), &_OS::has_environment);
	ClassDB::bind_method(ZV_METHOD("set_environment", "variable", "value"), &_OS::set_environment);
	ClassDB::bind_method(ZV_METHOD("set_exit_code", "code"), &_OS::set_exit_code);
	ClassDB::bind_method(ZV_METHOD("get_exit_code"), &_OS::get_exit_code);
	ClassDB::bind_method(ZV_METHOD("set_restart_on_exit", "restart", "arguments"), &_OS::set_restart_on_exit, Vector<String>());
	ClassDB::bind_method(ZV_METHOD("is_restart_on_exit_set"), &_OS::is_restart_on_exit_set);
	ClassDB::bind_method(ZV_METHOD("get_restart_on_exit_arguments"), &_OS::get_restart_on_exit_arguments);

	ClassDB::bind_method(ZV_METHOD("get_name"), &_OS::get_name);
	ClassDB::bind_method(ZV_METHOD("has_feature", "tag_name"), &_OS::has_feature);
	ClassDB::bind_method(ZV_METHOD("get_locale"), &_OS::get_locale);
	ClassDB::bind_method(ZV_METHOD("is_debug_build"), &_OS::is_debug_build);
	ClassDB::bind_method(ZV_METHOD("is_stdout_verbose"), &_OS::is_stdout_verbose);
	ClassDB::bind_method(ZV_METHOD("can_draw"), &_OS::can_draw);
	ClassDB::bind_method(ZV_METHOD("alert", "text", "title"), &_OS::alert, "Alert!");
	ClassDB::bind_method(ZV_METHOD("get_user_data_dir"), &_OS::get_user_data_dir);
	ClassDB::bind_method(ZV_METHOD("get_data_dir"), &_OS::get_data_dir);
	ClassDB::bind_method(ZV_METHOD("get_config_dir"), &_OS::get_config_dir);
	ClassDB::bind_method(ZV_METHOD("get_cache_dir"), &_OS::get_cache_dir);
	ClassDB::bind_method(ZV_METHOD("is_userfs_persistent"), &_OS::is_userfs_persistent);
	ClassDB::bind_method(ZV_METHOD("get_video_driver_count"), &_OS::get_video_driver_count);
	ClassDB::bind_method(ZV_METHOD("get_video_driver_name", "driver"), &_OS::get_video_driver_name);
	ClassDB::bind_method(ZV_METHOD("get_audio_driver_count"), &_OS::get_audio_driver_count);
	ClassDB::bind_method(ZV_METHOD("get_audio_driver_name", "driver"), &_OS::get_audio_driver_name);
	ClassDB::bind_method(ZV_METHOD("get_screen_count"), &_OS::get_screen_count);
	ClassDB::bind_method(ZV_METHOD("get_screen_size", "screen"), &_OS::get_screen_size, -1);
	ClassDB::bind_method(ZV_METHOD("get_window_size"), &_OS::get_window_size);
	ClassDB::bind_method(ZV_METHOD("set_screen_orientation", "orientation"), &_OS::set_screen_orientation);
	ClassDB::bind_method(ZV_METHOD("get_screen_orientation"), &_OS::get_screen_orientation);

	ClassDB::bind_method(ZV_METHOD("get_static_memory_usage"), &_OS::get_static_memory_usage);
	ClassDB::bind_method(ZV_METHOD("get_static_memory_peak_usage"), &_OS::get_static_memory_peak_usage);
	ClassDB::bind_method(ZV_METHOD("get_dynamic_memory_usage"), &_OS::get_dynamic_memory_usage);

	ClassDB::bind_method(ZV_METHOD("get_scancode_string", "code"), &_OS::get_scancode_string);
	ClassDB::bind_method(ZV_METHOD("find_scancode_from_string", "string"), &_OS::find_scancode_from_string);

	ClassDB::bind_method(ZV_METHOD("set_low_processor_usage_mode", "enable"), &_OS::set_low_processor_usage_mode);
	ClassDB::bind_method(ZV_METHOD("is_in_low_processor_usage_mode"), &_OS::is_in_low_processor_usage_mode);
	ClassDB::bind_method(ZV_METHOD("set_low_processor_usage_mode_sleep_usec", "usec"), &_OS::set_low_processor_usage_mode_sleep_usec);
	ClassDB::bind_method(ZV_METHOD("get_low_processor_usage_mode_sleep_usec"), &_OS::get_low_processor_usage_mode_sleep_usec);
	ClassDB::bind_method(ZV_METHOD("set_use_file_access_save_and_swap", "enabled"), &_OS::set_use_file_access_save_and_swap);

	const StringName cls = get_class_static_name();
	// Properties name their setter and getter by string, so renaming one of those bound methods
	// means changing its property as well.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "exit_code"), "set_exit_code", "get_exit_code");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "low_processor_usage_mode"), "set_low_processor_usage_mode", "is_in_low_processor_usage_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "low_processor_usage_mode_sleep_usec"), "set_low_processor_usage_mode_sleep_usec", "get_low_processor_usage_mode_sleep_usec");
	// The hint lists the names in the order of the ScreenOrientation constants bound below; a new
	// orientation has to be added to both lists.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "screen_orientation", PROPERTY_HINT_ENUM, "Landscape,Portrait,Reverse Landscape,Reverse Portrait,Sensor Landscape,Sensor Portrait,Sensor"), "set_screen_orientation", "get_screen_orientation");

	ZV_BIND_ENUM_CONSTANT(Weekday, DAY_SUNDAY);
	ZV_BIND_ENUM_CONSTANT(Weekday, DAY_MONDAY);
	ZV_BIND_ENUM_CONSTANT(Weekday, DAY_TUESDAY);
	ZV_BIND_ENUM_CONSTANT(Weekday, DAY_WEDNESDAY);
	ZV_BIND_ENUM_CONSTANT(Weekday, DAY_THURSDAY);
	ZV_BIND_ENUM_CONSTANT(Weekday, DAY_FRIDAY);
	ZV_BIND_ENUM_CONSTANT(Weekday, DAY_SATURDAY);

	// These are the numbers found under "month" in the date dictionaries, so a script can compare
	// the two directly.
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_JANUARY);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_FEBRUARY);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_MARCH);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_APRIL);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_MAY);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_JUNE);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_JULY);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_AUGUST);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_SEPTEMBER);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_OCTOBER);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_NOVEMBER);
	ZV_BIND_ENUM_CONSTANT(Month, MONTH_DECEMBER);

	ZV_BIND_ENUM_CONSTANT(ScreenOrientation, SCREEN_ORIENTATION_LANDSCAPE);
	ZV_BIND_ENUM_CONSTANT(ScreenOrientation, SCREEN_ORIENTATION_PORTRAIT);
	ZV_BIND_ENUM_CONSTANT(ScreenOrientation, SCREEN_ORIENTATION_REVERSE_LANDSCAPE);
	ZV_BIND_ENUM_CONSTANT(ScreenOrientation, SCREEN_ORIENTATION_REVERSE_PORTRAIT);
	ZV_BIND_ENUM_CONSTANT(ScreenOrientation, SCREEN_ORIENTATION_SENSOR_LANDSCAPE);
	ZV_BIND_ENUM_CONSTANT(ScreenOrientation, SCREEN_ORIENTATION_SENSOR_PORTRAIT);
	ZV_BIND_ENUM_CONSTANT(ScreenOrientation, SCREEN_ORIENTATION_SENSOR);
}

_OS::_OS() {
	singleton = this;
}

_OS::~_OS() {
	// With two objects alive, the later one is registered. Destroying the earlier one changes
	// nothing, while destroying the later one leaves null and does not bring the earlier one back.
	if (singleton == this) {
		singleton = nullptr;
	}
}
