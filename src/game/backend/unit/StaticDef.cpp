/*
 * Adds movement and a render to the common definition, for scripts, text output and the buffer.
 * Def handles the common items first and then calls in here; the movement items follow, and Render
 * does the rest. The definition owns its render and takes its texture key from it.
 */
#include "game/backend/unit/StaticDef.h"

#include <cstdio>
#include <memory>

#include "game/backend/unit/Render.h"
#include "game/backend/unit/UnitManager.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Object.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace unit {

const std::string StaticDef::WRAP_CLASS = "StaticDef";

namespace {

std::string FloatText(float value) {
	char text[64];
	// Prints six decimals, so 1.5 becomes "1.500000". The largest float has 39 digits before the
	// point; with sign, point and decimals that makes 47 characters, which fit.
	snprintf(text, sizeof(text), "%f", static_cast<double>(value));
	return text;
}

// A value a blob may carry but the name table lacks.
std::string MovementTypeName(movement_type_t type) {
	const auto it = g_movement_type_names.find(type);
	return it == g_movement_type_names.end() ? "UNKNOWN(" + std::to_string(type) + ")" : it->second;
}

}  // namespace

StaticDef::StaticDef(const std::string& id, MoraleSet* moraleset, const std::string& name,
	movement_type_t movement_type, float movement_per_turn, int64_t cost, Render* render,
	const std::string& moraleset_name)
	: Def(id, moraleset, DT_STATIC, name, cost, moraleset_name)
	, movement_type(movement_type)
	, movement_per_turn(movement_per_turn)
	, render(render) {}

StaticDef::~StaticDef() {
	delete render;
}

osk::Value* StaticDef::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	osk::value::Object::properties_t properties;
	AddBaseProperties(space, properties);
	// At most one of these four is true; a movement type from a blob that matches no constant
	// leaves them all false.
	properties.emplace("is_immovable", new osk::value::Bool(space, movement_type == MT_IMMOVABLE));
	properties.emplace("is_land", new osk::value::Bool(space, movement_type == MT_LAND));
	properties.emplace("is_water", new osk::value::Bool(space, movement_type == MT_SEA));
	properties.emplace("is_air", new osk::value::Bool(space, movement_type == MT_AIR));
	properties.emplace("movement_per_turn", new osk::value::Float(space, movement_per_turn));
	// Both health values are the same for every static definition and are not part of the blob.
	properties.emplace("health_per_turn", new osk::value::Float(space, 0.1f));
	properties.emplace("health_max", new osk::value::Float(space, 1.0f));
	return new osk::value::Object(space, ctx, si, ep, std::move(properties), WRAP_CLASS, this);
}

movement_type_t StaticDef::GetMovementType() const {
	return movement_type;
}

std::string StaticDef::ToString(const std::string& prefix) const {
	const std::string indent = prefix + "    ";
	// The render gets the deeper indent as its prefix, so its closing brace lines up with the
	// labels here. Cost and morale set are not printed.
	return "StaticDef( {\n" + indent + "id: '" + id + "'\n" + indent + "name: '" + name + "'\n" + indent +
		"movement_type: '" + MovementTypeName(movement_type) + "'\n" + indent +
		"movement_per_turn: " + FloatText(movement_per_turn) + "\n" + indent + "render: " + render->ToString(indent) +
		"\n" + prefix + "} )";
}

std::string StaticDef::GetTextureKey() const {
	return render->GetTextureKey();
}

void StaticDef::Serialize(types::Buffer& buf, const StaticDef* def) {
	buf.WriteInt(static_cast<uint32_t>(def->movement_type));
	buf.WriteFloat(def->movement_per_turn);
	Render::Serialize(buf, def->render);
}

StaticDef* StaticDef::Unserialize(types::Buffer& buf, const std::string& id, const std::string& moraleset_name,
	const std::string& name, int64_t cost, const Def::moraleset_of_t& moraleset_of) {
	const auto movement_type = static_cast<movement_type_t>(static_cast<uint32_t>(buf.ReadInt()));
	const float movement_per_turn = buf.ReadFloat();
	// An empty function means no set; the written name is still passed on below, so writing the
	// definition again gives the same name.
	MoraleSet* moraleset = moraleset_of ? moraleset_of(moraleset_name) : nullptr;
	std::unique_ptr<Render> render(Render::Unserialize(buf));
	// The unique_ptr frees the render if this throws. It lets go only after success, when the
	// definition's destructor is the one that deletes it.
	auto* def = new StaticDef(id, moraleset, name, movement_type, movement_per_turn, cost, render.get(), moraleset_name);
	render.release();
	return def;
}

}  // namespace unit
}  // namespace backend
}  // namespace game
