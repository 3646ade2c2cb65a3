/*
 * Files the children of an element, routes events to them and takes them down. A child enters
 * through a factory method or AddChild, gets its properties, and is then filed in m_children by id
 * and, if it has geometry, in m_zorder by z index; GetTopDown reads both, so they must change
 * together. Events go to the children from the top down, then to the container, with m_hovered
 * naming the child under the mouse. m_forwards sends properties on to children, and m_groups holds
 * buttons with one selected. Handlers may change this state, so it is often set before a call and
 * checked after it.
 */
#include "ui/dom/Container.h"

#include <algorithm>
#include <exception>

#include "gc/Reachable.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "scene/actor/Cache.h"
#include "ui/UI.h"
#include "ui/dom/ClassLink.h"
#include "ui/dom/Button.h"
#include "ui/dom/ChoiceList.h"
#include "ui/dom/Group.h"
#include "ui/dom/Input.h"
#include "ui/dom/Listview.h"
#include "ui/dom/Scrollbar.h"
#include "ui/dom/Scrollview.h"
#include "ui/dom/Widget.h"
#include "ui/dom/Select.h"
#include "ui/dom/Panel.h"
#include "ui/dom/Sound.h"
#include "ui/dom/Surface.h"
#include "ui/dom/Text.h"
#include "ui/geometry/Geometry.h"

namespace ui {
namespace dom {

namespace {

const std::string OVERFLOW_PROPERTY = "overflow";

// Runs f; its error is kept when it is the first, so the work after it runs
// all the same.
template <typename F>
void KeepFirstError(std::exception_ptr& error, F&& f) {
	try {
		f();
	}
	catch (...) {
		if (!error) {
			error = std::current_exception();
		}
	}
}

}  // namespace

// m_factory_target starts as the container itself; children made by the factory methods go under
// whatever it points to at the time of the call.
Container::Container(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag, bool has_factories)
	: Area(space, ctx, si, ep, ui, parent, properties, tag)
	, m_cache(new scene::actor::Cache("UI::Cache"))
	, m_factory_target(this) {
	AddEventTypes({ input::EV_KEY_DOWN, input::EV_MOUSE_SCROLL });
	AddActor(m_cache);
	AddGeometryHandler(geometry::Geometry::GH_ON_EFFECTIVE_AREA_UPDATE, [this]() {
		const auto& area = GetGeometry()->GetEffectiveArea();
		// Negative coordinates become 0 before the conversion, since a float such as -3.5 has no
		// defined value as an unsigned integer. So -3.5 gives 0 and 12.7 gives 12.
		const auto whole = [](float v) {
			return v > 0.0f ? static_cast<unsigned long long>(v) : 0ull;
		};
		m_cache->SetCacheCoords(
			{ whole(area.left), whole(area.top) }, { whole(area.right), whole(area.bottom) }, area.zindex);
	});
	AddGeometryHandler(geometry::Geometry::GH_ON_CHILD_UPDATE, [this]() {
		m_cache->Update();
	});
	// A growing container's cache covers its parent's area, not its own: when
	// its own area moves (a scrolled view's content), the children move
	// inside the cache, which has to draw them again.
	AddGeometryHandler(geometry::Geometry::GH_ON_AREA_UPDATE, [this]() {
		if (GetGeometry()->GetOverflowMode() == geometry::Geometry::OM_GROW) {
			m_cache->Update();
		}
	});
	// The null default gives no mode of its own, and the geometry's mode is changed when a value
	// is set. The growing mode can't be chosen through this property: the setter accepts two names
	// and throws for others.
	Property(
		space, ctx, si, ep, OVERFLOW_PROPERTY, osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			const auto& text = static_cast<osk::value::String*>(value)->Text();
			if (text == "visible") {
				GetGeometry()->SetOverflowMode(geometry::Geometry::OM_VISIBLE);
			}
			else if (text == "hidden") {
				GetGeometry()->SetOverflowMode(geometry::Geometry::OM_HIDDEN);
			}
			else {
				throw osk::Exception(
					"", "Invalid overflow value. Expected: visible or hidden, got: " + text, ctx, si, ep);
			}
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			GetGeometry()->SetOverflowMode(geometry::Geometry::OM_VISIBLE);
		});
	if (has_factories) {
		RegisterFactories(space, ctx, si, ep);
	}
	Method(
		space, ctx, si, ep, "clear",
		MakeMethod(
			space, ctx,
			[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>&) -> osk::Value* {
				Clear(space, ctx, si, ep);
				return nullptr;
			}));
}

void Container::RegisterFactories(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Each creator builds its element under the factory target.
	Factory(space, ctx, si, ep, "surface", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Surface(space, ctx, si, ep, GetUI(), m_factory_target, properties, "surface");
	});
	Factory(space, ctx, si, ep, "area", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Group(space, ctx, si, ep, GetUI(), m_factory_target, properties, "group");
	});
	Factory(space, ctx, si, ep, "panel", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Panel(space, ctx, si, ep, GetUI(), m_factory_target, properties, "panel", true);
	});
	Factory(space, ctx, si, ep, "text", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Text(space, ctx, si, ep, GetUI(), m_factory_target, properties);
	});
	Factory(space, ctx, si, ep, "button", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Button(space, ctx, si, ep, GetUI(), m_factory_target, properties);
	});
	Factory(space, ctx, si, ep, "input", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Input(space, ctx, si, ep, GetUI(), m_factory_target, properties);
	});
	Factory(space, ctx, si, ep, "sound", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Sound(space, ctx, si, ep, GetUI(), m_factory_target, properties);
	});
	Factory(space, ctx, si, ep, "choicelist", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new ChoiceList(space, ctx, si, ep, GetUI(), m_factory_target, properties);
	});
	Factory(space, ctx, si, ep, "select", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Select(space, ctx, si, ep, GetUI(), m_factory_target, properties);
	});
	Factory(space, ctx, si, ep, "scrollbar", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Scrollbar(space, ctx, si, ep, GetUI(), m_factory_target, properties, "scrollbar");
	});
	Factory(space, ctx, si, ep, "scrollview", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Scrollview(space, ctx, si, ep, GetUI(), m_factory_target, properties, "scrollview", true);
	});
	Factory(space, ctx, si, ep, "listview", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Listview(space, ctx, si, ep, GetUI(), m_factory_target, properties, "listview");
	});
	Factory(space, ctx, si, ep, "widget", [this](gc::Space* space, auto* ctx, const auto& si, auto& ep, const auto& properties) -> Object* {
		return new Widget(space, ctx, si, ep, GetUI(), m_factory_target, properties);
	});
}

