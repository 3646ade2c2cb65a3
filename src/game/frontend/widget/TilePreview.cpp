/*
 * Draws a map tile into a UI element. Register installs the update handler, which brings script
 * data to OnData; that finds the frontend tile at the backend tile's coordinates and passes it to
 * Update. Update clears the element and adds mesh actors for the preview layers, then for the
 * sprites.
 */
#include "game/frontend/widget/TilePreview.h"

#include <memory>

#include "game/backend/map/tile/Tile.h"
#include "game/frontend/Game.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "osk/value/Object.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "scene/actor/Sprite.h"
#include "types/Color.h"
#include "types/mesh/Render.h"
#include "ui/dom/Widget.h"

namespace game {
namespace frontend {
namespace widget {

TilePreview::TilePreview(Game* game, ui::UI* ui)
	: Widget(game, ui, kType, "tile-preview",
		  { { "tile", { true, osk::Value::T_OBJECT, backend::map::tile::Tile::CLASS_NAME } } }) {}

void TilePreview::Register(ui::dom::Widget* element) {
	SetUpdateHandler(element);
}

void TilePreview::OnData(ui::dom::Widget* element, const data_t& data) {
	const auto it = data.find("tile");
	const auto* tile = it == data.end() ? nullptr : backend::map::tile::Tile::Unwrap(it->second);
	auto* tm = m_game->GetTM();
	// Without a tile or a tile manager the element keeps what it shows; Update empties it, even
	// when given null.
	if (tile && tm) {
		Update(element, tm->GetTile(tile->x, tile->y));
	}
}

void TilePreview::Update(ui::dom::Widget* element, const void* data) {
	element->Clear();
	const auto* tile = static_cast<const tile::Tile*>(data);
	if (!tile) {
		return;
	}
	const auto& render = tile->GetRenderData();
	auto* terrain = m_game->GetTerrainTexture();
	// One count runs through both loops, so no two actors share an id: three layers take 0 to 2
	// and the first sprite gets 3.
	uint64_t id = 0;
	for (const auto& layer : render.preview_layers) {
		// AddMeshActor copies the mesh, so this one can be freed at the end of the pass.
		const std::unique_ptr<types::mesh::Render> mesh(tile::Tile::CreatePreviewMesh(layer));
		auto* actor = AddMeshActor(element, id++, mesh.get(), terrain, false, { 1.0f, 1.0f }, { 0.0f, 0.0f });
		actor->SetTintColor({ 1.5f, 1.5f, 1.5f, 1.0f });
	}
	for (const auto& key : render.sprites) {
		const auto* sprite = m_game->GetISM()->GetInstancedSpriteByKey(key)->actor->GetSpriteActor();
		const std::unique_ptr<types::mesh::Render> mesh(sprite->GenerateMesh());
		AddMeshActor(element, id++, mesh.get(), sprite->GetTexture(), false, { 1.0f, 1.0f }, { 0.0f, 0.0f });
	}
}

}  // namespace widget
}  // namespace frontend
}  // namespace game
