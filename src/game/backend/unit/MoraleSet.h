#pragma once

#include <string>
#include <vector>

namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace unit {

// A named list of morale level names; level i names morale value i. The
// builders make exactly seven levels; the record never changes afterwards.
class MoraleSet {
public:
	typedef std::vector<std::string> morale_levels_t;

	// Every set that is written or read holds this many levels.
	static constexpr size_t kLevelCount = 7;

	MoraleSet(const std::string& name, const morale_levels_t& morales);

	// The name, then the seven level names, as string items. A set with fewer
	// levels throws std::out_of_range; extra levels are not written.
	static types::Buffer Serialize(const MoraleSet* moraleset);
	// Reads the name and exactly seven levels and leaves the buffer after the
	// last one. Buffer errors pass through and no set is built.
	static MoraleSet* Unserialize(types::Buffer& buf);

	// The level names, one per line; the set's name is not part of it.
	std::string ToString(const std::string& prefix) const;

	const std::string name;
	const morale_levels_t morales;
};

}  // namespace unit
}  // namespace backend
}  // namespace game