// A child may outlive its container when something else still refers to it, so each one, filed or
// still queued, is told that its parent is gone.
Container::~Container() {
	for (auto& it : m_children) {
		it.second.element->UnsetParent();
	}
	for (auto& it : m_embed_queue) {
		it.first->UnsetParent();
	}
}

void Container::Factory(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, const creator_t& creator) {
	Method(
		space, ctx, si, ep, name,
		MakeMethod(
			space, ctx,
			[this, creator](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
				return CallFactory(space, ctx, si, ep, arguments, creator);
			}));
}

// Creates a child for script. Nothing is created when the container or the target is going;
// otherwise the child is announced to the owner, shown, given its properties and only then filed
// under the target.
osk::Value* Container::CallFactory(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::vector<osk::Value*>& arguments, const creator_t& creator) {
	osk::ExpectArgsRange(arguments, 0, 1, ctx, si, ep);
	properties_t properties;
	if (arguments.size() == 1) {
		const auto* value = arguments[0] ? arguments[0]->Deref() : nullptr;
		if (!value || value->type != osk::Value::T_OBJECT) {
			throw osk::Exception(
				osk::EC_INVALID_ASSIGNMENT,
				"Expected properties object, got " + (value ? value->GetTypeString() : std::string("Undefined")), ctx,
				si, ep);
		}
		properties = static_cast<const osk::value::Object*>(value)->GetProperties();
	}
	auto* target = m_factory_target;
	// A removed container, or one that is going (its children's "remove"
	// handlers run), takes no children: their actors would go into its
	// render cache, which goes with it. Without the root object the tree is
	// being taken down.
	if (IsGoing() || target->IsGoing() || !target->GetUI()) {
		return new osk::value::Undefined(space);
	}
	if (target->on_before_add) {
		target->on_before_add(true);
	}
	auto* child = creator(space, ctx, si, ep, properties);
	// Undone before the child goes, so the owner keeps no destroyed one.
	const auto undo = [&]() {
		// Mirrors the steps taken so far. The child is not filed yet, so RemoveChild would return
		// without doing anything and can't be used here.
		if (target->on_child_removed) {
			target->on_child_removed(child);
		}
		child->Destroy(space, ctx, si, ep);
		child->UnsetParent();
	};
	if (target->on_child_added) {
		target->on_child_added(child, true);
	}
	child->Show();
	try {
		child->InitProperties(space, ctx, si, ep);
	}
	catch (const osk::Exception&) {
		undo();
		throw;
	}
	// The handlers that ran meanwhile (an evicted item's "remove") may have
	// removed the container.
	if (target->IsGoing()) {
		undo();
		return new osk::value::Undefined(space);
	}
	// False for embedded, so Clear removes the child. It is filed only now, which keeps half-built
	// children out of event delivery and iteration.
	target->m_children.emplace(child->GetNumericId(), child_t{ child, false });
	target->Stored();
	// A child without geometry gets no place in m_zorder here, and GetTopDown then leaves it out.
	if (auto* geometry = child->GetGeometry()) {
		const float zindex = geometry->GetZIndex();
		target->UpdateZIndex(child->GetNumericId(), nullptr, &zindex);
	}
	return child->Wrap(space, ctx, si, ep);
}

