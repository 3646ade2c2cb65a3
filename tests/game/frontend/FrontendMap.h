#pragma once

#include <map>
#include <memory>
#include <string>

#include "game/backend/faction/Faction.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/frontend/FrontendWorld.h"
#include "game/frontend/faction/Faction.h"
#include "game/frontend/faction/FactionManager.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitDef.h"
#include "game/frontend/unit/UnitManager.h"

namespace test {

// A frontend world with a map of 8 x 8 tiles, two factions (GAIANS for the
// local slot 0, the progenitor CARETAKE for slot 1), the unit manager and
// two unit definitions: "MindWorms", one picture per morale level, and
// "SporeLauncher", one picture for all. The base manager is made by
// WithBases, as it renders fonts.
class FrontendMap {
public:
	explicit FrontendMap(bool with_bases = false) {
		world.tm = std::make_unique<game::frontend::tile::TileManager>();
		world.tm->InitTiles({ 8, 8 });
		// Tile (x, y) is drawn at (x / 2, y / 2, 0.1), which units see as
		// (x / 2, -y / 2, 0.1).
		for (size_t y = 0; y < 8; y++) {
			for (size_t x = y % 2; x < 8; x += 2) {
				game::backend::map::tile::Tile backend;
				backend.x = x;
				backend.y = y;
				game::backend::map::tile::TileState ts;
				ts.layers[0].coords.center = { 0.5f * x, 0.5f * y, 0.1f };
				world.tm->GetTile(x, y)->Update(&backend, &ts);
			}
		}
		world.fm = std::make_unique<game::frontend::faction::FactionManager>(&world);
		world.fm->DefineFaction(Faction("GAIANS", { 1.0f, 0.0f, 0.5f }, false).get());
		world.fm->DefineFaction(Faction("CARETAKE", { 0.0f, 1.0f, 0.0f }, true).get());
		world.um = std::make_unique<game::frontend::unit::UnitManager>(&world);
		if (with_bases) {
			world.bm = std::make_unique<game::frontend::base::BaseManager>(&world);
		}
		world.DefineSlot(0, world.fm->GetFactionById("GAIANS"));
		world.DefineSlot(1, world.fm->GetFactionById("CARETAKE"));
		DefineUnit("MindWorms", 102);
		DefineUnit("SporeLauncher", 0);
		world.TakeCalls();
	}

	static std::unique_ptr<game::backend::faction::Faction> Faction(
		const std::string& id, const types::Color& border, bool progenitor) {
		auto def = std::make_unique<game::backend::faction::Faction>(id, id);
		// Texts in the border colour, so the two factions' texts differ.
		def->colors = { border, types::Color(0.0f, 0.0f, 0.0f), border };
		def->faction_flags = progenitor ? game::backend::faction::Faction::FF_PROGENITOR : 0;
		def->bases_render = { "gaians.pcx", 1, 1, 100, 75, 50, 37, 1, 1.0f, 1.0f };
		return def;
	}

	// A new form of the definition, which Spawn then names by the id.
	uint64_t DefineUnit(const std::string& id, uint32_t xshift) {
		game::backend::unit::StaticDef def(id, nullptr, id, game::backend::unit::MT_LAND, 1.0f, 10,
			new game::backend::unit::SpriteRender("units.pcx", 2, 233, 100, 75, 53, 284, xshift));
		world.um->DefineUnit(&def, def.form);
		forms[id] = def.form;
		return def.form;
	}

	// An id never defined names a form the view was never told of.
	game::frontend::unit::Unit* Spawn(size_t id, size_t x, size_t y, size_t slot = 0, float movement = 1.0f,
		uint64_t morale = 2, float health = 1.0f, const std::string& def = "MindWorms") {
		const auto form = forms.find(def);
		world.um->SpawnUnit(id, def, form == forms.end() ? 0 : form->second, slot, { x, y }, Place(x, y), movement,
			morale, "Morale", health);
		return world.um->GetUnitById(id);
	}

	game::frontend::tile::Tile* Tile(size_t x, size_t y) { return world.tm->GetTile(x, y); }
	static types::Vec3 Place(size_t x, size_t y) { return { 0.5f * x, -0.5f * y, 0.1f }; }

	FrontendWorld world;
	// The form each id was last defined with.
	std::map<std::string, uint64_t> forms;
};

}  // namespace test
