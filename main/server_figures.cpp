/*
 * Collects a server's running figures and formats them as Prometheus text or as one line. Frame
 * times go through record_frame into a ring of per-second histograms, while an error handler,
 * registered between start and stop, counts script errors. gather merges both with the counters of
 * the engine, scene tree, memory and network into a plain ServerFigures, which the two formatters
 * read without touching live state. Recording and gathering must use the same microsecond clock,
 * because the age of a histogram is judged by it.
 */
#include "main/server_figures.h"

#include "core/config/engine.h"
#include "core/error/error_macros.h"
#include "core/io/net_traffic.h"
#include "core/object/object_db.h"
#include "core/os/memory.h"
#include "scene/main/scene_tree.h"

#include <atomic>
#include <cmath>
#include <cstdio>

// Times below 8 have a bucket each; above that, the top bit picks a group of 8 and the next three
// bits the place in it. For 1000, e is 9 and 1000 >> 6 is 15, so the bucket is 7 * 8 + 7 = 63. The
// early return also keeps 0 away from __builtin_clz, which is undefined for it.
int FrameTimeWindow::bucket_of(uint32_t p_usec) {
	if (p_usec < SUB_BUCKETS) {
		return (int)p_usec;
	}
	const int e = 31 - __builtin_clz(p_usec); // At least 3.
	return (e - 2) * SUB_BUCKETS + (int)((p_usec >> (e - 3)) - SUB_BUCKETS);
}

// Inverse of bucket_of: bucket 63 gives e = 9 and low = 15 << 6 = 960, so its top is 960 + 64 - 1
// = 1023.
uint32_t FrameTimeWindow::bucket_top(int p_bucket) {
	if (p_bucket < SUB_BUCKETS) {
		return (uint32_t)p_bucket;
	}
	const int e = p_bucket / SUB_BUCKETS + 2;
	// 64 bits wide because indices from 240 up, which no 32-bit time reaches, start at 2^32 or
	// more; the MIN below then caps them.
	const uint64_t low = (uint64_t)(SUB_BUCKETS + p_bucket % SUB_BUCKETS) << (e - 3);
	return (uint32_t)MIN(low + (UINT64_C(1) << (e - 3)) - 1, (uint64_t)UINT32_MAX);
}

// Old seconds are dropped only when their slot is needed again: second 125 maps to slot 5 and
// wipes what second 65 left there. Until then the readers skip stale slots by their stamp.
FrameTimeWindow::Second &FrameTimeWindow::slot_for(uint64_t p_now_usec) {
	const uint64_t stamp = p_now_usec / 1000000;
	Second &s = seconds[stamp % SECONDS];
	if (s.stamp != stamp) {
		s = Second();
		s.stamp = stamp;
	}
	return s;
}

void FrameTimeWindow::record(uint64_t p_frame_usec, uint64_t p_now_usec) {
	// Capped rather than truncated, so an extremely long frame can't wrap round into a short one.
	const uint32_t usec = (uint32_t)MIN(p_frame_usec, (uint64_t)UINT32_MAX);
	Second &s = slot_for(p_now_usec);
	s.count++;
	s.max_usec = MAX(s.max_usec, usec);
	s.buckets[bucket_of(usec)]++;
}

// A slot counts while its second is one of the last SECONDS, this one included.
#define FOR_EACH_LIVE_SECOND(m_var)                                   \
	const uint64_t now_stamp = p_now_usec / 1000000;                  \
	for (const Second &m_var : seconds)                               \
		if (m_var.stamp <= now_stamp && now_stamp - m_var.stamp < SECONDS)

uint64_t FrameTimeWindow::count(uint64_t p_now_usec) const {
	uint64_t total = 0;
	// The stamp <= now_stamp test comes first because the subtraction is unsigned; it also rejects
	// unused slots, whose stamp is UINT64_MAX.
	FOR_EACH_LIVE_SECOND(s) {
		total += s.count;
	}
	return total;
}

uint32_t FrameTimeWindow::max_usec(uint64_t p_now_usec) const {
	uint32_t m = 0;
	FOR_EACH_LIVE_SECOND(s) {
		m = MAX(m, s.max_usec);
	}
	return m;
}