namespace {

template <typename Forwards, typename F>
void DropForwards(Forwards& forwards, F is_gone) {
	// A name whose last target goes keeps its empty list, so WrapSet still treats it as forwarded
	// and just records the value.
	for (auto& it : forwards) {
		std::erase_if(it.second, [&is_gone](const auto& forward) { return is_gone(forward.target); });
	}
}

}  // namespace

// Event and removal code asks this after running handlers, as a child may be gone by then. The
// child is read for its id, so it must not have been freed.
bool Container::IsFiled(const Object* child) const {
	const auto it = m_children.find(child->GetNumericId());
	return it != m_children.end() && it->second.element == child;
}

// Adds a child that native code has built, where CallFactory serves script. In a visible container
// the child is shown before its properties are set and, unless is_shown, hidden again at the end;
// in a hidden one neither happens here.
void Container::AddChild(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* child,
	bool is_shown, bool is_embedded) {
	if (on_before_add) {
		on_before_add(false);
	}
	if (on_child_added) {
		on_child_added(child, false);
	}
	if (IsVisible()) {
		child->Show();
	}
	try {
		child->InitProperties(space, ctx, si, ep);
	}
	catch (const osk::Exception&) {
		// The owner heard of the child before the properties were tried, so it has to be told to
		// forget it.
		if (on_child_removed) {
			on_child_removed(child);
		}
		child->Destroy(space, ctx, si, ep);
		throw;
	}
	m_children.emplace(child->GetNumericId(), child_t{ child, is_embedded });
	Stored();
	if (auto* geometry = child->GetGeometry()) {
		const float zindex = geometry->GetZIndex();
		UpdateZIndex(child->GetNumericId(), nullptr, &zindex);
		if (GetUI()) {
			// The child may appear under a resting mouse, in which case no move event would come
			// to start the hover.
			const auto& mouse = GetUI()->GetLastMousePosition();
			if (geometry->Contains(mouse.x, mouse.y)) {
				SetHoveredChild(space, ctx, si, ep, child, mouse.x, mouse.y);
			}
		}
	}
	if (IsVisible() && !is_shown) {
		child->Hide();
	}
}

