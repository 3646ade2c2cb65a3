#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <utility>
#include <vector>

#include "common/Class.h"

namespace ui {

class UI;

namespace geometry {

class Rectangle;
class Text;

// A rectangle in window pixels, x to the right and y downwards. Whenever one
// is computed, width = right - left and height = bottom - top.
struct area_t {
	float left = 0.0f;
	float right = 0.0f;
	float top = 0.0f;
	float bottom = 0.0f;
	float width = 0.0f;
	float height = 0.0f;
	float zindex = 0.0f;
};

// The layout node of a drawable element. Nodes form a tree beside the element
// tree; each turns its element's requested placement into its own area and an
// effective area (what it covers for hit-tests and caches), tracks the extent
// of its positioned children and reports changes through handler lists and
// one resize handler. Every step compares with what it stored before and stops
// early, because every property change of an element re-lays out its node.
// Main thread only.
class Geometry : public common::Class {
	TORVIN_CLASS(common::Class, "Geometry")

public:
	enum type_t : uint8_t {
		GT_RECTANGLE = 0,
		GT_TEXT = 1,
	};

	typedef uint8_t align_t;
	static constexpr align_t ALIGN_LEFT = 1;
	static constexpr align_t ALIGN_RIGHT = 2;
	static constexpr align_t ALIGN_TOP = 4;
	static constexpr align_t ALIGN_BOTTOM = 8;
	static constexpr align_t ALIGN_HCENTER = ALIGN_LEFT | ALIGN_RIGHT;
	static constexpr align_t ALIGN_VCENTER = ALIGN_TOP | ALIGN_BOTTOM;
	static constexpr align_t ALIGN_CENTER = ALIGN_HCENTER | ALIGN_VCENTER;

	enum overflow_mode_t : uint8_t {
		// The effective area also covers the visible children.
		OM_VISIBLE = 0,
		// The effective area is the own area.
		OM_HIDDEN = 1,
		// The effective area is the parent's; the internal size is reported as the size.
		OM_GROW = 2,
	};

	enum handler_type_t : uint8_t {
		GH_ON_AREA_UPDATE = 0,
		GH_ON_EFFECTIVE_AREA_UPDATE = 1,
		// Runs on each ancestor of a node whose effective area changed.
		GH_ON_CHILD_UPDATE = 2,
	};
	typedef uint8_t handler_id_t;

	// Which placement values were set.
	typedef uint8_t given_t;
	static constexpr given_t GIVEN_LEFT = 0x01;
	static constexpr given_t GIVEN_RIGHT = 0x02;
	static constexpr given_t GIVEN_WIDTH = 0x04;
	static constexpr given_t GIVEN_TOP = 0x08;
	static constexpr given_t GIVEN_BOTTOM = 0x10;
	static constexpr given_t GIVEN_HEIGHT = 0x20;

	typedef std::function<void(size_t width, size_t height, bool from_parent)> on_resize_t;

	// Computes the area once and joins the parent; the effective area stays
	// zero until the first re-layout of a visible node.
	// The root object is only kept for the subclasses' conversion into
	// renderer coordinates.
	Geometry(const UI* ui, Geometry* parent, type_t type);
	Geometry(const Geometry&) = delete;
	Geometry& operator=(const Geometry&) = delete;
	// Leaves the parent and orphans the children; the parent's extents are
	// left to Detach.
	~Geometry() override;

	type_t GetType() const { return m_type; }
	Rectangle* AsRectangle();
	// Unchecked: only for the owner of a text node.
	Text* AsText();

	Geometry* GetParent() const { return m_parent; }
	// Holds the empty slot (null) of a child that left while the node walks
	// its children, until the walk is over.
	const std::vector<Geometry*>& GetChildren() const { return m_children; }

	float GetLeft() const { return m_left; }
	float GetTop() const { return m_top; }
	float GetRight() const { return m_right; }
	float GetBottom() const { return m_bottom; }
	float GetWidth() const { return m_width; }
	float GetHeight() const { return m_height; }
	float GetPadding() const { return m_padding; }
	float GetZIndex() const { return m_zindex; }
	int GetPosition() const { return m_position; }
	align_t GetAlign() const { return m_align; }
	overflow_mode_t GetOverflowMode() const { return m_overflow; }
	given_t GetGiven() const { return m_given; }
	bool IsVisible() const { return m_visible; }
	bool IsDetached() const { return m_detached; }
	float GetInternalWidth() const { return m_internal_width; }
	float GetInternalHeight() const { return m_internal_height; }
	const area_t& GetArea() const { return m_area; }
	const area_t& GetEffectiveArea() const { return m_effective_area; }

	// The left and top edge pixels are outside; one pixel beyond the right and
	// bottom edges is inside. Always false while hidden.
	bool Contains(int64_t x, int64_t y) const;

	// Each setter ignores a value that changes nothing and otherwise re-lays
	// out (only stores the value once detached).
	void SetPosition(int position);
	void SetPadding(float padding);
	void SetZIndex(float zindex);
	// Left and right exclude each other's "given" state, and a width given
	// after right replaces right.
	void SetLeft(float left);
	void SetRight(float right);
	void SetWidth(float width);
	void SetTop(float top);
	void SetBottom(float bottom);
	void SetHeight(float height);
	// A missing horizontal part becomes left, a missing vertical part top.
	void SetAlign(align_t align);
	void SetOverflowMode(overflow_mode_t mode);
	void Show();
	void Hide();
	void Refresh();

