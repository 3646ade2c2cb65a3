#pragma once

#include <cstdint>
#include <string>

#include "game/backend/animation/Def.h"

namespace game {
namespace backend {
namespace animation {

// Equal frames cut row by row from one image: frame i sits in column
// i % frames_per_row and row i / frames_per_row, a frame plus its padding away
// from its neighbours; its centre is the point placed on the tile.
class FramesRow : public Def {
public:
	// The centres come before the padding here, as in the blob and in the
	// script definition.
	FramesRow(
		const std::string& id, const std::string& file, uint16_t row_x, uint16_t row_y, uint16_t frame_width,
		uint16_t frame_height, uint16_t frame_center_x, uint16_t frame_center_y, uint16_t frame_padding,
		uint8_t frames_count, uint8_t frames_per_row, float scale_x, float scale_y, uint16_t duration_ms,
		const std::string& sound_file);
	~FramesRow() override;

	std::string ToString(const std::string& prefix) const override;

	// The items after the common part.
	static void Serialize(types::Buffer& buf, const FramesRow* def);
	static FramesRow* Unserialize(
		types::Buffer& buf, const std::string& id, float scale_x, float scale_y, uint16_t duration_ms,
		const std::string& sound_file);

	const std::string file;
	const uint16_t row_x;
	const uint16_t row_y;
	const uint16_t frame_width;
	const uint16_t frame_height;
	const uint16_t frame_padding;
	const uint16_t frame_center_x;
	const uint16_t frame_center_y;
	const uint8_t frames_count;
	const uint8_t frames_per_row;
	// Always equal to the common part's pair; the view reads these.
	const float scale_x;
	const float scale_y;
};

}  // namespace animation
}  // namespace backend
}  // namespace game