void Container::RemoveChild(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* child,
	bool keep) {
	// Lets a repeated removal pass without effect: handlers of one child may already have removed
	// another that the caller still has on its list.
	if (!IsFiled(child)) {
		return;
	}
	if (on_child_removed) {
		on_child_removed(child);
	}
	// Unfiled before the handlers below run, so a nested call for the same child stops at the
	// check above.
	m_children.erase(child->GetNumericId());
	if (auto* geometry = child->GetGeometry()) {
		const float zindex = geometry->GetZIndex();
		UpdateZIndex(child->GetNumericId(), &zindex, nullptr);
	}
	// m_forward_targets answers quickly whether the child has forwards, and the walk over all
	// names is made only if so.
	if (m_forward_targets.erase(child)) {
		DropForwards(m_forwards, [child](const Object* target) { return target == child; });
	}
	// The child is unfiled already: a failing mouseout handler must not
	// leave it undestroyed; its error passes on afterwards.
	std::exception_ptr error;
	if (m_hovered == child) {
		m_hovered = nullptr;
		if (GetUI()) {
			const auto& mouse = GetUI()->GetLastMousePosition();
			input::Event event;
			event.SetType(input::EV_MOUSE_OUT);
			event.data.mouse.x = mouse.x;
			event.data.mouse.y = mouse.y;
			try {
				child->ProcessEvent(space, ctx, si, ep, event);
			}
			catch (...) {
				error = std::current_exception();
			}
		}
	}
	if (!keep) {
		try {
			child->Destroy(space, ctx, si, ep);
		}
		catch (...) {
			if (!error) {
				error = std::current_exception();
			}
		}
		// A script may keep the child after the collector freed this
		// container: it must not point here.
		child->UnsetParent();
	}
	if (error) {
		std::rethrow_exception(error);
	}
}

// Queues a part instead of adding it, because AddChild needs the script context, which is handed
// in only with InitProperties. The geometry is attached now if the part was built under another
// parent.
void Container::Embed(Object* child, bool is_shown) {
	if (child->GetParent() != this) {
		if (auto* geometry = child->GetGeometry()) {
			geometry->SetParent(GetGeometry());
		}
	}
	m_embed_queue.emplace_back(child, is_shown);
	Stored();
}

void Container::InitProperties(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Taken out first, so the loop runs over a list that script can't change, and a second call
	// doesn't add the parts twice.
	const auto queue = std::move(m_embed_queue);
	m_embed_queue.clear();
	for (const auto& it : queue) {
		AddChild(space, ctx, si, ep, it.first, it.second, true);
	}
	// The names are checked together before ApplyInitialProperties runs, so one unknown name stops
	// them all. A name counts as known if it has a current value or is forwarded.
	for (const auto& it : GetInitialProperties()) {
		if (!GetCurrentValue(it.first) && !IsForwarded(it.first)) {
			throw osk::Exception(
				osk::EC_INVALID_ASSIGNMENT, "Property '" + it.first + "' does not exist", ctx, si, ep);
		}
	}
	ApplyInitialProperties(space, ctx, si, ep);
}

// Highest z index first and, within one index, highest id first. With ids 3 and 7 at z 0 and id 5
// at z 1 the result is 5, 7, 3. at() throws for an id that is ordered but not filed, so
// RemoveChild has to take a child out of both.
std::vector<Object*> Container::GetTopDown() const {
	std::vector<Object*> result;
	result.reserve(m_children.size());
	for (auto bucket = m_zorder.rbegin(); bucket != m_zorder.rend(); ++bucket) {
		for (auto id = bucket->second.rbegin(); id != bucket->second.rend(); ++id) {
			result.push_back(m_children.at(*id).element);
		}
	}
	return result;
}

bool Container::ProcessEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	// Hover state is settled before the event is passed on, so children see a move only after
	// enter and leave have been sent.
	switch (event.type) {
		case input::EV_MOUSE_OVER:
			SetMouseInside(true);
			break;
		case input::EV_MOUSE_OUT:
			SetMouseInside(false);
			if (m_hovered) {
				SetHoveredChild(space, ctx, si, ep, nullptr, event.data.mouse.x, event.data.mouse.y);
			}
			break;
		case input::EV_MOUSE_MOVE:
			SetMouseInside(IsVisible() && GetGeometry()->Contains(event.data.mouse.x, event.data.mouse.y));
			UpdateHover(space, ctx, si, ep);
			break;
		default:
			break;
	}
	// A copy: handlers may add or remove children; one removed meanwhile is
	// not offered the event.
	for (auto* child : GetTopDown()) {
		if (!IsFiled(child) || !child->IsEventRelevant(event)) {
			continue;
		}
		// The first child to return true keeps the event: children below it and the container's
		// own handlers don't get it.
		if (child->ProcessEvent(space, ctx, si, ep, event)) {
			return true;
		}
	}
	return Object::ProcessEvent(space, ctx, si, ep, event);
}

