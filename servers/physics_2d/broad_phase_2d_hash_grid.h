// BroadPhase2DHashGrid: the spatial hash grid that finds the shape pairs of a
// space whose boxes overlap. Every shape of every object is one element. Two
// elements are "paired" while they share at least one grid cell (the pair's
// reference count is the number of shared cells, plus one when either is a
// large element kept out of the grid); a paired pair whose boxes overlap has
// a constraint, made by the pair callback and destroyed by the unpair one.
//
// Iteration orders are fixed by element ids and insertion order, never by
// addresses, so two runs of the same scene pair and unpair identically.
#pragma once

#include "core/math/rect2.h"

#include <cstdint>
#include <map>
#include <vector>

class CollisionObject2DSW;

class BroadPhase2DHashGrid {
public:
	typedef uint32_t ID;
	typedef void *(*PairCallback)(CollisionObject2DSW *p_a, int p_subindex_a, CollisionObject2DSW *p_b, int p_subindex_b, void *p_userdata);
	typedef void (*UnpairCallback)(CollisionObject2DSW *p_a, int p_subindex_a, CollisionObject2DSW *p_b, int p_subindex_b, void *p_data, void *p_userdata);

private:
	struct Element;

	struct PairData {
		bool colliding = false;
		int rc = 1;
		void *ud = nullptr;
		Element *a = nullptr; // The lower id.
		Element *b = nullptr;
		PairData *next_free = nullptr;
	};

	// Every pair by the key (lower id, higher id): open addressing with
	// linear probing, erased by shifting back, no tombstones.
	class PairTable {
		// Key and value side by side: a lookup touches one cache line.
		struct Entry {
			uint64_t key; // 0: empty (ids start at 1).
			PairData *value;
		};
		std::vector<Entry> entries;
		uint64_t mask = 0;
		size_t count = 0;

		static uint64_t hash(uint64_t p_key) {
			p_key ^= p_key >> 33;
			p_key *= 0xff51afd7ed558ccdull;
			p_key ^= p_key >> 33;
			return p_key;
		}
		void grow();

	public:
		PairData *find(uint64_t p_key) const;
		// Starts loading the key's home slot (a cell's pairs are made or
		// undone in a burst of lookups that mostly miss the caches).
		void prefetch(uint64_t p_key) const { __builtin_prefetch(&entries[hash(p_key) & mask]); }
		void insert(uint64_t p_key, PairData *p_value);
		void erase(uint64_t p_key);
		// Every pair of the element (a walk of the whole table).
		void collect(const Element *p_elem, std::vector<PairData *> &r_pairs) const;
		PairTable();
	};

	static uint64_t pair_key(const Element *p_a, const Element *p_b) {
		return p_a->self < p_b->self ? ((uint64_t)p_a->self << 32) | p_b->self : ((uint64_t)p_b->self << 32) | p_a->self;
	}

	struct Element {
		ID self = 0;
		CollisionObject2DSW *owner = nullptr;
		int subindex = 0;
		bool _static = false;
		Rect2 aabb;
		uint64_t pass = 0;
		uint32_t slot = 0; // Index of its box in the dense box array.
		// The cells its box covers, while it is in the grid and not large.
		bool in_cells = false;
		int32_t cells[4] = {};
		int pair_count = 0;
		// The ids of the partners whose boxes overlap this one's (a few).
		std::vector<ID> colliding;
	};

	struct Slot {
		Element *e;
		int count;
	};

	struct PosBin {
		uint64_t key;
		std::vector<Slot> static_set;
		std::vector<Slot> object_set;
		PosBin *next;
		uint32_t swept = 0; // The batch that last swept it.
	};

	// Elements by id (ids are never reused; a removed one leaves a null).
	std::vector<Element *> elements;
	_FORCE_INLINE_ Element *_get(ID p_id) const { return p_id < elements.size() ? elements[p_id] : nullptr; }
	PairTable pair_table;
	// Pair data comes from blocks, reused through a free list.
	std::vector<PairData *> pair_blocks;
	PairData *free_pairs = nullptr;
	PairData *_alloc_pair();
	void _free_pair(PairData *p_pair);
	// Every element's box, by slot: the motion check reads its partners'
	// boxes from here, one dense array instead of scattered elements. A box
	// is kept as (min x, min y, -max x, -max y), so that two boxes overlap
	// exactly when each lane of one is below the matching lane of the
	// other's (max x, max y, -min x, -min y): one four-wide compare.
	struct alignas(16) GridBox {
		float lane[4];
	};
	static GridBox _grid_box(const Rect2 &p_rect) {
		return { { p_rect.position.x, p_rect.position.y, -(p_rect.position.x + p_rect.size.x), -(p_rect.position.y + p_rect.size.y) } };
	}
	std::vector<GridBox> boxes;
	std::vector<uint32_t> free_slots;

