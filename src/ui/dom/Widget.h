#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "ui/WidgetConfig.h"
#include "ui/dom/Area.h"

namespace scene {
namespace actor {
class Actor;
}
}  // namespace scene
namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace ui {
namespace dom {

// An area whose content native code draws (the minimap, the previews): a
// script names a registered widget type ("type") and a data object
// ("data"); while shown and typed the element is attached to its type, whose
// callbacks fill it with textures, actors and event handlers.
class Widget : public Area {
	TORVIN_CLASS(Area, "Widget")

public:
	typedef std::function<bool(const input::Event& event)> event_handler_t;
	typedef std::function<void(Widget* widget, osk::value::Object* data)> update_handler_t;
	typedef std::function<void(Widget* widget)> remove_handler_t;
	typedef std::function<void()> resized_handler_t;

	Widget(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties);
	~Widget() override;

	bool ProcessEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event) override;
	void Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// Attaches a typed element; a type no longer registered is a script error.
	void Show() override;
	void Hide() override;

	// Drops the native content: event handlers, the global handler, the
	// meshes the node places, every actor and texture. The update and remove
	// handlers stay.
	virtual void Clear();
	// The registry drops the type: the element leaves it.
	void OnTypeUnregistered();

	// std::out_of_range for an id never registered.
	types::texture::Texture* GetTexture(uint64_t id) const;
	// The element owns the texture from now on; an id in use keeps its
	// texture and this one is not taken.
	void AddTexture(types::texture::Texture* texture, uint64_t id);
	// The actor always joins the element's actors; an id in use keeps its
	// first actor under that id.
	void AddActor(scene::actor::Actor* actor, uint64_t id);
	// The first handler stays; it runs at once when type and data are set,
	// or, while the element is being attached, once the attachment is done.
	void SetUpdateHandler(const update_handler_t& handler);
	// The remove handler runs once the element's removal is done.
	void SetRemoveHandler(const remove_handler_t& handler);
	// Runs once the textures have followed a new size of the element, which
	// leaves them empty; Clear forgets it.
	void SetResizedHandler(const resized_handler_t& handler);
	// The element must have data.
	std::map<std::string, osk::Value*> GetData() const;
	void SetEventHandler(input::event_type_t type, const event_handler_t& handler);
	void SetGlobalEventHandler(input::event_type_t type, const event_handler_t& handler);

	widget_type_t GetType() const { return m_type; }
	bool IsAttached() const { return m_is_attached; }
	osk::value::Object* GetDataObject() const { return m_data; }

private:
	// Attaches to the current type, then hands over the data or runs the
	// update handler.
	void Attach();
	void RunUpdateHandler();

	widget_type_t m_type = 0;
	// The name the type was given by, to find it again when it is shown.
	std::string m_type_name;
	bool m_is_attached = false;
	osk::value::Object* m_data = nullptr;
	bool m_is_data_changed = false;
	// While the type's on_attach runs, and whether it asked for an update.
	bool m_is_attaching = false;
	bool m_is_update_deferred = false;
	std::unordered_map<uint64_t, types::texture::Texture*> m_textures;
	std::unordered_map<uint64_t, scene::actor::Actor*> m_actor_ids;
	update_handler_t m_update_handler;
	remove_handler_t m_remove_handler;
	resized_handler_t m_resized_handler;
	std::unordered_map<input::event_type_t, event_handler_t> m_event_handlers;
	std::unordered_map<input::event_type_t, event_handler_t> m_global_handlers;
	uint64_t m_global_handle = 0;
};

}  // namespace dom
}  // namespace ui
