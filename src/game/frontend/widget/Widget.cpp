/*
 * Ties native widgets to the UI's elements. The constructor registers the type and enters the
 * widget in a map of live widgets, and the destructor undoes both. Handlers left on an element
 * capture the UI rather than the widget and look the widget up in that map when they run.
 * AddMeshActor does the drawing for the derived classes, and BindOrRedraw leaves it to the game
 * module when an element is first bound.
 */
#include "game/frontend/widget/Widget.h"

#include <utility>

#include "game/frontend/Game.h"
#include "osk/value/Object.h"
#include "scene/actor/Mesh.h"
#include "types/mesh/Rectangle.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"
#include "ui/UI.h"
#include "ui/dom/Widget.h"
#include "ui/geometry/Geometry.h"
#include "ui/geometry/Rectangle.h"

namespace game {
namespace frontend {
namespace widget {

namespace {

// Keyed by UI and type, so each pair has one live widget at a time; the map does not own them.
std::map<std::pair<const ui::UI*, ui::widget_type_t>, Widget*>& LiveWidgets() {
	static std::map<std::pair<const ui::UI*, ui::widget_type_t>, Widget*> widgets;
	return widgets;
}

}  // namespace

Widget::Widget(Game* game, ui::UI* ui, const ui::widget_type_t type, const std::string& name,
	const expected_data_t& expected_data)
	: m_game(game)
	, m_ui(ui)
	, m_type(type) {
	if (!m_ui) {
		return;
	}
	ui::widget_config_t config;
	config.name = name;
	config.data = expected_data;
	config.on_attach = [this](ui::dom::Widget* element) {
		Register(element);
	};
	// Unregister is not virtual, so a detach during the base destructor can still run it.
	config.on_detach = [this](ui::dom::Widget* element) {
		Unregister(element);
	};
	m_ui->RegisterWidget(m_type, config);
	// Entered only after registration: if that throws, the destructor will not run and no dangling
	// entry is left.
	LiveWidgets()[{ m_ui, m_type }] = this;
}

Widget::~Widget() {
	if (!m_ui) {
		return;
	}
	const auto it = LiveWidgets().find({ m_ui, m_type });
	// A later widget of the same UI and type takes over the entry, which must then stay.
	if (it != LiveWidgets().end() && it->second == this) {
		LiveWidgets().erase(it);
	}
	m_ui->UnregisterWidget(m_type);
}

Widget* Widget::GetLive(const ui::UI* ui, const ui::widget_type_t type) {
	const auto it = LiveWidgets().find({ ui, type });
	return it == LiveWidgets().end() ? nullptr : it->second;
}

void Widget::Unregister(ui::dom::Widget* element) {
	element->Clear();
}

scene::actor::Mesh* Widget::AddMeshActor(ui::dom::Widget* element, const uint64_t id, const types::mesh::Mesh* mesh,
	types::texture::Texture* texture, const bool keep_tex_coords, const types::Vec2<float>& size,
	const types::Vec2<float>& position) {
	auto* rectangle = element->GetGeometry()->AsRectangle();
	const auto& area = rectangle->GetArea();
	const bool is_own_texture = !texture;
	// The area is cut to whole pixels: a width of 120.7 gives a texture 120 wide.
	if (is_own_texture) {
		texture = new types::texture::Texture(static_cast<uint64_t>(area.width), static_cast<uint64_t>(area.height));
	}
	types::mesh::Mesh* copy = nullptr;
	if (mesh) {
		// The mesh must be a types::mesh::Render; for another kind the cast throws std::bad_cast.
		copy = new types::mesh::Render(dynamic_cast<const types::mesh::Render&>(*mesh));
	} else {
		copy = new types::mesh::Rectangle();
	}
	rectangle->AddMesh(copy, keep_tex_coords, size, position);
	auto* actor = new scene::actor::Mesh("UI::Widget::Actor", copy, scene::actor::Actor::TYPE_MESH);
	actor->SetRenderFlags(scene::actor::Actor::RF_IGNORE_LIGHTING);
	rectangle->AddActor(actor);
	actor->SetTexture(texture);
	element->AddActor(actor, id);
	if (is_own_texture) {
		element->AddTexture(texture, id);
	}
	return actor;
}

void Widget::ForEachWidget(const std::function<void(ui::dom::Widget*)>& f) const {
	if (m_ui) {
		m_ui->UpdateWidgets(m_type, f);
	}
}

void Widget::SetUpdateHandler(ui::dom::Widget* element) const {
	const ui::UI* ui = m_ui;
	element->SetUpdateHandler([ui](ui::dom::Widget* element, osk::value::Object* data) {
		if (!data) {
			return;
		}
		if (auto* live = GetLive(ui, element->GetType())) {
			live->OnData(element, data->GetProperties());
		}
	});
}

void Widget::OnData(ui::dom::Widget*, const data_t&) {}

void Widget::SetUnbindingRemoveHandler(ui::dom::Widget* element) const {
	const ui::UI* ui = m_ui;
	// Captured now, whereas the update handler asks the element for its type when it runs.
	const auto type = m_type;
	// Elements may outlive the game.
	element->SetRemoveHandler([ui, type](ui::dom::Widget* element) {
		if (auto* live = GetLive(ui, type)) {
			live->m_game->UnbindRemovedObjectWidget(element);
		}
	});
}

void Widget::BindOrRedraw(
	ui::dom::Widget* element, const size_t object_id, const std::function<const void*()>& object) {
	// The object is fetched only for an element already bound to this id; with a new id the
	// binding itself draws, so drawing here too would repeat the work.
	if (m_game->IsObjectWidgetBound(m_type, element, object_id)) {
		Update(element, object());
	} else {
		m_game->BindObjectWidget(m_type, object_id, element);
	}
}

}  // namespace widget
}  // namespace frontend
}  // namespace game