// Walks the buckets from the shortest time up until the running count reaches the wanted rank: the
// median of 101 frames is rank 51.
uint32_t FrameTimeWindow::quantile_usec(double p_quantile, uint64_t p_now_usec) const {
	const uint64_t total = count(p_now_usec);
	if (total == 0) {
		return 0;
	}
	// At least rank 1: with rank 0 the empty bucket 0 would already satisfy the test below.
	const uint64_t rank = MAX((uint64_t)1, (uint64_t)std::ceil(CLAMP(p_quantile, 0.0, 1.0) * (double)total));
	uint64_t seen = 0;
	for (int b = 0; b < BUCKETS; b++) {
		FOR_EACH_LIVE_SECOND(s) {
			seen += s.buckets[b];
		}
		if (seen >= rank) {
			// If every frame took 1000 us, the bucket's top is 1023 but the answer is 1000.
			return MIN(bucket_top(b), max_usec(p_now_usec));
		}
	}
	return max_usec(p_now_usec);
}

#undef FOR_EACH_LIVE_SECOND

void FrameTimeWindow::clear() {
	for (Second &s : seconds) {
		s = Second();
	}
}

// Written once per metric, before its samples; a metric with several label sets shares one
// heading.
static void append_metric(String &r_out, const char *p_name, const char *p_type, const char *p_help) {
	char text[256];
	snprintf(text, sizeof(text), "# HELP %s %s\n# TYPE %s %s\n", p_name, p_help, p_name, p_type);
	r_out += text;
}

static void append_sample(String &r_out, const char *p_name, const char *p_labels, double p_value) {
	char text[256];
	// Counts are written whole; times with nine significant digits.
	if (p_value == std::floor(p_value) && std::fabs(p_value) < 1e15) {
		snprintf(text, sizeof(text), "%s%s %.0f\n", p_name, p_labels, p_value);
	} else {
		snprintf(text, sizeof(text), "%s%s %.9g\n", p_name, p_labels, p_value);
	}
	r_out += text;
}

String ServerFigures::to_prometheus() const {
	String out;
	append_metric(out, "zarvo_frames_total", "counter", "Frames run.");
	append_sample(out, "zarvo_frames_total", "", (double)frames);
	append_metric(out, "zarvo_physics_steps_total", "counter", "Physics steps run.");
	append_sample(out, "zarvo_physics_steps_total", "", (double)physics_steps);
	append_metric(out, "zarvo_frame_time_seconds", "gauge", "Frame time over the last minute, by quantile.");
	append_sample(out, "zarvo_frame_time_seconds", "{quantile=\"0.5\"}", frame_p50);
	append_sample(out, "zarvo_frame_time_seconds", "{quantile=\"0.99\"}", frame_p99);
	append_metric(out, "zarvo_frame_time_max_seconds", "gauge", "Longest frame of the last minute.");
	append_sample(out, "zarvo_frame_time_max_seconds", "", frame_max);
	append_metric(out, "zarvo_objects", "gauge", "Live objects.");
	append_sample(out, "zarvo_objects", "", (double)objects);
	append_metric(out, "zarvo_nodes", "gauge", "Nodes in the scene tree.");
	// The -1 that marks a missing scene tree is reported as 0 nodes, here and in to_line.
	append_sample(out, "zarvo_nodes", "", (double)MAX(nodes, (int64_t)0));
	append_metric(out, "zarvo_static_memory_bytes", "gauge", "Memory allocated by the engine.");
	append_sample(out, "zarvo_static_memory_bytes", "", (double)static_memory);
	append_metric(out, "zarvo_peers_connected", "gauge", "Peers connected to the network peer.");
	append_sample(out, "zarvo_peers_connected", "", (double)peers);
	append_metric(out, "zarvo_network_packets_total", "counter", "Datagrams received and sent.");
	append_sample(out, "zarvo_network_packets_total", "{direction=\"in\"}", (double)packets_in);
	append_sample(out, "zarvo_network_packets_total", "{direction=\"out\"}", (double)packets_out);
	append_metric(out, "zarvo_network_bytes_total", "counter", "Bytes of the datagrams received and sent.");
	append_sample(out, "zarvo_network_bytes_total", "{direction=\"in\"}", (double)bytes_in);
	append_sample(out, "zarvo_network_bytes_total", "{direction=\"out\"}", (double)bytes_out);
	append_metric(out, "zarvo_script_errors_total", "counter", "Script errors reported.");
	append_sample(out, "zarvo_script_errors_total", "", (double)script_errors);
	return out;
}

