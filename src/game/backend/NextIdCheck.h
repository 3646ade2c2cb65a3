#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace game {
namespace backend {

// The next-id counter that a snapshot section restores, checked against the
// ids the section carries before any of its objects is built: a counter of 0,
// or one not above an id read, would give the next object made an id in use
// (or 0, once the counter wraps).
class NextIdCheck {
public:
	// `what` names the objects in the error: "unit", "base", "animation".
	explicit NextIdCheck(const char* what)
		: m_what(what) {}

	void Saw(size_t id);
	// The counter to restore, or std::runtime_error "invalid next <what> id:
	// <next>" when it is below 1 or not above every id seen.
	size_t Accept(int64_t next) const;

	// The first Int item of a record's blob, where records keep their id.
	static size_t PeekId(const std::string& blob);

private:
	const char* const m_what;
	bool m_seen = false;
	size_t m_highest = 0;
};

}  // namespace backend
}  // namespace game
