// The hash grid: cells hashed into buckets of bins, pair reference counting
// by shared cells, large elements kept in a side map, and the two culls.
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"

#include <algorithm>
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

static const uint32_t hash_primes[] = { 5, 13, 23, 47, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317,
	196613, 393241, 786433, 1572869, 3145739, 6291469, 12582917, 25165843, 50331653, 100663319, 201326611,
	402653189, 805306457, 1610612741, 0 };

// A surface in cells is measured with this slack, so a box just over a
// whole number of cells counts as the cells it really touches.
static const double CELL_SURFACE_SLACK = 1.01239812;

uint32_t BroadPhase2DHashGrid::bucket_count_for(int p_setting) {
	int idx = 0;
	while (hash_primes[idx] != 0 && (int64_t)hash_primes[idx] <= (int64_t)p_setting) {
		idx++;
	}
	FAIL_COND_V(hash_primes[idx] == 0, 0);
	return hash_primes[idx];
}

BroadPhase2DHashGrid::BroadPhase2DHashGrid(int p_table_size, int p_cell_size, int p_large_threshold) {
	uint32_t buckets = bucket_count_for(p_table_size);
	if (buckets == 0) {
		PRINT_ERR("The broad phase's hash table setting leaves no buckets; the default of 4096 is used.");
		buckets = bucket_count_for(4096);
	}
	hash_table.assign(buckets, nullptr);
	if (p_cell_size <= 0) {
		PRINT_ERR("The broad phase's cell size must be above 0; the default of 128 is used.");
		p_cell_size = 128;
	}
	cell_size = (real_t)p_cell_size;
	large_object_min_surface = MAX(p_large_threshold, 0);
}

BroadPhase2DHashGrid::~BroadPhase2DHashGrid() {
	for (PairData *block : pair_blocks) {
		delete[] block;
	}
	for (PosBin *b : hash_table) {
		while (b) {
			PosBin *n = b->next;
			delete b;
			b = n;
		}
	}
	for (Element *e : elements) {
		if (!e) {
			continue;
		}
		delete e;
	}
}

uint32_t BroadPhase2DHashGrid::bucket_of(uint64_t p_key) const {
	uint64_t key = p_key;
	key = (~key) + (key << 18);
	key = key ^ (key >> 31);
	key = key * 21;
	key = key ^ (key >> 11);
	key = key + (key << 6);
	key = key ^ (key >> 22);
	return (uint32_t)key % (uint32_t)hash_table.size();
}

BroadPhase2DHashGrid::PosBin *BroadPhase2DHashGrid::find_bin(uint64_t p_key, bool p_create) {
	uint32_t h = bucket_of(p_key);
	PosBin *b = hash_table[h];
	while (b) {
		if (b->key == p_key) {
			return b;
		}
		b = b->next;
	}
	if (!p_create) {
		return nullptr;
	}
	b = new PosBin;
	b->key = p_key;
	b->next = hash_table[h];
	hash_table[h] = b;
	return b;
}

void BroadPhase2DHashGrid::free_bin(PosBin *p_bin) {
	uint32_t h = bucket_of(p_bin->key);
	PosBin **link = &hash_table[h];
	while (*link && *link != p_bin) {
		link = &(*link)->next;
	}
	FAIL_NULL(*link);
	*link = p_bin->next;
	delete p_bin;
}

static int32_t to_cell(double p_v, double p_cell) {
	double c = std::floor(p_v / p_cell);
	// Far coordinates share the outermost cells instead of wrapping around.
	if (c < -2147483000.0) {
		return -2147483000;
	}
	if (c > 2147483000.0) {
		return 2147483000;
	}
	return (int32_t)c;
}

bool BroadPhase2DHashGrid::cell_range(const Rect2 &p_rect, int32_t &r_x0, int32_t &r_y0, int32_t &r_x1, int32_t &r_y1) const {
	if (!std::isfinite(p_rect.position.x) || !std::isfinite(p_rect.position.y) || !std::isfinite(p_rect.size.x) || !std::isfinite(p_rect.size.y)) {
		return false;
	}
	double cs = cell_size;
	r_x0 = to_cell(p_rect.position.x, cs);
	r_y0 = to_cell(p_rect.position.y, cs);
	r_x1 = to_cell((double)p_rect.position.x + p_rect.size.x, cs);
	r_y1 = to_cell((double)p_rect.position.y + p_rect.size.y, cs);
	return true;
}

