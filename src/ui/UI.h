#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "osk/ExecutionPointer.h"
#include "osk/GCWrappable.h"
#include "osk/Types.h"
#include "common/Mutex.h"
#include "types/Vec2.h"
#include "ui/WidgetConfig.h"
#include "util/Clamper.h"

namespace input {
class Event;
}
namespace scene {
class Scene;
}

namespace ui {

class Class;
class Elements;
namespace dom {
class Object;
class Focusable;
class Root;
class Widget;
}  // namespace dom

// The root object of the interface, one per interface script engine. It owns
// the "UI" scene and the root element, routes every input event (global
// handlers, the fullscreen and focus keys, then the element tree), converts
// window pixels to renderer coordinates, follows window resizes, and keeps
// the style classes by name, the focus order, the popup slot, the per-frame
// callbacks of elements and the global event handlers. Main thread only,
// except the collector's walk over GetReachableObjects.
class UI : public osk::GCWrappable {
	TORVIN_CLASS(gc::Object, "UI")

public:
	typedef uint32_t global_event_handler_type_t;
	// Offered every input event before the elements.
	static constexpr global_event_handler_type_t GEH_BEFORE = 0;
	// Offered what nothing else handled.
	static constexpr global_event_handler_type_t GEH_AFTER = 1;
	// Returns true when it handled the event.
	typedef std::function<bool(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event)>
		global_event_handler_t;
	// The call context of script work the root object starts by itself.
	typedef std::function<void(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)>
		osk_work_t;

	struct mouse_position_t {
		int64_t x = 0;
		int64_t y = 0;
	};

