// Feeds arbitrary bytes to the faction list reader, which reads what a host
// sends its guests with the game settings, and to the reader of one faction.
// A list is taken whole or not at all, and one that reads writes itself back
// to bytes that read again to the same list.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using game::backend::faction::Faction;
using game::backend::faction::FactionManager;

using fuzz::Check;

std::string Ids(const FactionManager& manager) {
	std::string ids;
	for (const auto* faction : manager.GetAll()) {
		ids += faction->id + '\n';
	}
	return ids;
}

void ReadFactionList(const std::string& bytes) {
	FactionManager manager;
	auto* kept = new Faction("kept", "Kept");
	kept->faction_flags = Faction::FF_NAVAL;
	manager.Add(kept);
	const std::string before = manager.Serialize().ToString();
	types::Buffer buffer(bytes);
	try {
		manager.Unserialize(buffer);
	} catch (const std::runtime_error&) {
		Check(manager.Serialize().ToString() == before);
		Check(manager.Get("kept") == kept && kept->faction_flags == Faction::FF_NAVAL);
		return;
	}
	for (const auto* faction : manager.GetAll()) {
		Check(manager.Get(faction->id) == faction);
	}
	const std::string written = manager.Serialize().ToString();
	FactionManager again;
	types::Buffer second(written);
	again.Unserialize(second);
	Check(second.GetRemaining() == 0);
	Check(Ids(again) == Ids(manager));
	Check(again.Serialize().ToString() == written);
}

void ReadFaction(const std::string& bytes) {
	Faction faction("before", "Before");
	faction.faction_flags = Faction::FF_PROGENITOR;
	const std::string before = faction.Serialize().ToString();
	types::Buffer buffer(bytes);
	try {
		faction.Unserialize(buffer);
	} catch (const std::runtime_error&) {
		Check(faction.Serialize().ToString() == before);
		return;
	}
	const std::string written = faction.Serialize().ToString();
	Faction again;
	types::Buffer second(written);
	again.Unserialize(second);
	Check(second.GetRemaining() == 0);
	Check(again.Serialize().ToString() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	ReadFactionList(bytes);
	ReadFaction(bytes);
	return 0;
}
