/*
 * Runs the root object of the user interface: it ties the element tree to the window, the input
 * and scripts, and keeps the focus order, the popup slot, the style classes, the widget types and
 * the per-frame callbacks. Construction hooks into graphics and input and creates the root element
 * through Clear; afterwards events come in by ProcessEvent, frames by Iterate and size changes by
 * Resize, with their work run through the space. Handlers may change the state they are called
 * from, so much of the code settles its own fields before calling out and looks at them again
 * afterwards.
 */
#include "ui/UI.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/Engine.h"
#include "gc/Reachable.h"
#include "gc/Space.h"
#include "graphics/Graphics.h"
#include "input/Event.h"
#include "input/Input.h"
#include "osk/Bindings.h"
#include "osk/Exception.h"
#include "osk/value/Bool.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "ui/Class.h"
#include "ui/dom/Method.h"
#include "ui/dom/Root.h"
#include "ui/dom/Widget.h"
#include "osk/ErrorClass.h"
#include "osk/value/Object.h"
#include "scene/Scene.h"
#include "ui/ElementTree.h"

namespace ui {

namespace {

const std::string UI_WRAP_CLASS = "UI";
const std::string EVENT_RESIZE = "resize";

// Throws where GetInput returns null: the root object cannot work without a viewport size, while
// without an input module it merely gets no events.
graphics::Graphics* GetGraphics() {
	auto* graphics = g_engine ? g_engine->GetGraphics() : nullptr;
	if (!graphics) {
		throw std::runtime_error("UI needs a graphics module");
	}
	return graphics;
}

input::Input* GetInput() {
	return g_engine ? g_engine->GetInput() : nullptr;
}

}  // namespace

Elements* UI::DefaultElements() {
	return ElementTree::Get();
}

UI::UI(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer ep,
	   Elements* elements)
	: osk::GCWrappable(space)
	, m_space(space)
	, m_ctx(ctx)
	, m_elements(elements) {
	auto* graphics = GetGraphics();

	m_scene = new scene::Scene("UI", scene::SCENE_TYPE_UI);

	m_clamp_x.SetDstRange(-1.0f, 1.0f);
	m_clamp_x.SetOverflow(true);
	m_clamp_y.SetDstRange(-1.0f, 1.0f);
	m_clamp_y.SetInverse(true);
	m_clamp_y.SetOverflow(true);

	graphics->AddOnWindowResizeHandler(this, [this](float) {
		Resize();
	});
	graphics->AddScene(m_scene);

	// Queued when made off the space's thread: it keeps its own copies.
	m_space->Accumulate(this, [this, si, ep]() mutable {
		Clear(m_space, m_ctx, si, ep);
	});

	// Comes after the Clear above, which creates the root element: the other way round, the first
	// size would find no root to apply to.
	Resize();

	auto* input = GetInput();
	if (input) {
		input->AddHandler(this, [this, si](const input::Event& event) {
			return ProcessEvent(si, event);
		});
	}
}

UI::~UI() {
	Detach();
	delete m_scene;
}

void UI::Detach() {
	auto* input = GetInput();
	if (input) {
		input->RemoveHandler(this);
	}
	// Not GetGraphics(), which throws: this also runs from the destructor, where an escaping
	// exception ends the program. After a Destroy it runs a second time, so removing what is
	// already removed must be harmless.
	auto* graphics = g_engine ? g_engine->GetGraphics() : nullptr;
	if (graphics) {
		graphics->RemoveScene(m_scene);
		graphics->RemoveOnWindowResizeHandler(this);
	}
}

osk::Value* UI::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	typedef std::function<osk::Value*(
		gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, const std::vector<osk::Value*>&)>
		f_t;
	const auto method = [this, space, ctx](f_t f) {
		return new dom::Method(space, ctx, this, std::move(f));
	};
	osk::value::Object::properties_t members;
	members.emplace(
		"on", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
			osk::ExpectArgs(arguments, 2, ctx, si, ep);
			const auto* event =
				static_cast<osk::value::String*>(osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep));
			auto* handler = static_cast<osk::value::Callable*>(
				osk::ExpectArgType(arguments, 1, osk::Value::T_CALLABLE, ctx, si, ep));
			return new osk::value::Int(space, On(space, ctx, si, ep, event->Text(), handler));
		}));
	members.emplace(
		"off", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
			osk::ExpectArgsRange(arguments, 1, 2, ctx, si, ep);
			const auto* event =
				static_cast<osk::value::String*>(osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep));
			uint16_t id = 0;
			if (arguments.size() == 2) {
				id = static_cast<uint16_t>(
					static_cast<osk::value::Int*>(osk::ExpectArgType(arguments, 1, osk::Value::T_INT, ctx, si, ep))
						->value);
			}
			Off(space, ctx, si, ep, event->Text(), id);
			return new osk::value::Undefined(space);
		}));
	members.emplace(
		"trigger", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								 osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
			osk::ExpectArgsRange(arguments, 1, 2, ctx, si, ep);
			const auto* event =
				static_cast<osk::value::String*>(osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep));
			const osk::value::Object* data = nullptr;
			if (arguments.size() == 2) {
				data = static_cast<osk::value::Object*>(
					osk::ExpectArgType(arguments, 1, osk::Value::T_OBJECT, ctx, si, ep));
			}
			return Trigger(
				space, ctx, si, ep, event->Text(),
				[data](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					   std::map<std::string, osk::Value*>& args) {
					if (data) {
						args = data->GetProperties();
					}
				});
		}));
	if (m_root) {
		if (auto* root = m_elements->WrapRoot(m_root, space, ctx, si, ep)) {
			members.emplace("root", root);
		}
	}
	members.emplace(
		"get_width", method([](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
			osk::ExpectArgs(arguments, 0, ctx, si, ep);
			return new osk::value::Int(space, GetGraphics()->GetViewportWidth());
		}));
	members.emplace(
		"get_height", method([](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
			osk::ExpectArgs(arguments, 0, ctx, si, ep);
			return new osk::value::Int(space, GetGraphics()->GetViewportHeight());
		}));
	members.emplace(
		"class", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
			osk::ExpectArgsRange(arguments, 1, 3, ctx, si, ep);
			const auto& name =
				static_cast<osk::value::String*>(osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep))
					->Text();
			// The name decides: for an unused one a class is made, for a known one a new script
			// object is returned, and that only when no further argument came. So class("a",
			// {...}) followed by class("a") works, while the same two calls the other way round
			// end in the error.
			auto* cls = GetClass(name);
			if (cls) {
				if (arguments.size() > 1) {
					throw osk::Exception(
						"",
						"Class '" + name +
							"' already exists. Use .set() instead of constructor to update properties of existing "
							"classes.",
						ctx, si, ep);
				}
				return cls->Wrap(space, ctx, si, ep);
			}
			Log("Creating UI class: " + name);
			cls = new ui::Class(m_space, this, name, true);
			m_classes.emplace(name, cls);
			if (arguments.size() == 2) {
				// Two arguments can mean a parent or the values: a string names the parent to
				// extend, anything else must be an object or ExpectArgType throws.
				const auto* second = arguments[1] ? arguments[1]->Deref() : nullptr;
				if (second && second->type == osk::Value::T_STRING) {
					cls->Extend(space, ctx, si, ep, static_cast<const osk::value::String*>(second)->Text());
				}
				else {
					auto* object = static_cast<osk::value::Object*>(
						osk::ExpectArgType(arguments, 1, osk::Value::T_OBJECT, ctx, si, ep));
					// A copy, so changes made to the script's object while the values are applied
					// do not disturb the walk over them.
					const auto properties = object->GetProperties();
					cls->SetProperties(space, ctx, si, ep, properties);
				}
			}
			else if (arguments.size() == 3) {
				const auto& parent = static_cast<osk::value::String*>(
										 osk::ExpectArgType(arguments, 1, osk::Value::T_STRING, ctx, si, ep))
										 ->Text();
				auto* object = static_cast<osk::value::Object*>(
					osk::ExpectArgType(arguments, 2, osk::Value::T_OBJECT, ctx, si, ep));
				cls->Extend(space, ctx, si, ep, parent);
				const auto properties = object->GetProperties();
				cls->SetProperties(space, ctx, si, ep, properties);
			}
			return cls->Wrap(space, ctx, si, ep);
		}));
	members.emplace(
		"error", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
			osk::ExpectArgs(arguments, 2, ctx, si, ep);
			const auto& message =
				static_cast<osk::value::String*>(osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep))
					->Text();
			auto* callback = static_cast<osk::value::Callable*>(
				osk::ExpectArgType(arguments, 1, osk::Value::T_CALLABLE, ctx, si, ep));
			// Must come before Trigger: a handler may call on_close at once, and that runs the
			// callback only if it is persisted.
			Persist(callback);
			Trigger(
				space, ctx, si, ep, "error",
				[this, &message, callback](
					gc::Space* space, osk::context::Context* ctx, const osk::si_t&, osk::ExecutionPointer&,
					std::map<std::string, osk::Value*>& args) {
					args.emplace("error", new osk::value::String(space, message));
					args.emplace(
						"on_close",
						new dom::Method(
							space, ctx, this,
							[this, callback](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
											 osk::ExecutionPointer& ep, const std::vector<osk::Value*>&) {
								// Runs the callback once, while the root object still keeps it.
								if (IsPersisted(callback)) {
									// Released before the run, so a callback that calls on_close
									// again finds itself gone and does not run twice.
									Unpersist(callback);
									callback->Run(space, ctx, si, ep, {});
								}
								return new osk::value::Bool(space, true);
							}));
				});
			return new osk::value::Undefined(space);
		}));
	return new osk::value::Object(space, ctx, si, ep, std::move(members), UI_WRAP_CLASS, this);
}

