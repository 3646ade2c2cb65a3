#pragma once

#include <algorithm>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/Audio.h"
#include "engine/Engine.h"
#include "input/Input.h"
#include "game/frontend/Services.h"
#include "game/frontend/Slot.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/faction/FactionManager.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "game/frontend/text/InstancedTextManager.h"
#include "loader/font/FreeType.h"
#include "loader/sound/SDL2.h"
#include "loader/texture/SDL2.h"
#include "resource/ResourceManager.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "scene/actor/Actor.h"
#include "support/NullGraphics.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"
#include "util/Timer.h"

namespace test {

// The clock of every util::Timer while a world exists: tests move it by
// hand and never sleep.
class TestClock {
public:
	TestClock() {
		s_now = 1000000;
		util::Timer::SetClock(&Now);
	}
	~TestClock() { util::Timer::SetClock(nullptr); }
	void Advance(int64_t ms) { s_now += ms; }
	static int64_t Now() { return s_now; }

private:
	static inline int64_t s_now = 0;
};

// An audio module without a device: it only keeps the actors it was given.
class ListAudio : public audio::Audio {
public:
	std::string GetClassName() const override { return "ListAudio"; }
	void AddActor(scene::actor::Sound* actor) override { actors.push_back(actor); }
	void RemoveActor(scene::actor::Sound* actor) override { std::erase(actors, actor); }

	std::vector<scene::actor::Sound*> actors;
};

// An engine on a synthetic installation with the real texture, font and
// sound loaders, a windowless graphics module, the world scene with the
// frontend's sprite and text managers on it, and the log collected. As the
// frontend game module would, it offers the managers to the code under test
// (the test makes the tile, unit, base and faction managers it needs), keeps
// the slots, and redraws tiles; the other services it records in `calls`.
class FrontendWorld : public game::frontend::Services {
public:
	// The game module and the input module, when given, are the engine's.
	explicit FrontendWorld(game::backend::Game* game_module = nullptr, input::Input* input = nullptr)
		: m_install(synthinstall::Layout::GOG_STEAM)
		, m_resource_manager(m_data.Path())
		, m_texture_loader(std::make_unique<loader::texture::SDL2>())
		, m_font_loader(std::make_unique<loader::font::FreeType>())
		, m_sound_loader(std::make_unique<loader::sound::SDL2>())
		, m_camera(scene::Camera::CT_ORTHOGRAPHIC)
		, m_scene("World", scene::SCENE_TYPE_WORLD) {
		m_scene.SetCamera(&m_camera);
		m_engine = std::make_unique<Engine>(nullptr, nullptr, &m_resource_manager, m_font_loader.get(),
			m_texture_loader.get(), m_sound_loader.get(), nullptr, nullptr, input, &m_graphics, &m_audio, nullptr,
			game_module);
		m_engine->AddLogListener(this, [this](const std::string& line) {
			std::lock_guard guard(m_mutex);
			m_lines.push_back(line);
		});
		m_resource_manager.Init({ m_install.GetDirectory() }, resource::IT_AUTO);
		m_font_loader->Start();
		ism = std::make_unique<game::frontend::sprite::InstancedSpriteManager>(&m_scene);
		itm = std::make_unique<game::frontend::text::InstancedTextManager>(ism.get());
	}
	~FrontendWorld() override {
		um.reset();
		bm.reset();
		tm.reset();
		slots.clear();
		fm.reset();
		itm.reset();
		ism.reset();
		m_font_loader->Stop();
		m_engine->RemoveLogListener(this);
		// Loaded textures go while the engine still exists, as in the program.
		m_texture_loader.reset();
		m_font_loader.reset();
		m_sound_loader.reset();
	}

	game::frontend::sprite::InstancedSpriteManager* GetISM() const override { return ism.get(); }
	game::frontend::text::InstancedTextManager* GetITM() const override { return itm.get(); }
	game::frontend::tile::TileManager* GetTM() const override { return tm.get(); }
	game::frontend::unit::UnitManager* GetUM() const override { return um.get(); }
	game::frontend::base::BaseManager* GetBM() const override { return bm.get(); }
	game::backend::Game* GetGame() const override { return nullptr; }
	size_t GetSlotIndex() const override { return slot_index; }
	bool IsTurnActive() const override { return turn_active; }
	game::frontend::Slot* GetSlot(size_t index) const override { return slots.at(index).get(); }
	void SetSelectedTile(game::frontend::tile::Tile* tile) override { tm->SetSelectedTile(tile); }
	void ClearSelection() override {
		calls.push_back("ClearSelection");
		if (um) {
			um->DeselectUnit();
		}
		tm->DeselectTile();
	}
	void ReselectTile(game::frontend::unit::Unit* unit) override {
		calls.push_back("ReselectTile " + Id(unit));
	}
	game::frontend::unit::Unit* GetSelectedTileMostImportantUnit() const override {
		auto* tile = tm->GetSelectedTile();
		return tile ? tile->GetMostImportantUnit() : nullptr;
	}
	void RenderTile(game::frontend::tile::Tile* tile, game::frontend::unit::Unit* unit) override {
		tile->Render(unit ? unit->GetId() : 0);
		calls.push_back("RenderTile " + tile->GetCoords().ToString() + " " + Id(unit));
	}
	void RefreshSelectedTilePreviews(game::frontend::unit::Unit* unit) override {
		calls.push_back("RefreshSelectedTilePreviews " + Id(unit));
	}
	void RefreshTilePreviews(game::frontend::tile::Tile* tile, game::frontend::unit::Unit* unit) override {
		calls.push_back("RefreshTilePreviews " + tile->GetCoords().ToString() + " " + Id(unit));
	}
	void UpdateTilePreview(game::frontend::tile::Tile* tile) override {
		calls.push_back("UpdateTilePreview " + tile->GetCoords().ToString());
	}
	void RefreshObjectWidgets(uint32_t widget_type, size_t object_id) override {
		calls.push_back("RefreshObjectWidgets " + std::to_string(widget_type) + " " + std::to_string(object_id));
	}
	void ScrollToTile(const game::frontend::tile::Tile* tile, bool center) override {
		calls.push_back("ScrollToTile " + tile->GetCoords().ToString() + (center ? " centre" : ""));
	}
	void Trigger(trigger_target_t, const std::string& event, const event_args_t&) override {
		calls.push_back("Trigger " + event);
	}
	void SendAnimationFinished(size_t running_animation_id) override {
		finished.push_back(running_animation_id);
	}

