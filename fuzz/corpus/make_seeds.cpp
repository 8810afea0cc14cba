// Writes the seed corpus of every fuzz harness: a few small, valid inputs of
// each harness's format, made by the engine's own writers so that they stay
// valid as the formats evolve. The harnesses start from these instead of
// from nothing, and reach the deep paths of a format within seconds.
//
//   fuzz_make_seeds <folder>   writes <folder>/<harness>/<seed> (the
//                              repository keeps them in fuzz/corpus)
//
// Each seed starts with the control bytes its harness reads first (see the
// comment at the top of each harness). The engine writes no ZIP archives, so
// pack_fuzz/zip was made by a standard ZIP tool (three entries, deflated and
// stored) and is kept as it is.
#include "core/bind/script_file_access.h"
#include "core/config/project_settings.h"
#include "core/io/compression.h"
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/file_access_memory.h"
#include "core/io/path_roots.h"
#include "core/io/pck_packer.h"
#include "core/io/variant_binary.h"
#include "core/object/class_db.h"
#include "core/os/register_input_types.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "modules/zvscript/zvscript_tokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// main() sets this before the first write_seed() call; each seed path is built from it.
static std::string root;

// The result of mkdir() is ignored because the folder is already there for a harness's second
// seed; a real failure shows up when fopen() fails. Existing seeds of the same name are
// overwritten, and other files in the folder stay.
static void write_seed(const char *p_harness, const char *p_name, const Bytes &p_bytes) {
	const std::string dir = root + "/" + p_harness;
	mkdir(dir.c_str(), 0755);
	const std::string path = dir + "/" + p_name;
	FILE *f = fopen(path.c_str(), "wb");
	if (!f) {
		fprintf(stderr, "cannot write %s\n", path.c_str());
		exit(1);
	}
	fwrite(p_bytes.data(), 1, p_bytes.size(), f);
	fclose(f);
}

// Adds no terminator. A C string passed in is cut at its first zero byte, so data with zeros in it
// has to be built as Bytes.
static Bytes text(const std::string &p_text) {
	return Bytes(p_text.begin(), p_text.end());
}

// Puts the control bytes of a harness in front of its payload. An empty prefix is fine and leaves
// the payload unchanged.
static Bytes with_prefix(std::initializer_list<uint8_t> p_prefix, const Bytes &p_rest) {
	Bytes out(p_prefix);
	out.insert(out.end(), p_rest.begin(), p_rest.end());
	return out;
}

// Encodes in two passes: the null buffer in the first makes encode_variant() report the length,
// and the second fills a buffer of exactly that size. A value that can't be encoded aborts the run
// instead of leaving a broken seed.
static Bytes encoded(const Variant &p_value) {
	int len = 0;
	if (encode_variant(p_value, nullptr, len) != OK) {
		abort();
	}
	Bytes out((size_t)len);
	if (encode_variant(p_value, out.data(), len) != OK) {
		abort();
	}
	return out;
}

// The bytes a file access wrote to the in-memory file p_path.
static Bytes memory_file(const String &p_path) {
	Vector<uint8_t> v = FileAccess::get_file_as_array(p_path);
	return Bytes(v.ptr(), v.ptr() + v.size());
}

static Array sample_array() {
	Array a;
	a.push_back(1);
	a.push_back(2.5);
	a.push_back("three");
	a.push_back(Vector2(4, 5));
	return a;
}

// The keys have three different types and one value is itself an array, so a single seed reaches
// nested and mixed decoding.
static Dictionary sample_dictionary() {
	Dictionary d;
	d["name"] = "seed";
	d[7] = sample_array();
	d[Color(1, 0, 0, 1)] = NodePath("a/b:c");
	return d;
}