bool BroadPhase2DHashGrid::is_large(const Rect2 &p_rect) const {
	double w = p_rect.size.x / cell_size * CELL_SURFACE_SLACK;
	double h = p_rect.size.y / cell_size * CELL_SURFACE_SLACK;
	if (!(w * h <= (double)large_object_min_surface)) {
		return true; // Also catches NaN.
	}
	// A thin box has almost no surface yet may cross many cells: the walk
	// itself is bounded too, so no box costs more than a few hundred cells.
	int32_t x0, y0, x1, y1;
	if (!cell_range(p_rect, x0, y0, x1, y1)) {
		return true;
	}
	double cells = ((double)x1 - x0 + 1) * ((double)y1 - y0 + 1);
	return cells > (double)large_object_min_surface * 2 + 16;
}

// A large element pairs with each element that is in the grid (its box not
// empty) at the time, except itself, its owner's other shapes and, when both
// are static, static ones. Entering and leaving use the same rule, so the
// counts balance whatever moved in between.
bool BroadPhase2DHashGrid::_large_partner(Element *p_large, Element *p_other, bool p_static) const {
	return p_other != p_large && p_other->owner != p_large->owner && !(p_other->_static && p_static) && p_other->aabb != Rect2();
}

BroadPhase2DHashGrid::PairTable::PairTable() {
	entries.assign(1024, Entry{ 0, nullptr });
	mask = 1023;
}

void BroadPhase2DHashGrid::PairTable::grow() {
	std::vector<Entry> old;
	old.swap(entries);
	entries.assign(old.size() * 2, Entry{ 0, nullptr });
	mask = entries.size() - 1;
	count = 0;
	for (const Entry &e : old) {
		if (e.key) {
			insert(e.key, e.value);
		}
	}
}

BroadPhase2DHashGrid::PairData *BroadPhase2DHashGrid::PairTable::find(uint64_t p_key) const {
	for (uint64_t i = hash(p_key) & mask;; i = (i + 1) & mask) {
		const Entry &e = entries[i];
		if (e.key == p_key) {
			return e.value;
		}
		if (e.key == 0) {
			return nullptr;
		}
	}
}

void BroadPhase2DHashGrid::PairTable::insert(uint64_t p_key, PairData *p_value) {
	if ((count + 1) * 2 > entries.size()) {
		grow();
	}
	uint64_t i = hash(p_key) & mask;
	while (entries[i].key != 0) {
		i = (i + 1) & mask;
	}
	entries[i] = { p_key, p_value };
	count++;
}

void BroadPhase2DHashGrid::PairTable::erase(uint64_t p_key) {
	uint64_t i = hash(p_key) & mask;
	while (entries[i].key != p_key) {
		if (entries[i].key == 0) {
			return;
		}
		i = (i + 1) & mask;
	}
	// Shift back the entries of the run that follows, so no probe breaks.
	uint64_t hole = i;
	for (uint64_t j = (i + 1) & mask; entries[j].key != 0; j = (j + 1) & mask) {
		uint64_t home = hash(entries[j].key) & mask;
		bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
		if (movable) {
			entries[hole] = entries[j];
			hole = j;
		}
	}
	entries[hole] = { 0, nullptr };
	count--;
}

void BroadPhase2DHashGrid::PairTable::collect(const Element *p_elem, std::vector<PairData *> &r_pairs) const {
	for (const Entry &e : entries) {
		if (e.key && (e.value->a == p_elem || e.value->b == p_elem)) {
			r_pairs.push_back(e.value);
		}
	}
}

BroadPhase2DHashGrid::PairData *BroadPhase2DHashGrid::_alloc_pair() {
	if (!free_pairs) {
		const int BLOCK = 1024;
		PairData *block = new PairData[BLOCK];
		pair_blocks.push_back(block);
		for (int i = BLOCK - 1; i >= 0; i--) {
			block[i].next_free = free_pairs;
			free_pairs = &block[i];
		}
	}
	PairData *pd = free_pairs;
	free_pairs = pd->next_free;
	*pd = PairData();
	return pd;
}

void BroadPhase2DHashGrid::_free_pair(PairData *p_pair) {
	p_pair->next_free = free_pairs;
	free_pairs = p_pair;
}

