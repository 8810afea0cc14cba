// SortArray: introspective sort (quicksort with a median-of-three pivot,
// falling back to heap sort past a depth limit, finished by insertion sort).
// It is not stable. Comparators that are not strict weak orders cannot make
// it read outside the array: every inner scan is bounded.
#pragma once

#include "core/typedefs.h"

// Sorts a half-open index range [p_first, p_last) of a plain array in place, by a comparator that
// says which of two elements comes first. In sort_range, introsort splits the range around pivots
// until the pieces are short or the depth allowance is spent, and insertion_sort then runs once
// over the whole range. The heap methods serve partial_sort, the fallback. nth_element reuses the
// partition step but follows just the piece that holds the wanted index. The sorter keeps no state
// between calls.
template <class T, class Comparator = Comparator<T>>
class SortArray {
	enum {
		INTROSORT_THRESHOLD = 16
	};

public:
	Comparator compare;

	inline const T &median_of_3(const T &a, const T &b, const T &c) const {
		if (compare(a, b)) {
			if (compare(b, c)) {
				return b;
			} else if (compare(a, c)) {
				return c;
			}
			return a;
		} else if (compare(a, c)) {
			return a;
		} else if (compare(b, c)) {
			return c;
		}
		return b;
	}

	// Floor of the base-2 logarithm: 1000 gives 9. n must be at least 1, since halving 0 never
	// reaches 1.
	inline int64_t bitlog(int64_t n) const {
		int64_t k;
		for (k = 0; n != 1; n >>= 1) {
			++k;
		}
		return k;
	}

	void push_heap(int64_t p_first, int64_t p_hole, int64_t p_top, T p_value, T *p_array) const {
		int64_t parent = (p_hole - 1) / 2;
		while (p_hole > p_top && compare(p_array[p_first + parent], p_value)) {
			p_array[p_first + p_hole] = std::move(p_array[p_first + parent]);
			p_hole = parent;
			parent = (p_hole - 1) / 2;
		}
		p_array[p_first + p_hole] = std::move(p_value);
	}

	// Sinks the hole to a leaf by pulling up the larger child each time, without looking at
	// p_value, then lets push_heap raise p_value from there, no higher than the starting hole.
	void adjust_heap(int64_t p_first, int64_t p_hole, int64_t p_len, T p_value, T *p_array) const {
		int64_t top = p_hole;
		int64_t second = 2 * p_hole + 2;
		while (second < p_len) {
			if (compare(p_array[p_first + second], p_array[p_first + (second - 1)])) {
				second--;
			}
			p_array[p_first + p_hole] = std::move(p_array[p_first + second]);
			p_hole = second;
			second = 2 * (second + 1);
		}
		// The node has a left child but no right one: with p_len 6, a hole at 2 gives second = 6,
		// so the child at 5 moves up.
		if (second == p_len) {
			p_array[p_first + p_hole] = std::move(p_array[p_first + (second - 1)]);
			p_hole = second - 1;
		}
		push_heap(p_first, p_hole, top, std::move(p_value), p_array);
	}

	void make_heap(int64_t p_first, int64_t p_last, T *p_array) const {
		int64_t len = p_last - p_first;
		if (len < 2) {
			return;
		}
		int64_t parent = (len - 2) / 2;
		while (true) {
			adjust_heap(p_first, parent, len, p_array[p_first + parent], p_array);
			if (parent == 0) {
				return;
			}
			parent--;
		}
	}

	void sort_heap(int64_t p_first, int64_t p_last, T *p_array) const {
		while (p_last - p_first > 1) {
			p_last--;
			T value = std::move(p_array[p_last]);
			p_array[p_last] = std::move(p_array[p_first]);
			adjust_heap(p_first, 0, p_last - p_first, std::move(value), p_array);
		}
	}