void UI::Iterate() {
	// Work of the space: the collector, on its own thread, deletes removed
	// elements whose geometry their parents still list, and the steps lay
	// that geometry out (a text field's blink up to the root).
	m_space->Accumulate(this, [this]() {
		// Callbacks added meanwhile wait for the next frame; removed ones stay
		// in the list, marked, until no walk runs, so none moves under a
		// running one.
		const size_t count = m_iterative.size();
		m_iterating++;
		// Lowers the counter even when a callback throws. A counter and not a flag, because a
		// callback may reach Iterate again: only the outermost walk may compact, as an inner one
		// would move entries under the outer.
		struct Done {
			UI* ui;
			~Done() {
				if (--ui->m_iterating == 0) {
					ui->CompactIterative();
				}
			}
		} done{ this };
		for (size_t i = 0; i < count; i++) {
			if (m_iterative[i].is_removed) {
				continue;
			}
			// Held by value: a callback that adds another entry may move the
			// list under it.
			const auto callback = m_iterative[i].callback;
			(*callback)();
		}
	});
}

// The clamps change at once, but the tree and the handlers only when the space runs the work, so
// the size is read now and copied into it. The root is resized before the event is triggered, so
// handlers find it at the new size.
void UI::Resize() {
	auto* graphics = GetGraphics();
	const uint16_t width = graphics->GetViewportWidth();
	const uint16_t height = graphics->GetViewportHeight();
	m_clamp_x.SetSrcRange(0.0f, static_cast<float>(width));
	m_clamp_y.SetSrcRange(0.0f, static_cast<float>(height));
	WithOSK([this, width, height](
				gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		// The whole tree is laid out anew: as the steps of Iterate, work of
		// the space.
		if (m_root) {
			m_elements->ResizeRoot(m_root, width, height);
		}
		Trigger(
			space, ctx, si, ep, EVENT_RESIZE,
			[width, height](
				gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				std::map<std::string, osk::Value*>& args) {
				args.emplace("width", new osk::value::Int(space, width));
				args.emplace("height", new osk::value::Int(space, height));
			});
	});
}

