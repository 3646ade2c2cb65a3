/*
 * Turns one rectangle of an image file, with its centre and morale shift, into buffer items,
 * readable text and a texture key. Render handles the type item before it calls in here, so the
 * items start at the file name. The seven numbers have one order, shared by writer, reader and
 * constructor.
 */
#include "game/backend/unit/SpriteRender.h"

#include "types/Buffer.h"

namespace game {
namespace backend {
namespace unit {

SpriteRender::SpriteRender(
	const std::string& file, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t cx, uint32_t cy,
	uint32_t morale_based_xshift)
	: Render(RT_SPRITE)
	, file(file)
	, x(x)
	, y(y)
	, w(w)
	, h(h)
	, cx(cx)
	, cy(cy)
	, morale_based_xshift(morale_based_xshift) {}

SpriteRender::~SpriteRender() = default;

std::string SpriteRender::ToString(const std::string& prefix) const {
	const std::string indent = prefix + "    ";
	return "SpriteRender( {\n" + indent + "file: '" + file + "'\n" + indent + "x: " + std::to_string(x) + "\n" +
		indent + "y: " + std::to_string(y) + "\n" + indent + "w: " + std::to_string(w) + "\n" + indent +
		"h: " + std::to_string(h) + "\n" + indent + "cx: " + std::to_string(cx) + "\n" + indent +
		"cy: " + std::to_string(cy) + "\n" + indent + "morale_based_xshift: " +
		std::to_string(morale_based_xshift) + "\n" + prefix + "} )";
}

// With x 100, y 200, w 50 and h 40 the corners are 149 and 239, so the key ends in
// ":crop(100,200,149,239)". Renders that differ only in centre or morale shift share a key.
std::string SpriteRender::GetTextureKey() const {
	// Unsigned 32-bit arithmetic, as the view computes the same corners.
	const uint32_t right = x + w - 1;
	const uint32_t bottom = y + h - 1;
	return file + ":crop(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(right) + "," +
		std::to_string(bottom) + ")";
}

void SpriteRender::Serialize(types::Buffer& buf, const SpriteRender* render) {
	buf.WriteString(render->file);
	buf.WriteInt(render->x);
	buf.WriteInt(render->y);
	buf.WriteInt(render->w);
	buf.WriteInt(render->h);
	buf.WriteInt(render->cx);
	buf.WriteInt(render->cy);
	buf.WriteInt(render->morale_based_xshift);
}

SpriteRender* SpriteRender::Unserialize(types::Buffer& buf) {
	// Every field is read before the render is built, so a short blob builds nothing.
	const std::string file = buf.ReadString();
	// Reads placed directly in the constructor call would run in an order C++ leaves open; the
	// loop keeps the written one.
	uint32_t fields[7];
	for (auto& field : fields) {
		field = static_cast<uint32_t>(buf.ReadInt());
	}
	return new SpriteRender(file, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]);
}

}  // namespace unit
}  // namespace backend
}  // namespace game
