#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/backend/JoinCatchUp.h"

namespace game {
namespace backend {

// The host's catch-up (JoinCatchUp) travels in parts of at most PART_SIZE
// bytes, each telling how many parts follow it. The host splits it here; a
// joining player joins the parts here, once per game: the first part starts
// the catch-up, each next one must tell one less, and the one that tells 0
// completes it. A part that does not fit is refused, and so is every part
// after the catch-up completed or was refused, until Reset (a new game).
class CatchUpParts {
public:
	static constexpr size_t PART_SIZE = JoinCatchUp::PART_SIZE;
	// No more in all than a world snapshot may hold.
	static const uint64_t MAX_SIZE;

	// The parts of the bytes, in order; one, empty, for no bytes.
	static std::vector<std::string> Split(const std::string& bytes);

	// Takes the part that tells `rest` parts follow it. True when it was the
	// last: Take then hands the joined bytes over. A refusal is a
	// std::runtime_error, and gives back the memory of the parts taken.
	bool Add(int64_t rest, const std::string& part);
	std::string Take();
	// Forgets the parts and the end of an earlier catch-up.
	void Reset();

	bool IsJoining() const { return m_rest > 0; }
	// The room the parts taken so far hold.
	size_t GetCapacity() const { return m_bytes.capacity(); }

private:
	[[noreturn]] void Refuse(const std::string& reason);

	std::string m_bytes;
	// How many parts the last one said were still to come; -1 before the
	// first.
	int64_t m_rest = -1;
	// The catch-up completed or was refused: no part belongs to it any more.
	bool m_ended = false;
	// Completed, not yet taken.
	bool m_complete = false;
};

}  // namespace backend
}  // namespace game