void BroadPhase2DHashGrid::_pair_attempt(Element *p_elem, Element *p_with) {
	FAIL_COND(p_elem->_static && p_with->_static);
	uint64_t key = pair_key(p_elem, p_with);
	if (PairData *found = pair_table.find(key)) {
		found->rc++;
		return;
	}
	PairData *pd = _alloc_pair();
	pd->a = p_elem->self < p_with->self ? p_elem : p_with;
	pd->b = pd->a == p_elem ? p_with : p_elem;
	p_elem->pair_count++;
	p_with->pair_count++;
	pair_table.insert(key, pd);
}

void BroadPhase2DHashGrid::_unpair_attempt(Element *p_elem, Element *p_with) {
	uint64_t key = pair_key(p_elem, p_with);
	PairData *pd = pair_table.find(key);
	FAIL_NULL(pd);
	pd->rc--;
	if (pd->rc > 0) {
		return;
	}
	if (pd->colliding) {
		_set_colliding(pd, false);
		if (unpair_callback) {
			unpair_callback(p_elem->owner, p_elem->subindex, p_with->owner, p_with->subindex, pd->ud, unpair_userdata);
		}
	}
	p_elem->pair_count--;
	p_with->pair_count--;
	pair_table.erase(key);
	_free_pair(pd);
}

// The strict overlap of Rect2::intersects (touching edges do not overlap)
// on the packed boxes: p_probe is the moved box as (max x, max y, -min x,
// -min y), p_box a partner's packed box.
static _FORCE_INLINE_ bool boxes_overlap(const float *p_probe, const float *p_box) {
#ifdef __SSE2__
	return _mm_movemask_ps(_mm_cmplt_ps(_mm_load_ps(p_box), _mm_load_ps(p_probe))) == 0xF;
#else
	// Bitwise ands: no branch to mispredict in the inner loop.
	return (p_box[0] < p_probe[0]) & (p_box[1] < p_probe[1]) & (p_box[2] < p_probe[2]) & (p_box[3] < p_probe[3]);
#endif
}

bool BroadPhase2DHashGrid::_overlap(const Element *p_a, const Element *p_b) const {
	const GridBox &box = boxes[p_a->slot];
	alignas(16) const float probe[4] = { -box.lane[2], -box.lane[3], -box.lane[0], -box.lane[1] };
	return boxes_overlap(probe, boxes[p_b->slot].lane);
}

// One element's move outside a batch: the overlaps that ended among its
// colliding partners, the ones that began among the elements of its cells
// and the large elements (or, for a large element, among all).
void BroadPhase2DHashGrid::_check_motion(Element *p_elem) {
	std::vector<Change> changes;
	auto note = [&](Element *p_other) {
		if (PairData *pd = pair_table.find(pair_key(p_elem, p_other))) {
			changes.push_back({ 0, p_other->self, p_elem, p_other, pd });
		}
	};
	for (ID id : p_elem->colliding) {
		Element *other = _get(id);
		if (!_overlap(p_elem, other)) {
			note(other);
		}
	}
	auto consider = [&](Element *p_other) {
		if (_overlap(p_elem, p_other) && !_in_list(p_elem->colliding, p_other->self)) {
			note(p_other);
		}
	};
	if (large_elements.count(p_elem->self)) {
		for (Element *e : elements) {
			if (e && _large_partner(p_elem, e, p_elem->_static)) {
				consider(e);
			}
		}
	} else {
		pass++;
		if (p_elem->in_cells) {
			for (int64_t i = p_elem->cells[0]; i <= p_elem->cells[2]; i++) {
				for (int64_t j = p_elem->cells[1]; j <= p_elem->cells[3]; j++) {
					PosBin *pb = find_bin(make_key((int32_t)i, (int32_t)j), false);
					if (!pb) {
						continue;
					}
					for (int set = 0; set < (p_elem->_static ? 1 : 2); set++) {
						for (const Slot &sl : set == 0 ? pb->object_set : pb->static_set) {
							if (sl.e != p_elem && sl.e->owner != p_elem->owner && sl.e->pass != pass) {
								sl.e->pass = pass;
								consider(sl.e);
							}
						}
					}
				}
			}
		}
		for (auto &kv : large_elements) {
			Element *l = _get(kv.first);
			if (l != p_elem && l->owner != p_elem->owner && !(l->_static && p_elem->_static)) {
				consider(l);
			}
		}
	}
	_apply_changes(changes);
}