// The constructor's run finds no root and creates one; later runs keep the root and empty it.
// Handlers are dropped before the tree is touched.
void UI::Clear(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	ClearHandlers();
	if (m_root) {
		m_elements->ClearRoot(m_root, space, ctx, si, ep);
	}
	else if (m_elements) {
		m_root = m_elements->CreateRoot(space, ctx, si, ep, this);
	}
	Log("Clearing UI classes");
	m_classes.clear();
}

void UI::Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (m_root) {
		// Forgotten first, so nothing routes into a tree that is going, and a
		// second Destroy does not destroy it again.
		auto* root = m_root;
		m_root = nullptr;
		m_elements->DestroyRoot(root, space, ctx, si, ep);
	}
	// The collector may delete this object later on its own thread, where
	// neither the input module's handlers nor the renderer's scenes may be
	// touched; so both let go of it here, on the main thread.
	Detach();
}

// Gives work that no script call started an empty call location and a fresh execution pointer. The
// function is captured by value because off the space's thread the work runs after this returns.
void UI::WithOSK(const osk_work_t& f, gc::Object* root) {
	m_space->Accumulate(root ? root : this, [this, f]() {
		const osk::si_t si = {};
		osk::ExecutionPointer ep;
		f(m_space, m_ctx, si, ep);
	});
}

