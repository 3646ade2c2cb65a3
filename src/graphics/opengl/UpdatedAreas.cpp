/*
 * Joins pixel rectangles that lie close together into larger ones. Each incoming area is first
 * folded into the first result it is near, or appended if there is none. The results are then
 * compared among themselves until a whole pass joins nothing.
 */
#include "graphics/opengl/UpdatedAreas.h"

#include <algorithm>

namespace graphics {
namespace opengl {

namespace {

typedef types::texture::Texture::updated_area_t area_t;

// value in [low - 1, high + 1], without wrapping below 0.
bool Within(const uint64_t value, const uint64_t low, const uint64_t high) {
	// With low 10 and high 20, the values 9 to 21 pass. For low 0, low - 1 would be the largest
	// uint64_t and nearly every value would fail.
	return value + 1 >= low && value <= high + 1;
}

bool IsNear(const area_t& a, const area_t& b) {
	return (Within(a.left, b.left, b.right) || Within(a.right, b.left, b.right)) &&
		   (Within(a.top, b.top, b.bottom) || Within(a.bottom, b.top, b.bottom));
}

void Extend(area_t& target, const area_t& other) {
	target.left = std::min(target.left, other.left);
	target.top = std::min(target.top, other.top);
	target.right = std::max(target.right, other.right);
	target.bottom = std::max(target.bottom, other.bottom);
}

}  // namespace

types::texture::Texture::updated_areas_t MergeUpdatedAreas(const types::texture::Texture::updated_areas_t& areas) {
	types::texture::Texture::updated_areas_t result;
	result.reserve(areas.size());
	for (const auto& area : areas) {
		const auto it =
			std::find_if(result.begin(), result.end(), [&area](const area_t& rect) { return IsNear(area, rect); });
		if (it != result.end()) {
			Extend(*it, area);
		}
		else {
			result.push_back(area);
		}
	}
	// A rectangle that grew may now reach one it did not reach before.
	bool merged = true;
	// This ends because each join removes one rectangle.
	while (merged) {
		merged = false;
		for (size_t r = 0; r < result.size(); r++) {
			for (size_t s = r + 1; s < result.size();) {
				if (IsNear(result[r], result[s])) {
					Extend(result[r], result[s]);
					// s is not advanced here, since the next rectangle has moved into its place.
					result.erase(result.begin() + static_cast<ptrdiff_t>(s));
					merged = true;
				}
				else {
					s++;
				}
			}
		}
	}
	return result;
}

}  // namespace opengl
}  // namespace graphics