// Reported in a fixed order: by the reporting element's place in the batch,
// then by the partner's id. The callbacks make and destroy constraints,
// never elements or pairs.
void BroadPhase2DHashGrid::_apply_changes(std::vector<Change> &r_changes) {
	std::sort(r_changes.begin(), r_changes.end(), [](const Change &p_a, const Change &p_b) {
		return p_a.order != p_b.order ? p_a.order < p_b.order : p_a.partner < p_b.partner;
	});
	for (const Change &c : r_changes) {
		PairData *pd = c.pd;
		bool now = !pd->colliding;
		if (now) {
			pd->ud = pair_callback ? pair_callback(c.reporter->owner, c.reporter->subindex, c.other->owner, c.other->subindex, pair_userdata) : nullptr;
		} else if (unpair_callback) {
			unpair_callback(c.reporter->owner, c.reporter->subindex, c.other->owner, c.other->subindex, pd->ud, unpair_userdata);
			pd->ud = nullptr;
		}
		_set_colliding(pd, now);
	}
}

void BroadPhase2DHashGrid::_set_colliding(PairData *p_pair, bool p_colliding) {
	p_pair->colliding = p_colliding;
	auto edit = [p_colliding](Element *p_e, ID p_other) {
		if (p_colliding) {
			p_e->colliding.push_back(p_other);
			return;
		}
		for (size_t i = 0; i < p_e->colliding.size(); i++) {
			if (p_e->colliding[i] == p_other) {
				p_e->colliding[i] = p_e->colliding.back();
				p_e->colliding.pop_back();
				return;
			}
		}
	};
	edit(p_pair->a, p_pair->b->self);
	edit(p_pair->b, p_pair->a->self);
}

// A pair whose overlap changed in this batch: it is reported by whichever of
// the two moved first.
void BroadPhase2DHashGrid::_note_change(Element *p_a, Element *p_b, PairData *p_pair) {
	FAIL_NULL(p_pair);
	bool a_moved = slot_moved[p_a->slot] == batch;
	bool b_moved = slot_moved[p_b->slot] == batch;
	Element *reporter = p_a, *other = p_b;
	if (!a_moved || (b_moved && slot_batch_index[p_b->slot] < slot_batch_index[p_a->slot])) {
		std::swap(reporter, other);
	}
	batch_changes.push_back({ slot_batch_index[reporter->slot], other->self, reporter, other, p_pair });
}

void BroadPhase2DHashGrid::begin_motion_batch() {
	FAIL_COND(batching);
	batching = true;
	batch++;
	batch_moved.clear();
}

// Two overlapping boxes share the cell at the low corner of their cell
// ranges' overlap, and are tested in that cell only: a sweep along x over
// the cell's boxes finds the overlaps that began.
void BroadPhase2DHashGrid::_sweep_bin(PosBin *p_bin) {
	sweep.clear();
	bool any_moved = false;
	for (int set = 0; set < 2; set++) {
		for (const Slot &sl : set == 0 ? p_bin->object_set : p_bin->static_set) {
			bool moved = slot_moved[sl.e->slot] == batch;
			sweep.push_back({ boxes[sl.e->slot], sl.e, moved });
			any_moved = any_moved || moved;
		}
	}
	if (!any_moved) {
		return;
	}
	std::sort(sweep.begin(), sweep.end(), [](const SweepEntry &p_a, const SweepEntry &p_b) { return p_a.box.lane[0] < p_b.box.lane[0]; });
	int32_t cx = (int32_t)(uint32_t)(p_bin->key & 0xFFFFFFFFu);
	int32_t cy = (int32_t)(uint32_t)(p_bin->key >> 32);
	size_t n = sweep.size();
	for (size_t i = 0; i < n; i++) {
		const SweepEntry &si = sweep[i];
		alignas(16) const float probe[4] = { -si.box.lane[2], -si.box.lane[3], -si.box.lane[0], -si.box.lane[1] };
		float max_x = probe[0];
		for (size_t j = i + 1; j < n && sweep[j].box.lane[0] < max_x; j++) {
			const SweepEntry &sj = sweep[j];
			if (!boxes_overlap(probe, sj.box.lane) || !(si.moved || sj.moved)) {
				continue;
			}
			Element *a = si.e, *b = sj.e;
			if (a->owner == b->owner || (a->_static && b->_static)) {
				continue;
			}
			if (MAX(a->cells[0], b->cells[0]) != cx || MAX(a->cells[1], b->cells[1]) != cy) {
				continue; // Tested in another cell.
			}
			if (!_in_list(a->colliding, b->self)) {
				_note_change(a, b, pair_table.find(pair_key(a, b)));
			}
		}
	}
}

