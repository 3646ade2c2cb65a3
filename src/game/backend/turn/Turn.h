#pragma once

#include <cstddef>
#include <cstdint>

namespace game {
namespace backend {
namespace turn {

// The year of turn 0, before the first turn begins: a turn's year is this
// plus its id, so the first turn is 2101.
constexpr int64_t FIRST_YEAR = 2100;

inline int64_t YearOf(size_t turn_id) {
	return FIRST_YEAR + static_cast<int64_t>(turn_id);
}

// The current turn of a game; id 0 means no turn has begun yet.
class Turn {
public:
	size_t GetId() const { return m_id; }
	void SetId(size_t id) { m_id = id; }
	void Reset() { m_id = 0; }

private:
	size_t m_id = 0;
};

}  // namespace turn
}  // namespace backend
}  // namespace game
