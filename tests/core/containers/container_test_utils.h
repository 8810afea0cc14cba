// Helpers shared by the container tests: an error-report counter, a value
// type that counts its live instances, and a check that an operation leaves
// no engine allocation behind.
#pragma once

#include "core/error/error_macros.h"
#include "core/containers/hashfuncs.h"
#include "core/os/memory.h"

#include <gtest/gtest.h>

// Test binaries link many suites together; a namespace keeps these helper
// names from colliding with other suites' helpers.
namespace container_test {

// Counts the error reports made while it is alive (they are still printed).
class ErrorCounter {
	ErrorHandlerList handler;

	static void _on_error(void *p_self, const char *, const char *, int, const char *, const char *, ErrorHandlerType) {
		((ErrorCounter *)p_self)->count++;
	}

public:
	int count = 0;

	ErrorCounter() {
		handler.errfunc = _on_error;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~ErrorCounter() { remove_error_handler(&handler); }
};

// A value with a non-trivial copy, move and destructor. It points at itself,
// so a container that moves it with memcpy instead of its constructors is
// caught by check(); 'alive' catches leaked or doubly destroyed instances.
struct Tracked {
	inline static int alive = 0;
	int value = 0;
	Tracked *self = this;

	Tracked() { alive++; }
	Tracked(int p_value) :
			value(p_value) { alive++; }
	Tracked(const Tracked &p_other) :
			value(p_other.value) { alive++; }
	Tracked(Tracked &&p_other) :
			value(p_other.value) { alive++; }
	Tracked &operator=(const Tracked &p_other) {
		value = p_other.value;
		return *this;
	}
	~Tracked() {
		alive--;
		self = nullptr;
	}
	bool check() const { return self == this; }
	bool operator==(const Tracked &p_other) const { return value == p_other.value; }
	bool operator<(const Tracked &p_other) const { return value < p_other.value; }
	uint32_t hash() const { return HashMapHasherDefault::hash(value); }
};

// Fails the test if the scope ends with more (or fewer) engine blocks or
// Tracked instances than it started with.
class LeakCheck {
	uint64_t blocks;
	int tracked;

public:
	LeakCheck() :
			blocks(Memory::get_live_blocks()), tracked(Tracked::alive) {}
	~LeakCheck() {
		EXPECT_EQ(Memory::get_live_blocks(), blocks) << "engine blocks leaked or freed twice";
		EXPECT_EQ(Tracked::alive, tracked) << "elements leaked or destroyed twice";
	}
};

// Small deterministic generator so failures reproduce.
struct TestRng {
	uint64_t state;
	explicit TestRng(uint64_t p_seed) :
			state(p_seed * 2654435761u + 1) {}
	uint32_t next() {
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		return (uint32_t)(state >> 11);
	}
	int range(int p_n) { return (int)(next() % (uint32_t)p_n); }
};

} // namespace container_test
