#pragma once

namespace types {
namespace mesh {
class Render;
}
}  // namespace types

namespace game {
namespace frontend {
namespace sprite {

struct InstancedSprite;

// A render mesh over the unit square, z 0.8, showing the sprite's source
// rectangle of its texture; the preview widgets draw it. The caller owns it.
types::mesh::Render* CreatePreviewMesh(const InstancedSprite* sprite);

}  // namespace sprite
}  // namespace frontend
}  // namespace game