String ServerFigures::to_line() const {
	// snprintf cuts a longer line short instead of overrunning the buffer.
	char text[512];
	snprintf(text, sizeof(text),
			"Stats: frames %llu, physics steps %llu, frame ms p50 %.2f p99 %.2f max %.2f, objects %llu, nodes %lld, "
			"static memory %llu, peers %llu, packets in %llu out %llu, bytes in %llu out %llu, script errors %llu",
			(unsigned long long)frames, (unsigned long long)physics_steps, frame_p50 * 1000.0, frame_p99 * 1000.0, frame_max * 1000.0,
			(unsigned long long)objects, (long long)MAX(nodes, (int64_t)0), (unsigned long long)static_memory, (unsigned long long)peers,
			(unsigned long long)packets_in, (unsigned long long)packets_out, (unsigned long long)bytes_in, (unsigned long long)bytes_out,
			(unsigned long long)script_errors);
	return String(text);
}

// The window is large (about 60 KiB), so it lives here rather than in an
// object made per run.
static FrameTimeWindow frame_window;
// Atomic so that errors can be counted while another thread reads; relaxed is enough because no
// other data depends on the count.
static std::atomic<uint64_t> script_errors{ 0 };
static ErrorHandlerList error_counter;
static bool started = false;

static void count_script_error(void *, const char *, const char *, int, const char *, const char *, ErrorHandlerType p_type) {
	if (p_type == ERR_HANDLER_SCRIPT) {
		script_errors.fetch_add(1, std::memory_order_relaxed);
	}
}

// A repeated start returns early, so it neither clears the figures nor registers the same list
// node twice.
void ServerStats::start() {
	if (started) {
		return;
	}
	started = true;
	frame_window.clear();
	script_errors.store(0);
	// Set before registration, so the handler list never holds a node without its function.
	error_counter.errfunc = count_script_error;
	add_error_handler(&error_counter);
}

// Keeps the recorded figures readable; the next start clears them.
void ServerStats::stop() {
	if (!started) {
		return;
	}
	started = false;
	remove_error_handler(&error_counter);
}

bool ServerStats::is_started() {
	return started;
}

// Does not check started, and the window has no lock, so calls must not overlap with gather.
void ServerStats::record_frame(uint64_t p_frame_usec, uint64_t p_now_usec) {
	frame_window.record(p_frame_usec, p_now_usec);
}

// Figures whose source is absent keep their defaults: 0 without an engine, -1 nodes without a
// scene tree.
ServerFigures ServerStats::gather(uint64_t p_now_usec) {
	ServerFigures f;
	if (Engine *engine = Engine::get_singleton()) {
		f.frames = engine->get_idle_frames();
		f.physics_steps = engine->get_physics_frames();
	}
	// Microseconds to seconds: 16683 becomes 0.016683.
	f.frame_p50 = frame_window.quantile_usec(0.5, p_now_usec) / 1e6;
	f.frame_p99 = frame_window.quantile_usec(0.99, p_now_usec) / 1e6;
	f.frame_max = frame_window.max_usec(p_now_usec) / 1e6;
	f.objects = (uint64_t)MAX(ObjectDB::get_object_count(), 0);
	if (SceneTree *tree = SceneTree::get_singleton()) {
		f.nodes = tree->get_node_count();
		if (tree->has_network_peer()) {
			f.peers = (uint64_t)tree->get_network_connected_peers().size();
		}
	}
	f.static_memory = Memory::get_mem_usage();
	// Four separate loads, so traffic arriving in between may show in one figure and not yet in
	// another.
	f.packets_in = NetTraffic::packets_in.load(std::memory_order_relaxed);
	f.packets_out = NetTraffic::packets_out.load(std::memory_order_relaxed);
	f.bytes_in = NetTraffic::bytes_in.load(std::memory_order_relaxed);
	f.bytes_out = NetTraffic::bytes_out.load(std::memory_order_relaxed);
	f.script_errors = script_errors.load(std::memory_order_relaxed);
	return f;
}
