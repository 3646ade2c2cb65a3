#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "types/Color.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace types {
namespace mesh {
class Render;
}
}  // namespace types

namespace game {
namespace backend {
namespace map {
namespace tile {
class Tile;
class TileState;
}  // namespace tile
}  // namespace map
}  // namespace backend

namespace frontend {

class TileObject;
namespace unit {
class Unit;
}
namespace base {
class Base;
}

namespace tile {

enum direction_t : uint8_t {
	D_NONE = 0,
	D_W = 1,
	D_NW = 2,
	D_N = 3,
	D_NE = 4,
	D_E = 5,
	D_SE = 6,
	D_S = 7,
	D_SW = 8,
};

// The main thread's copy of one map tile: its place, its neighbours, where it
// lies in the world, what its preview is drawn from, and the units and base
// on it, of which it decides what is drawn: the base if any (its units
// hidden unless the selected one is among them), else the most important or
// the selected unit, with up to eleven others as stack markers. The tile
// owns neither units nor base.
class Tile {
public:
	typedef std::unordered_map<size_t, unit::Unit*> units_t;

	struct selection_coords_t {
		types::Vec3 center;
		types::Vec3 left;
		types::Vec3 top;
		types::Vec3 right;
		types::Vec3 bottom;
	};
	// What one terrain layer of the preview is drawn with, for the centre
	// and the four corners in that order.
	struct preview_layer_t {
		types::Vec2<float> tex_coords[5];
		types::Color::rgba_t tints[5];
	};
	struct render_data_t {
		// The render position of the tile's centre.
		types::Vec3 coords;
		// The centre and corners of the tile's diamond.
		selection_coords_t selection_coords;
		// The layers of the preview, in drawing order. Their meshes are made
		// when a preview is shown: one tile's at a time, where a mesh for
		// every layer of every tile cost a large map megabytes.
		std::vector<preview_layer_t> preview_layers;
		// Keys of the instanced terrain sprites on the tile.
		std::vector<std::string> sprites;
	};

	explicit Tile(const types::Vec2<size_t>& coords);
	Tile(const Tile&) = delete;
	Tile& operator=(const Tile&) = delete;

	// The preview's mesh of a layer: a diamond one unit across around the
	// origin; the caller owns it.
	static types::mesh::Render* CreatePreviewMesh(const preview_layer_t& layer);

	// Takes the place, corners, preview layers and sprite keys from the
	// backend's tile and its render record, which are only read, and moves
	// the tile's objects to the new place.
	void Update(const backend::map::tile::Tile* tile, const backend::map::tile::TileState* ts);

	// Adding a unit that is there, or removing one that is not, does nothing.
	void AddUnit(unit::Unit* unit);
	void RemoveUnit(unit::Unit* unit);
	void SetBase(base::Base* base);
	void UnsetBase();
	base::Base* GetBase() const { return m_base; }
	const units_t& GetUnits() const { return m_units; }
	// Units by descending render priority; the base first among objects.
	const std::vector<unit::Unit*>& GetOrderedUnits();
	const std::vector<TileObject*>& GetOrderedObjects();
	unit::Unit* GetMostImportantUnit();
	TileObject* GetMostImportantObject();
	// Hides the unit drawn now, if another, and draws this one instead.
	void SetDrawnUnit(unit::Unit* unit);
	// Redraws the tile's objects with the selected unit (0 for none) in front.
	void Render(size_t selected_unit_id = 0);
	// Ids by descending render priority, equal ones in the map's order.
	static std::vector<size_t> SortUnitIds(const units_t& units);

	const types::Vec2<size_t>& GetCoords() const { return m_coords; }
	bool IsWater() const { return m_is_water; }
	const render_data_t& GetRenderData() const { return m_render_data; }

	// The tile itself for D_NONE; std::runtime_error past D_SW.
	Tile* GetNeighbour(direction_t direction) const;

private:
	friend class TileManager;

	// W, NW, N, NE, E, SE, S, SW.
	std::array<Tile*, 8> m_neighbours = {};
	const types::Vec2<size_t> m_coords;
	unit::Unit* m_drawn_unit = nullptr;
	std::vector<unit::Unit*> m_stacked_units;
	units_t m_units;
	std::vector<unit::Unit*> m_ordered_units;
	bool m_units_order_stale = true;
	std::vector<TileObject*> m_ordered_objects;
	bool m_objects_order_stale = true;
	bool m_is_water = false;
	base::Base* m_base = nullptr;
	render_data_t m_render_data;
};

}  // namespace tile
}  // namespace frontend
}  // namespace game
