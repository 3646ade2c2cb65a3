/*
 * Builds, writes and reads the part of a unit definition that its kinds have in common, and shows
 * it to scripts as an object. Writing puts the common items and the type first, then passes the
 * same buffer to the kind chosen by type; reading takes them in that order and lets the kind
 * construct the result. A morale set travels by name only, so reading needs a lookup to get the
 * pointer back.
 */
#include "game/backend/unit/Def.h"

#include <stdexcept>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/StaticDef.h"
#include "game/backend/unit/UnitManager.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace unit {

const std::map<movement_type_t, std::string> g_movement_type_names = {
	{ MT_IMMOVABLE, "IMMOVABLE" },
	{ MT_LAND, "LAND" },
	{ MT_SEA, "SEA" },
	{ MT_AIR, "AIR" },
};

const std::string Def::WRAP_CLASS = "Def";

namespace {

const std::string STATIC_TYPE = "static";

}  // namespace

// A given set decides the name and the separate argument is ignored; the argument counts only when
// the set is null.
Def::Def(const std::string& id, MoraleSet* moraleset, def_type_t type, const std::string& name, int64_t cost,
	const std::string& moraleset_name)
	: id(id)
	, moraleset(moraleset)
	, moraleset_name(moraleset ? moraleset->name : moraleset_name)
	, type(type)
	, name(name)
	, cost(cost) {}

Def::~Def() = default;

// emplace keeps the first value of a key, so a kind that adds its own "type" afterwards changes
// nothing.
void Def::AddBaseProperties(gc::Space* space, std::map<std::string, osk::Value*>& properties) const {
	properties.emplace("id", new osk::value::String(space, id));
	properties.emplace("name", new osk::value::String(space, name));
	properties.emplace("type", new osk::value::String(space, STATIC_TYPE));
}

osk::Value* Def::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	osk::value::Object::properties_t properties;
	AddBaseProperties(space, properties);
	return new osk::value::Object(space, ctx, si, ep, std::move(properties), WRAP_CLASS, this);
}

types::Buffer Def::Serialize(const Def* def) {
	types::Buffer buf;
	buf.WriteString(def->id);
	buf.WriteString(def->moraleset_name);
	buf.WriteString(def->name);
	buf.WriteInt(def->cost);
	buf.WriteInt(static_cast<uint32_t>(def->type));
	switch (def->type) {
		case DT_STATIC:
			StaticDef::Serialize(buf, static_cast<const StaticDef*>(def));
			break;
		default:
			throw std::runtime_error("unknown def type on write: " + std::to_string(def->type));
	}
	return buf;
}

Def* Def::Unserialize(types::Buffer& buf) {
	// Outside any manager (the view's decoding), the running game's sets count.
	const Game* game = g_engine ? g_engine->GetGame() : nullptr;
	const UnitManager* um = game ? game->GetUM() : nullptr;
	// Without an engine, game or manager the lookup yields null, and the definition still keeps
	// the written name.
	return Unserialize(buf, [um](const std::string& name) { return um ? um->GetMoraleSet(name) : nullptr; });
}

Def* Def::Unserialize(types::Buffer& buf, const moraleset_of_t& moraleset_of) {
	const std::string id = buf.ReadString();
	const std::string moraleset_name = buf.ReadString();
	const std::string name = buf.ReadString();
	const int64_t cost = buf.ReadInt();
	// Undoes the writer's cast to uint32_t: a type of -1 is written as 4294967295 and comes back
	// as -1.
	const auto type = static_cast<int32_t>(static_cast<uint32_t>(buf.ReadInt()));
	switch (type) {
		case DT_STATIC:
			return StaticDef::Unserialize(buf, id, moraleset_name, name, cost, moraleset_of);
		default:
			throw std::runtime_error("unknown def type on read: " + std::to_string(type));
	}
}

}  // namespace unit
}  // namespace backend
}  // namespace game
