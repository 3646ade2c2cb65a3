#pragma once

// What the targets of the managers' snapshot sections share: the check of
// their invariants, and the game they read into:
// a game state with two seats and an 8 by 8 map of tiles (no render data,
// so nothing here may reach the view), made once for the whole run and
// shared by the targets that include this.
#include <cstdlib>
#include <string>

#include "game/backend/Game.h"
#include "game/backend/State.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/slot/Slots.h"
#include "gc/Space.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "types/Buffer.h"

#include "Check.h"
#include "RunFolder.h"

namespace fuzz {

struct section_world_t {
	osk::OSK* osk = nullptr;
	osk::context::GlobalContext* global = nullptr;
	game::backend::State* state = nullptr;
	game::backend::Game* game = nullptr;
	game::backend::map::Map* map = nullptr;
};

inline section_world_t& SectionWorld() {
	static section_world_t* world = []() {
		auto* w = new section_world_t;
		w->osk = new osk::OSK();
		w->game = new game::backend::Game();
		const std::string dir = NewRunFolder("torvin-fuzz-sections") + "/";
		w->osk->GetGCSpace()->Accumulate(w->osk, [w, &dir]() {
			w->global = new osk::context::GlobalContext(w->osk, "");
			w->osk->Persist(w->global);
			w->state = new game::backend::State(w->osk->GetGCSpace(), w->global, nullptr, dir);
			w->osk->Persist(w->state);
		});
		w->game->SetState(w->state);
		w->state->SetGame(w->game);
		w->state->slots->Resize(2);
		w->map = new game::backend::map::Map(w->game);
		game::backend::map::tile::Tiles tiles(nullptr, 8, 8);
		types::Buffer grid(tiles.Serialize().ToString());
		Check(w->map->UnserializeTiles(&grid) == game::backend::map::MR_OK);
		w->game->SetMapForTest(w->map);
		return w;
	}();
	return *world;
}

}  // namespace fuzz
