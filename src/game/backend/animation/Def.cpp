/*
 * Writes and reads the part of a definition blob that is common to the types, then hands the rest
 * to the type's own code. The order is id, type, scale_x, scale_y, duration_ms, sound_file, then
 * the type's items; a new type needs a case in both switches.
 */
#include "game/backend/animation/Def.h"

#include <stdexcept>

#include "game/backend/animation/FramesRow.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace animation {

Def::Def(const std::string& id, animation_type_t type, uint16_t duration_ms, float scale_x, float scale_y,
	const std::string& sound_file)
	: id(id)
	, type(type)
	, duration_ms(duration_ms)
	, scale_x(scale_x)
	, scale_y(scale_y)
	, sound_file(sound_file) {}

Def::~Def() = default;

types::Buffer Def::Serialize(const Def* def) {
	types::Buffer buf;
	buf.WriteString(def->id);
	buf.WriteInt(static_cast<uint32_t>(def->type));
	buf.WriteFloat(def->scale_x);
	buf.WriteFloat(def->scale_y);
	buf.WriteInt(def->duration_ms);
	buf.WriteString(def->sound_file);
	switch (def->type) {
		case AT_FRAMES_ROW:
			FramesRow::Serialize(buf, static_cast<const FramesRow*>(def));
			break;
		default:
			throw std::runtime_error(
				"unknown def type on write: " + std::to_string(static_cast<int32_t>(def->type)));
	}
	return buf;
}

Def* Def::Unserialize(types::Buffer& buf) {
	const std::string id = buf.ReadString();
	const auto type = static_cast<uint32_t>(buf.ReadInt());
	const float scale_x = buf.ReadFloat();
	const float scale_y = buf.ReadFloat();
	// The writer's value is 16 bits wide, so the cast gives it back unchanged.
	const auto duration_ms = static_cast<uint16_t>(buf.ReadInt());
	const std::string sound_file = buf.ReadString();
	// Chosen only now, as the type's own items follow the whole common part.
	switch (type) {
		case AT_FRAMES_ROW:
			return FramesRow::Unserialize(buf, id, scale_x, scale_y, duration_ms, sound_file);
		default:
			throw std::runtime_error("unknown def type on read: " + std::to_string(static_cast<int32_t>(type)));
	}
}

}  // namespace animation
}  // namespace backend
}  // namespace game
