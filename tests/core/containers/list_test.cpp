// List (links in both directions, element ownership, stable sort) and the
// intrusive SelfList.
#include "core/containers/list.h"
#include "core/containers/self_list.h"
#include "tests/core/containers/container_test_utils.h"

#include <algorithm>
#include <vector>

using namespace container_test;

namespace {

// Reads the list forwards and checks that the backward links, back() and
// size() tell the same story.
template <class T>
std::vector<int> contents(const List<T> &p_list) {
	std::vector<int> forward;
	for (const typename List<T>::Element *e = p_list.front(); e; e = e->next()) {
		// Only the branch that fits T is compiled. An int has no value member, so an ordinary if
		// would not build for List<int>.
		if constexpr (std::is_same_v<T, int>) {
			forward.push_back(e->get());
		} else {
			forward.push_back(e->get().value);
		}
	}
	std::vector<int> backward;
	for (const typename List<T>::Element *e = p_list.back(); e; e = e->prev()) {
		if constexpr (std::is_same_v<T, int>) {
			backward.push_back(e->get());
		} else {
			backward.push_back(e->get().value);
		}
	}
	// The backward walk gathers a list of 1, 2, 3 as 3, 2, 1, so it is turned round before the two
	// walks are compared.
	std::reverse(backward.begin(), backward.end());
	EXPECT_EQ(forward, backward) << "prev links disagree with next links";
	EXPECT_EQ((int)forward.size(), p_list.size());
	EXPECT_EQ(p_list.empty(), forward.empty());
	return forward;
}

List<int> make_list(std::initializer_list<int> p_values) {
	List<int> list;
	for (int v : p_values) {
		list.push_back(v);
	}
	return list;
}

} // namespace

TEST(ListTest, PushPopAtBothEnds) {
	// Declared before the list, so it is destroyed after it, once the list has released its
	// elements.
	LeakCheck leaks;
	List<Tracked> list;
	EXPECT_EQ(list.front(), nullptr);
	EXPECT_EQ(list.back(), nullptr);
	list.pop_back(); // no-ops on an empty list
	list.pop_front();
	list.push_back(Tracked(2));
	list.push_front(Tracked(1));
	list.push_back(Tracked(3));
	EXPECT_EQ(contents(list), (std::vector<int>{ 1, 2, 3 }));
	list.pop_front();
	EXPECT_EQ(contents(list), (std::vector<int>{ 2, 3 }));
	list.pop_back();
	// This pop removes an element that is front and back at once, so both ends of the list have to
	// be reset.
	list.pop_back();
	EXPECT_EQ(contents(list), (std::vector<int>{}));
	// Pushing again after the list has run empty would expose a stale end pointer left by the last
	// pop.
	list.push_back(Tracked(4));
	EXPECT_EQ(contents(list), (std::vector<int>{ 4 }));
	EXPECT_EQ(list.front(), list.back());
}

