#include "ui/dom/Widget.h"

#include <stdexcept>
#include <utility>

#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "types/texture/Texture.h"
#include "ui/UI.h"
#include "ui/geometry/Rectangle.h"

namespace ui {
namespace dom {

Widget::Widget(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties)
	: Area(space, ctx, si, ep, ui, parent, properties, "widget") {
	Property(
		space, ctx, si, ep, "type", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			auto* ui = GetUI();
			if (!ui) {
				return;
			}
			const auto& name = static_cast<osk::value::String*>(value)->Text();
			const auto type = ui->GetWidgetTypeByName(space, ctx, si, ep, name);
			if (m_data) {
				ui->ValidateWidgetData(space, ctx, si, ep, type, m_data);
			}
			m_type_name = name;
			if (type == m_type) {
				return;
			}
			if (!IsVisible()) {
				m_type = type;
				return;
			}
			if (m_is_attached) {
				ui->DetachWidget(this, m_type);
				m_is_attached = false;
			}
			m_type = type;
			Attach();
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			if (!m_type) {
				return;
			}
			if (IsVisible() && m_is_attached && GetUI()) {
				GetUI()->DetachWidget(this, m_type);
				m_is_attached = false;
			}
			m_type = 0;
			m_type_name.clear();
		});
	const auto set_data = [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							  osk::ExecutionPointer& ep, osk::value::Object* data) {
		auto* ui = GetUI();
		if (!ui) {
			return;
		}
		// A typed element's data is checked against its type; none at all
		// fails there too, so only an untyped element can lose its data.
		if (m_type) {
			ui->ValidateWidgetData(space, ctx, si, ep, m_type, data);
		}
		if (data == m_data) {
			return;
		}
		m_data = data;
		m_is_data_changed = true;
		if (m_type && IsVisible()) {
			ui->SetWidgetData(this, m_data);
			m_is_data_changed = false;
			RunUpdateHandler();
		}
	};
	Property(
		space, ctx, si, ep, "data", osk::Value::T_OBJECT, nullptr, 0,
		[set_data](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   osk::Value* value) { set_data(space, ctx, si, ep, static_cast<osk::value::Object*>(value)); },
		[set_data](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			set_data(space, ctx, si, ep, nullptr);
		});
	resize_handler = [this](size_t width, size_t height) {
		for (auto& it : m_textures) {
			it.second->Resize(width, height);
		}
		if (m_resized_handler) {
			// A copy: the handler may clear the element.
			const auto handler = m_resized_handler;
			handler();
		}
	};
}

Widget::~Widget() {
	for (auto& it : m_textures) {
		delete it.second;
	}
}

void Widget::RunUpdateHandler() {
	if (m_update_handler && m_data) {
		m_update_handler(this, m_data);
	}
}

void Widget::Attach() {
	auto* ui = GetUI();
	if (!ui) {
		return;
	}
	if (!ui->IsWidgetTypeRegistered(m_type)) {
		// The type went away while the element was hidden: its name, looked
		// up again, gives the script error of an unknown type (or the type
		// registered since under that name).
		ui->WithOSK([this, ui](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep) { m_type = ui->GetWidgetTypeByName(space, ctx, si, ep, m_type_name); },
			this);
	}
	// The type's on_attach runs under the registry's lock, which is not
	// re-entrant; an update handler it sets runs here, after the lock, as
	// handlers may call back into the interface.
	m_is_attaching = true;
	try {
		ui->AttachWidget(this, m_type);
	}
	catch (...) {
		m_is_attaching = false;
		m_is_update_deferred = false;
		throw;
	}
	m_is_attaching = false;
	m_is_attached = true;
	const bool is_deferred = std::exchange(m_is_update_deferred, false);
	if (m_is_data_changed) {
		ui->SetWidgetData(this, m_data);
		m_is_data_changed = false;
		if (is_deferred) {
			RunUpdateHandler();
		}
	}
	else if (m_update_handler) {
		// Also without data: an attached element always hears of it once.
		m_update_handler(this, m_data);
	}
}

void Widget::OnTypeUnregistered() {
	if (m_is_attached && GetUI()) {
		GetUI()->DetachWidget(this, m_type);
	}
	m_is_attached = false;
}

void Widget::Show() {
	// A removed element is never attached again, so no type draws into it.
	if (IsVisible() || IsDestroyed()) {
		return;
	}
	Area::Show();
	if (m_type && !m_is_attached) {
		Attach();
	}
}

void Widget::Hide() {
	if (!IsVisible()) {
		return;
	}
	if (m_type && m_is_attached && GetUI()) {
		GetUI()->DetachWidget(this, m_type);
		m_is_attached = false;
	}
	Area::Hide();
}

void Widget::Clear() {
	m_resized_handler = nullptr;
	m_event_handlers.clear();
	m_global_handlers.clear();
	RemoveGlobalEventHandler(m_global_handle);
	GetGeometry()->AsRectangle()->ClearActors();
	ClearActors();
	m_actor_ids.clear();
	for (auto& it : m_textures) {
		delete it.second;
	}
	m_textures.clear();
}

types::texture::Texture* Widget::GetTexture(uint64_t id) const {
	return m_textures.at(id);
}

void Widget::AddTexture(types::texture::Texture* texture, uint64_t id) {
	m_textures.emplace(id, texture);
}

void Widget::AddActor(scene::actor::Actor* actor, uint64_t id) {
	m_actor_ids.emplace(id, actor);
	Object::AddActor(actor);
}

void Widget::SetUpdateHandler(const update_handler_t& handler) {
	if (!m_update_handler) {
		m_update_handler = handler;
	}
	if (m_is_attaching) {
		m_is_update_deferred = true;
	}
	else if (m_type) {
		RunUpdateHandler();
	}
}

void Widget::SetRemoveHandler(const remove_handler_t& handler) {
	m_remove_handler = handler;
}

void Widget::SetResizedHandler(const resized_handler_t& handler) {
	m_resized_handler = handler;
}

std::map<std::string, osk::Value*> Widget::GetData() const {
	if (!m_data) {
		throw std::runtime_error("widget has no data");
	}
	return m_data->GetProperties();
}

void Widget::SetEventHandler(input::event_type_t type, const event_handler_t& handler) {
	m_event_handlers[type] = handler;
	AddEventType(type);
}

void Widget::SetGlobalEventHandler(input::event_type_t type, const event_handler_t& handler) {
	m_global_handlers[type] = handler;
	auto* ui = GetUI();
	if (m_global_handle || !ui) {
		return;
	}
	m_global_handle = ui->AddGlobalEventHandler(
		UI::GEH_BEFORE, [this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
							const input::Event& event) {
			const auto it = m_global_handlers.find(event.type);
			if (it == m_global_handlers.end()) {
				return false;
			}
			// A copy: the handler may clear the element.
			const auto handler = it->second;
			return handler(event);
		});
}

bool Widget::ProcessEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	const auto it = m_event_handlers.find(event.type);
	if (it != m_event_handlers.end()) {
		const auto handler = it->second;
		if (handler(event)) {
			return true;
		}
	}
	return Area::ProcessEvent(space, ctx, si, ep, event);
}

void Widget::Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (IsDestroyed()) {
		return;
	}
	RemoveGlobalEventHandler(m_global_handle);
	// Last, once the removal's own handlers have run (which may still give
	// the element data), and also when one of them failed.
	const auto removed = [this]() {
		if (m_remove_handler) {
			const auto handler = m_remove_handler;
			handler(this);
		}
	};
	try {
		Area::Destroy(space, ctx, si, ep);
	}
	catch (...) {
		removed();
		throw;
	}
	removed();
}

}  // namespace dom
}  // namespace ui
