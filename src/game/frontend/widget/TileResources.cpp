#include "game/frontend/widget/TileResources.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/frontend/Game.h"
#include "game/frontend/resource/ResourceManager.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/mesh/Render.h"
#include "ui/dom/Widget.h"

namespace game {
namespace frontend {
namespace widget {

namespace {

// The largest icon covers this much of the element's width and height.
constexpr types::Vec2<float> kIconScale = { 0.4f, 0.8f };

struct icon_t {
	const scene::actor::Sprite* sprite;
	types::Vec2<float> wh;
};

}  // namespace

TileResources::TileResources(Game* game, ui::UI* ui)
	: Widget(game, ui, kType, "tile-resources",
		  { { "tile", { true, osk::Value::T_OBJECT, backend::map::tile::Tile::CLASS_NAME } } })
	, m_self(std::make_shared<TileResources*>(this)) {}

TileResources::~TileResources() {
	*m_self = nullptr;
}

void TileResources::Register(ui::dom::Widget* element) {
	SetUpdateHandler(element);
}

void TileResources::OnData(ui::dom::Widget* element, const data_t& data) {
	const auto it = data.find("tile");
	const auto* tile = it == data.end() ? nullptr : backend::map::tile::Tile::Unwrap(it->second);
	if (!tile) {
		return;
	}
	// The game scripts' own errors reach the script that set the data.
	Update(element, tile);
}

void TileResources::Update(ui::dom::Widget* element, const void* data) {
	element->Clear();
	// The yields change with the game, so the tile is asked afresh each time.
	const auto* tile = static_cast<const backend::map::tile::Tile*>(data);
	auto* game = m_game->GetGame();
	auto* state = game ? game->GetState() : nullptr;
	if (!tile || !state) {
		return;
	}
	// When the work runs the game may have moved on: the widget, the element
	// and the tile are looked up again then, the tile by its place.
	const types::Vec2<size_t> coords = { tile->x, tile->y };
	const auto self = m_self;
	// Run at once, a script's error reaches the script that set the data;
	// run later, nothing waits for it and the game reports it. Decided
	// before the work is queued: the owner's thread runs it meanwhile.
	const bool is_at_once = state->GetGCSpace()->IsOwnerThread();
	state->WithOSK(element, [self, element, coords, is_at_once](gc::Space* space, osk::context::Context* ctx,
								const osk::si_t& si, osk::ExecutionPointer& ep) {
		auto* widget = *self;
		if (!widget || element->IsDestroyed() || element->GetType() != kType) {
			return;
		}
		auto* game = widget->m_game->GetGame();
		auto* map = game ? game->GetMap() : nullptr;
		if (!map || !game->GetRM()) {
			return;
		}
		try {
			auto* tile = map->GetTile(coords.x, coords.y);
			auto* player = game->GetPlayer();
			const auto yields = tile->GetResources(space, ctx, si, ep, player ? player->GetSlot() : nullptr);
			widget->DrawYields(element, game->GetRM()->GetResourceIds(), yields);
		} catch (const std::out_of_range& e) {
			// No such tile, or yields without pictures: what was drawn stays.
			widget->Log(std::string("Tile resources not drawn: ") + e.what());
		} catch (const osk::Exception& e) {
			if (is_at_once) {
				throw;
			}
			game->ReportError(e);
		} catch (const std::runtime_error& e) {
			if (is_at_once) {
				throw;
			}
			game->ReportError(e);
		}
	});
}

void TileResources::DrawYields(
	ui::dom::Widget* element, const std::vector<std::string>& resource_ids, const yields_t& yields) {
	element->Clear();
	auto* rm = m_game->GetRM();
	const auto k = static_cast<size_t>(std::count_if(yields.begin(), yields.end(), [](const auto& it) {
		return it.second != 0;
	}));
	types::Vec2<float> largest = { 0.0f, 0.0f };
	for (const auto& id : resource_ids) {
		const auto* max_size = rm->GetResourceMaxSize(id);
		largest.x = std::max(largest.x, static_cast<float>(max_size->x));
		largest.y = std::max(largest.y, static_cast<float>(max_size->y));
	}
	if (largest.x == 0.0f || largest.y == 0.0f) {
		// Nothing to scale against.
		return;
	}
	const auto add = [this, element](uint64_t id, const scene::actor::Sprite* sprite, const types::Vec2<float>& size,
						 const types::Vec2<float>& position) {
		const std::unique_ptr<types::mesh::Render> mesh(sprite->GenerateMesh());
		AddMeshActor(element, id, mesh.get(), sprite->GetTexture(), false, size, position);
	};
	const auto scaled = [&largest](const types::Vec2<float>& wh) -> types::Vec2<float> {
		return { wh.x / largest.x * kIconScale.x, wh.y / largest.y * kIconScale.y };
	};

	if (k == 0) {
		const auto* none = rm->GetNoResourceSprite();
		const auto size = scaled({ static_cast<float>(none->wh.x), static_cast<float>(none->wh.y) });
		add(0, none->actor->GetSpriteActor(), size, { 0.5f - size.x * 0.5f, 0.5f - size.y * 0.5f });
		return;
	}

	// The row reserves room as if every resource took the widest picture.
	float total = 0.0f;
	float sum = 0.0f;
	std::vector<icon_t> icons;
	for (const auto& id : resource_ids) {
		total += largest.x;
		const auto it = yields.find(id);
		if (it == yields.end() || it->second == 0) {
			continue;
		}
		const auto* sprite = rm->GetResourceSprite(id, it->second);
		sum += static_cast<float>(sprite->wh.x);
		icons.push_back(
			{ sprite->actor->GetSpriteActor(), { static_cast<float>(sprite->wh.x), static_cast<float>(sprite->wh.y) } });
	}
	float x = 0.5f - (sum / total) * 0.5f;
	for (size_t n = 0; n < k; n++) {
		const auto& icon = icons.at(n);
		const auto size = scaled(icon.wh);
		add(n, icon.sprite, size, { x, 0.5f - size.y * 0.5f });
		x += size.x;
	}
}

}  // namespace widget
}  // namespace frontend
}  // namespace game
