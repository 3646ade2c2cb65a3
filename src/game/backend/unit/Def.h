#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "game/backend/FormId.h"
#include "osk/Wrappable.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace unit {

class MoraleSet;
class UnitManager;

enum def_type_t : int32_t {
	DT_STATIC = 0,
};

enum movement_type_t : int32_t {
	MT_IMMOVABLE = 0,
	MT_LAND = 1,
	MT_SEA = 2,
	MT_AIR = 3,
};

// The text names of the movement types, as the text form prints them.
extern const std::map<movement_type_t, std::string> g_movement_type_names;

// One kind of unit. Definitions are made by the unit manager's define_unit or
// by the blob reader and never change afterwards. The blob goes to the view
// (which decodes it with the same reader), into the world snapshot and into
// every unit's blob, so its item order binds all of them.
class Def : public osk::Wrappable {
public:
	static const std::string WRAP_CLASS;

	// Without a morale set, moraleset_name names the one the definition was
	// made for, so that it is written back unchanged.
	Def(const std::string& id, MoraleSet* moraleset, def_type_t type, const std::string& name, int64_t cost,
		const std::string& moraleset_name = {});
	~Def() override;

	// The base view: id, name and type; the kinds add their own members.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	virtual movement_type_t GetMovementType() const = 0;
	virtual std::string ToString(const std::string& prefix) const = 0;
	virtual std::string GetTextureKey() const = 0;

	// A new buffer with the blob. An unknown type throws std::runtime_error.
	static types::Buffer Serialize(const Def* def);
	// A new definition owned by the caller, with the morale set registered
	// under the written name in the running game's unit manager (null when
	// there is none). An unknown type throws std::runtime_error, as do the
	// buffer's own errors; nothing is built then.
	static Def* Unserialize(types::Buffer& buf);
	// The same, with the morale set that the function gives for the written
	// name (null for none), as the manager's own readers, which carry the
	// very set, do.
	typedef std::function<MoraleSet*(const std::string& name)> moraleset_of_t;
	static Def* Unserialize(types::Buffer& buf, const moraleset_of_t& moraleset_of);

	const std::string id;
	// Not owned: the unit manager keeps morale sets alive.
	MoraleSet* const moraleset;
	// The set's name, also when a blob named a set the game does not have.
	const std::string moraleset_name;
	const def_type_t type;
	const std::string name;
	const int64_t cost;
	// This form's own number: a definition read again from the same bytes
	// is another form.
	const uint64_t form = NewFormId();

protected:
	// The base view's properties, for the kinds' views to start from.
	void AddBaseProperties(gc::Space* space, std::map<std::string, osk::Value*>& properties) const;
};

}  // namespace unit
}  // namespace backend
}  // namespace game