TEST(ListTest, InsertAndMoveKeepLinksConsistent) {
	struct Case {
		const char *name;
		// A plain function pointer is enough because the lambdas in the table capture nothing.
		void (*op)(List<int> &);
		std::vector<int> expected;
	};
	// Every row starts from 1, 2, 3. Moving the middle element to the back gives 1, 3, 2, while
	// moving the back element to the back, or an element before itself, must change nothing. The
	// by-value erase finds 3 and returns true, then returns false for 7, which is not there.
	const Case cases[] = {
		{ "insert_before front", [](List<int> &l) { l.insert_before(l.front(), 0); }, { 0, 1, 2, 3 } },
		{ "insert_before back", [](List<int> &l) { l.insert_before(l.back(), 9); }, { 1, 2, 9, 3 } },
		{ "insert_before null appends", [](List<int> &l) { l.insert_before(nullptr, 9); }, { 1, 2, 3, 9 } },
		{ "insert_after back", [](List<int> &l) { l.insert_after(l.back(), 4); }, { 1, 2, 3, 4 } },
		{ "insert_after front", [](List<int> &l) { l.insert_after(l.front(), 9); }, { 1, 9, 2, 3 } },
		{ "move_to_back front", [](List<int> &l) { l.move_to_back(l.front()); }, { 2, 3, 1 } },
		{ "move_to_back back", [](List<int> &l) { l.move_to_back(l.back()); }, { 1, 2, 3 } },
		{ "move_to_back middle", [](List<int> &l) { l.move_to_back(l.front()->next()); }, { 1, 3, 2 } },
		{ "move_to_front back", [](List<int> &l) { l.move_to_front(l.back()); }, { 3, 1, 2 } },
		{ "move_before", [](List<int> &l) { l.move_before(l.back(), l.front()->next()); }, { 1, 3, 2 } },
		{ "move_before itself", [](List<int> &l) { l.move_before(l.front(), l.front()); }, { 1, 2, 3 } },
		{ "invert", [](List<int> &l) { l.invert(); }, { 3, 2, 1 } },
		{ "erase middle", [](List<int> &l) { EXPECT_TRUE(l.erase(l.front()->next())); }, { 1, 3 } },
		{ "erase by value", [](List<int> &l) { EXPECT_TRUE(l.erase(3)); EXPECT_FALSE(l.erase(7)); }, { 1, 2 } },
		{ "element erase", [](List<int> &l) { l.front()->erase(); }, { 2, 3 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// A new list for each row keeps one operation's result from leaking into the next.
		List<int> list = make_list({ 1, 2, 3 });
		c.op(list);
		EXPECT_EQ(contents(list), c.expected);
	}
	// With one element, front and back are the same, so invert has nothing to swap and must still
	// leave valid links.
	List<int> single = make_list({ 5 });
	single.invert();
	EXPECT_EQ(contents(single), (std::vector<int>{ 5 }));
}

TEST(ListTest, EraseWhileIterating) {
	LeakCheck leaks;
	List<Tracked> list;
	for (int i = 0; i < 10; i++) {
		list.push_back(Tracked(i));
	}
	for (List<Tracked>::Element *e = list.front(); e;) {
		// The successor is fetched first because e must not be touched once it has been erased.
		List<Tracked>::Element *next = e->next();
		// Of 0 to 9 only 1, 4 and 7 leave remainder 1. The erased ones include the first element,
		// the last one and neighbouring pairs such as 2 and 3.
		if (e->get().value % 3 != 1) {
			list.erase(e);
		}
		e = next;
	}
	EXPECT_EQ(contents(list), (std::vector<int>{ 1, 4, 7 }));
	// Iteration hands out references to the stored values, so the multiplication shows up in the
	// next contents() call.
	for (Tracked &t : list) {
		EXPECT_TRUE(t.check());
		t.value *= 10;
	}
	EXPECT_EQ(contents(list), (std::vector<int>{ 10, 40, 70 }));
}

TEST(ListTest, ElementsOfAnotherListAreRefused) {
	List<int> a = make_list({ 1, 2 });
	List<int> b = make_list({ 3 });
	// Created after both lists are filled, so it counts just the refusals below: seven calls, one
	// error each.
	ErrorCounter errors;
	EXPECT_FALSE(a.erase(b.front()));
	EXPECT_EQ(a.insert_before(b.front(), 0), nullptr);
	EXPECT_EQ(a.insert_after(b.front(), 0), nullptr);
	a.move_to_back(b.front());
	a.move_to_front(b.front());
	// Here the element to move does belong to a, and it is the target position that is foreign.
	// Both arguments have to be checked.
	a.move_before(a.front(), b.front());
	// The cast selects the overload that takes an element rather than the one that takes a value.
	EXPECT_FALSE(a.erase((List<int>::Element *)nullptr));
	EXPECT_EQ(errors.count, 7);
	// contents() also walks the links both ways, so a refused call that had half relinked an
	// element would fail here.
	EXPECT_EQ(contents(a), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(contents(b), (std::vector<int>{ 3 }));
}

TEST(ListTest, MovedListKeepsItsElements) {
	LeakCheck leaks;
	List<int> a = make_list({ 1, 2, 3 });
	// This pointer is kept across the move below. It stays usable because the move hands over the
	// elements themselves instead of building new ones.
	List<int>::Element *two = a.front()->next();
	List<int> b = std::move(a);
	EXPECT_TRUE(a.empty());
	EXPECT_FALSE(a.erase(two)); // a no longer owns it...
	EXPECT_TRUE(b.erase(two)); // ...b does
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 3 }));

	List<int> c = b; // deep copy
	c.front()->get() = 100;
	EXPECT_EQ(contents(b), (std::vector<int>{ 1, 3 }));
	EXPECT_EQ(contents(c), (std::vector<int>{ 100, 3 }));
	// Assignment replaces what c already held, so the 100 written above must be gone.
	c = b;
	EXPECT_EQ(contents(c), (std::vector<int>{ 1, 3 }));
	EXPECT_EQ(c.find(3)->get(), 3);
	EXPECT_EQ(c.find(4), nullptr);
	c.clear();
	EXPECT_TRUE(c.empty());
	c.push_back(1); // usable after clear
	EXPECT_EQ(contents(c), (std::vector<int>{ 1 }));
}

namespace {

// order records the insertion index and takes part in equality, so two items with the same key
// that come out swapped are told apart.
struct Item {
	int key;
	int order;
	bool operator==(const Item &p_other) const { return key == p_other.key && order == p_other.order; }
};
// Looks at the key alone, which makes items with equal keys ties that only a stable sort keeps in
// insertion order.
struct ByKey {
	bool operator()(const Item &a, const Item &b) const { return a.key < b.key; }
};

} // namespace