// Moves the hover to child, or to none for null. The old child hears mouse out before the new one
// hears mouse over, and nothing is sent if the hover doesn't change.
void Container::SetHoveredChild(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* child,
	int64_t x, int64_t y) {
	if (child == m_hovered) {
		return;
	}
	input::Event event;
	event.data.mouse.x = x;
	event.data.mouse.y = y;
	if (m_hovered) {
		event.SetType(input::EV_MOUSE_OUT);
		auto* old = m_hovered;
		// Emptied before the old child's handlers run, so a value found afterwards can only come
		// from a nested call.
		m_hovered = nullptr;
		old->ProcessEvent(space, ctx, si, ep, event);
		// Its handlers may have removed the child the mouse enters, or
		// decided the hover anew (a child they moved): that stands.
		if (m_hovered || (child && !IsFiled(child))) {
			return;
		}
	}
	m_hovered = child;
	if (child) {
		event.SetType(input::EV_MOUSE_OVER);
		child->ProcessEvent(space, ctx, si, ep, event);
	}
}

void Container::UpdateHover(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!GetUI() || !IsMouseInside()) {
		return;
	}
	const auto mouse = GetUI()->GetLastMousePosition();
	for (auto* child : GetTopDown()) {
		auto* geometry = child->GetGeometry();
		if (child->IsVisible() && geometry && geometry->Contains(mouse.x, mouse.y)) {
			SetHoveredChild(space, ctx, si, ep, child, mouse.x, mouse.y);
			return;
		}
	}
	if (m_hovered) {
		auto* geometry = m_hovered->GetGeometry();
		if (m_hovered->IsVisible() && geometry && geometry->Contains(mouse.x, mouse.y)) {
			return;
		}
		SetHoveredChild(space, ctx, si, ep, nullptr, mouse.x, mouse.y);
	}
}

// The first button to join becomes the selected one. Joining twice leaves a single entry, and a
// group that lost its selection gives it to the button that joins next.
void Container::AddToGroup(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& group, Button* button) {
	auto& record = m_groups[group];
	if (std::find(record.members.begin(), record.members.end(), button) == record.members.end()) {
		record.members.push_back(button);
	}
	if (!record.selected) {
		record.selected = button;
		button->Select(space, ctx, si, ep);
	}
}

void Container::SelectInGroup(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& group, Button* button) {
	// at() throws std::out_of_range for a group that doesn't exist, so a button has to be added to
	// it first.
	auto& record = m_groups.at(group);
	if (record.selected == button) {
		return;
	}
	auto* old = record.selected;
	// Recorded before the old button is deselected: a handler that picks another member overwrites
	// it, and SelectAfter sees the difference.
	record.selected = button;
	// "off" strictly before "on", and "on" even when "off" failed: the
	// group always has its selected member selected.
	std::exception_ptr error;
	if (old) {
		try {
			old->Deselect(space, ctx, si, ep);
		}
		catch (...) {
			error = std::current_exception();
		}
	}
	SelectAfter(space, ctx, si, ep, group, button, error);
}

// Finishes a change of selection after the old button's handlers ran. The group is looked up by
// name again because those handlers may have erased it. An error passed in is thrown at the end
// and wins over one from Select.
void Container::SelectAfter(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& group, Button* button, std::exception_ptr error) {
	// A handler of "off" may have changed the group meanwhile: a member it
	// selected, or removed, is not selected here.
	const auto it = m_groups.find(group);
	if (it != m_groups.end() && it->second.selected == button) {
		try {
			button->Select(space, ctx, si, ep);
		}
		catch (...) {
			if (!error) {
				error = std::current_exception();
			}
		}
	}
	if (error) {
		std::rethrow_exception(error);
	}
}