static void value_seeds() {
	const Variant values[] = { Variant(), true, 42, -1.5, "text", Vector3(1, 2, 3), Transform2D(), Rect2(1, 2, 3, 4),
		sample_array(), sample_dictionary(), NodePath("/root/a"), PoolIntArray(), Color(0.5, 0.5, 0.5, 1) };
	// Seeds are named by position, so adding a value in the middle of the list renames those after
	// it. Append new ones instead.
	int i = 0;
	for (const Variant &v : values) {
		const std::string name = "value_" + std::to_string(i++);
		write_seed("decode_variant_fuzz", name.c_str(), with_prefix({ 0 }, encoded(v)));
		// Packets: a 32-bit length, then the encoded value; two per seed.
		Bytes e = encoded(v);
		Bytes framed = { 3, 1 };
		for (int n = 0; n < 2; n++) {
			// The length goes out low byte first: 300 becomes 2C 01 00 00.
			const uint32_t len = (uint32_t)e.size();
			for (int b = 0; b < 4; b++) {
				framed.push_back((uint8_t)(len >> (8 * b)));
			}
			framed.insert(framed.end(), e.begin(), e.end());
		}
		write_seed("packet_peer_stream_fuzz", name.c_str(), framed);
	}
}

static void compression_seeds() {
	const std::string plain = "a line of text, a line of text, a line of numbers 1234567890 1234567890\n";
	// Indexed by the same number that is cast to Compression::Mode, so the names must stay in the
	// order of that enum.
	const char *names[] = { "fastlz", "deflate", "zstd", "gzip" };
	for (int mode = 0; mode < 4; mode++) {
		const int size = (int)plain.size();
		// The buffer is sized for the worst case; compress() then returns the length really used,
		// and out is cut down to it. A negative result means failure.
		Bytes out((size_t)Compression::get_max_compressed_buffer_size(size, (Compression::Mode)mode));
		const int n = Compression::compress(out.data(), (const uint8_t *)plain.data(), size, (Compression::Mode)mode);
		if (n < 0) {
			abort();
		}
		out.resize((size_t)n);
		// The header gives the mode and the unpacked size as 16 bits, low byte first. The text is
		// 72 bytes, so its size bytes are 72 and 0. A text over 65535 bytes would not fit.
		write_seed("decompress_fuzz", names[mode], with_prefix({ (uint8_t)mode, (uint8_t)(size & 0xFF), (uint8_t)(size >> 8) }, out));

		// The same text as a compressed file (its magic is supplied by the harness).
		FileAccessCompressed *fac = znew(FileAccessCompressed);
		fac->configure("ZCPF", (Compression::Mode)mode, 64);
		if (fac->_open("/seed/compressed", FileAccess::WRITE) != OK) {
			abort();
		}
		for (int r = 0; r < 3; r++) {
			fac->store_string(String::utf8(plain.c_str()));
		}
		// The writer is destroyed before the file is read back, so the seed comes from a finished
		// file.
		zdelete(fac);
		Bytes file = memory_file("/seed/compressed");
		// Cuts off the four magic bytes given to configure(), since the harness puts them back
		// itself.
		file.erase(file.begin(), file.begin() + 4);
		write_seed("file_access_compressed_fuzz", names[mode], with_prefix({ 0 }, file));
	}

	// An encrypted file with the key the harness reads with.
	static const char KEY[] = "fuzz-key-fuzz-key-fuzz-key-32byt";
	Vector<uint8_t> key;
	// Copies 32 characters, the length of an AES-256 key, and leaves out the literal's terminator.
	for (int i = 0; i < 32; i++) {
		key.push_back((uint8_t)KEY[i]);
	}
	FileAccess *base = FileAccess::open("/seed/encrypted", FileAccess::WRITE);
	FileAccessEncrypted *fae = znew(FileAccessEncrypted);
	// The null test comes first, so open_and_parse() never gets a file that failed to open.
	if (!base || fae->open_and_parse(base, key, FileAccessEncrypted::MODE_WRITE_AES256) != OK) {
		abort();
	}
	fae->store_string(String::utf8(plain.c_str()));
	zdelete(fae);
	// For this harness the first byte tells the two kinds apart: 0 for the compressed files above,
	// 1 for an encrypted one.
	write_seed("file_access_compressed_fuzz", "encrypted", with_prefix({ 1 }, memory_file("/seed/encrypted")));
}

