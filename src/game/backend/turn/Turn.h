#pragma once

#include <cstddef>

namespace game {
namespace backend {
namespace turn {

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