void Container::RemoveFromGroup(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& group, Button* button) {
	const auto it = m_groups.find(group);
	if (it == m_groups.end()) {
		return;
	}
	auto& record = it->second;
	std::erase(record.members, button);
	// The last member takes the group with it and isn't deselected on the way out.
	if (record.members.empty()) {
		m_groups.erase(it);
		return;
	}
	// During a mass removal, handing the selection on at once would be wasted: removing a, b and c
	// in turn would select b and then c just before each goes.
	if (m_is_removing_all) {
		// The selection passes on once all have gone. A member that goes hears
		// nothing more; one that stays, filed here, is deselected as always.
		if (record.selected == button) {
			record.selected = nullptr;
			if (IsFiled(button)) {
				button->Deselect(space, ctx, si, ep);
			}
		}
		return;
	}
	if (record.selected == button) {
		// Of the members left, the one that joined earliest takes over. The record must not be
		// used after Deselect, whose handlers may erase the group.
		auto* next = record.members.front();
		record.selected = next;
		std::exception_ptr error;
		try {
			button->Deselect(space, ctx, si, ep);
		}
		catch (...) {
			error = std::current_exception();
		}
		SelectAfter(space, ctx, si, ep, group, next, error);
	}
}

// Null for an unknown group, and also while a mass removal has left the group without a selection.
Button* Container::GetSelectedInGroup(const std::string& group) const {
	const auto it = m_groups.find(group);
	return it == m_groups.end() ? nullptr : it->second.selected;
}

// Null for old files a new id, null for new takes it out, and both given moves it. Moving id 7
// from 0 to 2 erases it from bucket 0, drops that bucket if it is now empty and inserts the id in
// bucket 2.
void Container::UpdateZIndex(uint64_t id, const float* old_zindex, const float* new_zindex) {
	if (old_zindex && new_zindex && *old_zindex == *new_zindex) {
		return;
	}
	if (old_zindex) {
		const auto it = m_zorder.find(*old_zindex);
		if (it != m_zorder.end()) {
			it->second.erase(id);
			if (it->second.empty()) {
				m_zorder.erase(it);
			}
		}
	}
	if (new_zindex) {
		m_zorder[*new_zindex].insert(id);
	}
}

void Container::Show() {
	if (IsVisible() || IsDestroyed()) {
		return;
	}
	Drawable::Show();
	m_cache->Update();
}

void Container::RemoveChildren(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::vector<Object*>& children) {
	// Restores the former flag rather than false, so a removal nested in another one doesn't end
	// the outer one's state, and does so when an error leaves the scope.
	struct removing_t {
		bool& flag;
		const bool was;
		explicit removing_t(bool& flag)
			: flag(flag)
			, was(flag) {
			flag = true;
		}
		~removing_t() { flag = was; }
	} removing(m_is_removing_all);
	// Their forwards go in one walk, not one walk for each child (a choice
	// list's items all take its item colour).
	std::unordered_set<const Object*> forwarded;
	for (const auto* child : children) {
		// Erasing here makes RemoveChild find no forwards, so it skips its own walk: fifty items
		// cost one walk instead of fifty.
		if (IsFiled(child) && m_forward_targets.erase(child)) {
			forwarded.insert(child);
		}
	}
	if (!forwarded.empty()) {
		DropForwards(m_forwards, [&forwarded](const Object* target) { return forwarded.count(target) != 0; });
	}
	WithChildUpdatesHeld([&]() {
		std::exception_ptr error;
		for (auto* child : children) {
			// An error of one child doesn't stop the rest. A child that an earlier one's handlers
			// removed is passed over by RemoveChild.
			KeepFirstError(error, [&]() { RemoveChild(space, ctx, si, ep, child, false); });
		}
		if (error) {
			std::rethrow_exception(error);
		}
	});
}