void BroadPhase2DHashGrid::end_motion_batch() {
	FAIL_COND(!batching);
	batching = false;
	if (slot_batch_index.size() < boxes.size()) {
		slot_batch_index.resize(boxes.size());
	}
	std::vector<Element *> &moved = batch_elements;
	moved.clear();
	for (ID id : batch_moved) {
		if (Element *e = _get(id)) {
			slot_batch_index[e->slot] = (uint32_t)moved.size();
			moved.push_back(e);
		}
	}
	batch_moved.clear();
	batch_changes.clear();
	if (moved.empty()) {
		return;
	}
	auto is_moved = [this](const Element *p_e) { return slot_moved[p_e->slot] == batch; };
	auto reports = [&](const Element *p_self, const Element *p_other) {
		// p_self notes the pair only if it is the one that reports it.
		return !is_moved(p_other) || slot_batch_index[p_self->slot] < slot_batch_index[p_other->slot];
	};

	// Overlaps that ended: only pairs that collided can.
	for (Element *e : moved) {
		for (ID id : e->colliding) {
			Element *other = _get(id);
			if (!_overlap(e, other) && reports(e, other)) {
				_note_change(e, other, pair_table.find(pair_key(e, other)));
			}
		}
	}

	// Overlaps that began, with or between large elements (kept out of the
	// grid): a large moved element checks every element, any other moved
	// element the large ones.
	for (Element *e : moved) {
		bool large = large_elements.count(e->self) != 0;
		auto consider = [&](Element *p_other) {
			if (p_other == e || !reports(e, p_other) || !_overlap(e, p_other) || _in_list(e->colliding, p_other->self)) {
				return;
			}
			if (PairData *pd = pair_table.find(pair_key(e, p_other))) {
				_note_change(e, p_other, pd);
			}
		};
		if (large) {
			for (Element *other : elements) {
				if (other) {
					consider(other);
				}
			}
		} else {
			for (auto &kv : large_elements) {
				consider(_get(kv.first));
			}
		}
	}

	// Overlaps that began in the grid: every cell holding a moved element is
	// swept. With many moves the whole table is walked, else their cells.
	if (moved.size() * 16 >= hash_table.size()) {
		for (PosBin *head : hash_table) {
			for (PosBin *bin = head; bin; bin = bin->next) {
				_sweep_bin(bin);
			}
		}
	} else {
		sweep_bins.clear();
		for (Element *e : moved) {
			if (!e->in_cells) {
				continue;
			}
			for (int64_t i = e->cells[0]; i <= e->cells[2]; i++) {
				for (int64_t j = e->cells[1]; j <= e->cells[3]; j++) {
					PosBin *bin = find_bin(make_key((int32_t)i, (int32_t)j), false);
					if (bin && bin->swept != batch) {
						bin->swept = batch;
						sweep_bins.push_back(bin);
					}
				}
			}
		}
		for (PosBin *bin : sweep_bins) {
			_sweep_bin(bin);
		}
	}

	_apply_changes(batch_changes);
}

void BroadPhase2DHashGrid::add_to_set(std::vector<Slot> &r_set, Element *p_elem, int &r_count) {
	for (Slot &s : r_set) {
		if (s.e == p_elem) {
			r_count = ++s.count;
			return;
		}
	}
	r_set.push_back({ p_elem, 1 });
	r_count = 1;
}

int BroadPhase2DHashGrid::remove_from_set(std::vector<Slot> &r_set, Element *p_elem) {
	for (size_t i = 0; i < r_set.size(); i++) {
		if (r_set[i].e == p_elem) {
			int c = --r_set[i].count;
			if (c == 0) {
				// Erase in place: the set's order stays the order of entry.
				r_set.erase(r_set.begin() + i);
			}
			return c;
		}
	}
	FAIL_V_MSG(-1, "Element is not in the cell it leaves.");
}

