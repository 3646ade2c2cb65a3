/*
 * Holds the data of an animation cut from rows of an image, prints it as text and carries it
 * through a blob. Def handles the common items and calls Serialize and Unserialize here for the
 * ten that follow, which must stay in the same order on both sides.
 */
#include "game/backend/animation/FramesRow.h"

#include <cstdio>

#include "types/Buffer.h"

namespace game {
namespace backend {
namespace animation {

namespace {

// Six decimals, so 0.5 gives "0.500000". The largest float needs 39 digits before the point, 48
// characters with sign, point, decimals and terminator, and so fits.
std::string FloatText(float value) {
	char text[64];
	snprintf(text, sizeof(text), "%f", static_cast<double>(value));
	return text;
}

}  // namespace

FramesRow::FramesRow(
	const std::string& id, const std::string& file, uint16_t row_x, uint16_t row_y, uint16_t frame_width,
	uint16_t frame_height, uint16_t frame_center_x, uint16_t frame_center_y, uint16_t frame_padding,
	uint8_t frames_count, uint8_t frames_per_row, float scale_x, float scale_y, uint16_t duration_ms,
	const std::string& sound_file)
	: Def(id, AT_FRAMES_ROW, duration_ms, scale_x, scale_y, sound_file)
	, file(file)
	, row_x(row_x)
	, row_y(row_y)
	, frame_width(frame_width)
	, frame_height(frame_height)
	, frame_padding(frame_padding)
	, frame_center_x(frame_center_x)
	, frame_center_y(frame_center_y)
	, frames_count(frames_count)
	, frames_per_row(frames_per_row)
	, scale_x(scale_x)
	, scale_y(scale_y) {}

FramesRow::~FramesRow() = default;

// The prefix indents the inner lines and the closing one but not the first, which continues the
// line the caller has begun.
std::string FramesRow::ToString(const std::string& prefix) const {
	const std::string indent = prefix + "    ";
	std::string text = "FramesRow( {\n";
	const auto line = [&](const char* label, const std::string& value) {
		text += indent + label + ": " + value + "\n";
	};
	line("id", "'" + id + "'");
	line("file", "'" + file + "'");
	line("row_x", std::to_string(row_x));
	line("row_y", std::to_string(row_y));
	line("frame_width", std::to_string(frame_width));
	line("frame_height", std::to_string(frame_height));
	line("frame_center_x", std::to_string(frame_center_x));
	line("frame_center_y", std::to_string(frame_center_y));
	line("frame_padding", std::to_string(frame_padding));
	line("frames_count", std::to_string(frames_count));
	line("frames_per_row", std::to_string(frames_per_row));
	// The qualifier is needed to reach the common part's value, since FramesRow declares a member
	// of the same name.
	line("scale_x", FloatText(Def::scale_x));
	line("scale_y", FloatText(Def::scale_y));
	line("duration_ms", std::to_string(duration_ms));
	line("sound_file", "'" + sound_file + "'");
	return text + prefix + "} )";
}

void FramesRow::Serialize(types::Buffer& buf, const FramesRow* def) {
	buf.WriteString(def->file);
	buf.WriteInt(def->row_x);
	buf.WriteInt(def->row_y);
	buf.WriteInt(def->frame_width);
	buf.WriteInt(def->frame_height);
	buf.WriteInt(def->frame_center_x);
	buf.WriteInt(def->frame_center_y);
	buf.WriteInt(def->frame_padding);
	buf.WriteInt(def->frames_count);
	buf.WriteInt(def->frames_per_row);
}

FramesRow* FramesRow::Unserialize(
	types::Buffer& buf, const std::string& id, float scale_x, float scale_y, uint16_t duration_ms,
	const std::string& sound_file) {
	// Every item is read before the definition is built, so a short blob builds nothing.
	const std::string file = buf.ReadString();
	// In blob order: row_x, row_y, frame_width, frame_height, frame_center_x, frame_center_y,
	// frame_padding. They are read in a loop and not inside the constructor call, because C++
	// leaves the order in which arguments are evaluated open.
	uint16_t sizes[7];
	for (auto& size : sizes) {
		size = static_cast<uint16_t>(buf.ReadInt());
	}
	const auto frames_count = static_cast<uint8_t>(buf.ReadInt());
	const auto frames_per_row = static_cast<uint8_t>(buf.ReadInt());
	return new FramesRow(
		id, file, sizes[0], sizes[1], sizes[2], sizes[3], sizes[4], sizes[5], sizes[6], frames_count, frames_per_row,
		scale_x, scale_y, duration_ms, sound_file);
}

}  // namespace animation
}  // namespace backend
}  // namespace game
