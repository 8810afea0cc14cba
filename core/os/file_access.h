// FileAccess: one open file in one of the three path domains (res://,
// user://, the host file system). The platform registers one creator per
// domain at core start-up; everything else opens files through the statics
// here, which also give mounted packs the first look at every read.
//
// All typed accessors are built on get_8/store_8 (or on each other), so a
// concrete class needs only the abstract operations. Multi-byte values are
// little-endian unless endian_swap is set.
#pragma once

#include "core/error/error_list.h"
#include "core/os/memory.h"
#include "core/typedefs.h"
#include "core/string/string.h"
#include "core/containers/vector.h"

class FileAccess {
public:
	enum AccessType {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
		ACCESS_MAX
	};

	// Open mode flags. Any mode with WRITE set never reads from the packs.
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3,
		WRITE_READ = 7,
	};

	typedef FileAccess *(*CreateFunc)();

	// Where mounted packs plug in. The pack registry installs one with
	// set_pack_lookup once it exists; until then open() and exists() go
	// straight to the file system.
	class PackLookup {
	public:
		// Whether reading from packs is switched off (files are then read
		// from the file system even when a pack lists them).
		virtual bool is_disabled() const = 0;
		// Whether a mounted pack lists p_path, including entries that mark a
		// file as removed.
		virtual bool has_path(const String &p_path) const = 0;
		// Opens p_path from the pack that holds it; null when no pack lists
		// it or its entry marks it removed, so the file system is asked.
		virtual FileAccess *try_open_path(const String &p_path) = 0;
		virtual ~PackLookup() {}
	};

private:
	static CreateFunc create_func[ACCESS_MAX];
	static PackLookup *pack_lookup;
	static bool backup_save;

	AccessType _access_type = ACCESS_FILESYSTEM;

	template <class T>
	static FileAccess *_create_builtin() {
		return znew(T);
	}

protected:
	bool endian_swap = false;
	// Nothing in this runtime sets it; binary formats written with doubles do.
	bool real_is_double = false;

	// Whether a byte loop must stop: end of file or a read failure. A read
	// failure that is not the end of the file would otherwise spin forever.
	bool _read_stopped() const;

