/*
 * Paints the moisture texture that LandSurface copies into the land layer and blends into
 * adjoining tiles, so neighbours need theirs before LandSurface runs.
 */
#include "game/backend/map/module/LandMoisture.h"

#include <stdexcept>

#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "types/texture/Texture.h"

namespace game {
namespace backend {
namespace map {
namespace module {

void LandMoisture::Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) {
	const auto& mc = map_constants;
	// Made on the first run and kept; later runs paint over the same texture.
	if (!ts->moisture_texture) {
		ts->moisture_texture = new types::texture::Texture(
			ms->GetMoistureBitmap(ts), "MoistureOriginal", mc.cell_size.x, mc.cell_size.y, 0);
	}
	switch (tile->moisture) {
		case 0:
			m_map->CopyPcxToTexture(ts->moisture_texture, { 0, 0 }, 0, 0);
			break;
		case 1:
			m_map->CopyPcxToTexture(ts->moisture_texture, mc.arid_source, 0x20000000, RandomRotate());
			break;
		case 2:
		case 3: {
			// Variant, flags and rotation come from one lookup and must be used together. Moist
			// and rainy land share the variant numbering and differ only in the table.
			const auto info = m_map->GetTileTextureInfo(TV_FULL, tile, TG_MOISTURE, 0);
			const auto& family = tile->moisture == 2 ? mc.moist_variants : mc.rainy_variants;
			m_map->CopyPcxToTexture(ts->moisture_texture, family[info.texture_variant],
				info.texture_flags, info.rotate);
			break;
		}
		default:
			throw std::runtime_error("invalid moisture value");
	}
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