ui::Class* UI::GetClass(const std::string& name) const {
	const auto it = m_classes.find(name);
	return it == m_classes.end() ? nullptr : it->second;
}

void UI::AddClass(const std::string& name, ui::Class* cls) {
	m_classes.emplace(name, cls);
}

// A second add of the same object is ignored and its first callback stays. After a removal during
// a walk it may be added again: with A and B listed, removing and adding A gives A marked, B, A,
// and the index points to position 2.
void UI::AddIterativeObject(dom::Object* object, const std::function<void()>& callback) {
	if (m_iterative_index.find(object) != m_iterative_index.end()) {
		return;
	}
	m_iterative_index.emplace(object, m_iterative.size());
	m_iterative.push_back({ object, std::make_shared<const std::function<void()>>(callback), false });
}

void UI::RemoveIterativeObject(dom::Object* object) {
	const auto it = m_iterative_index.find(object);
	if (it == m_iterative_index.end()) {
		return;
	}
	m_iterative[it->second].is_removed = true;
	m_iterative_index.erase(it);
	// Once the removed are as many as the others: a list's items that go
	// one by one would each move all the rest.
	if (m_iterating == 0 && m_iterative.size() >= 2 * m_iterative_index.size()) {
		// With four entries the first removal leaves 4 against 2 * 3 and nothing moves; the second
		// gives 4 against 2 * 2 and compacts to two.
		CompactIterative();
	}
}

// Slides the live entries forward in their order and repairs their index. For A, B marked, C: A
// stays at 0, C moves from 2 to 1 and its index becomes 1, then the list is cut to 2. Equal sizes
// mean nothing is marked, since the index holds exactly the live entries.
void UI::CompactIterative() {
	if (m_iterative.size() == m_iterative_index.size()) {
		return;
	}
	size_t kept = 0;
	for (size_t i = 0; i < m_iterative.size(); i++) {
		if (m_iterative[i].is_removed) {
			continue;
		}
		if (kept != i) {
			m_iterative[kept] = std::move(m_iterative[i]);
			m_iterative_index[m_iterative[kept].object] = kept;
		}
		kept++;
	}
	m_iterative.resize(kept);
}

void UI::AddFocusable(dom::Focusable* element) {
	if (m_focusable_index.find(element) != m_focusable_index.end()) {
		return;
	}
	m_focusable_index.emplace(element, m_focusable.size());
	m_focusable.push_back(element);
	if (!m_focused) {
		m_focused = element;
		if (m_elements) {
			m_elements->Focus(element);
		}
	}
}