	// A motion batch defers the overlap checks of moved elements to its end,
	// where each pair with a moved element is checked once: those that
	// overlapped through the colliding lists, new overlaps by sweeping each
	// cell that holds a moved element (a few neighbours each instead of
	// every element sharing a cell). The changes are reported in the order
	// an element-by-element check would report them.
	bool batching = false;
	uint32_t batch = 0;
	std::vector<ID> batch_moved;
	std::vector<uint32_t> slot_moved; // By slot: the batch it last moved in.
	std::vector<Element *> batch_elements; // The batch's moves, in order.
	std::vector<uint32_t> slot_batch_index; // By slot: its place in the batch's moves.
	// A pair whose overlap changed, as the element that reports it sees it.
	struct Change {
		uint32_t order; // The reporter's place in the batch.
		ID partner;
		Element *reporter;
		Element *other;
		PairData *pd;
	};
	struct SweepEntry {
		GridBox box; // A copy: the sweep reads nothing else until boxes overlap.
		Element *e;
		bool moved;
	};
	std::vector<Change> batch_changes;
	void _apply_changes(std::vector<Change> &r_changes);
	std::vector<SweepEntry> sweep;
	std::vector<PosBin *> sweep_bins;
	void _sweep_bin(PosBin *p_bin);
	_FORCE_INLINE_ bool _overlap(const Element *p_a, const Element *p_b) const;
	void _note_change(Element *p_a, Element *p_b, PairData *p_pair);
	void _set_colliding(PairData *p_pair, bool p_colliding);
	static bool _in_list(const std::vector<ID> &p_list, ID p_id) {
		for (ID id : p_list) {
			if (id == p_id) {
				return true;
			}
		}
		return false;
	}
	std::map<ID, int> large_elements; // By id: large elements are walked in creation order.
	ID current = 0;
	uint64_t pass = 1;
	real_t cell_size = 128;
	int large_object_min_surface = 512;
	std::vector<PosBin *> hash_table;

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

	static uint64_t make_key(int32_t p_x, int32_t p_y) { return (uint64_t)(uint32_t)p_x | ((uint64_t)(uint32_t)p_y << 32); }
	uint32_t bucket_of(uint64_t p_key) const;
	PosBin *find_bin(uint64_t p_key, bool p_create);
	void free_bin(PosBin *p_bin);
	bool cell_range(const Rect2 &p_rect, int32_t &r_x0, int32_t &r_y0, int32_t &r_x1, int32_t &r_y1) const;
	bool is_large(const Rect2 &p_rect) const;

	void _pair_attempt(Element *p_elem, Element *p_with);
	void _unpair_attempt(Element *p_elem, Element *p_with);
	void _check_motion(Element *p_elem);
	void _enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static);
	void _exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static);
	static void add_to_set(std::vector<Slot> &r_set, Element *p_elem, int &r_count);
	static int remove_from_set(std::vector<Slot> &r_set, Element *p_elem);
	bool _large_partner(Element *p_large, Element *p_other, bool p_static) const;

public:
	// The bucket count the table-size setting gives (the first listed prime
	// strictly above it), or 0 when the setting is beyond the list.
	static uint32_t bucket_count_for(int p_setting);

	ID create(CollisionObject2DSW *p_object, int p_subindex = 0);
	void move(ID p_id, const Rect2 &p_aabb);
	void set_static(ID p_id, bool p_static);
	// Moves between these two report their pairs at the end, in move order.
	void begin_motion_batch();
	void end_motion_batch();
	void remove(ID p_id);

	CollisionObject2DSW *get_object(ID p_id) const;
	bool is_static(ID p_id) const;
	int get_subindex(ID p_id) const;

	int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr);
	int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr);

	void set_pair_callback(PairCallback p_func, void *p_userdata);
	void set_unpair_callback(UnpairCallback p_func, void *p_userdata);

	uint32_t get_bucket_count() const { return (uint32_t)hash_table.size(); }
	bool is_valid() const { return !hash_table.empty() && cell_size > 0; }
	int get_pair_count(ID p_id) const;
	bool is_large_element(ID p_id) const { return large_elements.count(p_id) != 0; }

	// Table size, cell size and large-element threshold; a table or cell of
	// size 0 is refused with a message and the grid keeps one usable default.
	BroadPhase2DHashGrid(int p_table_size = 4096, int p_cell_size = 128, int p_large_threshold = 512);
	~BroadPhase2DHashGrid();
};
