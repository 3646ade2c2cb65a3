/*
 * Keeps script-made children in a map by creation number and gives each a place of index times
 * item size along the chosen axis. Handlers chained onto the inner container's add and remove
 * callbacks keep the map in step: an added child is placed at the end, and a single removal lays
 * out the rest again. Changing the size or the axis also runs UpdateItems. m_items_changes lets
 * that walk notice when handlers alter the map meanwhile.
 */
#include "ui/dom/Listview.h"

#include <exception>
#include <iterator>
#include <vector>

#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "ui/UI.h"
#include "ui/dom/Scrollbar.h"
#include "ui/geometry/Geometry.h"

namespace ui {
namespace dom {

Listview::Listview(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag)
	: Scrollview(space, ctx, si, ep, ui, parent, properties, tag, true) {
	Property(
		space, ctx, si, ep, "itemsize", osk::Value::T_INT, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			const auto size = static_cast<osk::value::Int*>(value)->value;
			if (size < 0) {
				throw osk::Exception(osk::EC_INVALID_ASSIGNMENT, "Item size can't be negative", ctx, si, ep);
			}
			SetItemSize(static_cast<uint64_t>(size));
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { SetItemSize(0); });
	Property(
		space, ctx, si, ep, "scroll_type", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			SetScrollType(
				Scrollbar::ParseScrollType(ctx, si, ep, static_cast<osk::value::String*>(value)->Text()) ==
				Scrollbar::ST_HORIZONTAL);
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			SetScrollType(false);
		});
	Property(
		space, ctx, si, ep, "max_items", osk::Value::T_INT, nullptr, 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			// A negative count is a very large one: unlimited in effect.
			SetMaxItems(space, ctx, si, ep, static_cast<uint64_t>(static_cast<osk::value::Int*>(value)->value));
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { m_max_items = 0; });

	auto* inner = GetInner();
	auto added = inner->on_child_added;
	// The earlier callback, if set, still runs first. Children not made by a factory are no items:
	// they get no place and don't count towards the limit.
	inner->on_child_added = [this, added](Object* child, bool from_factory) {
		if (added) {
			added(child, from_factory);
		}
		if (!from_factory) {
			return;
		}
		auto* ui = GetUI();
		// Room is made before the new child enters the map, so it can't be the one removed. With a
		// limit of 3 and items of 20, the oldest of three goes, UpdateItems moves the others to 0
		// and 20, and the new one lands at 40.
		if (m_max_items && m_items.size() == m_max_items && ui) {
			ui->WithOSK([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep) { RemoveOldest(space, ctx, si, ep); },
				this);
		}
		const uint64_t index = m_items.size();
		m_items.emplace(child->GetNumericId(), child);
		m_items_changes++;
		Place(child, index * m_item_size);
	};
	auto removed = inner->on_child_removed;
	inner->on_child_removed = [this, removed](Object* child) {
		// When every item goes, those left need no new places.
		if (m_items.erase(child->GetNumericId())) {
			m_items_changes++;
			if (!GetInner()->IsRemovingAll()) {
				UpdateItems();
			}
		}
		if (removed) {
			removed(child);
		}
	};
}

void Listview::Clear(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	std::exception_ptr error;
	// An error from the clear waits until the items that remain are laid out, then goes on to the
	// caller.
	try {
		Scrollview::Clear(space, ctx, si, ep);
	}
	catch (...) {
		error = std::current_exception();
	}
	if (!m_items.empty()) {
		UpdateItems();
	}
	if (error) {
		std::rethrow_exception(error);
	}
}

void Listview::Place(Object* item, uint64_t offset) const {
	auto* geometry = item->GetGeometry();
	if (!geometry) {
		return;
	}
	const auto size = static_cast<float>(m_item_size);
	if (m_is_horizontal) {
		geometry->SetWidth(size);
		geometry->SetLeft(static_cast<float>(offset));
	}
	else {
		geometry->SetHeight(size);
		geometry->SetTop(static_cast<float>(offset));
	}
}

void Listview::UpdateItems() {
	// The items move one by one; the list and its ancestors follow once.
	auto* geometry = GetInner()->GetGeometry();
	if (geometry) {
		geometry->HoldChildUpdates();
	}
	try {
		// An item's handlers may add or remove items while it moves: the
		// walk goes by a copy of the ids, finds each again and, after a
		// change, counts its place anew.
		std::vector<uint64_t> ids;
		ids.reserve(m_items.size());
		for (const auto& it : m_items) {
			ids.push_back(it.first);
		}
		// Items numbered 4, 7 and 9 of size 20 go to 0, 20 and 40. If placing 4 removes 7, the id
		// 7 is skipped and the counter differs, so 9 is counted again: one item stands before it,
		// and it goes to 20.
		uint64_t changes = m_items_changes;
		uint64_t index = 0;
		for (const auto id : ids) {
			const auto it = m_items.find(id);
			if (it == m_items.end()) {
				continue;
			}
			if (m_items_changes != changes) {
				changes = m_items_changes;
				index = static_cast<uint64_t>(std::distance(m_items.begin(), it));
			}
			Place(it->second, index * m_item_size);
			index++;
		}
	}
	catch (...) {
		// The hold is released on the error path too; otherwise the geometry would stay held.
		if (geometry) {
			geometry->ReleaseChildUpdates();
		}
		throw;
	}
	if (geometry) {
		geometry->ReleaseChildUpdates();
	}
}

void Listview::SetItemSize(uint64_t size) {
	if (size != m_item_size) {
		m_item_size = size;
		UpdateItems();
	}
}

void Listview::SetScrollType(bool is_horizontal) {
	if (is_horizontal != m_is_horizontal) {
		m_is_horizontal = is_horizontal;
		UpdateItems();
	}
}

void Listview::RemoveOldest(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!m_items.empty()) {
		GetInner()->RemoveChild(space, ctx, si, ep, m_items.begin()->second, false);
	}
}

void Listview::SetMaxItems(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, uint64_t max_items) {
	if (max_items == m_max_items) {
		return;
	}
	m_max_items = max_items;
	// A limit of 0 means no limit and skips the loop. With 5 items and a new limit of 3, two go,
	// oldest first.
	while (m_max_items && m_items.size() > m_max_items) {
		const auto before = m_items.size();
		RemoveOldest(space, ctx, si, ep);
		// A round that leaves the count as it was, for instance because a "remove" handler added
		// an item, ends the loop instead of repeating forever.
		if (m_items.size() == before) {
			break;
		}
	}
}

}  // namespace dom
}  // namespace ui