void UI::RemoveFocusable(dom::Focusable* element) {
	const auto it = m_focusable_index.find(element);
	if (it == m_focusable_index.end()) {
		return;
	}
	// Saved before the erase, which invalidates the iterator. What lies behind the gap moves up by
	// one: from A, B, C without A, B becomes 0 and C becomes 1. Order and index agree again before
	// Defocus runs handlers that may use them.
	const size_t position = it->second;
	m_focusable_index.erase(it);
	m_focusable.erase(m_focusable.begin() + static_cast<ptrdiff_t>(position));
	for (size_t i = position; i < m_focusable.size(); i++) {
		m_focusable_index[m_focusable[i]] = i;
	}
	if (m_focused == element) {
		// A focus that the handlers of the defocus give stands.
		if (Defocus()) {
			return;
		}
		FocusFirst();
	}
}

bool UI::Defocus() {
	auto* focused = m_focused;
	// Cleared first: the handlers that run may remove the element, change
	// the order or focus another one, and none of that defocuses it again.
	m_focused = nullptr;
	if (focused && m_elements) {
		m_elements->Defocus(focused);
	}
	return m_focused != nullptr;
}

// Prefers the second element and takes the first only when it is alone, as FocusNext does when
// nothing had the focus. With an empty order the focus stays empty.
void UI::FocusFirst() {
	if (m_focusable.size() >= 2) {
		FocusAt(1);
	}
	else if (m_focusable.size() == 1) {
		FocusAt(0);
	}
}

void UI::Focus(dom::Focusable* element) {
	// Recorded before Defocus runs handlers, to tell an element that was taken out just now from
	// one that was never in the order; the latter still gets the focus.
	const bool was_in_order = m_focusable_index.find(element) != m_focusable_index.end();
	if (Defocus()) {
		return;
	}
	// An element that the handlers took out of the order (a removed input)
	// gets no focus: the order's usual one does.
	if (was_in_order && m_focusable_index.find(element) == m_focusable_index.end()) {
		FocusFirst();
		return;
	}
	m_focused = element;
	if (m_elements) {
		m_elements->Focus(element);
	}
}

void UI::FocusNext() {
	if (m_focusable.empty()) {
		return;
	}
	auto* focused = m_focused;
	std::optional<size_t> position;
	if (focused) {
		const auto it = m_focusable_index.find(focused);
		if (it != m_focusable_index.end()) {
			position = it->second;
		}
	}
	if (Defocus()) {
		return;
	}
	// The order as the handlers left it: the element after the one that lost
	// the focus, or the one that took its place when it left.
	const size_t count = m_focusable.size();
	if (count == 0) {
		return;
	}
	size_t next = 1;
	if (position) {
		// The old element serves only as a key here and is not dereferenced, so it may be gone.
		// With A, B, C and the focus on B, C is next; if B left meanwhile, the order is A, C and
		// B's old position 1 again gives C. From C, position 3 is past the end and wraps to A.
		const auto it = m_focusable_index.find(focused);
		next = it != m_focusable_index.end() ? it->second + 1 : *position;
	}
	FocusAt(next < count ? next : 0);
}

// The position must be below the size, as it is not checked, and the old focus must already be
// cleared, since nothing is defocused here.
void UI::FocusAt(size_t position) {
	m_focused = m_focusable[position];
	if (m_elements) {
		m_elements->Focus(m_focused);
	}
}

void UI::SetPopup(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	dom::Object* popup, const std::function<void()>& on_close) {
	if (popup == m_popup) {
		return;
	}
	if (m_popup) {
		ClosePopup(space, ctx, si, ep);
	}
	m_popup = popup;
	m_popup_on_close = on_close;
	if (m_elements) {
		m_elements->Show(popup);
		if (m_root) {
			m_elements->AddChild(m_root, space, ctx, si, ep, popup);
		}
	}
}

void UI::RemovePopup(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	dom::Object* popup) {
	if (!popup || popup != m_popup) {
		return;
	}
	ClosePopup(space, ctx, si, ep);
}

