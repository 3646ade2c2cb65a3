/*
 * Holds the level names of a morale set and moves them to and from a buffer. No level count is
 * written: writer and reader both loop to kLevelCount, so changing it changes the form.
 */
#include "game/backend/unit/MoraleSet.h"

#include "types/Buffer.h"

namespace game {
namespace backend {
namespace unit {

MoraleSet::MoraleSet(const std::string& name, const morale_levels_t& morales)
	: name(name)
	, morales(morales) {}

types::Buffer MoraleSet::Serialize(const MoraleSet* moraleset) {
	types::Buffer buf;
	buf.WriteString(moraleset->name);
	for (size_t i = 0; i < kLevelCount; i++) {
		buf.WriteString(moraleset->morales.at(i));
	}
	return buf;
}

MoraleSet* MoraleSet::Unserialize(types::Buffer& buf) {
	const std::string name = buf.ReadString();
	morale_levels_t morales;
	morales.reserve(kLevelCount);
	for (size_t i = 0; i < kLevelCount; i++) {
		morales.push_back(buf.ReadString());
	}
	return new MoraleSet(name, morales);
}

std::string MoraleSet::ToString(const std::string& prefix) const {
	// The first line has no prefix, so the text can follow a label on the same line.
	std::string text = "MoraleSet( {\n";
	for (const auto& morale : morales) {
		text += prefix + "    " + morale + "\n";
	}
	return text + prefix + "} )";
}

}  // namespace unit
}  // namespace backend
}  // namespace game
