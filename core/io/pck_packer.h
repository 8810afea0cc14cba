// PCKPacker: the script-facing writer of pack files.
//
//   pck_start(path, alignment) opens the output and writes the header;
//   add_file(pack_path, source_path) queues a file (written in that order);
//   flush(verbose) writes the directory and the data and closes the output.
//
// The directory comes before the data, so each entry is first written with
// a zero offset that is patched once its data has been placed. With a
// non-zero alignment every file's data starts on a multiple of it.
#pragma once

#include "core/object/reference.h"

class FileAccess;

class PCKPacker : public Reference {
	ZVCLASS(PCKPacker, Reference);

	FileAccess *file = nullptr;
	int alignment = 0;

	struct File {
		String path; // Where it appears in the pack (res://...).
		String src_path;
		uint64_t size = 0;
		uint64_t offset_offset = 0; // Output position of its offset field.
	};
	Vector<File> files;

	void _close_output();
	// Pads the output with zeros up to the next multiple of the alignment.
	void _pad_to_alignment();

protected:
	static void _bind_methods();

public:
	[[nodiscard]] Error pck_start(const String &p_file, int p_alignment = 0);
	[[nodiscard]] Error add_file(const String &p_file, const String &p_src);
	[[nodiscard]] Error flush(bool p_verbose = false);

	PCKPacker() {}
	~PCKPacker() override;
};

// Class registration of the pack types for scripts.
void register_pack_types();
void unregister_pack_types();
