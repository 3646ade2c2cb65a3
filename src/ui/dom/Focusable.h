#pragma once

namespace ui {
namespace dom {

// An element that takes the keyboard focus; the root object's focus order
// tells it when it gains and loses it.
class Focusable {
public:
	virtual void Focus() = 0;
	virtual void Defocus() = 0;

protected:
	~Focusable() = default;
};

}  // namespace dom
}  // namespace ui
