#include "game/backend/map/Consts.h"

namespace game {
namespace backend {
namespace map {

// Constant-initialised, so it is complete before any code runs.
const map_constants_t map_constants = {
	0.05f,
	0.15f,
	types::Color::rgba_t(0.425f, 0.378f, 0.311f, 1.0f),
	{ 0.7f, 6.0f, 0.35f, 0.15f, 4, 0.3f, 2.0f },
	650,
	{ 56, 56 },
	{ 28, 28 },
	{ 1.0f, 1.0f },
	{ 0.5f, 0.5f },
	2.0f,
	4.0f,
	2.0f,
	{ -3500.0f, 3500.0f, -2.0f, 2.0f },
	// The height of elevation 0 under the mapping above.
	0.0f,
	{ 280, 136 },
	{ 280, 79 },
	{ 1, 58 },
	{ 229, 1 },
	{ { 1, 1 }, { 58, 1 }, { 115, 1 }, { 172, 1 } },
	{ 1, 115 },
	{ 1, 343 },
	{ 526, 6 },
	{ 526, 259 },
	{ 280, 516 },
	{ 508, 516 },
	{ 280, 259 },
	{ 775, 219 },
	{ 775, 395 },
	{ 775, 566 },
	types::Color::rgba_t(0.0f, 0.2f, 0.5f, 1.0f),
	"maps",
	"untitled",
	".tvm",
};

}  // namespace map
}  // namespace backend
}  // namespace game