void UI::ClosePopup(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	auto* popup = m_popup;
	// Taken out first: a callback that closes the popup itself must not run
	// again, nor may the element leave the root twice.
	const std::function<void()> on_close = std::move(m_popup_on_close);
	// A moved-from function is in an unspecified state, so it is emptied explicitly; a nested
	// ClosePopup then finds no callback.
	m_popup_on_close = nullptr;
	if (on_close) {
		on_close();
		// If the callback called RemovePopup, the nested close has already hidden the element and
		// set m_popup to null; if it put up another popup, the slot holds that one. In both cases
		// the work here is done.
		if (m_popup != popup) {
			return;
		}
	}
	m_popup = nullptr;
	if (m_elements) {
		if (m_root) {
			m_elements->RemoveChild(m_root, space, ctx, si, ep, popup);
		}
		m_elements->Hide(popup);
	}
}

// Ids only grow and are not reused, so the ordered set of a type's ids is also the order of
// registration. The entry and the id set must change together, as the walk looks up each id with
// at().
uint64_t UI::AddGlobalEventHandler(global_event_handler_type_t type, const global_event_handler_t& handler) {
	const uint64_t id = m_next_global_event_handler_id++;
	m_global_event_handlers.emplace(
		id, global_event_handler_entry_t{ type, std::make_shared<const global_event_handler_t>(handler) });
	m_global_event_handler_ids[type].insert(id);
	return id;
}

void UI::RemoveGlobalEventHandler(uint64_t id) {
	// An unknown id makes at() throw. The reference points into the map, so the entry itself is
	// erased last, after its type has been read.
	const auto& entry = m_global_event_handlers.at(id);
	const auto it = m_global_event_handler_ids.find(entry.type);
	if (it != m_global_event_handler_ids.end()) {
		it->second.erase(id);
		if (it->second.empty()) {
			m_global_event_handler_ids.erase(it);
		}
	}
	m_global_event_handlers.erase(id);
}

bool UI::TriggerGlobalEventHandlers(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event, global_event_handler_type_t type) {
	// Walked by id rather than over the set, which handlers may change: each
	// step looks up the next id still registered, so a handler removed
	// meanwhile never runs, and one added meanwhile waits for the next event.
	const uint64_t end = m_next_global_event_handler_id;
	uint64_t next = 0;
	while (true) {
		const auto ids = m_global_event_handler_ids.find(type);
		if (ids == m_global_event_handler_ids.end()) {
			return false;
		}
		// With ids 3, 5 and 8 and 9 as the end, a handler 3 that removes 5 leads to
		// lower_bound(4), which finds 8. The set is looked up anew in each step because the
		// removal of its last id erases it.
		const auto it = ids->second.lower_bound(next);
		if (it == ids->second.end() || *it >= end) {
			return false;
		}
		const uint64_t id = *it;
		next = id + 1;
		// Held while it runs, so it may remove itself.
		const auto handler = m_global_event_handlers.at(id).handler;
		if ((*handler)(space, ctx, si, ep, event)) {
			return true;
		}
	}
}

bool UI::ProcessEvent(const osk::si_t& si, const input::Event& event) {
	if (!m_space->IsOwnerThread()) {
		// Queued, it runs after this call has returned: it keeps its own
		// copies, and the event counts as not handled here.
		m_space->Accumulate(this, [this, si, event]() {
			osk::ExecutionPointer ep;
			RouteEvent(si, ep, event);
		});
		return false;
	}
	// Run at once, on the space's thread.
	struct routing_t {
		const osk::si_t& si;
		const input::Event& event;
		osk::ExecutionPointer ep;
		bool is_handled;
	} routing{ si, event, {}, false };
	// Two pointers fit the function's own storage, so an event allocates nothing.
	m_space->Accumulate(this, [this, &routing]() {
		routing.is_handled = RouteEvent(routing.si, routing.ep, routing.event);
	});
	return routing.is_handled;
}

