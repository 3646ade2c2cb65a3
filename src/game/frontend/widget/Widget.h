#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "common/Class.h"
#include "types/Vec2.h"
#include "ui/WidgetConfig.h"

namespace osk {
class Value;
}
namespace scene {
namespace actor {
class Mesh;
}
}  // namespace scene
namespace types {
namespace mesh {
class Mesh;
}
namespace texture {
class Texture;
}
}  // namespace types
namespace ui {
class UI;
namespace dom {
class Widget;
}
}  // namespace ui

namespace game {
namespace frontend {

class Game;

namespace widget {

// A native view of the game world that scripts place as "widget" elements:
// it registers its type with the UI for the life of a game and draws into
// every element of that type. Main thread only.
class Widget : public common::Class {
	TORVIN_CLASS(common::Class, "Widget")

public:
	typedef std::unordered_map<std::string, ui::widget_data_config_t> expected_data_t;

	// Registers the type; with no UI nothing is registered.
	Widget(Game* game, ui::UI* ui, ui::widget_type_t type, const std::string& name,
		const expected_data_t& expected_data);
	Widget(const Widget&) = delete;
	Widget& operator=(const Widget&) = delete;
	~Widget() override;

	// Redraws one element from a native object (what it is depends on the
	// widget); the element may be null where the widget keeps state of its own.
	virtual void Update(ui::dom::Widget* element, const void* data) = 0;
	// Prepares an element just attached to the type.
	virtual void Register(ui::dom::Widget* element) = 0;
	// The element leaves the type: it is cleared.
	void Unregister(ui::dom::Widget* element);

	ui::widget_type_t GetType() const { return m_type; }

	// The widget that draws the type for the UI now, or null. Handlers that an
	// element keeps past the game that set them find their widget through it,
	// so they never reach one that is gone.
	static Widget* GetLive(const ui::UI* ui, ui::widget_type_t type);

protected:
	// One textured mesh actor over a part of the element's area (size and
	// position as fractions of it, from its top-left corner). The mesh is
	// copied; without one a rectangle is made. A texture made here because
	// none was given belongs to the element.
	scene::actor::Mesh* AddMeshActor(ui::dom::Widget* element, uint64_t id, const types::mesh::Mesh* mesh,
		types::texture::Texture* texture, bool keep_tex_coords, const types::Vec2<float>& size,
		const types::Vec2<float>& position);
	// Runs f for every attached element of the type that has an area, under
	// the UI's widget lock: f must not attach, detach or update widgets.
	void ForEachWidget(const std::function<void(ui::dom::Widget*)>& f) const;
	typedef std::map<std::string, osk::Value*> data_t;
	// Installs the update handler. An element keeps the first one it was
	// given, so the handler hands the data to the live widget of the type
	// the element has when it runs; a null data object is ignored.
	void SetUpdateHandler(ui::dom::Widget* element) const;
	// What the update handler does with the element's data.
	virtual void OnData(ui::dom::Widget* element, const data_t& data);

	// For previews bound to an object id in the game module: a remove handler
	// that unbinds the element under every type, through the live widget of
	// the type.
	void SetUnbindingRemoveHandler(ui::dom::Widget* element) const;
	// Binds the element to the id, which draws it; an element bound to it
	// already (shown again after a hide, which cleared it) is drawn with the
	// object.
	void BindOrRedraw(ui::dom::Widget* element, size_t object_id, const std::function<const void*()>& object);

	Game* const m_game;
	ui::UI* const m_ui;
	const ui::widget_type_t m_type;
};

}  // namespace widget
}  // namespace frontend
}  // namespace game
