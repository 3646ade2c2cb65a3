/*
 * Builds a mesh for a single sprite, taking the pixel rectangle from its record and the texture
 * size from its actor's inner sprite.
 */
#include "game/frontend/sprite/PreviewMesh.h"

#include "game/frontend/sprite/InstancedSprite.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/mesh/Rectangle.h"
#include "types/texture/Texture.h"

namespace game {
namespace frontend {
namespace sprite {

types::mesh::Render* CreatePreviewMesh(const InstancedSprite* sprite) {
	const auto* texture = sprite->actor->GetSpriteActor()->GetTexture();
	auto* rectangle = new types::mesh::Rectangle();
	// The far corner is xy + wh, one past the last pixel: x = 10 with a width of 5 spans 10 to 15.
	rectangle->SetCoordsTextureRegion({ 0.0f, 0.0f }, { 1.0f, 1.0f }, { sprite->xy.x, sprite->xy.y },
		{ sprite->xy.x + sprite->wh.x, sprite->xy.y + sprite->wh.y }, { texture->GetWidth(), texture->GetHeight() },
		0.8f);
	return rectangle->ConvertToRender();
}

}  // namespace sprite
}  // namespace frontend
}  // namespace game
