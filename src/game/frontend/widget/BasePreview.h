#pragma once

#include "game/frontend/widget/Widget.h"

namespace game {
namespace frontend {
namespace widget {

// A base, with its population badge unless the data says "no_badge". Each
// element is bound to its base's id in the game module, which redraws it
// whenever the base changes.
class BasePreview : public Widget {
	TORVIN_CLASS(Widget, "BasePreview")

public:
	static constexpr ui::widget_type_t kType = 5;

	BasePreview(Game* game, ui::UI* ui);

	// The data is the frontend base (`const base::Base*`) or null, which
	// leaves the element empty.
	void Update(ui::dom::Widget* element, const void* data) override;
	void Register(ui::dom::Widget* element) override;

protected:
	void OnData(ui::dom::Widget* element, const data_t& data) override;
};

}  // namespace widget
}  // namespace frontend
}  // namespace game
