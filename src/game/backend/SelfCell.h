#pragma once

#include <memory>

namespace osk {
class Wrappable;
}

namespace game {
namespace backend {

// The cell through which the script methods of a native object that lives by
// value (a tile of the grid) reach it, as the managers' methods reach theirs:
// made on the first Wrap, cleared when the object goes, so a method a script
// kept fails with a script error instead of touching freed memory. A copy of
// the object is another object: it gets a cell of its own.
class SelfCell {
public:
	SelfCell() = default;
	SelfCell(const SelfCell&) {}
	SelfCell& operator=(const SelfCell&) { return *this; }
	~SelfCell();

	// The cell, pointing at the object; the object passes itself.
	std::shared_ptr<osk::Wrappable*> Get(osk::Wrappable* object);

private:
	std::shared_ptr<osk::Wrappable*> m_cell;
};

}  // namespace backend
}  // namespace game
