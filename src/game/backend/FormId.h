#pragma once

#include <atomic>
#include <cstdint>

namespace game {
namespace backend {

// A number that tells one definition form from every other this process
// made. The view's requests name the form a unit or pop was made of by it:
// by the time the view reads them the id may stand for another form or for
// none, and an address for a form made since.
inline uint64_t NewFormId() {
	static std::atomic<uint64_t> last{ 0 };
	return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace backend
}  // namespace game
