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
#include <unordered_map>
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
	};

	struct Element {
		ID self = 0;
		CollisionObject2DSW *owner = nullptr;
		int subindex = 0;
		bool _static = false;
		Rect2 aabb;
		uint64_t pass = 0;
		// Paired elements in the order they paired; the index finds them.
		std::vector<std::pair<Element *, PairData *>> paired;
		std::unordered_map<ID, uint32_t> paired_index;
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
	};

	std::unordered_map<ID, Element *> element_map;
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