bool UI::RouteEvent(const osk::si_t& si, osk::ExecutionPointer& ep, const input::Event& event) {
	// Recorded before anything can take the event.
	if (event.type == input::EV_MOUSE_MOVE) {
		m_last_mouse_position = { event.data.mouse.x, event.data.mouse.y };
	}
	// Handlers of this kind run ahead of the built-in keys, so one that returns true can hold back
	// Alt+Enter or Tab. GEH_AFTER handlers see only what neither the keys nor the tree took.
	if (TriggerGlobalEventHandlers(m_space, m_ctx, si, ep, event, GEH_BEFORE)) {
		return true;
	}
	if (event.type == input::EV_KEY_DOWN) {
		const auto& key = event.data.key;
		// Alt is tested as a bit, so Enter with Alt and Shift also toggles. Tab needs no modifier
		// at all and a filled focus order; otherwise it goes on to the elements.
		if ((key.modifiers & input::KM_ALT) && key.code == input::K_ENTER) {
			GetGraphics()->ToggleFullscreen();
			return true;
		}
		if (key.modifiers == input::KM_NONE && key.code == input::K_TAB && !m_focusable.empty()) {
			FocusNext();
			return true;
		}
	}
	if (m_root && m_elements->ProcessEvent(m_root, m_space, m_ctx, si, ep, event)) {
		return true;
	}
	return TriggerGlobalEventHandlers(m_space, m_ctx, si, ep, event, GEH_AFTER);
}

void UI::RegisterWidget(widget_type_t type, const widget_config_t& config) {
	m_widget_configs.emplace(type, config);
	m_widget_types_by_name.emplace(config.name, type);
}

void UI::UnregisterWidget(widget_type_t type) {
	if (m_widget_configs.find(type) == m_widget_configs.end()) {
		return;
	}
	// Detached while the description they point to still exists.
	std::vector<dom::Widget*> attached;
	{
		// The widgets are copied out under the lock and told after its release, so that one which
		// comes back into DetachWidget can take the mutex and erase its entry without upsetting a
		// walk.
		std::lock_guard guard(m_widgets_mutex);
		const auto widgets = m_attached_widgets.find(type);
		if (widgets != m_attached_widgets.end()) {
			for (const auto& it : widgets->second) {
				attached.push_back(it.first);
			}
		}
	}
	for (auto* widget : attached) {
		widget->OnTypeUnregistered();
	}
	const auto it = m_widget_configs.find(type);
	// The name is read from the description, so the entry by name goes before the description
	// does.
	m_widget_types_by_name.erase(it->second.name);
	m_widget_configs.erase(it);
}

widget_type_t UI::GetWidgetTypeByName(
	gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name) const {
	const auto it = m_widget_types_by_name.find(name);
	if (it != m_widget_types_by_name.end()) {
		return it->second;
	}
	std::string message = "Unknown widget type: " + name + " . Available types:";
	for (const auto& known : m_widget_types_by_name) {
		message += " " + known.first;
	}
	throw osk::Exception(osk::EC_GAME, message, ctx, si, ep);
}

void UI::ValidateWidgetData(
	gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, widget_type_t type,
	osk::value::Object* data) const {
	// Throws, so the checks below end at the first failure: after the test for null, data is used
	// without another one.
	const auto fail = [&](const std::string& reason) {
		throw osk::Exception("", reason, ctx, si, ep);
	};
	const auto config = m_widget_configs.find(type);
	if (config == m_widget_configs.end()) {
		if (data && !data->GetProperties().empty()) {
			fail("Unexpected widget data");
		}
		return;
	}
	if (!data) {
		fail("Widget data missing");
	}
	const auto& expected = config->second.data;
	for (const auto& [name, value] : data->GetProperties()) {
		const auto entry = expected.find(name);
		if (entry == expected.end()) {
			fail("Unexpected widget data: " + name);
		}
		// A null value counts as Undefined and fails even for an optional entry; such an entry has
		// to be left out instead.
		if (!value || value->type != entry->second.type) {
			fail(
				"Widget data " + name + " is expected to be " + osk::Value::GetTypeStringStatic(entry->second.type) +
				", got " + (value ? value->GetTypeString() : std::string("Undefined")));
		}
		if (value->type == osk::Value::T_OBJECT) {
			const auto& object_class = static_cast<const osk::value::Object*>(value)->GetObjectClass();
			if (object_class != entry->second.class_name) {
				fail(
					"Widget data " + name + " is expected to be of class " + entry->second.class_name + ", got " +
					object_class);
			}
		}
	}
	for (const auto& [name, entry] : expected) {
		if (entry.required && data->GetProperties().find(name) == data->GetProperties().end()) {
			fail("Widget data missing: " + name);
		}
	}
}