	void partial_sort(int64_t p_first, int64_t p_last, int64_t p_middle, T *p_array) const {
		make_heap(p_first, p_middle, p_array);
		// The heap holds the smallest elements so far with the largest of them at its root, so a
		// smaller newcomer replaces the root. introsort passes p_middle equal to p_last, which
		// skips this loop and leaves a plain heap sort.
		for (int64_t i = p_middle; i < p_last; i++) {
			if (compare(p_array[i], p_array[p_first])) {
				T value = std::move(p_array[i]);
				p_array[i] = std::move(p_array[p_first]);
				adjust_heap(p_first, 0, p_middle - p_first, std::move(value), p_array);
			}
		}
		sort_heap(p_first, p_middle, p_array);
	}

	// Hoare partition; both scans stop at the range ends.
	int64_t partitioner(int64_t p_first, int64_t p_last, T p_pivot, T *p_array) const {
		const int64_t unmodified_first = p_first;
		const int64_t unmodified_last = p_last;
		while (true) {
			// The comparison is strict, so elements equal to the pivot stop both scans and get
			// swapped, which keeps a run of duplicates from landing on one side.
			while (p_first < unmodified_last - 1 && compare(p_array[p_first], p_pivot)) {
				p_first++;
			}
			p_last--;
			while (p_last > unmodified_first && compare(p_pivot, p_array[p_last])) {
				p_last--;
			}
			if (!(p_first < p_last)) {
				return p_first;
			}
			SWAP(p_array[p_first], p_array[p_last]);
			p_first++;
		}
	}

	void introsort(int64_t p_first, int64_t p_last, T *p_array, int64_t p_max_depth) const {
		while (p_last - p_first > INTROSORT_THRESHOLD) {
			if (p_max_depth == 0) {
				partial_sort(p_first, p_last, p_last, p_array);
				return;
			}
			p_max_depth--;
			// The pivot is taken by value, since the swaps would otherwise change the element that
			// median_of_3 refers to.
			int64_t cut = partitioner(p_first, p_last,
					median_of_3(p_array[p_first], p_array[p_first + (p_last - p_first) / 2], p_array[p_last - 1]),
					p_array);
			if (cut <= p_first || cut >= p_last) {
				// A broken comparator; finish with the heap sort, which stays in bounds.
				partial_sort(p_first, p_last, p_last, p_array);
				return;
			}
			introsort(cut, p_last, p_array, p_max_depth);
			p_last = cut;
		}
	}

	void insertion_sort(int64_t p_first, int64_t p_last, T *p_array) const {
		for (int64_t i = p_first + 1; i < p_last; i++) {
			T value = std::move(p_array[i]);
			int64_t j = i;
			while (j > p_first && compare(value, p_array[j - 1])) {
				p_array[j] = std::move(p_array[j - 1]);
				j--;
			}
			p_array[j] = std::move(value);
		}
	}

	void sort_range(int64_t p_first, int64_t p_last, T *p_array) const {
		// An empty or inverted range has nothing to sort (and bitlog() of a
		// non-positive length would never end).
		if (p_last - p_first > 1) {
			// 1000 elements allow a depth of 18. Pieces of at most 16 stay unsorted but in order
			// relative to each other, so the insertion sort moves no element far.
			introsort(p_first, p_last, p_array, bitlog(p_last - p_first) * 2);
			insertion_sort(p_first, p_last, p_array);
		}
	}

	void sort(T *p_array, int64_t p_len) const { sort_range(0, p_len, p_array); }

	// Moves the nth smallest element into place (quickselect).
	void nth_element(int64_t p_first, int64_t p_last, int64_t p_nth, T *p_array) const {
		if (p_last - p_first < 2 || p_nth < p_first || p_nth >= p_last) {
			return;
		}
		int64_t depth = bitlog(p_last - p_first) * 2;
		while (p_last - p_first > 3) {
			if (depth-- == 0) {
				break;
			}
			int64_t cut = partitioner(p_first, p_last,
					median_of_3(p_array[p_first], p_array[p_first + (p_last - p_first) / 2], p_array[p_last - 1]),
					p_array);
			if (cut <= p_first || cut >= p_last) {
				break;
			}
			// cut is the first index of the right piece, so a p_nth equal to it belongs there.
			if (cut <= p_nth) {
				p_first = cut;
			} else {
				p_last = cut;
			}
		}
		sort_range(p_first, p_last, p_array);
	}
};
