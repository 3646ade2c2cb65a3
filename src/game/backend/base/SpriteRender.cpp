/*
 * Turns a sprite rectangle from a script object into a plain record, and that record into buffer
 * items, text or a texture key. FromObject fetches each property through a helper that checks
 * presence and type, which is what makes the unchecked casts after it valid. Serialize and
 * Unserialize share one fixed order: file, x, y, w, h.
 */
#include "game/backend/base/SpriteRender.h"

#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/Value.h"
#include "osk/ValueError.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace base {

namespace {

// The property resolved through references, checked for presence and type.
const osk::Value* Property(
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::map<std::string, osk::Value*>& properties, const std::string& name, osk::Value::type_t type) {
	const auto it = properties.find(name);
	// A key that is present with a null pointer counts as missing.
	if (it == properties.end() || !it->second) {
		throw osk::Exception(osk::EC_INVALID_CALL, "Property '" + name + "' is expected but not found", ctx, si, ep);
	}
	const osk::Value* value;
	try {
		// A ValueError is thrown on with the same class and reason, but now with the context and
		// position of the script call.
		value = it->second->Deref();
	} catch (const osk::ValueError& e) {
		throw osk::Exception(e.error_class, e.reason, ctx, si, ep);
	}
	// A null result is reported as undefined, so the message below can still name a type.
	const osk::Value::type_t found = value ? value->type : osk::Value::T_UNDEFINED;
	if (found != type) {
		throw osk::Exception(
			osk::EC_INVALID_CALL,
			"Property '" + name + "' is expected to be " + osk::Value::GetTypeStringStatic(type) +
				", found: " + osk::Value::GetTypeStringStatic(found),
			ctx, si, ep);
	}
	return value;
}

// Valid just for values Property has checked as T_INT. Larger or negative numbers wrap: 65537
// gives 1 and -1 gives 65535.
uint16_t Low16(const osk::Value* value) {
	return static_cast<uint16_t>(static_cast<const osk::value::Int*>(value)->value);
}

}  // namespace

sprite_render_t sprite_render_t::FromObject(
	gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::map<std::string, osk::Value*>& properties) {
	// The type is checked first, so an object of another kind is refused for its type and not for
	// a missing file or coordinate.
	const auto* type = Property(ctx, si, ep, properties, "type", osk::Value::T_STRING);
	if (static_cast<const osk::value::String*>(type)->Text() != "sprite") {
		throw osk::Exception(osk::EC_INVALID_CALL, "Only sprite facilities are supported for now", ctx, si, ep);
	}
	sprite_render_t render;
	render.file = static_cast<const osk::value::String*>(
		Property(ctx, si, ep, properties, "file", osk::Value::T_STRING))->Text();
	render.x = Low16(Property(ctx, si, ep, properties, "x", osk::Value::T_INT));
	render.y = Low16(Property(ctx, si, ep, properties, "y", osk::Value::T_INT));
	render.w = Low16(Property(ctx, si, ep, properties, "w", osk::Value::T_INT));
	render.h = Low16(Property(ctx, si, ep, properties, "h", osk::Value::T_INT));
	return render;
}

// The minimum size PopDef's reader uses to bound its render counts assumes five items here;
// writing fewer could make it refuse valid lists.
void sprite_render_t::Serialize(types::Buffer& buf) const {
	buf.WriteString(file);
	buf.WriteInt(x);
	buf.WriteInt(y);
	buf.WriteInt(w);
	buf.WriteInt(h);
}

// Numbers keep their low 16 bits, as in FromObject.
sprite_render_t sprite_render_t::Unserialize(types::Buffer& buf) {
	sprite_render_t render;
	render.file = buf.ReadString();
	render.x = static_cast<uint16_t>(buf.ReadInt());
	render.y = static_cast<uint16_t>(buf.ReadInt());
	render.w = static_cast<uint16_t>(buf.ReadInt());
	render.h = static_cast<uint16_t>(buf.ReadInt());
	return render;
}

std::string sprite_render_t::ToString(const std::string& prefix) const {
	const std::string indent = prefix + "    ";
	return indent + "file: '" + file + "'\n" + indent + "x: " + std::to_string(x) + "\n" + indent +
		"y: " + std::to_string(y) + "\n" + indent + "width: " + std::to_string(w) + "\n" + indent +
		"height: " + std::to_string(h) + "\n";
}

std::string sprite_render_t::GetTextureKey() const {
	// Signed, so an empty rectangle at the edge gives -1 rather than wrapping.
	const int32_t right = static_cast<int32_t>(x) + w - 1;
	const int32_t bottom = static_cast<int32_t>(y) + h - 1;
	// With x 64, y 0, w 32 and h 32 the crop reads 64,0,95,31: the far corner is the last pixel
	// inside, not the first one past it.
	return file + ":crop(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(right) + "," +
		std::to_string(bottom) + ")";
}

}  // namespace base
}  // namespace backend
}  // namespace game
