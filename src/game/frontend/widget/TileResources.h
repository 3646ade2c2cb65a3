#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/frontend/widget/Widget.h"

namespace game {
namespace frontend {
namespace widget {

// What a tile yields for the local player, as a row of resource icons (or
// the no-resource icon). The yields are asked of the game scripts on every
// redraw; nothing is cached.
class TileResources : public Widget {
	TORVIN_CLASS(Widget, "TileResources")

public:
	static constexpr ui::widget_type_t kType = 3;
	typedef std::unordered_map<std::string, uint8_t> yields_t;

	TileResources(Game* game, ui::UI* ui);
	~TileResources() override;

	// The data is the game's tile (`const backend::map::tile::Tile*`).
	void Update(ui::dom::Widget* element, const void* data) override;
	void Register(ui::dom::Widget* element) override;

	// Lays the icons of the yields out in the order of the resource ids,
	// scaled against the largest picture of any of them. With no defined
	// resource it draws nothing. std::out_of_range for a yield past a
	// resource's pictures, a nonzero yield of an id not listed, or no yield
	// at all while no no-resource picture is defined.
	void DrawYields(
		ui::dom::Widget* element, const std::vector<std::string>& resource_ids, const yields_t& yields);

protected:
	void OnData(ui::dom::Widget* element, const data_t& data) override;

private:
	// The yields are asked in script work, which may wait for the script
	// space's thread: it finds this widget through the cell, null once the
	// widget is gone.
	std::shared_ptr<TileResources*> m_self;
};

}  // namespace widget
}  // namespace frontend
}  // namespace game