void UI::AttachWidget(dom::Widget* widget, widget_type_t type) {
	// An unregistered type makes at() throw. The address kept in the record must stay valid while
	// the widget is attached, which is why UnregisterWidget tells the widgets before it erases the
	// description.
	const auto& config = m_widget_configs.at(type);
	std::lock_guard guard(m_widgets_mutex);
	auto& attached = m_attached_widgets[type];
	attached.emplace(widget, attachment_t{ &config, nullptr });
	m_widget_types.emplace(widget, type);
	if (config.on_attach) {
		config.on_attach(widget);
	}
}

void UI::DetachWidget(dom::Widget* widget, widget_type_t type) {
	std::lock_guard guard(m_widgets_mutex);
	const auto config = m_widget_configs.find(type);
	if (config != m_widget_configs.end() && config->second.on_detach) {
		config->second.on_detach(widget);
	}
	widget->Clear();
	// The type used for unfiling is the one recorded at attachment, not the argument, which only
	// picks the callback. For a widget that is not filed, the callback and Clear have still run.
	const auto filed = m_widget_types.find(widget);
	if (filed == m_widget_types.end()) {
		return;
	}
	const auto attached = m_attached_widgets.find(filed->second);
	if (attached != m_attached_widgets.end()) {
		attached->second.erase(widget);
		if (attached->second.empty()) {
			m_attached_widgets.erase(attached);
		}
	}
	m_widget_types.erase(filed);
}

// The record keeps the pointer so that the collector's walk reaches the data. A new value replaces
// the old one, and a widget that is not attached is ignored.
void UI::SetWidgetData(dom::Widget* widget, osk::value::Object* data) {
	std::lock_guard guard(m_widgets_mutex);
	const auto filed = m_widget_types.find(widget);
	if (filed == m_widget_types.end()) {
		return;
	}
	const auto attached = m_attached_widgets.find(filed->second);
	if (attached == m_attached_widgets.end()) {
		return;
	}
	const auto record = attached->second.find(widget);
	if (record != attached->second.end()) {
		record->second.data = data;
	}
}

void UI::UpdateWidgets(widget_type_t type, const std::function<void(dom::Widget*)>& f) {
	std::lock_guard guard(m_widgets_mutex);
	const auto attached = m_attached_widgets.find(type);
	if (attached == m_attached_widgets.end()) {
		return;
	}
	for (const auto& it : attached->second) {
		auto* widget = it.first;
		const auto* geometry = widget->GetGeometry();
		// A widget without an area is skipped: one of 200 by 0 gets neither the function nor a
		// cache update.
		if (geometry->GetWidth() > 0.0f && geometry->GetHeight() > 0.0f) {
			f(widget);
			widget->UpdateActorCaches();
		}
	}
}

// Reports what the root object keeps alive. The focus order and the iterative list are not
// visited, so being listed there does not keep an element: it has to be removed from them before
// it is deleted.
void UI::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	if (!m_elements) {
		return;
	}
	if (m_root) {
		reachable.Visit(m_elements->GetObject(m_root));
	}
	for (const auto& it : m_classes) {
		reachable.Visit(m_elements->GetObject(it.second));
	}
	std::lock_guard guard(m_widgets_mutex);
	for (const auto& type : m_attached_widgets) {
		for (const auto& it : type.second) {
			reachable.Visit(it.first);
			reachable.Visit(it.second.data);
		}
	}
}

}  // namespace ui
