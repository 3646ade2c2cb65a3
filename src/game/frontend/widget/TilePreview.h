#pragma once

#include "game/frontend/widget/Widget.h"

namespace game {
namespace frontend {
namespace widget {

// The terrain of one tile: its preview layers over the map's terrain
// texture, lightened, then its terrain sprites.
class TilePreview : public Widget {
	TORVIN_CLASS(Widget, "TilePreview")

public:
	static constexpr ui::widget_type_t kType = 2;

	TilePreview(Game* game, ui::UI* ui);

	// The data is the frontend tile (`const tile::Tile*`).
	void Update(ui::dom::Widget* element, const void* data) override;
	void Register(ui::dom::Widget* element) override;

protected:
	void OnData(ui::dom::Widget* element, const data_t& data) override;
};

}  // namespace widget
}  // namespace frontend
}  // namespace game
