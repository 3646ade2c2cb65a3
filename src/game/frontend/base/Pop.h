#pragma once

#include <cstdint>

namespace game {
namespace frontend {
namespace base {

class Base;
struct PopDef;

// One pop of a base; the frontend only counts them.
struct Pop {
	Base* base;
	const PopDef* def;
	uint8_t variant;
};

}  // namespace base
}  // namespace frontend
}  // namespace game
