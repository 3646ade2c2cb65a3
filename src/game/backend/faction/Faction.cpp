/*
 * Turns a faction into a byte buffer and back, and into a script object and back. Serialize and
 * Unserialize share one fixed order of items, so a field added, dropped or moved in one must
 * change in the same way in the other. Reading goes into locals and reaches the fields only after
 * the last check. Wrap and Unwrap meet through the class name and the wrapped pointer.
 */
#include "game/backend/faction/Faction.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "osk/value/Bool.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "types/Buffer.h"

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
	// After the render items, so that a peer holds the whole faction.
	buf.WriteInt(faction_flags);
	// Pointers keep the two lists from being copied into the initializer list. Each list is led by
	// its count, so two land names and no water names are written as 2, both names, 0.
	for (const auto* names : { &base_names.land, &base_names.water }) {
		buf.WriteInt(static_cast<int64_t>(names->size()));
		for (const auto& name : *names) {
			buf.WriteString(name);
		}
	}
	return buf;
}

namespace {

// The count is tested against the bytes left before reserve, so a huge number cannot cause a huge
// allocation. With room for three item overheads, a count of 3 passes and 4 is refused.
std::vector<std::string> ReadNames(types::Buffer& buf) {
	const int64_t count = buf.ReadInt();
	// Each name is a string item of at least the item overhead.
	if (count < 0 || static_cast<uint64_t>(count) > buf.GetRemaining() / types::Buffer::kItemOverhead) {
		throw std::runtime_error("invalid base name count: " + std::to_string(count));
	}
	std::vector<std::string> names;
	names.reserve(static_cast<size_t>(count));
	for (int64_t i = 0; i < count; i++) {
		names.push_back(buf.ReadString());
	}
	return names;
}

}  // namespace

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
	const int64_t flags = buf.ReadInt();
	// The two flag bits add up to 3, so 0 to 3 are accepted. The test runs on the wide integer
	// because the later cast to uint8_t would fold 256 to 0 and let it through.
	if (flags < 0 || flags > (FF_NAVAL | FF_PROGENITOR)) {
		throw std::runtime_error("invalid faction flags: " + std::to_string(flags));
	}
	base_names_t names;
	names.land = ReadNames(buf);
	names.water = ReadNames(buf);

	id = std::move(new_id);
	name = std::move(new_name);
	colors.text.Set(new_colors.text);
	colors.text_shadow.Set(new_colors.text_shadow);
	colors.border.Set(new_colors.border);
	bases_render = std::move(render);
	faction_flags = static_cast<faction_flag_t>(flags);
	base_names = std::move(names);
}

// Faction has two base classes; the cast hands over its Wrappable part. The flags are split by
// masking, so a value of 3 gives true for both.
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
	if (obj->GetObjectClass() != FACTION || !obj->GetWrapobj()) {
		return nullptr;
	}
	// The class name is only text, so the dynamic_cast confirms the real type and yields null for
	// a wrapped object that is no Faction.
	return dynamic_cast<Faction*>(obj->GetWrapobj());
}

}  // namespace faction
}  // namespace backend
}  // namespace game