// Runs f while the geometry holds back child updates and releases them afterwards. The release is
// called even if f throws, as the hold would otherwise have no matching release; f's error wins
// over one from the release.
void Container::WithChildUpdatesHeld(const std::function<void()>& f) {
	auto* geometry = GetGeometry();
	if (!geometry) {
		f();
		return;
	}
	geometry->HoldChildUpdates();
	std::exception_ptr error;
	KeepFirstError(error, f);
	KeepFirstError(error, [geometry]() { geometry->ReleaseChildUpdates(); });
	if (error) {
		std::rethrow_exception(error);
	}
}

void Container::SelectInGroupsWithoutSelection(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Names are collected first, since Select may run script that changes m_groups and would break
	// a loop over it.
	std::vector<std::string> names;
	for (const auto& [name, record] : m_groups) {
		if (!record.selected) {
			names.push_back(name);
		}
	}
	// An "on" handler may change the groups meanwhile.
	std::exception_ptr error;
	for (const auto& name : names) {
		const auto it = m_groups.find(name);
		if (it == m_groups.end() || it->second.selected || it->second.members.empty()) {
			continue;
		}
		auto* next = it->second.members.front();
		it->second.selected = next;
		KeepFirstError(error, [&]() { next->Select(space, ctx, si, ep); });
	}
	if (error) {
		std::rethrow_exception(error);
	}
}

void Container::Clear(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Sent before ClearHandlers, which would otherwise take away the handlers meant to hear it.
	Trigger(space, ctx, si, ep, "clear", nullptr);
	ClearHandlers();
	std::vector<Object*> children;
	for (const auto& it : m_children) {
		// Embedded parts belong to the element itself and stay; Destroy takes them too.
		if (!it.second.is_embedded) {
			children.push_back(it.second.element);
		}
	}
	std::exception_ptr error;
	KeepFirstError(error, [&]() { RemoveChildren(space, ctx, si, ep, children); });
	// Members that stay (the parts it embeds) lost their selection with a
	// member that went, all at once: it passes on now.
	KeepFirstError(error, [&]() { SelectInGroupsWithoutSelection(space, ctx, si, ep); });
	if (error) {
		std::rethrow_exception(error);
	}
}

void Container::Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (IsDestroyed()) {
		return;
	}
	// Set before the children go, so that CallFactory refuses to create new ones from their
	// handlers.
	m_is_going = true;
	std::vector<Object*> children;
	for (const auto& it : m_children) {
		children.push_back(it.second.element);
	}
	// The container goes too when a child's handlers fail.
	std::exception_ptr error;
	try {
		RemoveChildren(space, ctx, si, ep, children);
	}
	catch (...) {
		error = std::current_exception();
	}
	try {
		Object::Destroy(space, ctx, si, ep);
	}
	catch (...) {
		if (!error) {
			error = std::current_exception();
		}
	}
	if (error) {
		std::rethrow_exception(error);
	}
}

void Container::UnsetUI() {
	for (auto& it : m_children) {
		it.second.element->UnsetUI();
	}
	Object::UnsetUI();
}

void Container::GetReachableObjects(gc::Reachable& reachable) {
	Object::GetReachableObjects(reachable);
	for (auto& it : m_children) {
		reachable.Visit(it.second.element);
	}
	// Queued parts aren't in m_children yet; without this the collector could free them before
	// InitProperties adds them.
	for (auto& it : m_embed_queue) {
		reachable.Visit(it.first);
	}
}

// Makes name on the container stand for target_name on the child. The child's current value is
// shown as the container's, then a value from the container's initial properties overrides both.
// With several children on one name, each registration that finds a value replaces the one
// reported before.
void Container::ForwardPropertyRenamed(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, const std::string& target_name, Object* child) {
	m_forwards[name].push_back({ child, target_name });
	m_forward_targets.insert(child);
	if (auto* value = child->GetCurrentValue(target_name)) {
		UpdateProperty(name, value);
	}
	const auto& initial = GetInitialProperties();
	const auto it = initial.find(name);
	if (it != initial.end()) {
		child->WrapSet(target_name, it->second, space, ctx, si, ep);
		SetOwnValue(name, it->second);
		UpdateProperty(name, it->second);
	}
}

void Container::ForwardProperty(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, Object* child) {
	ForwardPropertyRenamed(space, ctx, si, ep, name, name, child);
}