void BroadPhase2DHashGrid::_enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static) {
	if (is_large(p_rect)) {
		for (Element *e : elements) {
			if (!e) {
				continue;
			}
			if (!_large_partner(p_elem, e, p_static)) {
				continue;
			}
			_pair_attempt(p_elem, e);
		}
		large_elements[p_elem->self]++;
		return;
	}
	int32_t x0, y0, x1, y1;
	if (!cell_range(p_rect, x0, y0, x1, y1)) {
		return;
	}
	for (int64_t i = x0; i <= x1; i++) {
		for (int64_t j = y0; j <= y1; j++) {
			PosBin *pb = find_bin(make_key((int32_t)i, (int32_t)j), true);
			int count;
			add_to_set(p_static ? pb->static_set : pb->object_set, p_elem, count);
			if (count != 1) {
				continue;
			}
			const std::vector<Slot> &objects = pb->object_set;
			for (size_t k = 0; k < objects.size(); k++) {
				if (k + 8 < objects.size()) {
					pair_table.prefetch(pair_key(p_elem, objects[k + 8].e));
				}
				if (objects[k].e->owner != p_elem->owner) {
					_pair_attempt(p_elem, objects[k].e);
				}
			}
			if (!p_static) {
				for (const Slot &s : pb->static_set) {
					if (s.e->owner != p_elem->owner) {
						_pair_attempt(p_elem, s.e);
					}
				}
			}
		}
	}
	for (auto &kv : large_elements) {
		Element *e = _get(kv.first);
		if (e == p_elem || e->owner == p_elem->owner || (e->_static && p_static)) {
			continue;
		}
		_pair_attempt(p_elem, e);
	}
}

void BroadPhase2DHashGrid::_exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static) {
	if (is_large(p_rect)) {
		// Mirror of entering as a large element: every pair made then, and
		// every one an element made with it on entering the grid since, is
		// undone; elements that left the grid meanwhile undid theirs.
		auto large = large_elements.find(p_elem->self);
		FAIL_COND(large == large_elements.end());
		std::vector<Element *> partners;
		for (Element *e : elements) {
			if (!e) {
				continue;
			}
			if (_large_partner(p_elem, e, p_static)) {
				partners.push_back(e);
			}
		}
		for (Element *e : partners) {
			_unpair_attempt(p_elem, e);
		}
		if (--large->second <= 0) {
			large_elements.erase(large);
		}
		return;
	}
	int32_t x0, y0, x1, y1;
	if (!cell_range(p_rect, x0, y0, x1, y1)) {
		return;
	}
	for (int64_t i = x0; i <= x1; i++) {
		for (int64_t j = y0; j <= y1; j++) {
			PosBin *pb = find_bin(make_key((int32_t)i, (int32_t)j), false);
			FAIL_NULL(pb);
			int count = remove_from_set(p_static ? pb->static_set : pb->object_set, p_elem);
			if (count == 0) {
				for (size_t k = 0; k < pb->object_set.size(); k++) {
					if (k + 8 < pb->object_set.size()) {
						pair_table.prefetch(pair_key(p_elem, pb->object_set[k + 8].e));
					}
					Element *e = pb->object_set[k].e;
					if (e->owner != p_elem->owner) {
						_unpair_attempt(p_elem, e);
					}
				}
				if (!p_static) {
					for (size_t k = 0; k < pb->static_set.size(); k++) {
						Element *e = pb->static_set[k].e;
						if (e->owner != p_elem->owner) {
							_unpair_attempt(p_elem, e);
						}
					}
				}
			}
			if (pb->object_set.empty() && pb->static_set.empty()) {
				free_bin(pb);
			}
		}
	}
	std::vector<Element *> partners;
	for (auto &kv : large_elements) {
		Element *e = _get(kv.first);
		if (e == p_elem || e->owner == p_elem->owner || (e->_static && p_static)) {
			continue;
		}
		partners.push_back(e);
	}
	for (Element *e : partners) {
		_unpair_attempt(p_elem, e);
	}
}

