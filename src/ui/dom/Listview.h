#pragma once

#include <cstdint>
#include <map>

#include "ui/dom/Scrollview.h"

namespace ui {
namespace dom {

// A scroll view whose script-made children are items of one size, stacked in
// creation order along one axis; with "max_items" the oldest go when a new
// one comes (a log or chat view, with autoscroll following the newest).
class Listview : public Scrollview {
	TORVIN_CLASS(Scrollview, "Listview")

public:
	Listview(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag = "listview");

	// Items that "remove" handlers add meanwhile were placed after those
	// going: they are laid out once the clear is done.
	void Clear(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	void UpdateItems();
	void SetItemSize(uint64_t size);
	void SetScrollType(bool is_horizontal);
	void SetMaxItems(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		uint64_t max_items);

	const std::map<uint64_t, Object*>& GetItems() const { return m_items; }

private:
	void Place(Object* item, uint64_t offset) const;
	void RemoveOldest(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	uint64_t m_item_size = 0;
	bool m_is_horizontal = false;
	uint64_t m_max_items = 0;
	// By creation number, so the first is the oldest.
	std::map<uint64_t, Object*> m_items;
	// Counts every change of the items, so a walk over them sees one.
	uint64_t m_items_changes = 0;
};

}  // namespace dom
}  // namespace ui