public:
	AccessType get_access_type() const { return _access_type; }
	// Maps a domain path to a host path for this object's domain: res://
	// to the resource path, user:// to the user-data folder; other paths
	// (and every path of the file-system domain) are left alone.
	String fix_path(const String &p_path) const;

	// Virtual operations; subclasses and the pack and compressed files
	// override them in this order.
	virtual uint32_t _get_unix_permissions(const String &p_file) = 0;
	[[nodiscard]] virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) = 0;
	[[nodiscard]] virtual Error _open(const String &p_path, int p_mode_flags) = 0;
	virtual uint64_t _get_modified_time(const String &p_file) = 0;
	virtual void _set_access_type(AccessType p_access);

	virtual void close() = 0;
	virtual bool is_open() const = 0;

	// The path as the caller gave it, and the host path it maps to.
	virtual String get_path() const { return String(); }
	virtual String get_path_absolute() const { return String(); }

	virtual void seek(uint64_t p_position) = 0;
	// Positions p_position bytes from the end (p_position <= 0).
	virtual void seek_end(int64_t p_position = 0) = 0;
	virtual uint64_t get_position() const = 0;
	virtual uint64_t get_len() const = 0;
	virtual bool eof_reached() const = 0;

	virtual uint8_t get_8() const = 0;
	virtual uint16_t get_16() const;
	virtual uint32_t get_32() const;
	virtual uint64_t get_64() const;
	virtual float get_float() const;
	virtual double get_double() const;
	virtual real_t get_real() const;
	// Returns the count read, -1 on bad arguments.
	virtual int get_buffer(uint8_t *p_dst, int p_length) const;
	// Up to a line feed, a zero byte or the end; carriage returns are dropped.
	virtual String get_line() const;
	// The next run of bytes above 32.
	virtual String get_token() const;
	// One record: a quoted field may span lines and holds "" for a quote.
	virtual Vector<String> get_csv_line(const String &p_delim = ",") const;
	// get_len() bytes from the current position as UTF-8.
	virtual String get_as_utf8_string() const;

	virtual void set_endian_swap(bool p_swap) { endian_swap = p_swap; }
	bool get_endian_swap() const { return endian_swap; }
	void set_real_is_double(bool p_double) { real_is_double = p_double; }
	bool is_real_double() const { return real_is_double; }

	[[nodiscard]] virtual Error get_error() const = 0;
	virtual void flush() = 0;

	virtual void store_8(uint8_t p_dest) = 0;
	virtual void store_16(uint16_t p_dest);
	virtual void store_32(uint32_t p_dest);
	virtual void store_64(uint64_t p_dest);
	virtual void store_float(float p_dest);
	virtual void store_double(double p_dest);
	// Always single precision, the engine's real type.
	virtual void store_real(real_t p_real);
	// The UTF-8 bytes, no terminator or length.
	virtual void store_string(const String &p_string);
	virtual void store_line(const String &p_line);
	virtual void store_csv_line(const Vector<String> &p_values, const String &p_delim = ",");
	// 32-bit byte length, then the UTF-8 bytes.
	virtual void store_pascal_string(const String &p_string);
	virtual String get_pascal_string();
	virtual void store_buffer(const uint8_t *p_src, int p_length);

	virtual bool file_exists(const String &p_name) = 0;
	// Opens again on the same object.
	[[nodiscard]] virtual Error reopen(const String &p_path, int p_mode_flags);

	virtual ~FileAccess() {}

	// Creation. A domain without a creator yields null.
	static FileAccess *create(AccessType p_access);
	// Picks the domain by prefix: "res://", "user://", anything else.
	static FileAccess *create_for_path(const String &p_path);
	// Returns a new object owned by the caller, or null with r_error set.
	static FileAccess *open(const String &p_path, int p_mode_flags, Error *r_error = nullptr);

	// True if a mounted pack lists the path (even while reading from packs is
	// off), else if the path opens for READ.
	static bool exists(const String &p_name);
	static uint64_t get_modified_time(const String &p_file);
	static uint32_t get_unix_permissions(const String &p_file);
	[[nodiscard]] static Error set_unix_permissions(const String &p_file, uint32_t p_permissions);

	static Vector<uint8_t> get_file_as_array(const String &p_path, Error *r_error = nullptr);
	static String get_file_as_string(const String &p_path, Error *r_error = nullptr);
	// Lower-case hexadecimal digests; "" when the file cannot be opened.
	static String get_md5(const String &p_file);
	static String get_sha256(const String &p_file);
	// One MD5 over the files one after another; unreadable files are skipped.
	static String get_multiple_md5(const Vector<String> &p_file);

	// Save-and-swap: while on, files opened with exactly WRITE are written
	// beside the target (path + ".tmp") and moved over it on close, so a
	// crash mid-write leaves the previous file whole.
	static void set_backup_save(bool p_enable) { backup_save = p_enable; }
	static bool is_backup_save_enabled() { return backup_save; }

	static void set_pack_lookup(PackLookup *p_lookup) { pack_lookup = p_lookup; }
	static PackLookup *get_pack_lookup() { return pack_lookup; }

	// The creator table. The platform fills it at core start-up.
	static void set_create_func(AccessType p_access, CreateFunc p_func);
	static CreateFunc get_create_func(AccessType p_access);
	template <class T>
	static void make_default(AccessType p_access) {
		set_create_func(p_access, _create_builtin<T>);
	}

	// The domain mapping shared with DirAccess (whose access types have the
	// same values). Only the leading root is replaced. Directories keep
	// backslashes as they are; files turn them into "/" first.
	static String _fix_path(const String &p_path, int p_access_type, bool p_convert_backslashes);
};
