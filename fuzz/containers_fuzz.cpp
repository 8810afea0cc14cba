// Differential harness for the containers: the input is a stream of
// operations applied both to the engine containers and to simple standard
// library models; any disagreement, broken tree or leak traps.
#include "core/error/error_macros.h"
#include "core/containers/hash_map.h"
#include "core/containers/list.h"
#include "core/containers/map.h"
#include "core/containers/ordered_hash_map.h"
#include "core/os/memory.h"
#include "core/containers/ring_buffer.h"
#include "core/containers/vmap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

// The else branch takes the caller's semicolon, so CHECK(...) stays one statement and a later else
// can't bind to the macro's if. A failed condition traps at once, which the fuzzer sees as a
// crash.
#define CHECK(m_cond)            \
	if (!(m_cond)) {             \
		__builtin_trap();        \
	} else                       \
		((void)0)

namespace {

// Each engine container sits beside a standard one that gets the same operations. map and vmap
// share map_model, so an operation on one must also be done on the other or check_all() traps.
struct Models {
	Map<int, int> map;
	std::map<int, int> map_model;
	HashMap<int, int> hash;
	std::unordered_map<int, int> hash_model;
	OrderedHashMap<int, int> ordered;
	std::vector<std::pair<int, int>> ordered_model;
	VMap<int, int> vmap;
	List<int> list;
	std::deque<int> list_model;
	// step() expects this ring to hold 16 ints in full; changing the 4 means changing the 16 in
	// its write check too.
	RingBuffer<int> ring{ 4 };
	std::deque<int> ring_model;

	// Compares contents as well as sizes. It changes nothing, so it can run between two steps and
	// again after the copies are cleared.
	void check_all() {
		CHECK(map.debug_validate());
		// The sizes are compared before the walk because the loop steps the model's iterator
		// blindly alongside the elements.
		CHECK(map.size() == (int)map_model.size());
		auto it = map_model.begin();
		for (const Map<int, int>::Element *e = map.front(); e; e = e->next(), ++it) {
			CHECK(e->key() == it->first && e->value() == it->second);
		}
		CHECK(vmap.size() == (int)map_model.size());
		it = map_model.begin();
		for (int i = 0; i < vmap.size(); i++, ++it) {
			CHECK(vmap.getk(i) == it->first && vmap.getv(i) == it->second);
		}

		// Hash order is unspecified, so each key is looked up in the model instead of walking both
		// together. The visited count then catches a walk that stops early or runs long.
		CHECK(hash.size() == (int)hash_model.size());
		int visited = 0;
		for (const int *k = hash.next(nullptr); k; k = hash.next(k)) {
			auto found = hash_model.find(*k);
			CHECK(found != hash_model.end() && found->second == hash.get(*k));
			visited++;
		}
		CHECK(visited == (int)hash_model.size());

		// Here order matters: entries must come out in the order their keys were first inserted.
		CHECK(ordered.size() == (int)ordered_model.size());
		size_t i = 0;
		for (auto e = ordered.front(); e; e = e.next(), i++) {
			CHECK(i < ordered_model.size() && e.key() == ordered_model[i].first && e.value() == ordered_model[i].second);
		}

		CHECK(list.size() == (int)list_model.size());
		size_t j = 0;
		for (int v : list) {
			CHECK(v == list_model[j++]);
		}
		// The backward walk tests the prev links, which the forward loop may never touch.
		j = list_model.size();
		for (const List<int>::Element *e = list.back(); e; e = e->prev()) {
			CHECK(e->get() == list_model[--j]);
		}

		// Just the amount is compared here; the queued values are checked when operation 14 reads
		// them.
		CHECK(ring.data_left() == (int)ring_model.size());
	}