TEST(ListTest, SortIsStableAndKeepsElements) {
	LeakCheck leaks;
	TestRng rng(4);
	for (int n : { 0, 1, 2, 3, 7, 64, 100, 1000 }) {
		SCOPED_TRACE(n);
		List<Item> list;
		std::vector<Item> expected;
		std::vector<const List<Item>::Element *> elements;
		for (int i = 0; i < n; i++) {
			// Keys come from a small range, so the longer lists hold many ties. Without ties the
			// stability check would prove nothing.
			Item item = { rng.range(10), i };
			// push_back returns the new element. Its address is kept to show later that sorting
			// neither frees nor replaces elements.
			elements.push_back(list.push_back(item));
			expected.push_back(item);
		}
		list.sort_custom<ByKey>();
		std::stable_sort(expected.begin(), expected.end(), ByKey());
		std::vector<Item> got;
		for (const Item &item : list) {
			got.push_back(item);
		}
		ASSERT_EQ(got.size(), expected.size());
		ASSERT_TRUE(got == expected);
		// Every original element is still in the list, walking both ways.
		std::vector<const List<Item>::Element *> seen;
		for (const List<Item>::Element *e = list.back(); e; e = e->prev()) {
			seen.push_back(e);
		}
		// Sorting changes the order in which elements are met, so both address lists are sorted
		// and compared as sets.
		std::sort(seen.begin(), seen.end());
		std::sort(elements.begin(), elements.end());
		ASSERT_EQ(seen, elements);
	}
	List<int> ints = make_list({ 5, -1, 3, 3, 0 });
	ints.sort();
	EXPECT_EQ(contents(ints), (std::vector<int>{ -1, 0, 3, 3, 5 }));
}

// SelfList

namespace {

// The link is embedded in the node and is given the node's own address, which is how self() leads
// back from a link to its owner.
struct Node {
	int id;
	SelfList<Node> link;
	explicit Node(int p_id) :
			id(p_id), link(this) {}
};

std::vector<int> ids(const SelfList<Node>::List &p_list) {
	std::vector<int> out;
	const SelfList<Node> *prev = nullptr;
	for (const SelfList<Node> *e = p_list.first(); e; e = e->next()) {
		EXPECT_EQ(e->prev(), prev);
		out.push_back(e->self()->id);
		prev = e;
	}
	// After the loop prev is the last link visited, or null if the list was empty, and last() must
	// agree in both cases.
	EXPECT_EQ(p_list.last(), prev);
	return out;
}

} // namespace

TEST(SelfListTest, AddRemoveAndOrder) {
	LeakCheck leaks;
	// The nodes are declared before the list, so the list is destroyed first, while the nodes
	// still exist.
	Node a(1), b(2), c(3), d(4);
	SelfList<Node>::List list;
	list.add_last(&b.link);
	// add() inserts at the front and add_last() at the end, so adding 2, 1, 3, 4 this way reads
	// back as 1, 2, 3, 4.
	list.add(&a.link);
	list.add_last(&c.link);
	list.add_last(&d.link);
	EXPECT_EQ(ids(list), (std::vector<int>{ 1, 2, 3, 4 }));
	list.remove(&c.link);
	EXPECT_FALSE(c.link.in_list());
	EXPECT_EQ(ids(list), (std::vector<int>{ 1, 2, 4 }));
	list.remove(&a.link);
	list.remove(&d.link);
	EXPECT_EQ(ids(list), (std::vector<int>{ 2 }));
	list.remove(&b.link);
	EXPECT_TRUE(list.empty());
	EXPECT_EQ(ids(list), (std::vector<int>{}));
}

TEST(SelfListTest, MisuseIsRefused) {
	Node a(1), b(2);
	SelfList<Node>::List list, other;
	list.add(&a.link);
	// Starts counting after the one valid add. The four calls that follow are each refused with
	// one error and leave both lists as they were.
	ErrorCounter errors;
	list.add(&a.link); // already in this list
	other.add_last(&a.link); // already in another list
	other.remove(&a.link); // not in that list
	list.remove(&b.link); // in no list
	EXPECT_EQ(errors.count, 4);
	EXPECT_EQ(ids(list), (std::vector<int>{ 1 }));
	EXPECT_TRUE(other.empty());
}

TEST(SelfListTest, DestructionOnEitherSideUnlinks) {
	SelfList<Node>::List list;
	Node keep(1);
	list.add_last(&keep.link);
	{
		// This node goes out of scope while still linked. Its destruction has to unlink it, or the
		// list would keep a pointer to a dead stack object.
		Node temp(2);
		list.add_last(&temp.link);
		EXPECT_EQ(ids(list), (std::vector<int>{ 1, 2 }));
	}
	EXPECT_EQ(ids(list), (std::vector<int>{ 1 }));

	Node survivor(3);
	{
		// The opposite order: the list dies first and has to reset the node's link, or in_list()
		// would still report true afterwards.
		SelfList<Node>::List temp_list;
		temp_list.add(&survivor.link);
	}
	EXPECT_FALSE(survivor.link.in_list());
	list.add(&survivor.link); // free to join another list
	EXPECT_EQ(ids(list), (std::vector<int>{ 3, 1 }));
	// Clearing must reset the link inside each node as well as the list's own ends.
	list.clear();
	EXPECT_FALSE(keep.link.in_list());
	EXPECT_FALSE(survivor.link.in_list());
}
