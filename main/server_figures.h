// ServerFigures: the live figures of a running server that the health
// endpoint's /metrics and --print-stats report: frame counts, frame-time
// quantiles over the last minute, objects, nodes, memory, peers, traffic and
// script errors. FrameTimeWindow keeps the frame times as one histogram per
// second of the last minute, so a frame costs one increment however high
// the frame rate, and a quantile is exact to the bucket (1/8 of a power of two).
#pragma once

#include "core/string/string.h"
#include "core/typedefs.h"

class FrameTimeWindow {
public:
	static constexpr int SECONDS = 60;
	static constexpr int SUB_BUCKETS = 8; // Per power of two.
	static constexpr int BUCKETS = 32 * SUB_BUCKETS; // Up to 2^32 microseconds.

private:
	struct Second {
		uint64_t stamp = UINT64_MAX; // Which second (now / 1 s) the slot holds.
		uint32_t count = 0;
		uint32_t max_usec = 0;
		uint32_t buckets[BUCKETS] = {};
	};
	Second seconds[SECONDS];

	Second &slot_for(uint64_t p_now_usec);

public:
	static int bucket_of(uint32_t p_usec);
	// The largest time a bucket holds.
	static uint32_t bucket_top(int p_bucket);

	void record(uint64_t p_frame_usec, uint64_t p_now_usec);
	// Over the frames of the last minute: the time below which a fraction
	// p_quantile of them fall (a bucket's top, never above the maximum), the
	// maximum, and the count. 0 without frames.
	uint32_t quantile_usec(double p_quantile, uint64_t p_now_usec) const;
	uint32_t max_usec(uint64_t p_now_usec) const;
	uint64_t count(uint64_t p_now_usec) const;
	void clear();
};

struct ServerFigures {
	uint64_t frames = 0;
	uint64_t physics_steps = 0;
	double frame_p50 = 0, frame_p99 = 0, frame_max = 0; // Seconds.
	uint64_t objects = 0;
	int64_t nodes = -1; // -1: the main loop is not a scene tree.
	uint64_t static_memory = 0;
	uint64_t peers = 0;
	uint64_t packets_in = 0, packets_out = 0, bytes_in = 0, bytes_out = 0;
	uint64_t script_errors = 0;

	// The Prometheus text form (version 0.0.4), every figure with HELP and TYPE.
	String to_prometheus() const;
	// One line for operators without a metrics system.
	String to_line() const;
};

// The process's figures, kept while any of the reports is on.
class ServerStats {
public:
	// Starts counting script errors and frame times; stop undoes it.
	static void start();
	static void stop();
	static bool is_started();
	static void record_frame(uint64_t p_frame_usec, uint64_t p_now_usec);
	// Reads the engine's counters; main thread, between frames.
	static ServerFigures gather(uint64_t p_now_usec);
};
