/*
 * Carries a facility definition into a buffer and back, and lays it out as text. Serialize and
 * Unserialize go through the same fields in the same order, with the render's items inline at the
 * end, so a field added to one has to be added to the other at the same place.
 */
#include "game/backend/base/FacilityDef.h"

#include "types/Buffer.h"

namespace game {
namespace backend {
namespace base {

FacilityDef::FacilityDef(const std::string& id, const std::string& name, const std::string& description,
	const std::string& intent, size_t cost, const sprite_render_t& render)
	: id(id)
	, name(name)
	, description(description)
	, intent(intent)
	, cost(cost)
	, render(render) {}

types::Buffer FacilityDef::Serialize() const {
	types::Buffer buf;
	buf.WriteString(id);
	buf.WriteString(name);
	buf.WriteString(description);
	buf.WriteString(intent);
	buf.WriteInt(static_cast<int64_t>(cost));
	render.Serialize(buf);
	return buf;
}

FacilityDef* FacilityDef::Unserialize(types::Buffer& buf) {
	// Each item is read into a local first, because the order in which constructor arguments are
	// evaluated is unspecified and the strings could come out swapped. The object is allocated
	// after the last read, so a buffer error leaves nothing to free.
	const std::string id = buf.ReadString();
	const std::string name = buf.ReadString();
	const std::string description = buf.ReadString();
	const std::string intent = buf.ReadString();
	const size_t cost = static_cast<size_t>(buf.ReadInt());
	const sprite_render_t render = sprite_render_t::Unserialize(buf);
	return new FacilityDef(id, name, description, intent, cost, render);
}

std::string FacilityDef::ToString(const std::string& prefix) const {
	const std::string indent = prefix + "    ";
	return "FacilityDef( {\n" + indent + "id: '" + id + "'\n" + indent + "name: '" + name + "'\n" + indent +
		"description: '" + description + "'\n" + indent + "intent: '" + intent + "'\n" + indent +
		"cost: " + std::to_string(cost) + "\n" + "render( {\n" + render.ToString(prefix) + prefix + "} )" +
		prefix + "} )";
}

}  // namespace base
}  // namespace backend
}  // namespace game
