/*
 * Builds a game on a synthetic installation, seats its players and drives it by calling its loop
 * directly. Start runs the setup scripts, then takes the game through two requests, initialisation
 * and map data. Settle runs further loops and gathers shown errors in m_errors, which Errors hands
 * over and empties. The world holds plain pointers to the resource manager and the loaders, so the
 * order in which the destructor takes them down matters.
 */
#include "support/DefaultGame.h"

#include <fstream>
#include <iterator>

#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/Types.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/settings/MapSettings.h"
#include "gc/Space.h"
#include "loader/sound/SDL2.h"
#include "loader/texture/SDL2.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/Value.h"
#include "osk/builtins/Include.h"
#include "osk/builtins/Math.h"
#include "osk/context/GlobalContext.h"
#include "resource/ResourceManager.h"
#include "support/SyntheticInstall.h"

namespace test {

DefaultGame::DefaultGame(
	const std::vector<Seat>& seats, const int64_t width, const int64_t height, const uint32_t seed)
	: m_install(std::make_unique<SyntheticInstall>(synthinstall::Layout::GOG_STEAM))
	, m_data(std::make_unique<TempDir>())
	, m_resources(std::make_unique<resource::ResourceManager>(m_data->Path()))
	, m_loader(std::make_unique<loader::texture::SDL2>())
	, m_sounds(std::make_unique<loader::sound::SDL2>())
	, m_include(std::make_unique<osk::builtins::Include>())
	, m_math(std::make_unique<osk::builtins::Math>()) {
	// The world is given these pointers when it is built, so it can't be made before the modules
	// they point to.
	ScriptWorld::Modules modules;
	modules.resource_manager = m_resources.get();
	modules.texture_loader = m_loader.get();
	modules.sound_loader = m_sounds.get();
	m_world = std::make_unique<TestGame>(seats.size(), modules);
	m_resources->Init({ m_install->GetDirectory() }, resource::IT_AUTO);
	m_world->World().Run([&]() {
		osk::ExecutionPointer ep;
		m_include->AddToContext(m_world->GetSpace(), m_world->GetContext(), ep);
		m_math->AddToContext(m_world->GetSpace(), m_world->GetContext(), ep);
	});
	auto* fm = m_world->GetState()->GetFM();
	for (size_t slot = 0; slot < seats.size(); slot++) {
		const std::string& id = seats[slot].faction;
		// The id serves as the name too, and the base names derive from it: a faction "X" has "X
		// Land" and "X Sea".
		auto* faction = new game::backend::faction::Faction(id, id);
		faction->base_names.land = { id + " Land" };
		faction->base_names.water = { id + " Sea" };
		if (seats[slot].naval) {
			faction->faction_flags |= game::backend::faction::Faction::FF_NAVAL;
		}
		fm->Add(faction);
		m_world->Seat(slot, "Player of " + id)->SetFaction(faction);
	}
	auto& map = m_world->GetState()->settings.global.map;
	map.size_x = width;
	map.size_y = height;
	// Seed 1 gives the state 1, 2, 3, 4. It is set before Start, so that equal seeds begin
	// initialisation with equal random states.
	GetGame()->GetRandom()->SetState({ seed, seed + 1, seed + 2, seed + 3 });
	Execute(std::string("t.data = '") + TORVIN_SOURCE_DIR + "/data/TORVIN_data/default'; t.scripts = '" +
		TORVIN_SOURCE_DIR + "/tests/default_scripts/scripts';");
}

DefaultGame::~DefaultGame() {
	// The bases leave their slots while both still exist.
	if (auto* bm = GetGame()->GetBM()) {
		m_world->RunRW([bm](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						   osk::ExecutionPointer& ep) {
			// Despawning changes the container, so each turn takes the first base afresh instead
			// of keeping an iterator.
			while (!bm->GetBases().empty()) {
				bm->DespawnBase(space, ctx, si, ep, bm->GetBases().begin()->first);
			}
		});
	}
	// The loaders' textures and sounds go while the engine still exists.
	m_loader.reset();
	m_sounds.reset();
	// Reset by hand after the loaders; the include and math modules, the resource manager and the
	// folders are members that outlive it.
	m_world.reset();
}

game::backend::Game* DefaultGame::GetGame() const {
	return m_world->GetGame();
}

// A script without a result gives an empty text.
std::string DefaultGame::Execute(const std::string& source) {
	osk::Value* result = m_world->Execute(source);
	return result ? result->ToString() : std::string();
}

// Only script exceptions are turned into text; other kinds pass on to the test.
std::string DefaultGame::Fails(const std::string& source) {
	try {
		m_world->Execute(source);
	} catch (const osk::Exception& e) {
		return e.reason;
	}
	return "";
}

void DefaultGame::Load(const std::string& name) {
	const std::string path = std::string(TORVIN_SOURCE_DIR) + "/tests/default_scripts/scripts/" + name + ".trv.js";
	std::ifstream in(path, std::ios::binary);
	Execute({ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() });
}

// The options run first, so that default_game finds t's members already set. Both requests share
// the 200 loops, and a map-data request that is asked again does not get more.
std::string DefaultGame::Start(const std::string& options) {
	Execute(options);
	Load("default_game");
	game::backend::Game* game = GetGame();
	auto id = game->MT_Init();
	for (int i = 0; i < 200; i++) {
		game->Iterate();
		game::backend::MT_Response response = game->MT_GetResponse(id);
		if (response.result == game::backend::R_NONE) {
			continue;
		}
		if (response.result == game::backend::R_PENDING) {
			game->DestroyResponse(response);
			id = game->MT_GetMapData();
			continue;
		}
		// The operation and the error's text are taken out before the response is destroyed, as
		// the text is reached through a pointer in it.
		const bool init = response.op == game::backend::OP_INIT;
		std::string error;
		if (response.result == game::backend::R_ERROR) {
			// An error without a text still needs a non-empty one, or it would pass for success
			// below.
			error = response.data.error_text ? *response.data.error_text : std::string("error");
		}
		game->DestroyResponse(response);
		if (!error.empty()) {
			return error;
		}
		// The first success answers the initialisation and leads to the map-data request; the
		// second falls through to the return.
		if (init) {
			id = game->MT_GetMapData();
			continue;
		}
		// Even a successful start may have shown errors, so these decide the result.
		return Errors();
	}
	return "the game did not start";
}

void DefaultGame::Settle() {
	game::backend::Game* game = GetGame();
	for (int i = 0; i < 5; i++) {
		game->Iterate();
	}
	// What the view would be told: the errors are kept, the rest dropped.
	const auto id = game->MT_GetFrontendRequests();
	// Unlike in Start, one request is enough, so the id stays the same. If no answer comes within
	// 50 loops, m_errors is left as it was.
	for (int i = 0; i < 50; i++) {
		game->Iterate();
		game::backend::MT_Response response = game->MT_GetResponse(id);
		if (response.result == game::backend::R_NONE) {
			continue;
		}
		if (response.result == game::backend::R_SUCCESS && response.data.frontend_requests) {
			for (const auto& request : *response.data.frontend_requests) {
				if (request.type == game::FrontendRequest::FR_ERROR && request.data.error.what) {
					// Appended, since Settle may run several times before Errors is called.
					m_errors += *request.data.error.what + "\n";
				}
			}
		}
		game->DestroyResponse(response);
		break;
	}
}

std::string DefaultGame::Errors() {
	// Settling first brings in the errors of events that are still queued.
	Settle();
	std::string errors;
	errors.swap(m_errors);
	return errors;
}

}  // namespace test
