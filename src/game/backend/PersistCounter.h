#pragma once

#include <cstddef>
#include <unordered_map>

namespace gc {
class Object;
}

namespace game {
namespace backend {

// Persists objects in an owner for as long as at least one hold is taken:
// the owner's persist set forgets an object at its first Unpersist, so one
// script callable given to two pending moves would go with the first one's
// end. Used on the thread that owns the holds.
class PersistCounter {
public:
	explicit PersistCounter(gc::Object* owner)
		: m_owner(owner) {}

	void Hold(gc::Object* object);
	// Releasing what is not held does nothing.
	void Release(gc::Object* object);

private:
	gc::Object* const m_owner;
	std::unordered_map<gc::Object*, size_t> m_holds;
};

}  // namespace backend
}  // namespace game