static void pack_seeds() {
	// The packer is given these two paths as sources, so the files have to exist before
	// add_file(). The lengths are passed by hand and leave out the terminator: "first file" and
	// its newline make 11 bytes.
	FileAccessMemory::set_file("/seed/a.txt", (const uint8_t *)"first file\n", 11);
	FileAccessMemory::set_file("/seed/b.bin", (const uint8_t *)"\x01\x02\x03\x04", 4);
	PCKPacker packer;
	// The || chain keeps the calls in order and stops at the first that fails, so nothing is added
	// to a pack that didn't start.
	if (packer.pck_start("/seed/pack.pck") != OK || packer.add_file("res://a.txt", "/seed/a.txt") != OK ||
			packer.add_file("res://sub/b.bin", "/seed/b.bin") != OK || packer.flush() != OK) {
		abort();
	}
	write_seed("pack_fuzz", "pck", with_prefix({ 0 }, memory_file("/seed/pack.pck")));
}

static void project_seeds() {
	const std::string project = "config_version=4\n\n[application]\n\nconfig/name=\"Seed\"\nrun/main_scene=\"res://main.tscn\"\n\n"
								"[display]\n\nwindow/size/width=640\nwindow/size/width.Server=320\n\n"
								"[input]\n\njump={\n\"deadzone\": 0.5,\n\"events\": [ ]\n}\n";
	// A first byte of 1 marks the text form of the settings, and 0 the binary form written below.
	write_seed("project_settings_fuzz", "text", with_prefix({ 1 }, text(project)));
	ProjectSettings *ps = znew(ProjectSettings);
	ps->set_setting("application/config/name", "Seed");
	ps->set_setting("game/speed", 2.5);
	ps->set_setting("game/levels", sample_array());
	if (ps->save_custom("/seed/project.binary") != OK) {
		abort();
	}
	zdelete(ps);
	PathRoots::reset();
	write_seed("project_settings_fuzz", "binary", with_prefix({ 0 }, memory_file("/seed/project.binary")));
	// The same project text serves the variant parser too, here without a control byte.
	write_seed("variant_parser_fuzz", "project", text(project));
}

static void script_seeds() {
	const char *sources[] = {
		"extends Node\n\nvar speed = 10\n\nfunc _ready():\n\tprint(\"ready\", speed)\n",
		"class_name Seed\nconst LIMIT = 3\n\nfunc count(n):\n\tvar total = 0\n\tfor i in range(n):\n\t\tif i % 2 == 0:\n\t\t\ttotal += i\n\treturn total\n",
		"signal hit(amount)\nenum State { IDLE, RUN = 4 }\nonready var label = $Label\n\nfunc _process(delta):\n\tmatch State.IDLE:\n\t\t0: pass\n\t\t_: emit_signal(\"hit\", 1.5e3)\n",
	};
	int i = 0;
	// Every source yields four seeds: plain text for the tokenizer, compiled tokens for the
	// bytecode harness, and both forms again for the parser behind a byte that says which it is.
	for (const char *src : sources) {
		const std::string name = "script_" + std::to_string(i++);
		write_seed("zvscript_tokenizer_fuzz", name.c_str(), text(src));
		Vector<uint8_t> compiled = ZVScriptTokenizerBuffer::parse_code_string(String::utf8(src));
		// An empty buffer is taken as a failed compile, so a source that the tokenizer no longer
		// accepts stops the run.
		if (compiled.size() == 0) {
			abort();
		}
		write_seed("zvscript_bytecode_fuzz", name.c_str(), Bytes(compiled.ptr(), compiled.ptr() + compiled.size()));
		// The parser reads text after an even byte, a compiled file after an odd one.
		write_seed("zvscript_parser_fuzz", (name + "_text").c_str(), with_prefix({ 0 }, text(src)));
		write_seed("zvscript_parser_fuzz", (name + "_compiled").c_str(), with_prefix({ 1 }, Bytes(compiled.ptr(), compiled.ptr() + compiled.size())));
	}
}

static void script_file_seeds() {
	Ref<_File> file = Ref<_File>(znew(_File));
	if (file->open("/seed/script_file", _File::WRITE) != OK) {
		abort();
	}
	file->store_var(sample_dictionary(), false);
	file->store_line("a plain line");
	file->store_pascal_string("pascal");
	file->store_32(0xDEADBEEF);
	// Closed before memory_file() reads it back, so the seed holds the whole file.
	file->close();
	write_seed("script_file_access_fuzz", "mixed", with_prefix({ 0 }, memory_file("/seed/script_file")));
	write_seed("script_file_access_fuzz", "lines", with_prefix({ 1 }, text("one\ntwo,three\n\"quoted, field\",x\n")));
}