	// Needs the engine's graphics and input modules. Runs inside an
	// accumulation of the space on its owner thread. The element tree is the
	// real one unless a test gives its own; with none the root object has no
	// root element (see Elements).
	UI(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer ep,
	   Elements* elements = DefaultElements());
	static Elements* DefaultElements();
	~UI() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	// Runs every per-frame callback once; once per main-thread iteration.
	void Iterate();
	// Takes over the current viewport size and tells scripts ("resize").
	void Resize();
	// Drops the root object's script handlers, clears (or creates) the root
	// element and forgets every style class. Focus, popup, per-frame
	// callbacks and global handlers stay.
	void Clear(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// Destroys the root element and stops receiving input, resizes and
	// frames; the root object stays usable for its tables until it is deleted.
	void Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// Runs f with a fresh call context inside an accumulation of the space:
	// at once on the space's thread, else queued with a copy of f, the root
	// (this object when none is given) kept from collection until it runs.
	void WithOSK(const osk_work_t& f, gc::Object* root = nullptr);

	dom::Root* GetRoot() const { return m_root; }
	scene::Scene* GetScene() const { return m_scene; }
	gc::Space* GetGCSpace() const { return m_space; }
	const mouse_position_t& GetLastMousePosition() const { return m_last_mouse_position; }

	// Null when no class of that name is registered.
	ui::Class* GetClass(const std::string& name) const;
	// The script interface files the classes it creates here; a name that is
	// taken keeps its class.
	void AddClass(const std::string& name, ui::Class* cls);

	float ClampX(float x) const { return m_clamp_x.Clamp(x); }
	float ClampY(float y) const { return m_clamp_y.Clamp(y); }
	types::Vec2<float> ClampXY(const types::Vec2<float>& xy) const { return { ClampX(xy.x), ClampY(xy.y) }; }

	// An element that has a callback keeps it.
	void AddIterativeObject(dom::Object* object, const std::function<void()>& callback);
	void RemoveIterativeObject(dom::Object* object);

	void AddFocusable(dom::Focusable* element);
	// An element that was never added is ignored.
	void RemoveFocusable(dom::Focusable* element);
	// The element need not be in the focus order.
	void Focus(dom::Focusable* element);
	void FocusNext();
	dom::Focusable* GetFocused() const { return m_focused; }
	const std::vector<dom::Focusable*>& GetFocusOrder() const { return m_focusable; }

	// The close callback (may be empty) runs when the element leaves the slot.
	void SetPopup(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		dom::Object* popup, const std::function<void()>& on_close);
	// Nothing unless the element holds the slot.
	void RemovePopup(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		dom::Object* popup);
	dom::Object* GetPopup() const { return m_popup; }

	// Ids count up from 1 and are never reused.
	uint64_t AddGlobalEventHandler(global_event_handler_type_t type, const global_event_handler_t& handler);
	// An id that is not registered throws std::out_of_range.
	void RemoveGlobalEventHandler(uint64_t id);
	// Offers the event to the handlers of the type in order of registration,
	// until one returns true. A handler removed meanwhile is not called.
	bool TriggerGlobalEventHandlers(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event, global_event_handler_type_t type);

	// Native widget types. A type or a name registered again keeps its first
	// entry.
	void RegisterWidget(widget_type_t type, const widget_config_t& config);
	// Its attached elements are detached first (its on_detach runs); an
	// unknown type changes nothing.
	void UnregisterWidget(widget_type_t type);
	bool IsWidgetTypeRegistered(widget_type_t type) const {
		return m_widget_configs.find(type) != m_widget_configs.end();
	}
	// An unknown name is an "OSKGameError" script error that lists the names.
	widget_type_t GetWidgetTypeByName(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name) const;
	// Unexpected or mistyped entries are reported before missing ones.
	void ValidateWidgetData(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		widget_type_t type, osk::value::Object* data) const;
	// Throws std::out_of_range for a type that is not registered, changing
	// nothing. Callbacks run under the registry lock and must not attach,
	// detach, set data or update.
	void AttachWidget(dom::Widget* widget, widget_type_t type);
	// An element that is not attached is only cleared.
	void DetachWidget(dom::Widget* widget, widget_type_t type);
	// Nothing for an element that is not attached.
	void SetWidgetData(dom::Widget* widget, osk::value::Object* data);
	// Runs f for every attached element of the type that has a size.
	void UpdateWidgets(widget_type_t type, const std::function<void(dom::Widget*)>& f);

	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	// The input module's entry: routes one event, true when it was handled.
	bool ProcessEvent(const osk::si_t& si, const input::Event& event);
	bool RouteEvent(const osk::si_t& si, osk::ExecutionPointer& ep, const input::Event& event);
	void FocusAt(size_t position);
	// Takes the focus from the focused element; true when a handler that ran
	// meanwhile gave it to another.
	bool Defocus();
	// The pick with nothing focused: position 1 of two or more, else the only one.
	void FocusFirst();
	// Unregisters from the input and graphics modules; may run twice.
	void Detach();
	// Empties the slot: the close callback, then out of the root, hidden.
	void ClosePopup(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	gc::Space* const m_space;
	osk::context::Context* const m_ctx;
	Elements* const m_elements;
	dom::Root* m_root = nullptr;

	util::Clamper<float> m_clamp_x;
	util::Clamper<float> m_clamp_y;
	mouse_position_t m_last_mouse_position;

	std::unordered_map<std::string, ui::Class*> m_classes;

	// Kept in a list beside the index, so a walk sees the order of insertion
	// and never loses its place when callbacks come and go meanwhile.
	struct iterative_t {
		dom::Object* object;
		// Shared, so a running callback outlives its entry when the list
		// grows (and moves) while it runs.
		std::shared_ptr<const std::function<void()>> callback;
		bool is_removed;
	};
	std::vector<iterative_t> m_iterative;
	std::unordered_map<dom::Object*, size_t> m_iterative_index;
	size_t m_iterating = 0;
	void CompactIterative();

	std::vector<dom::Focusable*> m_focusable;
	std::unordered_map<dom::Focusable*, size_t> m_focusable_index;
	dom::Focusable* m_focused = nullptr;

	dom::Object* m_popup = nullptr;
	std::function<void()> m_popup_on_close;

	struct global_event_handler_entry_t {
		global_event_handler_type_t type;
		// Shared, so a handler that removes itself finishes its run.
		std::shared_ptr<const global_event_handler_t> handler;
	};
	uint64_t m_next_global_event_handler_id = 1;
	std::map<uint64_t, global_event_handler_entry_t> m_global_event_handlers;
	std::unordered_map<global_event_handler_type_t, std::set<uint64_t>> m_global_event_handler_ids;

	struct attachment_t {
		const widget_config_t* config;
		osk::value::Object* data;
	};
	// Guards the attached elements and their types: the collector walks them.
	mutable common::Mutex m_widgets_mutex;
	std::unordered_map<widget_type_t, std::unordered_map<dom::Widget*, attachment_t>> m_attached_widgets;
	std::unordered_map<dom::Widget*, widget_type_t> m_widget_types;
	std::unordered_map<widget_type_t, widget_config_t> m_widget_configs;
	// Sorted, so the list of known names reads the same every time.
	std::map<std::string, widget_type_t> m_widget_types_by_name;

	scene::Scene* m_scene = nullptr;
};

}  // namespace ui
