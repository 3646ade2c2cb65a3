/*
 * Shapes the border between land and water in two passes, each with its own noise source.
 * Coastlines1 pulls land corners back, colours the shore and fills the overlay of a water tile at
 * corners that lie between two land tiles. Coastlines2 rescales the centre alpha set by
 * Coastlines1 and queues noise-edged copies of neighbouring land. It also writes into the states
 * of neighbouring tiles, so the first pass must be done with those before the second begins.
 */
#include "game/backend/map/module/Coastlines.h"

#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "util/Perlin.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {
namespace module {

using tile::Tile;
using tile::TileState;

namespace {

// Shore offsets in world units and texture pixels.
constexpr float kShore = 0.06f;
constexpr float kShoreBoth = 0.06f + 0.09f;
constexpr float kShoreTex = 0.12f * 56.0f;
constexpr float kShoreTexBoth = 1.275f * kShoreTex;

constexpr uint32_t kLeft = 0x2;
constexpr uint32_t kTop = 0x4;
constexpr uint32_t kRight = 0x8;
constexpr uint32_t kBottom = 0x10;

bool AnyOf(const Tile* tile, bool water) {
	for (const Tile* n : tile->neighbours) {
		if (n->is_water == water) {
			return true;
		}
	}
	return false;
}

}  // namespace

Coastlines::Coastlines(Map* map)
	: Module(map) {
	// A map without a game, or of a game module that has not started (only
	// read and written), never runs its passes, so its noise sources need no
	// seed of the game's sequence.
	const uint32_t seed = map->GetGame() && map->GetRandom() ? map->GetRandom()->GetUInt(0, 4294967294u) : 0;
	// Each pass object takes one number from the game's sequence here, so building another one
	// shifts the numbers drawn after it.
	m_perlin = std::make_unique<util::Perlin>(seed);
}

// Defined here because the header only declares util::Perlin, and unique_ptr needs the complete
// type to delete it.
Coastlines::~Coastlines() = default;

// A quarter is set when the tile's land ends in a point there, with water around that corner; rows
// beyond the map count as water. Away from the map's edge, water at W, NW and SW alone gives 0x2,
// and water at N and NE as well gives 0x6.
uint32_t Coastlines::LandTipQuarters(const Tile* tile, const uint32_t height) {
	const bool first = tile->y == 0;
	const bool last = tile->y + 1 >= height;
	uint32_t mode = 0;
	if (tile->W->is_water && (tile->SW->is_water || last) && (tile->NW->is_water || first)) {
		mode |= kLeft;
	}
	// In row 0 the top quarter is set whatever the neighbours are. Row 1 has no row two above it,
	// so N is not asked there.
	if (first || (tile->NW->is_water && tile->NE->is_water && (tile->N->is_water || tile->y <= 1))) {
		mode |= kTop;
	}
	if (tile->E->is_water && (tile->SE->is_water || last) && (tile->NE->is_water || first)) {
		mode |= kRight;
	}
	if (!(tile->E->is_water && !tile->SE->is_water && !last) &&
		((last && tile->S->is_water) || (!last && tile->SE->is_water && tile->SW->is_water))) {
		mode |= kBottom;
	}
	return mode;
}

void Coastlines1::Run(Tile* tile, TileState* ts, MapState*) {
	const auto& mc = map_constants;
	auto& land = ts->layers[tile::LAYER_LAND];
	const uint32_t w = m_map->GetWidth();
	const uint32_t h = m_map->GetHeight();

	if (!tile->is_water) {
		// A corner moves only when its corner neighbour is water, and then
		// by which of its two edge neighbours are.
		struct corner_t {
			const Tile* corner;
			const Tile* first;
			const Tile* second;
			types::Vec3* v;
			types::Vec2<float>* t;
			// dx, dy, du, dv for both, the first only, the second only.
			float moves[3][4];
		};
		const float d = kShore;
		const float D = kShoreBoth;
		const float a = kShoreTex;
		const float A = kShoreTexBoth;
		corner_t corners[] = {
			{ tile->W, tile->NW, tile->SW, &land.coords.left, &land.tex_coords.left,
				{ { D, 0, A, -A }, { d, d, a, 0 }, { d, -d, 0, -a } } },
			{ tile->N, tile->NW, tile->NE, &land.coords.top, &land.tex_coords.top,
				{ { 0, D, A, A }, { d, d, a, 0 }, { -d, d, 0, a } } },
			{ tile->E, tile->NE, tile->SE, &land.coords.right, &land.tex_coords.right,
				{ { -D, 0, -A, A }, { -d, d, 0, a }, { -d, -d, -a, 0 } } },
			{ tile->S, tile->SW, tile->SE, &land.coords.bottom, &land.tex_coords.bottom,
				{ { 0, -D, -A, -A }, { d, -d, 0, -a }, { -d, -d, -a, 0 } } },
		};
		// With NW water and SW land, the left corner moves by (0.06, 0.06), away from NW, and its
		// texture point by 6.72 pixels in x. With both water it moves 0.15 straight inwards. If
		// both are land it stays, even though W is water.
		for (auto& c : corners) {
			if (!c.corner->is_water) {
				continue;
			}
			const bool first = c.first->is_water;
			const bool second = c.second->is_water;
			if (!first && !second) {
				continue;
			}
			const float* m = c.moves[first && second ? 0 : (first ? 1 : 2)];
			c.v->x += m[0];
			c.v->y += m[1];
			c.t->x += m[2];
			c.t->y += m[3];
		}
		// Replaces the jittered centre from CalculateCoords on inland tiles too, so the texture
		// stays evenly spread when corners have moved.
		auto& t = land.tex_coords;
		t.center = { (t.left.x + t.top.x + t.right.x + t.bottom.x) / 4.0f,
			(t.left.y + t.top.y + t.right.y + t.bottom.y) / 4.0f };
	}

	// Recentred after the corner moves: a left corner pulled in by 0.15 shifts the centre by
	// 0.075. Water tiles pass through here as well.
	auto& v = land.coords;
	v.center = { (v.left.x + v.right.x) / 2.0f, (v.top.y + v.bottom.y) / 2.0f,
		mc.elevation_to_height.Clamp(static_cast<float>(ts->elevations.center)) };

	if (!tile->is_water && AnyOf(tile, true)) {
		auto& c = ts->layers[tile::LAYER_WATER_SURFACE].colors;
		for (types::Color* color : { &c.center, &c.left, &c.top, &c.right, &c.bottom }) {
			color->Set(mc.coastline_tint);
		}
	}

	if (tile->is_water && AnyOf(tile, false)) {
		auto& c = ts->layers[tile::LAYER_COASTLINE].colors;
		const auto center = c.center.GetValue();
		c.center.Set(center.r, center.g, center.b, mc.coastline_alpha_reduced);
		const struct {
			types::Color* color;
			const Tile* a;
			const Tile* b;
			const Tile* c;
		} corners[] = {
			{ &c.left, tile->W, tile->NW, tile->SW },
			{ &c.top, tile->NW, tile->N, tile->NE },
			{ &c.right, tile->NE, tile->E, tile->SE },
			{ &c.bottom, tile->SE, tile->S, tile->SW },
		};
		// Each corner is shared with three neighbours. Where all three are water the coast colour
		// fades to alpha 0, so it ends inside this tile and leaves no edge towards open water.
		for (const auto& corner : corners) {
			if (corner.a->is_water && corner.b->is_water && corner.c->is_water) {
				const auto value = corner.color->GetValue();
				corner.color->Set(value.r, value.g, value.b, 0.0f);
			}
			else {
				corner.color->Set(mc.coastline_tint);
			}
		}
		m_map->CopyTextureFromPcx(tile::LAYER_COASTLINE, mc.coastline_source, 0, RandomRotate(), mc.coastline_alpha);
	}

	if (!ts->has_water) {
		return;
	}

	if (!tile->is_water) {
		if (ts->is_coastline_corner) {
			m_map->CopyTextureFromPcx(
				tile::LAYER_COASTLINE, mc.coastline_source, 0, RandomRotate(), mc.coastline_alpha);
			// The tile's own land goes over its own water overlay, limited to the quarters found
			// and frayed by this pass's noise.
			m_map->CopyTextureBetweenLayers(tile::LAYER_LAND, tile::LAYER_WATER_OVERLAY,
				0x2000001 | LandTipQuarters(tile, h), 0, 1.0f, m_perlin.get());
		}
		return;
	}

	// Land reaching around a corner of this water tile.
	const size_t x = tile->x;
	const size_t y = tile->y;
	struct record_t {
		uint32_t quarter;
		bool has_source;
		size_t sx, sy;
		bool nw, ne, se, sw;
	};
	record_t records[4];
	size_t count = 0;
	// Records a corner only when both edge neighbours beside it are land. If the tile across the
	// corner is land too, that tile is the source; otherwise the flags name the edge neighbours
	// that can stand in. One record per corner at most, so four slots are enough.
	const auto add = [&](const Tile* corner, const Tile* e1, const Tile* e2, uint32_t quarter, size_t sx, size_t sy,
						 bool nw, bool ne, bool se, bool sw) {
		if (e1->is_water || e2->is_water) {
			return;
		}
		record_t& r = records[count++];
		r = { quarter, !corner->is_water, sx, sy, false, false, false, false };
		if (corner->is_water) {
			r.nw = nw;
			r.ne = ne;
			r.se = se;
			r.sw = sw;
		}
	};
	// W and E are two columns away and wrap round the map: with a width of 80, column 1 has column
	// 79 to its west, and column 79 has column 1 to its east.
	add(tile->W, tile->NW, tile->SW, kLeft, x < 2 ? x + w - 2 : x - 2, y, true, false, false, true);
	add(tile->N, tile->NW, tile->NE, kTop, x, y >= 2 ? y - 2 : y, true, true, false, false);
	add(tile->E, tile->NE, tile->SE, kRight, x + 2 >= w ? (x & 1) : x + 2, y, false, true, true, false);
	add(tile->S, tile->SE, tile->SW, kBottom, x, y + 2, false, false, true, true);

	// The width also serves for rows below, which relies on square cells.
	const uint64_t cell = mc.cell_size.x;
	const uint32_t overlay = tile::LAYER_WATER_OVERLAY;
	for (size_t i = 0; i < count; i++) {
		const record_t& r = records[i];
		if (r.has_source) {
			m_map->CopyTextureDeferred(
				tile::LAYER_LAND, r.sx * cell, r.sy * cell, overlay, 0xc0 | r.quarter | 0x21, 0, 1.0f, nullptr);
			continue;
		}
		const size_t left = x == 0 ? w - 1 : x - 1;
		// The tile up or down to the right of the last column is the first
		// of that row.
		const size_t right = x + 1 >= w ? 0 : x + 1;
		// The first flagged neighbour inside the map is taken. For the left corner that is NW, and
		// in row 0, which has nothing above it, SW.
		if (y > 0 && r.nw) {
			m_map->CopyTextureDeferred(tile::LAYER_LAND, left * cell, (y - 1) * cell, overlay,
				0x40 | r.quarter | 0x21, 0, 1.0f, nullptr);
		}
		else if (y > 0 && r.ne) {
			m_map->CopyTextureDeferred(tile::LAYER_LAND, right * cell, (y - 1) * cell, overlay,
				0x80 | r.quarter | 0x21, 0, 1.0f, nullptr);
		}
		else if (y + 1 < h && r.sw) {
			m_map->CopyTextureDeferred(tile::LAYER_LAND, left * cell, (y + 1) * cell, overlay,
				0x40 | r.quarter | 0x21, 0, 1.0f, nullptr);
		}
		else if (y + 1 < h && r.se) {
			m_map->CopyTextureDeferred(tile::LAYER_LAND, right * cell, (y + 1) * cell, overlay,
				0x80 | r.quarter | 0x21, 0, 1.0f, nullptr);
		}
		else {
			// No usable row on that side, as for the top corner in row 0, so plain arid ground
			// fills the quarter.
			m_map->CopyTextureFromPcx(overlay, mc.arid_source, r.quarter | 0x21, RandomRotate(), 1.0f);
		}
	}
}

void Coastlines2::Run(Tile* tile, TileState* ts, MapState*) {
	const float factor = map_constants.coastline_factor;
	const uint32_t w = m_map->GetWidth();
	const uint32_t h = m_map->GetHeight();

	if (!tile->is_water) {
		if (ts->has_water && ts->is_coastline_corner) {
			const uint32_t quarters = LandTipQuarters(tile, h);
			const struct {
				uint32_t quarter;
				TileState* neighbour;
			} corners[] = { { kLeft, ts->W }, { kTop, ts->N }, { kRight, ts->E }, { kBottom, ts->S } };
			for (const auto& c : corners) {
				if (quarters & c.quarter) {
					// This alpha belongs to the neighbour and is scaled once for each land tip
					// that reaches it. Coastlines1 sets it outright, so running that pass on the
					// neighbour afterwards would lose the scaling.
					types::Color& color = c.neighbour->layers[tile::LAYER_COASTLINE].colors.center;
					const auto value = color.GetValue();
					color.Set(value.r, value.g, value.b, value.a * factor);
				}
			}
		}
		return;
	}

	const bool nw = !tile->NW->is_water;
	const bool ne = !tile->NE->is_water;
	const bool se = !tile->SE->is_water;
	const bool sw = !tile->SW->is_water;
	// Needs two land neighbours that meet at a corner; NW and SE alone do not count. The change is
	// made once however many pairs match: a factor of 0.5 would multiply the alpha by 4.
	if ((nw && ne) || (ne && se) || (se && sw) || (sw && nw)) {
		types::Color& color = ts->layers[tile::LAYER_COASTLINE].colors.center;
		const auto value = color.GetValue();
		color.Set(value.r, value.g, value.b, value.a / (0.5f * factor));
	}

	const size_t x = tile->x;
	const size_t y = tile->y;
	const size_t left = x == 0 ? w - 1 : x - 1;
	const size_t right = x + 1 >= w ? 0 : x + 1;
	struct record_t {
		size_t sx, sy;
		uint32_t mode;
	};
	record_t records[4];
	size_t count = 0;
	// The extra mode bits depend on whether the tiles at the two ends of the shared edge are
	// water. Land at NW and W with water at N gives 0x420040. Rows outside the map are left out,
	// while columns wrap.
	if (nw && y > 0) {
		records[count++] = { left, y - 1,
			0x20040u | (tile->N->is_water ? 0x400000u : 0u) | (tile->W->is_water ? 0x1000000u : 0u) };
	}
	if (ne && y > 0) {
		records[count++] = { right, y - 1,
			0x40080u | (tile->N->is_water ? 0x200000u : 0u) | (tile->E->is_water ? 0x800000u : 0u) };
	}
	if (se && y + 1 < h) {
		records[count++] = { right, y + 1,
			0x80040u | (tile->E->is_water ? 0x400000u : 0u) | (tile->S->is_water ? 0x1000000u : 0u) };
	}
	if (sw && y + 1 < h) {
		records[count++] = { left, y + 1,
			0x100080u | (tile->W->is_water ? 0x200000u : 0u) | (tile->S->is_water ? 0x800000u : 0u) };
	}
	const uint64_t cell = map_constants.cell_size.x;
	for (size_t i = 0; i < count; i++) {
		// One draw per land edge, from 0.000001 to 1 after the division and so never 0; 250000
		// becomes 0.25.
		const uint32_t r = m_map->GetRandom()->GetUInt(1, 1000000);
		m_map->CopyTextureDeferred(tile::LAYER_LAND, records[i].sx * cell, records[i].sy * cell,
			tile::LAYER_WATER_OVERLAY, records[i].mode | 0x2000001, 0, static_cast<float>(r) / 1000000.0f,
			m_perlin.get());
	}
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