	void step(uint8_t p_op, int p_key, int p_value) {
		switch (p_op % 16) {
			case 0:
				map.insert(p_key, p_value);
				vmap.insert(p_key, p_value);
				map_model[p_key] = p_value;
				break;
			case 1: {
				bool erased = map_model.erase(p_key) == 1;
				CHECK(map.erase(p_key) == erased);
				CHECK(vmap.erase(p_key) == erased);
			} break;
			// With keys 10 and 20 and p_key 15, lower_bound() must give 20, the first key not
			// below 15, while find_nearest() must give index 0, the last key not above it. It
			// gives -1 when every key is larger, which is when upper_bound() is begin().
			case 2: {
				const Map<int, int>::Element *lb = map.lower_bound(p_key);
				auto mlb = map_model.lower_bound(p_key);
				CHECK((lb == nullptr) == (mlb == map_model.end()));
				CHECK(!lb || lb->key() == mlb->first);
				int nearest = vmap.find_nearest(p_key);
				auto ub = map_model.upper_bound(p_key);
				CHECK((nearest == -1) == (ub == map_model.begin()));
				CHECK(nearest == -1 || vmap.getk(nearest) == std::prev(ub)->first);
			} break;
			case 3:
				hash.set(p_key, p_value);
				hash_model[p_key] = p_value;
				break;
			case 4:
				CHECK(hash.erase(p_key) == (hash_model.erase(p_key) == 1));
				break;
			case 5: {
				const int *v = hash.getptr(p_key);
				auto found = hash_model.find(p_key);
				CHECK((v == nullptr) == (found == hash_model.end()));
				CHECK(!v || *v == found->second);
			} break;
			// Inserting a key that is already there replaces its value but keeps its place, so the
			// model updates in place and appends new keys alone.
			case 6: {
				ordered.insert(p_key, p_value);
				auto found = std::find_if(ordered_model.begin(), ordered_model.end(), [&](const std::pair<int, int> &p) { return p.first == p_key; });
				if (found != ordered_model.end()) {
					found->second = p_value;
				} else {
					ordered_model.push_back({ p_key, p_value });
				}
			} break;
			// An odd value erases through the element that find() returns, an even one by key;
			// both must agree with the model on whether the key was there.
			case 7: {
				auto found = std::find_if(ordered_model.begin(), ordered_model.end(), [&](const std::pair<int, int> &p) { return p.first == p_key; });
				bool present = found != ordered_model.end();
				if (present) {
					ordered_model.erase(found);
				}
				if (p_value & 1) {
					auto e = ordered.find(p_key);
					CHECK(e.is_valid() == present);
					if (e) {
						ordered.erase(e);
					}
				} else {
					CHECK(ordered.erase(p_key) == present);
				}
			} break;
			case 8:
				if (p_value & 1) {
					list.push_back(p_key);
					list_model.push_back(p_key);
				} else {
					list.push_front(p_key);
					list_model.push_front(p_key);
				}
				break;
			case 9:
				if (!list_model.empty()) {
					if (p_value & 1) {
						list.pop_back();
						list_model.pop_back();
					} else {
						list.pop_front();
						list_model.pop_front();
					}
				}
				// Duplicates are allowed in the list and one call removes the first match: erasing
				// 5 from 5, 7, 5 leaves 7, 5.
				break;
			case 10: {
				auto found = std::find(list_model.begin(), list_model.end(), p_key);
				bool present = found != list_model.end();
				if (present) {
					list_model.erase(found);
				}
				CHECK(list.erase(p_key) == present);
			} break;
			case 11:
				list.sort();
				std::stable_sort(list_model.begin(), list_model.end());
				break;
			case 12:
				list.invert();
				std::reverse(list_model.begin(), list_model.end());
				break;
			case 13: {
				int buf[16];
				// At most 15, so buf can't overflow. With 10 ints queued and n = 9, write() must
				// store the first 6 and return 6.
				int n = p_value % 16;
				for (int i = 0; i < n; i++) {
					buf[i] = p_key + i;
				}
				int written = ring.write(buf, n);
				CHECK(written == std::min(n, 16 - (int)ring_model.size()));
				for (int i = 0; i < written; i++) {
					ring_model.push_back(buf[i]);
				}
			} break;
			case 14: {
				int buf[16];
				int n = p_value % 16;
				// An even key peeks: the same ints must still be there for the next read, so the
				// model drops them only when advance is set.
				bool advance = p_key & 1;
				int got = ring.read(buf, n, advance);
				CHECK(got == std::min(n, (int)ring_model.size()));
				for (int i = 0; i < got; i++) {
					CHECK(buf[i] == ring_model[i]);
				}
				if (advance) {
					ring_model.erase(ring_model.begin(), ring_model.begin() + got);
				}
			} break;
			case 15:
				check_all();
				break;
		}
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	uint64_t blocks = Memory::get_live_blocks();
	_err_error_exists_suppress++;
	{
		// The inner scope destroys the models and the copies before the block count is compared;
		// otherwise their memory would count as a leak.
		Models models;
		// One or two bytes left over at the end are ignored: 7 bytes make two steps.
		for (size_t i = 0; i + 3 <= p_size; i += 3) {
			// A small key space so that keys collide, repeat and get erased.
			models.step(p_data[i], p_data[i + 1] % 64, p_data[i + 2]);
		}
		models.check_all();

		// Copies must be equal and independent.
		Map<int, int> map_copy = models.map;
		OrderedHashMap<int, int> ordered_copy = models.ordered;
		HashMap<int, int> hash_copy = models.hash;
		CHECK(map_copy.debug_validate() && map_copy.size() == models.map.size());
		CHECK(ordered_copy.size() == models.ordered.size());
		CHECK(hash_copy.size() == models.hash.size());
		// A copy that shared storage with its source would take the source down with it here, and
		// the next check_all() would trap.
		map_copy.clear();
		ordered_copy.clear();
		hash_copy.clear();
		models.check_all();
	}
	_err_error_exists_suppress--;
	CHECK(Memory::get_live_blocks() == blocks);
	return 0;
}