BroadPhase2DHashGrid::ID BroadPhase2DHashGrid::create(CollisionObject2DSW *p_object, int p_subindex) {
	current++;
	Element *e = new Element;
	e->self = current;
	e->owner = p_object;
	e->subindex = p_subindex;
	if (!free_slots.empty()) {
		e->slot = free_slots.back();
		free_slots.pop_back();
		boxes[e->slot] = _grid_box(Rect2());
	} else {
		e->slot = (uint32_t)boxes.size();
		boxes.push_back(_grid_box(Rect2()));
		slot_moved.push_back(0);
	}
	slot_moved[e->slot] = 0;
	elements.resize(current + 1, nullptr);
	elements[current] = e;
	return current;
}

void BroadPhase2DHashGrid::move(ID p_id, const Rect2 &p_aabb) {
	Element *e = _get(p_id);
	FAIL_COND_MSG(!e, "Condition \"!E\" is true.");
	if (p_aabb == e->aabb) {
		return;
	}
	// A box that stays in the same cells enters and leaves nothing: only
	// its overlaps can change.
	int32_t n[4] = {};
	bool new_in_cells = p_aabb != Rect2() && cell_range(p_aabb, n[0], n[1], n[2], n[3]) && !is_large(p_aabb);
	bool same_cells = new_in_cells && e->in_cells && n[0] == e->cells[0] && n[1] == e->cells[1] && n[2] == e->cells[2] &&
			n[3] == e->cells[3];
	if (!same_cells) {
		if (p_aabb != Rect2()) {
			_enter_grid(e, p_aabb, e->_static);
		}
		if (e->aabb != Rect2()) {
			_exit_grid(e, e->aabb, e->_static);
		}
	}
	e->aabb = p_aabb;
	boxes[e->slot] = _grid_box(p_aabb);
	e->in_cells = new_in_cells;
	for (int i = 0; i < 4; i++) {
		e->cells[i] = n[i];
	}
	if (batching) {
		if (slot_moved[e->slot] != batch) {
			slot_moved[e->slot] = batch;
			batch_moved.push_back(e->self);
		}
		return;
	}
	_check_motion(e);
}

void BroadPhase2DHashGrid::set_static(ID p_id, bool p_static) {
	Element *e = _get(p_id);
	FAIL_COND_MSG(!e, "Condition \"!E\" is true.");
	if (e->_static == p_static) {
		return;
	}
	if (e->aabb != Rect2()) {
		_exit_grid(e, e->aabb, e->_static);
	}
	e->_static = p_static;
	if (e->aabb != Rect2()) {
		_enter_grid(e, e->aabb, e->_static);
		_check_motion(e);
	}
}

void BroadPhase2DHashGrid::remove(ID p_id) {
	Element *e = _get(p_id);
	FAIL_COND_MSG(!e, "Condition \"!E\" is true.");
	if (e->aabb != Rect2()) {
		_exit_grid(e, e->aabb, e->_static);
	}
	// Every pair counted a shared cell or a large partner, so none is left;
	// a leftover would be a counting fault, undone here rather than leaked.
	if (e->pair_count > 0) {
		PRINT_ERR("A removed broad-phase element still had a pair.");
		std::vector<PairData *> left;
		pair_table.collect(e, left);
		for (PairData *pd : left) {
			pd->rc = 1;
			_unpair_attempt(pd->a, pd->b);
		}
	}
	free_slots.push_back(e->slot);
	elements[e->self] = nullptr;
	delete e;
}

CollisionObject2DSW *BroadPhase2DHashGrid::get_object(ID p_id) const {
	Element *e = _get(p_id);
	FAIL_COND_V_MSG(!e, nullptr, "Condition \"!E\" is true.");
	return e->owner;
}

bool BroadPhase2DHashGrid::is_static(ID p_id) const {
	Element *e = _get(p_id);
	FAIL_COND_V_MSG(!e, false, "Condition \"!E\" is true.");
	return e->_static;
}

int BroadPhase2DHashGrid::get_subindex(ID p_id) const {
	Element *e = _get(p_id);
	FAIL_COND_V_MSG(!e, -1, "Condition \"!E\" is true.");
	return e->subindex;
}

int BroadPhase2DHashGrid::get_pair_count(ID p_id) const {
	Element *e = _get(p_id);
	return e ? e->pair_count : 0;
}