	// A slot of the faction, with the unit and base managers told of it.
	void DefineSlot(size_t index, game::frontend::faction::Faction* faction) {
		slots.emplace(index, std::make_unique<game::frontend::Slot>(index, faction));
		if (um) {
			um->DefineSlotBadges(index, faction);
		}
		if (bm) {
			bm->DefineSlot(index, faction);
		}
	}
	// The calls recorded since the last look, which forgets them.
	std::vector<std::string> TakeCalls() {
		auto result = std::move(calls);
		calls.clear();
		return result;
	}
	static std::string Id(const game::frontend::unit::Unit* unit) {
		return unit ? std::to_string(unit->GetId()) : "-";
	}
	ListAudio& Audio() { return m_audio; }
	NullGraphics& Graphics() { return m_graphics; }

	scene::Scene& Scene() { return m_scene; }
	loader::texture::TextureLoader* TextureLoader() { return m_texture_loader.get(); }
	loader::font::FontLoader* FontLoader() { return m_font_loader.get(); }
	const SyntheticInstall& Install() const { return m_install; }

	// The actors the scene lists now.
	std::vector<scene::actor::Actor*> Actors() {
		std::vector<scene::actor::Actor*> result;
		m_scene.WithActors([&](scene::Scene::actors_t& actors) {
			result = actors;
		});
		return result;
	}
	bool InScene(const scene::actor::Actor* actor) {
		const auto actors = Actors();
		return std::find(actors.begin(), actors.end(), actor) != actors.end();
	}

	// The instances of an actor by id, at the positions they are drawn at
	// (after the sprite's render offset).
	static std::map<uint64_t, types::Vec3> Instances(scene::actor::Instanced* actor, uint64_t max_id = 512) {
		std::vector<uint64_t> ids;
		for (uint64_t id = 1; id <= max_id; id++) {
			if (actor->HasInstance(id)) {
				ids.push_back(id);
			}
		}
		const auto& matrices = actor->GetInstanceMatrices();
		std::map<uint64_t, types::Vec3> result;
		for (size_t i = 0; i < ids.size() && i < matrices.size(); i++) {
			result[ids[i]] = { matrices[i][3], matrices[i][7], matrices[i][11] };
		}
		return result;
	}

	std::vector<std::string> Lines() const {
		std::lock_guard guard(m_mutex);
		return m_lines;
	}
	void Clear() {
		std::lock_guard guard(m_mutex);
		m_lines.clear();
	}
	// The log lines that end with the text, in order, each reduced to that
	// text's part after "> ".
	std::vector<std::string> Logged(const std::string& prefix) const {
		std::vector<std::string> result;
		std::lock_guard guard(m_mutex);
		for (const auto& line : m_lines) {
			const auto at = line.find("> ");
			if (at != std::string::npos && line.compare(at + 2, prefix.size(), prefix) == 0) {
				result.push_back(line.substr(at + 2));
			}
		}
		return result;
	}

	TestClock clock;

private:
	SyntheticInstall m_install;
	TempDir m_data;
	resource::ResourceManager m_resource_manager;
	NullGraphics m_graphics;
	ListAudio m_audio;
	std::unique_ptr<loader::texture::SDL2> m_texture_loader;
	std::unique_ptr<loader::font::FreeType> m_font_loader;
	std::unique_ptr<loader::sound::SDL2> m_sound_loader;
	std::unique_ptr<Engine> m_engine;
	scene::Camera m_camera;
	scene::Scene m_scene;
	mutable std::mutex m_mutex;
	std::vector<std::string> m_lines;

public:
	std::unique_ptr<game::frontend::sprite::InstancedSpriteManager> ism;
	std::unique_ptr<game::frontend::text::InstancedTextManager> itm;
	std::unique_ptr<game::frontend::faction::FactionManager> fm;
	std::unique_ptr<game::frontend::tile::TileManager> tm;
	std::unique_ptr<game::frontend::base::BaseManager> bm;
	std::unique_ptr<game::frontend::unit::UnitManager> um;
	std::unordered_map<size_t, std::unique_ptr<game::frontend::Slot>> slots;
	size_t slot_index = 0;
	bool turn_active = true;
	std::vector<std::string> calls;
	std::vector<size_t> finished;
};

}  // namespace test

namespace test {

// The drawn position of an instance, its sprite's render offset taken off:
// where the code placed it.
inline types::Vec3 PlacedAt(const game::frontend::sprite::InstancedSprite* sprite, uint64_t id) {
	const auto instances = FrontendWorld::Instances(sprite->actor);
	const auto it = instances.find(id);
	if (it == instances.end()) {
		throw std::out_of_range("no instance " + std::to_string(id) + " of " + sprite->key);
	}
	const auto& offset = sprite->actor->GetSpriteActor()->GetRenderOffset();
	return { it->second.x - offset.x, it->second.y - offset.y, it->second.z };
}

inline size_t InstanceCount(const game::frontend::sprite::InstancedSprite* sprite) {
	return FrontendWorld::Instances(sprite->actor).size();
}

}  // namespace test
