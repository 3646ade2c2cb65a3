/*
 * Turns the backend's record of a tile into drawing data and decides which of the tile's objects
 * are visible. Update refills that data and then lets the objects follow. A change to the units or
 * the base marks the cached orders stale and ends in Render(0), which first takes down what was
 * drawn before and then picks the base or a leading unit plus stack markers. Render sorts the
 * units afresh, while the ordered getters rebuild their lists lazily from the stale flags. Units
 * are called back from here, so they must be alive and fully built when added or removed.
 */
#include "game/frontend/tile/Tile.h"

#include <algorithm>
#include <stdexcept>

#include "game/backend/map/tile/Tile.h"
#include "game/frontend/base/Base.h"
#include "game/frontend/unit/Unit.h"
#include "game/backend/map/tile/TileState.h"
#include "types/mesh/Render.h"

namespace game {
namespace frontend {
namespace tile {

namespace {

using backend::map::tile::TileState;

// Units shown as stack markers under the drawn one, at most.
constexpr size_t kMaxStackedUnits = 11;

constexpr size_t kLandLayer = backend::map::tile::LAYER_LAND;
constexpr size_t kWaterLayer = backend::map::tile::LAYER_WATER_OVERLAY;

// The order centre, left, top, right, bottom must match the vertex positions in CreatePreviewMesh,
// which pairs them by index. Colours are scaled by 0.7, so a full component of 1.0 becomes 0.7.
Tile::preview_layer_t PreviewLayerOf(const TileState::tile_layer_t& layer) {
	const auto& tex = layer.tex_coords;
	const auto& colors = layer.colors;
	const auto tint = [](const types::Color& color) {
		return (color * 0.7f).GetValue();
	};
	return { { tex.center, tex.left, tex.top, tex.right, tex.bottom },
		{ tint(colors.center), tint(colors.left), tint(colors.top), tint(colors.right), tint(colors.bottom) } };
}

}  // namespace

Tile::Tile(const types::Vec2<size_t>& coords)
	: m_coords(coords) {}

types::mesh::Render* Tile::CreatePreviewMesh(const preview_layer_t& layer) {
	auto* mesh = new types::mesh::Render(5, 4, types::mesh::Mesh::MT_RENDER);
	const types::Vec3 positions[5] = { { 0.0f, 0.0f, 0.0f }, { -0.5f, 0.0f, 0.0f }, { 0.0f, -0.5f, 0.0f },
		{ 0.5f, 0.0f, 0.0f }, { 0.0f, 0.5f, 0.0f } };
	types::mesh::Mesh::index_t v[5];
	for (size_t i = 0; i < 5; i++) {
		v[i] = mesh->AddVertex(positions[i], layer.tex_coords[i], layer.tints[i]);
	}
	// Four triangles fan out around the centre v[0]; the last one returns to v[1] to close the
	// diamond.
	mesh->AddSurface({ v[0], v[1], v[2] });
	mesh->AddSurface({ v[0], v[2], v[3] });
	mesh->AddSurface({ v[0], v[3], v[4] });
	mesh->AddSurface({ v[0], v[4], v[1] });
	mesh->Finalize();
	return mesh;
}

Tile* Tile::GetNeighbour(const direction_t direction) const {
	if (direction == D_NONE) {
		return const_cast<Tile*>(this);
	}
	// The enum's type can hold values up to 255, so a cast number past D_SW must be stopped before
	// it indexes the eight neighbours.
	if (direction > D_SW) {
		throw std::runtime_error("unknown tile direction: " + std::to_string(direction));
	}
	// D_NONE has no slot in the array, hence the shift by one: D_W (1) reads index 0 and D_SW (8)
	// reads index 7.
	return m_neighbours[direction - 1];
}

void Tile::Update(const backend::map::tile::Tile* tile, const TileState* ts) {
	m_is_water = tile->is_water;

	// A water tile takes its shape from the water overlay, so its centre and corners lie on the
	// surface rather than on the land layer below it.
	const auto& geometry = ts->layers[m_is_water ? kWaterLayer : kLandLayer].coords;
	auto& sc = m_render_data.selection_coords;
	m_render_data.coords = geometry.center;
	sc = { geometry.center, geometry.left, geometry.top, geometry.right, geometry.bottom };

	std::vector<size_t> preview_layers;
	if (m_is_water) {
		preview_layers = { 0, 1, 2, 3 };
	} else if (ts->is_coastline_corner) {
		// Layer 0 is left out here. The corners start from the land geometry chosen above, and
		// each one is replaced on its own: with water only to the west, just the left corner moves
		// to the water layer's position.
		preview_layers = { 1, 2, 3 };
		// Corners on the water side lie on the water surface.
		const auto& water = ts->layers[kWaterLayer].coords;
		if (tile->W && tile->W->is_water) {
			sc.left = water.left;
		}
		if (tile->N && tile->N->is_water) {
			sc.top = water.top;
		}
		if (tile->E && tile->E->is_water) {
			sc.right = water.right;
		}
		if (tile->S && tile->S->is_water) {
			sc.bottom = water.bottom;
		}
	} else {
		preview_layers = { 0 };
	}

	m_render_data.preview_layers.clear();
	for (const size_t layer : preview_layers) {
		m_render_data.preview_layers.push_back(PreviewLayerOf(ts->layers[layer]));
	}

	m_render_data.sprites.clear();
	for (const auto& sprite : ts->sprites) {
		m_render_data.sprites.push_back(sprite.actor);
	}

	// Comes last, so that objects asking for this tile's render data get the values just written.
	for (auto& [id, unit] : m_units) {
		unit->UpdateFromTile();
	}
	if (m_base) {
		m_base->UpdateFromTile();
	}
}

void Tile::AddUnit(unit::Unit* unit) {
	// The id is the key, so emplace also turns away a different unit with an id already listed,
	// and nothing is redrawn.
	if (!m_units.emplace(unit->GetId(), unit).second) {
		return;
	}
	m_units_order_stale = true;
	// The object list contains the units, so it goes stale along with the unit list.
	m_objects_order_stale = true;
	if (m_base) {
		m_base->UpdateGuarded();
	}
	Render(0);
}

void Tile::RemoveUnit(unit::Unit* unit) {
	const auto it = m_units.find(unit->GetId());
	if (it == m_units.end()) {
		return;
	}
	if (m_drawn_unit == unit) {
		unit->Hide();
		m_drawn_unit = nullptr;
	}
	// Other lists may still hold the pointer: m_stacked_units until Render below takes its marker
	// down, and the ordered lists until they are rebuilt. The unit must therefore outlive this
	// call.
	m_units.erase(it);
	m_units_order_stale = true;
	m_objects_order_stale = true;
	if (m_base) {
		m_base->UpdateGuarded();
	}
	Render(0);
}

void Tile::SetBase(base::Base* base) {
	m_base = base;
	m_objects_order_stale = true;
	Render(0);
}

// Call only while a base is set, since it is hidden first. With m_base null, Render then draws the
// units that the base had kept hidden.
void Tile::UnsetBase() {
	m_base->Hide();
	m_base = nullptr;
	m_objects_order_stale = true;
	Render(0);
}

// Reads each priority once into a pair and sorts the pairs. Priorities 60, 268 and 268 give both
// units of 268 first, in the order the map yielded them, then the one of 60.
std::vector<size_t> Tile::SortUnitIds(const units_t& units) {
	std::vector<std::pair<size_t, size_t>> by_priority;
	by_priority.reserve(units.size());
	for (const auto& [id, unit] : units) {
		by_priority.emplace_back(unit->GetRenderPriority(), id);
	}
	std::stable_sort(by_priority.begin(), by_priority.end(), [](const auto& a, const auto& b) {
		return a.first > b.first;
	});
	std::vector<size_t> ids;
	ids.reserve(by_priority.size());
	for (const auto& [priority, id] : by_priority) {
		ids.push_back(id);
	}
	return ids;
}

// The reference is to a member that the next rebuild overwrites, so don't hold it across adding or
// removing a unit.
const std::vector<unit::Unit*>& Tile::GetOrderedUnits() {
	if (m_units_order_stale) {
		m_ordered_units.clear();
		for (const size_t id : SortUnitIds(m_units)) {
			m_ordered_units.push_back(m_units.at(id));
		}
		m_units_order_stale = false;
	}
	return m_ordered_units;
}

const std::vector<TileObject*>& Tile::GetOrderedObjects() {
	if (m_objects_order_stale) {
		m_ordered_objects.clear();
		if (m_base) {
			m_ordered_objects.push_back(m_base);
		}
		// Going through GetOrderedUnits refreshes a stale unit list as well before it is copied.
		for (auto* unit : GetOrderedUnits()) {
			m_ordered_objects.push_back(unit);
		}
		m_objects_order_stale = false;
	}
	return m_ordered_objects;
}

unit::Unit* Tile::GetMostImportantUnit() {
	const auto& units = GetOrderedUnits();
	return units.empty() ? nullptr : units.front();
}

TileObject* Tile::GetMostImportantObject() {
	const auto& objects = GetOrderedObjects();
	return objects.empty() ? nullptr : objects.front();
}

void Tile::SetDrawnUnit(unit::Unit* unit) {
	if (m_drawn_unit && m_drawn_unit != unit) {
		m_drawn_unit->Hide();
		m_drawn_unit = unit;
	}
}

void Tile::Render(const size_t selected_unit_id) {
	if (m_base) {
		m_base->Hide();
	}
	// Clears the previous drawing before anything is chosen, so that no unit stays visible from an
	// earlier selection or order.
	if (m_drawn_unit) {
		m_drawn_unit->Hide();
		m_drawn_unit = nullptr;
	}
	for (auto* unit : m_stacked_units) {
		unit->HideFakeBadge();
	}
	m_stacked_units.clear();

	if (m_base) {
		m_base->ShowIfHidden();
		// With a base, units appear only when the selected one is among them. In that case the
		// code goes on below and draws them along with the base.
		if (m_units.find(selected_unit_id) == m_units.end()) {
			for (auto& [id, unit] : m_units) {
				unit->Hide();
				unit->HideFakeBadge();
				unit->HideBadge();
			}
			return;
		}
	} else if (m_units.empty()) {
		return;
	}

	const auto ids = SortUnitIds(m_units);
	const size_t leading_id = ids.front();
	m_drawn_unit = m_units.at(leading_id);
	size_t appended = 0;
	for (size_t i = 1; i < ids.size(); i++) {
		// The selected unit takes over as the drawn one and the unit it displaces becomes a
		// marker. Sorted ids 5, 3, 9 with 9 selected leave 9 drawn and the stack as 3, 5.
		if (ids[i] == selected_unit_id) {
			m_stacked_units.push_back(m_drawn_unit);
			m_drawn_unit = m_units.at(ids[i]);
		} else {
			m_stacked_units.push_back(m_units.at(ids[i]));
			if (++appended == kMaxStackedUnits) {
				break;
			}
		}
	}

	m_drawn_unit->Show();
	if (m_drawn_unit->GetId() == leading_id) {
		m_drawn_unit->ShowBadge();
	}
	// Must follow Show and ShowBadge: StartBlinking takes the badge down again and leaves it to
	// the timer.
	if (m_drawn_unit->GetId() == selected_unit_id && m_drawn_unit->IsActive()) {
		m_drawn_unit->StartBlinking();
	}
	const size_t n = m_stacked_units.size();
	for (size_t j = 0; j < n; j++) {
		// Indices run backwards through the stack, so the unit stacked last gets index 0, the
		// smallest x, and the one stacked first gets the largest.
		m_stacked_units[n - 1 - j]->ShowFakeBadge(static_cast<uint8_t>(j));
	}
}

}  // namespace tile
}  // namespace frontend
}  // namespace game
