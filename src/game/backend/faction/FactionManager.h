#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "osk/Wrappable.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace faction {

class Faction;

// Keeps the factions that game scripts define, by id and in the order of
// addition, and owns them. Scripts reach it through its object's members
// "add", "remove", "list", "import_colors" and "import_base_names"; the game
// state asks it for factions and sends its list from host to guests.
//
// It takes no lock: like the seats and players, it is read and changed only in
// script work and in exclusive work of the script space (the connection's
// poll), which never overlap.
class FactionManager : public osk::Wrappable {
public:
	FactionManager();
	FactionManager(const FactionManager&) = delete;
	FactionManager& operator=(const FactionManager&) = delete;
	~FactionManager() override;

	// Called with each faction that leaves the registry, before anything else
	// happens to it, so that whoever points at it (players, bases) lets go.
	typedef std::function<void(Faction* faction)> on_release_t;
	void SetOnRelease(const on_release_t& on_release) { m_on_release = on_release; }

	// Takes ownership. An older faction with the same id is deleted, and the
	// id moves to the end of the order.
	void Add(Faction* faction);
	// Deletes the faction; an id that is not registered changes nothing.
	void Remove(const std::string& id);
	void Clear();

	// Null when the id is not registered.
	Faction* Get(const std::string& id) const;
	// In the order of addition; callers draw from it, so the order matters.
	std::vector<Faction*> GetAll() const;

	// The count, then the id and the faction's own buffer of each faction.
	types::Buffer Serialize() const;
	// Replaces every faction with the list in the buffer. The list comes from
	// a peer: it is read and checked whole first, and a faulty one is refused
	// with std::runtime_error, leaving the manager as it was.
	void Unserialize(types::Buffer& buffer);

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	static FactionManager* Unwrap(osk::Value* value);

private:
	// Tells the release hook, then deletes the faction.
	void Release(Faction* faction);

	struct entry_t {
		Faction* faction;
		uint64_t index;
	};

	// Builds a faction from a script definition, or fails with the script
	// error of the first property that is wrong; nothing is registered then.
	std::unique_ptr<Faction> ParseDefinition(const std::string& id, osk::value::Object* definition,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const;

	std::unordered_map<std::string, entry_t> m_factions;
	std::map<uint64_t, std::string> m_faction_ids_by_index;
	uint64_t m_next_index = 0;
	on_release_t m_on_release;

	// The members of script objects refer to the manager through this, so a
	// member kept by a script after the manager is gone fails cleanly.
	std::shared_ptr<FactionManager*> m_self;
};

}  // namespace faction
}  // namespace backend
}  // namespace game