static void text_seeds() {
	// Covers the awkward parts of CSV: a comma and doubled quotes inside a quoted field, a line
	// break inside quotes, and an empty last field.
	write_seed("csv_fuzz", "comma", with_prefix({ 0 }, text("name,score,note\nAda,42,\"says \"\"hi\"\", twice\"\n\"multi\nline\",7,\n")));
	write_seed("csv_fuzz", "tab", with_prefix({ 2 }, text("a\tb\tc\n1\t2\t3\n")));
	write_seed("node_path_fuzz", "absolute", text("/root/Level/Player:position:x"));
	write_seed("node_path_fuzz", "relative", text("../Sibling/./Child"));
	write_seed("node_path_fuzz", "property", text(":transform:origin"));
	write_seed("string_number_fuzz", "real", text("-1.25e-3"));
	// The largest signed 64-bit integer, with leading spaces; one more would overflow.
	write_seed("string_number_fuzz", "int", text("  9223372036854775807"));
	write_seed("string_number_fuzz", "hex", text("0x1F"));
	// Holds characters of one, two, three and four UTF-8 bytes, so each sequence length is
	// decoded.
	write_seed("utf8_fuzz", "mixed", text("plain, caf\xC3\xA9, \xE2\x82\xAC, \xF0\x9F\x98\x80"));
	// Written as a byte list because it contains zero bytes, at which text() would stop.
	write_seed("sprintf_fuzz", "numbers", with_prefix({}, Bytes({ '%', 'd', ' ', '%', '5', '.', '2', 'f', ' ', '%', 's', 0, 0, 7, 2, 0x40, 9, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18, 3, 2, 'h', 'i' })));
	write_seed("sprintf_fuzz", "chars", with_prefix({}, Bytes({ '%', 'c', '%', '-', '*', 'x', '%', '%', 0, 0, 65, 0, 4, 0, 255 })));
	write_seed("variant_parser_fuzz", "resource", text("[gd_resource type=\"Resource\" format=2]\n\n[resource]\nvalue = Vector2( 1, 2 )\nlist = [ 1, \"two\", 3.0, null, true ]\nmap = {\n\"k\": Color( 1, 0, 0, 1 )\n}\npath = NodePath(\"a/b\")\n"));
	write_seed("json_fuzz", "object", text("{\"name\": \"seed\", \"list\": [1, 2.5, -3e2, true, null], \"nested\": {\"k\": \"\\u00e9\\n\"}}"));
	write_seed("json_fuzz", "array", text("[[], {}, \"text\", 0.1]"));
	write_seed("json_fuzz", "str2var", text("Vector2( 1, 2 )"));
	write_seed("resource_remap_fuzz", "import", text("[remap]\n\nimporter=\"texture\"\ntype=\"StreamTexture\"\npath=\"res://.import/asset.png-0123.stex\"\n\n[deps]\n\nsource_file=\"res://asset.png\"\n"));
	write_seed("resource_remap_fuzz", "remap", text("[remap]\n\npath=\"res://other.png\"\n"));
	// Container operations: triples of (operation, key, value).
	Bytes ops;
	// Since 7 is odd, i * 7 runs through all 16 operations before repeating, and wrapping at 256
	// doesn't disturb that. From i = 64 the operations and keys of the first steps come round
	// again with new values: step 0 is (0, 0, 0), and step 64 acts as operation 0 on key 0 with
	// value 64.
	for (int i = 0; i < 90; i++) {
		ops.push_back((uint8_t)(i * 7));
		ops.push_back((uint8_t)(i % 64));
		ops.push_back((uint8_t)(i * 13));
	}
	write_seed("containers_fuzz", "mixed", ops);
}

// Low byte first whatever the host: 5 becomes 05 00 00 00.
static Bytes u32(uint32_t p_value) {
	return Bytes{ (uint8_t)p_value, (uint8_t)(p_value >> 8), (uint8_t)(p_value >> 16), (uint8_t)(p_value >> 24) };
}

// A braced number among the parts is a list of bytes, not a size: { 2 } adds the single byte 2.
static Bytes cat(std::initializer_list<Bytes> p_parts) {
	Bytes out;
	for (const Bytes &b : p_parts) {
		out.insert(out.end(), b.begin(), b.end());
	}
	return out;
}