	// Moves the node; both parents recompute their effective areas, the node
	// itself is not re-laid out.
	void SetParent(Geometry* parent);
	// Final: the node leaves its parent (which keeps no record of it), setters
	// only store values and the node's children walk no further up.
	void Detach();

	// While a node holds its children's updates, a child that changes does
	// not re-lay this node and its ancestors (each growing one looks at all
	// its children), nor recompute the extents of this node's children: both
	// happen once, when the last hold is released. For work that moves or
	// removes many children of one node.
	void HoldChildUpdates();
	void ReleaseChildUpdates();
	// The effective area again for a child that joined; while held, at the
	// last release.
	void UpdateEffectiveAreaForChild();

	// Ids run from 1 to 255 over the node's life and are never reused.
	handler_id_t AddHandler(handler_type_t type, const std::function<void()>& handler);
	// An id never handed out is a std::out_of_range.
	void RemoveHandler(handler_id_t id);

	on_resize_t on_resize;

	// The area that the placement gives in the parent's area as it is now:
	// the stored one, once laid out.
	area_t ComputeArea() const;

	// The full re-layout and its steps.
	void Update(bool from_parent = false);
	void UpdateArea();
	void UpdateEffectiveArea(bool from_parent);
	void AddChildExtent(const Geometry* child);
	void RemoveChildExtent(const Geometry* child);
	void GrowToChildren();
	void RunHandlers(handler_type_t type);

protected:
	// Called at the end of every re-layout so the subclass can move what it places.
	virtual void UpdateImpl() = 0;

	const UI* const m_ui;
	area_t m_area;

private:
	struct extent_t {
		const Geometry* child = nullptr;
		float value = 0.0f;
	};
	enum extent_index_t : uint8_t {
		EX_MIN_LEFT = 0,
		EX_MAX_RIGHT = 1,
		EX_MIN_TOP = 2,
		EX_MAX_BOTTOM = 3,
	};
	struct handler_t {
		handler_id_t id;
		std::function<void()> function;
	};
	// What a re-layout coming down from the parent depends on beyond the
	// node's own values; when none of it moved, that re-layout changes nothing.
	struct layout_key_t {
		area_t parent_area;
		area_t parent_effective_area;
		uint16_t viewport_width;
		uint16_t viewport_height;
	};

	// A re-layout of its own, unless detached.
	void Relayout();
	// Runs one layout step of this node and then, as long as a handler it
	// called asked for this node's layout meanwhile, the full layout again.
	void LayOut(const std::function<void()>& once);
	void WantLayout(bool from_parent, bool grow);
	void LayOutOnce(const layout_key_t& key, bool from_parent);
	void UpdateEffectiveAreaOnce(bool from_parent);
	// The re-layout for a key: Update computes its own, a parent hands its
	// children theirs and skips those whose key is the one they last had.
	void UpdateWithKey(const layout_key_t& key, bool from_parent);
	void UpdateChildren(bool grow, const layout_key_t& key);
	// Drops the slots children left during walks, keeping the others' order.
	void CloseEmptySlots();
	bool TakeExtent(extent_t& record, const Geometry* child, float candidate, bool smaller);
	// The record of one extent, taken from every child that is not detached.
	void RecomputeExtent(uint8_t index);
	// What a child's change makes the ancestors from `first` up do: growing
	// ones take the children's box, visible ones their effective area.
	void UpdateAncestorsFrom(Geometry* first);
	void ReportInternalSize();
	void AddChild(Geometry* child);
	void RemoveChild(Geometry* child);
	layout_key_t LayoutKey() const;
	static void ReadViewport(layout_key_t& key);

	Geometry* m_parent;
	const type_t m_type;
	// Each child knows its index here, so leaving costs no search.
	std::vector<Geometry*> m_children;
	size_t m_index_in_parent = 0;
	// Walks over the children under way (nested when a child's handler
	// re-lays this node out), and whether a child left one of them.
	uint32_t m_child_walks = 0;
	bool m_child_slots_emptied = false;

	area_t m_effective_area;
	float m_left = 0.0f;
	float m_top = 0.0f;
	float m_right = 0.0f;
	float m_bottom = 0.0f;
	float m_width = 0.0f;
	float m_height = 0.0f;
	float m_padding = 0.0f;
	align_t m_align = ALIGN_LEFT | ALIGN_TOP;
	int m_position = 0;
	float m_zindex = 0.5f;
	overflow_mode_t m_overflow = OM_VISIBLE;
	bool m_visible = false;
	bool m_detached = false;
	given_t m_given = 0;

	// Lists keep their elements in place, so a handler can add others while it runs.
	std::array<std::list<handler_t>, 3> m_handlers;
	handler_id_t m_next_handler_id = 0;
	// While handlers run, removals only empty their function; the lists are
	// compacted once the outermost run ends.
	uint32_t m_handler_runs = 0;
	bool m_handlers_removed = false;

	std::array<extent_t, 4> m_extents;
	uint32_t m_child_update_holds = 0;
	// What a hold put off: the ancestors' update, and the extents.
	bool m_child_updated = false;
	bool m_extents_stale = false;
	float m_internal_width = 0.0f;
	float m_internal_height = 0.0f;

	bool m_laid_out = false;
	layout_key_t m_layout_key = {};
	// Layout steps of this node under way; a layout asked for meanwhile, and
	// whether every such ask came from the parent and one from a growing
	// node's child.
	uint32_t m_layouts = 0;
	bool m_layout_wanted = false;
	bool m_wanted_from_parent = false;
	bool m_wanted_grow = false;
};

}  // namespace geometry
}  // namespace ui
