#pragma once

#include "game/frontend/widget/Widget.h"

namespace game {
namespace frontend {
namespace widget {

// A unit with its badge and health bar. Each element is bound to its unit's
// id in the game module, which redraws it whenever the unit changes.
class UnitPreview : public Widget {
	TORVIN_CLASS(Widget, "UnitPreview")

public:
	static constexpr ui::widget_type_t kType = 4;

	UnitPreview(Game* game, ui::UI* ui);

	// The data is the frontend unit (`const unit::Unit*`) or null, which
	// leaves the element empty.
	void Update(ui::dom::Widget* element, const void* data) override;
	void Register(ui::dom::Widget* element) override;

protected:
	void OnData(ui::dom::Widget* element, const data_t& data) override;
};

}  // namespace widget
}  // namespace frontend
}  // namespace game