// Packets as multiplayer_fuzz reads them: each a 16-bit length and its bytes.
static void multiplayer_seeds() {
	// Names and paths inside a packet end in a zero byte, which text() doesn't add.
	auto z = [](const std::string &p_text) {
		Bytes out = text(p_text);
		out.push_back(0);
		return out;
	};
	// The leading 0 is the harness's control byte, written once per seed; each packet then has its
	// length in two bytes, low byte first.
	auto frame = [&](std::initializer_list<Bytes> p_packets) {
		Bytes out{ 0 };
		for (const Bytes &p : p_packets) {
			out.push_back((uint8_t)(p.size() & 0xFF));
			out.push_back((uint8_t)(p.size() >> 8));
			out.insert(out.end(), p.begin(), p.end());
		}
		return out;
	};
	// Ties the number 5 to a path. The call and set packets below name their node by that 5, so
	// this one has to come first in a frame.
	const Bytes simplify = cat({ { 2 }, u32(5), z("game/player") });
	const Bytes call = cat({ { 0 }, u32(5), z("set_process_priority"), { 1 }, encoded(3) });
	const Bytes set = cat({ { 1 }, u32(5), z("editor_description"), encoded("text") });
	const Bytes body = cat({ { 0 }, u32(0), z("set_editor_description"), { 1 }, encoded(Array()) });
	// Here the path travels in the packet itself, after the arguments, instead of being announced
	// earlier.
	Bytes inline_call = cat({ body, z("game/player") });
	// Bytes 1 to 4 hold the target. Its low byte becomes the size of body, which is the offset
	// where the path starts, and 0x80 in byte 4 sets the top bit, which no small number such as 5
	// has. One byte is written for the offset, so body must stay under 256 bytes.
	inline_call[1] = (uint8_t)body.size();
	inline_call[4] = 0x80;
	write_seed("multiplayer_fuzz", "cached", frame({ simplify, call, set }));
	write_seed("multiplayer_fuzz", "inline", frame({ inline_call, cat({ { 3 }, z("game/player") }) }));
	write_seed("multiplayer_fuzz", "raw", frame({ { 4, 1, 2, 3 }, cat({ { 2 }, u32(6), z("game") }), cat({ { 0 }, u32(6), z("propagate_notification"), { 1 }, encoded(13) }) }));
}