void Container::ForwardFactories(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* child) {
	for (const auto* name : { "surface", "group", "panel", "window", "text", "button", "input", "sound" }) {
		ForwardProperty(space, ctx, si, ep, name, child);
	}
}

void Container::WrapSet(
	const std::string& name, osk::Value* value, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	const auto forward = m_forwards.find(name);
	if (forward == m_forwards.end()) {
		Object::WrapSet(name, value, space, ctx, si, ep);
		return;
	}
	if (IsDestroyed()) {
		return;
	}
	// A copy, since the targets' setters may run script that adds or removes forwards.
	const auto targets = forward->second;
	if (!value || value->type == osk::Value::T_UNDEFINED) {
		for (const auto* link : GetClasses()) {
			const auto& values = link->GetProperties();
			const auto found = values.find(name);
			if (found != values.end()) {
				for (const auto& target : targets) {
					target.target->WrapSet(target.name, found->second, space, ctx, si, ep);
				}
				return;
			}
		}
	}
	for (const auto& target : targets) {
		target.target->WrapSet(target.name, value, space, ctx, si, ep);
	}
	SetOwnValue(name, value);
	UpdateProperty(name, value);
}

// Passes a forwarded property straight to the targets under their own names; unlike WrapSet it
// records nothing on the container.
void Container::SetProperty(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, osk::Value* value) {
	const auto forward = m_forwards.find(name);
	if (forward == m_forwards.end()) {
		Object::SetProperty(space, ctx, si, ep, name, value);
		return;
	}
	if (m_children.empty()) {
		return;
	}
	const auto targets = forward->second;
	for (const auto& target : targets) {
		target.target->SetProperty(space, ctx, si, ep, target.name, value);
	}
}

void Container::UnsetProperty(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name) {
	const auto forward = m_forwards.find(name);
	if (forward == m_forwards.end()) {
		Object::UnsetProperty(space, ctx, si, ep, name);
		return;
	}
	if (m_children.empty()) {
		return;
	}
	const auto targets = forward->second;
	for (const auto& target : targets) {
		target.target->UnsetProperty(space, ctx, si, ep, target.name);
	}
}

void Container::SetPropertyFromClass(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, osk::Value* value, class_modifier_t modifier) {
	// A value of a lower level must not cover one of a higher level: an own-level color is ignored
	// while a state now in force gives color. Equal levels pass, so the class that pushes later
	// wins.
	for (const auto* link : GetClasses()) {
		const auto given = link->GetProperty(name, GetModifiers());
		if (given.value && given.modifier > modifier) {
			return;
		}
	}
	const auto forward = m_forwards.find(name);
	if (forward == m_forwards.end()) {
		Object::SetPropertyFromClass(space, ctx, si, ep, name, value, modifier);
		return;
	}
	if (m_children.empty()) {
		return;
	}
	const auto targets = forward->second;
	for (const auto& target : targets) {
		target.target->SetPropertyFromClass(space, ctx, si, ep, target.name, value, modifier);
	}
}

void Container::UnsetPropertyFromClass(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name) {
	const auto forward = m_forwards.find(name);
	const bool forwarded = forward != m_forwards.end();
	if (forwarded && m_children.empty()) {
		return;
	}
	// The property falls back to a class that still gives it, searched from the last class to the
	// first. With classes a and b both giving color, withdrawing it from b brings back the one
	// from a.
	const auto& classes = GetClasses();
	for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
		const auto given = (*it)->GetProperty(name, GetModifiers());
		if (!given.value) {
			continue;
		}
		if (!forwarded) {
			Object::SetPropertyFromClass(space, ctx, si, ep, name, given.value, given.modifier);
			return;
		}
		const auto targets = forward->second;
		for (const auto& target : targets) {
			target.target->SetPropertyFromClass(space, ctx, si, ep, target.name, given.value, given.modifier);
		}
		return;
	}
	if (!forwarded) {
		Object::UnsetPropertyFromClass(space, ctx, si, ep, name);
		return;
	}
	const auto targets = forward->second;
	for (const auto& target : targets) {
		target.target->UnsetPropertyFromClass(space, ctx, si, ep, target.name);
	}
}

}  // namespace dom
}  // namespace ui
