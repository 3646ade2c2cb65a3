#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace osk::program {

// The names one scope of a program declares: a block that declares or makes
// something that keeps it, a function's parameters, a for-in/of loop's
// variable, an object literal. A name's slot in the scope is its index here.
// Made by the Resolver once the tree is built; read by the runner, which
// gives a scope's context (or, in a function that nothing captures, the
// call's frame) one variable per slot.
class Names {
public:
	static constexpr uint32_t NONE = UINT32_MAX;

	struct name_t {
		std::string name;
		size_t hash;  // NameHash(name)
	};

	// The slot of the name, or NONE.
	uint32_t Find(const std::string& name, size_t hash) const {
		for (size_t i = 0; i < names.size(); i++) {
			if (names[i].hash == hash && names[i].name == name) {
				return static_cast<uint32_t>(i);
			}
		}
		return NONE;
	}
	// The slot of the name, added when it is new.
	uint32_t Add(const std::string& name, size_t hash) {
		const uint32_t found = Find(name, hash);
		if (found != NONE) {
			return found;
		}
		names.push_back({ name, hash });
		return static_cast<uint32_t>(names.size() - 1);
	}

	std::vector<name_t> names;
	// In a function that nothing captures, the scope's variables sit in the
	// call's frame, from this slot of the frame on.
	bool in_frame = false;
	uint32_t frame_base = 0;
	// A block that nothing in it captures, outside such a function, has a
	// frame of its own for its variables and those of the scopes in it,
	// this many (a for-in/of loop's variable with its body).
	bool frame_root = false;
	uint32_t frame_size = 0;
};

}  // namespace osk::program
