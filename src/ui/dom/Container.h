#pragma once

#include <exception>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "ui/dom/Area.h"

namespace scene {
namespace actor {
class Cache;
}
}  // namespace scene

namespace ui {
namespace dom {

class Button;

// An element with children. It files them by element id, offers input to
// them from the top down (highest z-index first, then the newest) before
// handling it itself, tracks which child the mouse is over, creates children
// through its factory methods, forwards chosen properties to its parts, and
// draws its children through a render cache that repaints only on change.
class Container : public Area {
	TORVIN_CLASS(Area, "Container")

public:
	typedef std::function<Object*(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const properties_t& properties)>
		creator_t;

	Container(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag, bool has_factories);
	~Container() override;

	scene::actor::Cache* GetCache() const { return m_cache; }
	Container* GetFactoryTarget() const { return m_factory_target; }

	void GetReachableObjects(gc::Reachable& reachable) override;
	void WrapSet(
		const std::string& name, osk::Value* value, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep) override;
	bool ProcessEvent(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event) override;
	void Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	void Show() override;
	void InitProperties(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	void SetPropertyFromClass(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, osk::Value* value, class_modifier_t modifier) override;
	void UnsetPropertyFromClass(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name) override;
	void UnsetUI() override;
	// The "clear" event, then the script handlers and the script-made
	// children go; embedded children stay.
	virtual void Clear(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	// Files a child constructed with this container as parent. A child whose
	// properties fail is destroyed and the error goes on.
	void AddChild(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* child,
		bool is_shown, bool is_embedded);
	// Destroys the child unless kept; a child that is not filed is ignored.
	void RemoveChild(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* child,
		bool keep);
	// A native part, filed once the container's properties are initialised.
	void Embed(Object* child, bool is_shown);
	// Destroys those of the children that are still filed, all at once (see
	// the groups). Every one goes even when handlers fail; the first error
	// passes on once all are gone.
	void RemoveChildren(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<Object*>& children);
	// Within RemoveChildren: the children that stay are going too.
	bool IsRemovingAll() const { return m_is_removing_all; }
	// Runs f with this container's layout holding its children's updates:
	// work that adds, moves or removes many children re-lays this container
	// and its ancestors once, not once for each child. The hold ends also
	// when f fails; the first error passes on.
	void WithChildUpdatesHeld(const std::function<void()>& f);

	void ForwardPropertyRenamed(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, const std::string& target_name, Object* child);
	void ForwardProperty(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, Object* child);
	void ForwardFactories(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* child);

	// Button groups: the first member is selected; exactly one stays
	// selected while the group has members.
	void AddToGroup(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& group, Button* button);
	void SelectInGroup(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& group, Button* button);
	void RemoveFromGroup(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& group, Button* button);
	// The selected button of a group; null when there is no such group.
	Button* GetSelectedInGroup(const std::string& group) const;

	void UpdateHover(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// Either z-index may be absent, not both.
	void UpdateZIndex(uint64_t id, const float* old_zindex, const float* new_zindex);
	void UpdateZIndex(uint64_t id, float old_zindex, float new_zindex) {
		UpdateZIndex(id, &old_zindex, &new_zindex);
	}

	// Notifications of the owner of a container (a scroll view of its inner
	// part): before a child is added, once it is constructed, and when it is
	// removed; a child whose properties fail is reported removed again.
	std::function<void(bool from_factory)> on_before_add;
	std::function<void(Object* child, bool from_factory)> on_child_added;
	std::function<void(Object* child)> on_child_removed;

	struct child_t {
		Object* element;
		bool is_embedded;
	};
	const std::map<uint64_t, child_t>& GetChildren() const { return m_children; }
	Object* GetHoveredChild() const { return m_hovered; }
	// Children in dispatch order: topmost first.
	std::vector<Object*> GetTopDown() const;

protected:
	void SetProperty(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, osk::Value* value) override;
	void UnsetProperty(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name) override;

	bool HandlesProperty(const std::string& name) const override {
		return IsForwarded(name) || Object::HandlesProperty(name);
	}

	// Registers a factory method; the creator builds the element with the
	// factory target as its parent.
	void Factory(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, const creator_t& creator);
	void SetFactoryTarget(Container* target) { m_factory_target = target; }
	// A forwarded name before it has any target.
	void DeclareForward(const std::string& name) { m_forwards[name]; }


private:
	// The element factories of the table, in its order.
	void RegisterFactories(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	osk::Value* CallFactory(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<osk::Value*>& arguments, const creator_t& creator);
	void SetHoveredChild(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* child,
		int64_t x, int64_t y);
	bool IsForwarded(const std::string& name) const { return m_forwards.find(name) != m_forwards.end(); }
	bool IsFiled(const Object* child) const;
	// Selects the button when the group still has it as its selected one;
	// then rethrows the error of what came before, else the selection's.
	void SelectAfter(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& group, Button* button, std::exception_ptr error);
	// Selects the first member of every group left without a selection.
	void SelectInGroupsWithoutSelection(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	scene::actor::Cache* m_cache;
	Container* m_factory_target;
	std::map<uint64_t, child_t> m_children;
	std::map<float, std::set<uint64_t>> m_zorder;
	std::vector<std::pair<Object*, bool>> m_embed_queue;
	struct forward_t {
		Object* target;
		std::string name;
	};
	std::map<std::string, std::vector<forward_t>> m_forwards;
	// The targets of the forwards, so that a child that is none goes without
	// a walk over all of them.
	std::unordered_set<const Object*> m_forward_targets;
	Object* m_hovered = nullptr;
	struct group_t {
		Button* selected = nullptr;
		// In joining order, so the member selected next is always the same.
		std::vector<Button*> members;
	};
	std::unordered_map<std::string, group_t> m_groups;
	// While every child goes at once (clear, destroy), a button that leaves
	// its group hands the selection to none of the others: their "on"
	// handlers would act on elements that are going too.
	bool m_is_removing_all = false;
};

}  // namespace dom
}  // namespace ui