// Event records as enet_event_fuzz reads them, for a server and a client
// in each compression mode.
static void enet_seeds() {
	auto u16 = [](size_t p_value) { return Bytes{ (uint8_t)p_value, (uint8_t)(p_value >> 8) }; };
	// Each of these helpers builds one event record: a kind byte, a slot, then the fields of that
	// kind. Their layout has to match what the harness reads, or the rest of the seed is read out
	// of step.
	auto connect = [](uint8_t p_slot, uint32_t p_data) { return cat({ { 0, p_slot }, u32(p_data) }); };
	auto disconnect = [](uint8_t p_slot) { return cat({ { 1, p_slot }, u32(0) }); };
	// The size field is taken from p_bytes, so payloads of different lengths stay framed
	// correctly.
	auto packet = [&](uint8_t p_slot, uint8_t p_channel, const Bytes &p_bytes) { return cat({ { 2, p_slot, p_channel }, u16(p_bytes.size()), p_bytes }); };
	auto data = [](uint32_t p_source, uint32_t p_target) { return cat({ u32(p_source), u32(p_target), text("hello") }); };
	auto system = [](uint32_t p_message, uint32_t p_id) { return cat({ u32(p_message), u32(p_id) }); };
	const Bytes read = { 5, 0, 7 };
	// The 4 is the length of "ping" and must change with it.
	auto send = [](uint32_t p_target) { return cat({ { 6, 0 }, u32(p_target), { 4 }, text("ping") }); };
	// The first byte is 15, or 31 when p_now is set. The datagram record below also starts with 7
	// but lacks the 8, and that bit is what sets the two apart.
	auto kick = [](uint32_t p_id, bool p_now) { return cat({ { (uint8_t)(7 | 8 | (p_now ? 16 : 0)), 0 }, u32(p_id) }); };
	std::string prose;
	// Repeated text gives the compressors something to shrink. Eight copies of 44 characters make
	// 352 bytes, which needs both bytes of the size field.
	for (int i = 0; i < 8; i++) {
		prose += "the quick brown fox jumps over the lazy dog ";
	}
	const Bytes datagram = cat({ { 7, 0, 3 }, u16(prose.size()), text(prose) });
	for (int mode = 0; mode < 5; mode++) {
		// Bit 0 means server and the mode sits from bit 1 up: mode 3 gives 1 + 6 + 16 = 23. The
		// highest mode, 4, sets bit 3, so it doesn't run into the 16.
		const uint8_t config = (uint8_t)(1 | (mode << 1) | 16);
		// Slots 0, 1 and 2 connect with the numbers 2, 3 and 4, and the data packets from each
		// slot carry that same number as their source. Keep them in step when editing.
		write_seed("enet_event_fuzz", ("server_mode" + std::to_string(mode)).c_str(),
				cat({ { config }, connect(0, 2), connect(1, 3), connect(2, 4), packet(0, 1, data(2, 0)), packet(0, 1, data(2, 3)),
						packet(1, 2, data(3, (uint32_t)-2)), packet(2, 1, data(4, 1)), read, send(0), send(3), send((uint32_t)-3),
						kick(3, true), kick(4, false), disconnect(0), datagram, read }));
		// Clearing bit 0 turns the same configuration into a client. The system messages come
		// first because later records use their numbers: 1234 is the target of a data packet, and
		// 77 is a source and then a send target.
		write_seed("enet_event_fuzz", ("client_mode" + std::to_string(mode)).c_str(),
				cat({ { (uint8_t)(config & ~1) }, connect(0, 0), packet(0, 0, system(2, 1234)), packet(0, 0, system(0, 77)),
						packet(0, 0, system(0, 78)), packet(0, 0, system(1, 78)), packet(0, 1, data(1, 1234)), packet(0, 2, data(77, 0)),
						read, send(1), send(77), datagram, disconnect(0) }));
	}
	// Signal handlers that kick and close from inside the peer's handlers.
	write_seed("enet_event_fuzz", "server_meddling", cat({ { 1 | 16 | 32 | 64 }, connect(0, 2), connect(1, 3), packet(1, 1, data(3, 0)), disconnect(1), connect(1, 5) }));
	// With bit 0 clear this is a client, the counterpart of the server seed above.
	write_seed("enet_event_fuzz", "client_meddling", cat({ { 64 }, connect(0, 0), packet(0, 0, system(2, 9)), packet(0, 1, data(1, 9)), disconnect(0), read }));
}

