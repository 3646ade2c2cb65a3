#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace gc {

class Object;
class Space;

// The marks of one collection of one space. An object of that space carries its
// mark itself (the collection's number); any other object (a root outside every
// space, or an object of another space) is remembered here, so a collection
// never writes to objects it does not own. Visited objects wait on an explicit
// stack, so marking depth costs no native stack whatever the object graph.
class Reachable {
public:
	Reachable(const Reachable&) = delete;
	Reachable& operator=(const Reachable&) = delete;

	// Marks the object and schedules its own GetReachableObjects, unless it was
	// marked already. Null is ignored.
	void Visit(Object* object);
	bool Contains(const Object* object) const;
	// Counts what an object's walk looked at besides the objects it visited
	// (the plain values of a large table), so collections are paced by
	// what marking costs.
	void CountLooked(size_t looked) { m_visited += looked; }

private:
	friend class Space;

	// space is the number of the space (see Object).
	Reachable(uint16_t space, uint16_t mark);
	// Walks everything scheduled until nothing is left.
	void Drain();

	const uint16_t m_space;
	const uint16_t m_mark;
	// How many times Visit was called, what marking cost.
	size_t m_visited = 0;
	std::vector<Object*> m_pending;
	std::unordered_set<const Object*> m_foreign;
};

}  // namespace gc
