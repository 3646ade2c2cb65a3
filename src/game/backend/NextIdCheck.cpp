#include "game/backend/NextIdCheck.h"

#include <stdexcept>

#include "types/Buffer.h"

namespace game {
namespace backend {

void NextIdCheck::Saw(const size_t id) {
	if (!m_seen || id > m_highest) {
		m_highest = id;
	}
	m_seen = true;
}

size_t NextIdCheck::Accept(const int64_t next) const {
	const std::string error = std::string("invalid next ") + m_what + " id: " + std::to_string(next);
	if (next < 1) {
		throw std::runtime_error(error);
	}
	if (m_seen && static_cast<size_t>(next) <= m_highest) {
		throw std::runtime_error(error + " (not above " + m_what + " id " + std::to_string(m_highest) + ")");
	}
	return static_cast<size_t>(next);
}

size_t NextIdCheck::PeekId(const std::string& blob) {
	// An Int item is its overhead and eight bytes: only those are copied.
	types::Buffer head(blob.substr(0, types::Buffer::kItemOverhead + 8));
	return static_cast<size_t>(head.ReadInt());
}

}  // namespace backend
}  // namespace game