// physics_shape_fuzz: a shape of each kind with good data on the moving body
// over a box, and each kind as the ground under a ball. collision_polygon_fuzz:
// outlines on the byte grid and one in floats.
static void physics_seeds() {
	// The shape data and the names below are parallel lists indexed by kind, and the kind number
	// itself goes into the seed, so all three orders must agree.
	auto points = [](std::initializer_list<Vector2> p_points) {
		PoolVector<Vector2> out;
		for (const Vector2 &p : p_points) {
			(void)out.push_back(p);
		}
		return out;
	};
	Array line;
	line.push_back(Vector2(0, -1));
	line.push_back(0);
	Array ray;
	ray.push_back(20);
	ray.push_back(false);
	const Variant data[8] = { line, ray, Rect2(-10, 0, 10, 0), 5, Vector2(5, 5), Vector2(4, 10),
		points({ Vector2(-5, -5), Vector2(5, -5), Vector2(5, 5), Vector2(-5, 5) }),
		points({ Vector2(-50, 0), Vector2(0, 10), Vector2(0, 10), Vector2(50, 0) }) };
	const char *names[8] = { "line", "ray", "segment", "circle", "rectangle", "capsule", "convex", "concave" };
	// Falling at 50 px/s, no spin, an identity shape transform, mass 1,
	// friction 1, no bounce.
	const float floats[12] = { 0, 50, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0 };
	// Copies the floats as they lie in memory: 12 of them, 48 bytes, in the byte order of the
	// machine that writes the seeds.
	Bytes motion((const uint8_t *)floats, (const uint8_t *)floats + sizeof(floats));
	for (int kind = 0; kind < 8; kind++) {
		// The low three bits hold the moving kind and the next three the ground kind, here 4, the
		// rectangle. A moving capsule gives 5 + 32 = 37. The two shapes' data follow in the same
		// order, moving body first.
		write_seed("physics_shape_fuzz", (std::string("moving_") + names[kind]).c_str(),
				cat({ { (uint8_t)(kind | 4 << 3), 4 }, motion, encoded(data[kind]), encoded(Vector2(100, 5)) }));
		// The roles swap: kind 3, a circle of radius 4, moves and each kind in turn is the ground.
		// Convex ground gives 3 + 48 = 51; the rectangle also sets the top bit, giving 3 + 32 +
		// 128 = 163.
		write_seed("physics_shape_fuzz", (std::string("ground_") + names[kind]).c_str(),
				cat({ { (uint8_t)(3 | kind << 3 | (kind == 4 ? 128 : 0)), 1 }, motion, encoded(4), encoded(data[kind]) }));
	}
	// Signed byte pairs at scale 1 (mode 0) unless told otherwise.
	write_seed("collision_polygon_fuzz", "square", { 0, 0, 0, 10, 0, 10, 10, 0, 10 });
	write_seed("collision_polygon_fuzz", "l_shape", { 0, 0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20 });
	// Negative coordinates need the cast, since a braced byte list refuses a negative constant. -8
	// is stored as 248, and the harness reads it back as a signed byte.
	write_seed("collision_polygon_fuzz", "star", { 0, 0, 30, 8, 8, 30, 0, 8, (uint8_t)-8, 0, (uint8_t)-30, (uint8_t)-8, (uint8_t)-8,
		(uint8_t)-30, 0, (uint8_t)-8, 8 });
	// The first byte is 4: bit 0 is clear, so byte pairs follow, and bits 1 to 3 pick scale 2,
	// which is 1000. Corner (10, 10) becomes (10000, 10000). Two corners are doubled and two
	// points lie midway along a side.
	write_seed("collision_polygon_fuzz", "repeats_and_runs", { 2 << 1, 0, 0, 0, 0, 5, 0, 10, 0, 10, 10, 10, 10, 0, 10, 0, 5 });
	// The edge from (0, 0) to (10, 10) crosses the one from (10, 0) to (0, 10) at (5, 5).
	write_seed("collision_polygon_fuzz", "crossing", { 0, 0, 0, 10, 10, 10, 0, 0, 10 });
	const float comb[] = { 0, 0, 40, 0, 40, 30, 30, 30, 30, 10, 20, 10, 20, 30, 10, 30, 10, 10, 0, 10 };
	// Control byte 1 selects raw floats: 20 of them make 10 points of 8 bytes each.
	write_seed("collision_polygon_fuzz", "comb_floats", cat({ { 1 }, Bytes((const uint8_t *)comb, (const uint8_t *)comb + sizeof(comb)) }));
}

int main(int p_argc, char **p_argv) {
	if (p_argc != 2) {
		fprintf(stderr, "usage: %s <folder>\n", p_argv[0]);
		return 2;
	}
	// Set before any seed is made. The folder is created here because write_seed() adds just one
	// level below it, and mkdir() doesn't create missing parents.
	root = p_argv[1];
	mkdir(root.c_str(), 0755);
	// Names come up first and go down last; the registrations between them are undone in reverse
	// order at the end of main().
	StringName::setup();
	register_core_types();
	register_input_types();
	register_script_file_access_types();
	// Sends every access type to files in memory, so the "/seed/..." paths used above never reach
	// the disk. write_seed() goes through stdio instead, which is how the finished seeds get
	// there. This must come before the first seed function.
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessMemory>((FileAccess::AccessType)i);
		DirAccess::make_default<DirAccessUnix>((DirAccess::AccessType)i);
	}
	value_seeds();
	compression_seeds();
	pack_seeds();
	project_seeds();
	script_seeds();
	script_file_seeds();
	text_seeds();
	multiplayer_seeds();
	enet_seeds();
	physics_seeds();
	// Drops the in-memory files while the core types are still registered.
	FileAccessMemory::clear();
	unregister_script_file_access_types();
	unregister_input_types();
	unregister_core_types();
	StringName::cleanup();
	return 0;
}
