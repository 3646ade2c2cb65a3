#include "game/backend/faction/Faction.h"

#include <utility>

#include "osk/value/Bool.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"

namespace game {
namespace backend {
namespace faction {

namespace {

const std::string FACTION = "Faction";

}  // namespace

Faction::Faction() = default;

Faction::Faction(const std::string& id, const std::string& name)
	: id(id)
	, name(name) {}

types::Buffer Faction::Serialize() const {
	types::Buffer buf;
	buf.WriteString(id);
	buf.WriteString(name);
	buf.WriteColor(colors.text);
	buf.WriteColor(colors.text_shadow);
	buf.WriteColor(colors.border);
	buf.WriteString(bases_render.file);
	buf.WriteInt(bases_render.grid_x);
	buf.WriteInt(bases_render.grid_y);
	buf.WriteInt(bases_render.cell_width);
	buf.WriteInt(bases_render.cell_height);
	buf.WriteInt(bases_render.cell_cx);
	buf.WriteInt(bases_render.cell_cy);
	buf.WriteInt(bases_render.cell_padding);
	buf.WriteFloat(bases_render.scale_x);
	buf.WriteFloat(bases_render.scale_y);
	return buf;
}

void Faction::Unserialize(types::Buffer& buf) {
	std::string new_id = buf.ReadString();
	std::string new_name = buf.ReadString();
	faction_colors_t new_colors;
	buf.ReadColor(new_colors.text);
	buf.ReadColor(new_colors.text_shadow);
	buf.ReadColor(new_colors.border);
	bases_render_t render;
	render.file = buf.ReadString();
	render.grid_x = buf.ReadInt();
	render.grid_y = buf.ReadInt();
	render.cell_width = buf.ReadInt();
	render.cell_height = buf.ReadInt();
	render.cell_cx = buf.ReadInt();
	render.cell_cy = buf.ReadInt();
	render.cell_padding = buf.ReadInt();
	render.scale_x = buf.ReadFloat();
	render.scale_y = buf.ReadFloat();

	id = std::move(new_id);
	name = std::move(new_name);
	colors.text.Set(new_colors.text);
	colors.text_shadow.Set(new_colors.text_shadow);
	colors.border.Set(new_colors.border);
	bases_render = std::move(render);
}

osk::Value* Faction::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Wrapped without a setter, so every assignment is refused as read-only.
	return new osk::value::Object(
		space, ctx, si, ep,
		{
			{ "id", new osk::value::String(space, id) },
			{ "name", new osk::value::String(space, name) },
			{ "text_color", colors.text.Wrap(space, ctx, si, ep) },
			{ "is_naval", new osk::value::Bool(space, (faction_flags & FF_NAVAL) != 0) },
			{ "is_progenitor", new osk::value::Bool(space, (faction_flags & FF_PROGENITOR) != 0) },
		},
		FACTION, static_cast<osk::Wrappable*>(this));
}

Faction* Faction::Unwrap(osk::Value* value) {
	if (!value) {
		return nullptr;
	}
	const osk::Value* object = value->Deref();
	if (object->type != osk::Value::T_OBJECT) {
		return nullptr;
	}
	const auto* obj = static_cast<const osk::value::Object*>(object);
	if (obj->object_class != FACTION || !obj->wrapobj) {
		return nullptr;
	}
	return dynamic_cast<Faction*>(obj->wrapobj);
}

}  // namespace faction
}  // namespace backend
}  // namespace game