int BroadPhase2DHashGrid::cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
	pass++;
	int index = 0;
	auto visit = [&](Element *e) {
		if (index >= p_max_results || e->pass == pass) {
			return;
		}
		e->pass = pass;
		if (!p_aabb.intersects(e->aabb)) {
			return;
		}
		p_results[index] = e->owner;
		if (p_result_indices) {
			p_result_indices[index] = e->subindex;
		}
		index++;
	};
	int32_t x0, y0, x1, y1;
	if (!is_large(p_aabb) && cell_range(p_aabb, x0, y0, x1, y1)) {
		for (int64_t i = x0; i <= x1 && index < p_max_results; i++) {
			for (int64_t j = y0; j <= y1 && index < p_max_results; j++) {
				PosBin *pb = find_bin(make_key((int32_t)i, (int32_t)j), false);
				if (!pb) {
					continue;
				}
				for (const Slot &s : pb->object_set) {
					visit(s.e);
				}
				for (const Slot &s : pb->static_set) {
					visit(s.e);
				}
			}
		}
	} else {
		// A query too big to walk cell by cell tests every element once.
		for (Element *e : elements) {
			if (e) {
				visit(e);
			}
		}
	}
	for (auto &kv : large_elements) {
		visit(_get(kv.first));
	}
	return index;
}

int BroadPhase2DHashGrid::cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
	Vector2 dir = p_to - p_from;
	if (dir == Vector2()) {
		return 0;
	}
	pass++;
	int index = 0;
	Rect2 seg_box(p_from, Vector2());
	seg_box.expand_to(p_to);
	auto visit = [&](Element *e) {
		if (index >= p_max_results || e->pass == pass) {
			return;
		}
		e->pass = pass;
		if (!e->aabb.intersects_segment(p_from, p_to)) {
			return;
		}
		p_results[index] = e->owner;
		if (p_result_indices) {
			p_result_indices[index] = e->subindex;
		}
		index++;
	};
	if (is_large(seg_box)) {
		for (Element *e : elements) {
			if (e) {
				visit(e);
			}
		}
	} else {
		// Walk the cells the segment crosses, in order (a grid traversal).
		dir.normalize();
		if (dir.x == 0) {
			dir.x = 0.000001f;
		}
		if (dir.y == 0) {
			dir.y = 0.000001f;
		}
		int32_t cx, cy, ex, ey, unused0, unused1;
		cell_range(Rect2(p_from, Vector2()), cx, cy, unused0, unused1);
		cell_range(Rect2(p_to, Vector2()), ex, ey, unused0, unused1);
		int step_x = dir.x > 0 ? 1 : -1;
		int step_y = dir.y > 0 ? 1 : -1;
		double cs = cell_size;
		double next_x = (dir.x > 0 ? (double)(cx + 1) * cs : (double)cx * cs);
		double next_y = (dir.y > 0 ? (double)(cy + 1) * cs : (double)cy * cs);
		double t_max_x = (next_x - p_from.x) / dir.x;
		double t_max_y = (next_y - p_from.y) / dir.y;
		double t_delta_x = cs / Math::abs(dir.x);
		double t_delta_y = cs / Math::abs(dir.y);
		int64_t budget = (int64_t)Math::abs((double)ex - cx) + (int64_t)Math::abs((double)ey - cy) + 1;
		for (int64_t k = 0; k < budget && index < p_max_results; k++) {
			PosBin *pb = find_bin(make_key(cx, cy), false);
			if (pb) {
				for (const Slot &s : pb->object_set) {
					visit(s.e);
				}
				for (const Slot &s : pb->static_set) {
					visit(s.e);
				}
			}
			if (cx == ex && cy == ey) {
				break;
			}
			if (t_max_x < t_max_y) {
				t_max_x += t_delta_x;
				cx += step_x;
			} else {
				t_max_y += t_delta_y;
				cy += step_y;
			}
		}
	}
	for (auto &kv : large_elements) {
		visit(_get(kv.first));
	}
	return index;
}

void BroadPhase2DHashGrid::set_pair_callback(PairCallback p_func, void *p_userdata) {
	pair_callback = p_func;
	pair_userdata = p_userdata;
}

void BroadPhase2DHashGrid::set_unpair_callback(UnpairCallback p_func, void *p_userdata) {
	unpair_callback = p_func;
	unpair_userdata = p_userdata;
}
