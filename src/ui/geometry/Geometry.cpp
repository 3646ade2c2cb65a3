#include "ui/geometry/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/Engine.h"
#include "graphics/Graphics.h"
#include "ui/geometry/Rectangle.h"
#include "ui/geometry/Text.h"

namespace ui {
namespace geometry {

namespace {

bool SameArea(const area_t& a, const area_t& b) {
	return std::memcmp(&a, &b, sizeof(area_t)) == 0;
}

const graphics::Graphics& GetGraphics() {
	const graphics::Graphics* graphics = g_engine ? g_engine->GetGraphics() : nullptr;
	if (!graphics) {
		throw std::runtime_error("layout needs a graphics module");
	}
	return *graphics;
}

// A size handed to a resize handler. Negative and NaN sizes (crossed
// offsets, negative requested sizes) become 0, so the conversion is defined.
size_t ToSize(float value) {
	if (!(value > 0.0f)) {
		return 0;
	}
	if (value >= static_cast<float>(std::numeric_limits<size_t>::max())) {
		return std::numeric_limits<size_t>::max();
	}
	return static_cast<size_t>(value);
}

void Extend(area_t& area, const area_t& other) {
	area.left = std::min(area.left, other.left);
	area.top = std::min(area.top, other.top);
	area.right = std::max(area.right, other.right);
	area.bottom = std::max(area.bottom, other.bottom);
}

}  // namespace

Geometry::Geometry(const UI* ui, Geometry* parent, type_t type)
	: m_ui(ui)
	, m_parent(parent)
	, m_type(type) {
	UpdateArea();
	if (m_parent) {
		m_parent->AddChild(this);
	}
}

Geometry::~Geometry() {
	if (m_parent) {
		m_parent->RemoveChild(this);
	}
	for (Geometry* child : m_children) {
		if (child) {
			child->m_parent = nullptr;
			child->m_laid_out = false;
		}
	}
}

void Geometry::AddChild(Geometry* child) {
	child->m_index_in_parent = m_children.size();
	m_children.push_back(child);
}

void Geometry::RemoveChild(Geometry* child) {
	const size_t index = child->m_index_in_parent;
	if (index >= m_children.size() || m_children[index] != child) {
		return;
	}
	if (m_child_walks) {
		// A walk is on its way through the slots: a swap would move a child
		// it has not met yet behind it.
		m_children[index] = nullptr;
		m_child_slots_emptied = true;
		return;
	}
	m_children[index] = m_children.back();
	m_children[index]->m_index_in_parent = index;
	m_children.pop_back();
}

Rectangle* Geometry::AsRectangle() {
	return m_type == GT_RECTANGLE ? static_cast<Rectangle*>(this) : nullptr;
}

Text* Geometry::AsText() {
	return static_cast<Text*>(this);
}

bool Geometry::Contains(int64_t x, int64_t y) const {
	if (!m_visible) {
		return false;
	}
	const auto& e = m_effective_area;
	const float fx = static_cast<float>(x);
	const float fy = static_cast<float>(y);
	return fx > e.left && fx <= e.left + e.width + 1.0f && fy > e.top && fy <= e.top + e.height + 1.0f;
}

void Geometry::Relayout() {
	if (!m_detached) {
		Update(false);
	}
}

void Geometry::SetPosition(int position) {
	if (position == m_position) {
		return;
	}
	m_position = position;
	Relayout();
}

void Geometry::SetPadding(float padding) {
	if (padding == m_padding) {
		return;
	}
	m_padding = padding;
	Relayout();
}

void Geometry::SetZIndex(float zindex) {
	if (zindex == m_zindex) {
		return;
	}
	m_zindex = zindex;
	Relayout();
}

void Geometry::SetLeft(float left) {
	if (left == m_left && (m_given & (GIVEN_LEFT | GIVEN_RIGHT)) == GIVEN_LEFT) {
		return;
	}
	m_left = left;
	if (m_given & GIVEN_RIGHT) {
		m_given &= ~(GIVEN_RIGHT | GIVEN_WIDTH);
	}
	m_given |= GIVEN_LEFT;
	Relayout();
}

void Geometry::SetRight(float right) {
	if (right == m_right && (m_given & (GIVEN_LEFT | GIVEN_RIGHT)) == GIVEN_RIGHT) {
		return;
	}
	m_right = right;
	if (m_given & GIVEN_LEFT) {
		m_given &= ~(GIVEN_LEFT | GIVEN_WIDTH);
	}
	m_given |= GIVEN_RIGHT;
	Relayout();
}

void Geometry::SetWidth(float width) {
	if (width == m_width && (m_given & GIVEN_WIDTH)) {
		return;
	}
	m_width = width;
	m_given &= ~GIVEN_RIGHT;
	m_given |= GIVEN_WIDTH;
	Relayout();
}

void Geometry::SetTop(float top) {
	if (top == m_top && (m_given & (GIVEN_TOP | GIVEN_BOTTOM)) == GIVEN_TOP) {
		return;
	}
	m_top = top;
	if (m_given & GIVEN_BOTTOM) {
		m_given &= ~(GIVEN_BOTTOM | GIVEN_HEIGHT);
	}
	m_given |= GIVEN_TOP;
	Relayout();
}

void Geometry::SetBottom(float bottom) {
	if (bottom == m_bottom && (m_given & (GIVEN_TOP | GIVEN_BOTTOM)) == GIVEN_BOTTOM) {
		return;
	}
	m_bottom = bottom;
	if (m_given & GIVEN_TOP) {
		m_given &= ~(GIVEN_TOP | GIVEN_HEIGHT);
	}
	m_given |= GIVEN_BOTTOM;
	Relayout();
}

void Geometry::SetHeight(float height) {
	if (height == m_height && (m_given & GIVEN_HEIGHT)) {
		return;
	}
	m_height = height;
	m_given &= ~GIVEN_BOTTOM;
	m_given |= GIVEN_HEIGHT;
	Relayout();
}

void Geometry::SetAlign(align_t align) {
	if (align == m_align) {
		return;
	}
	if (!(align & ALIGN_HCENTER)) {
		align |= ALIGN_LEFT;
	}
	if (!(align & ALIGN_VCENTER)) {
		align |= ALIGN_TOP;
	}
	m_align = align;
	Relayout();
}

void Geometry::SetOverflowMode(overflow_mode_t mode) {
	if (mode == m_overflow) {
		return;
	}
	m_overflow = mode;
	if (mode == OM_GROW) {
		m_given |= GIVEN_WIDTH | GIVEN_HEIGHT;
		if (!m_detached) {
			GrowToChildren();
		}
	}
	Relayout();
}

void Geometry::Show() {
	if (m_visible) {
		return;
	}
	m_visible = true;
	Relayout();
}

void Geometry::Hide() {
	if (!m_visible) {
		return;
	}
	m_visible = false;
	Relayout();
}

void Geometry::Refresh() {
	Relayout();
}

void Geometry::SetParent(Geometry* parent) {
	if (m_parent) {
		m_parent->RemoveChild(this);
		if (m_parent->m_visible) {
			m_parent->UpdateEffectiveArea(false);
		}
	}
	m_parent = parent;
	// The node now answers to another reference box and another extent record.
	m_laid_out = false;
	// Without a new parent the node stays on its own, as a root.
	if (!m_parent) {
		return;
	}
	m_parent->AddChild(this);
	if (m_parent->m_visible) {
		m_parent->UpdateEffectiveArea(false);
	}
}

void Geometry::Detach() {
	m_detached = true;
	on_resize = nullptr;
	if (!m_parent) {
		return;
	}
	// The node is gone for its parent: the parent's walks over its children
	// (each add re-lays it) no longer meet it until the node is freed.
	m_parent->RemoveChild(this);
	m_parent->RemoveChildExtent(this);
	m_parent = nullptr;
}

Geometry::handler_id_t Geometry::AddHandler(handler_type_t type, const std::function<void()>& handler) {
	if (m_next_handler_id == std::numeric_limits<handler_id_t>::max()) {
		throw std::runtime_error("bug: too many handlers");
	}
	const handler_id_t id = ++m_next_handler_id;
	m_handlers.at(type).push_back({ id, handler });
	return id;
}

void Geometry::RemoveHandler(handler_id_t id) {
	for (auto& list : m_handlers) {
		for (auto it = list.begin(); it != list.end(); ++it) {
			if (it->id != id) {
				continue;
			}
			if (m_handler_runs) {
				// The function may be the one running: drop it once the run is over.
				it->id = 0;
				m_handlers_removed = true;
			} else {
				list.erase(it);
			}
			return;
		}
	}
	throw std::out_of_range("no handler with id " + std::to_string(id));
}

void Geometry::RunHandlers(handler_type_t type) {
	auto& list = m_handlers.at(type);
	if (list.empty()) {
		return;
	}
	// Ends the run even when a handler throws.
	struct run_t {
		Geometry* node;
		explicit run_t(Geometry* n)
			: node(n) {
			node->m_handler_runs++;
		}
		~run_t() {
			if (--node->m_handler_runs == 0 && node->m_handlers_removed) {
				node->m_handlers_removed = false;
				for (auto& l : node->m_handlers) {
					std::erase_if(l, [](const handler_t& h) {
						return h.id == 0;
					});
				}
			}
		}
	} run(this);
	// Handlers added meanwhile join the end of the list and run in this pass.
	for (auto it = list.begin(); it != list.end(); ++it) {
		if (it->id) {
			it->function();
		}
	}
}

void Geometry::UpdateArea() {
	const area_t area = ComputeArea();
	if (!SameArea(area, m_area)) {
		m_area = area;
		RunHandlers(GH_ON_AREA_UPDATE);
	}
}

area_t Geometry::ComputeArea() const {
	area_t area;
	if (!m_parent) {
		area = { 0.0f, m_width, 0.0f, m_height, m_width, m_height, m_zindex };
	} else {
		float bl, br, bt, bb;
		if (m_position == 0) {
			const area_t& p = m_parent->m_area;
			bl = p.left;
			br = p.right;
			bt = p.top;
			bb = p.bottom;
		} else if (m_position == 1) {
			const graphics::Graphics& graphics = GetGraphics();
			bl = 0.0f;
			bt = 0.0f;
			br = static_cast<float>(graphics.GetViewportWidth()) - 1.0f;
			bb = static_cast<float>(graphics.GetViewportHeight()) - 1.0f;
		} else {
			throw std::runtime_error("unknown position: " + std::to_string(m_position));
		}
		float l = bl + m_padding + m_left;
		float r = br - m_padding - m_right;
		float t = bt + m_padding + m_top;
		float b = bb - m_padding - m_bottom;
		if (m_given & GIVEN_WIDTH) {
			if ((m_align & ALIGN_HCENTER) == ALIGN_HCENTER) {
				// Centred on the reference box itself: padding and offsets do not move it.
				const float c = (bl + br) * 0.5f;
				l = c - 0.5f * m_width;
				r = c + 0.5f * m_width;
			} else if (m_align & ALIGN_LEFT) {
				r = l + m_width;
			} else if (m_align & ALIGN_RIGHT) {
				l = r - m_width;
			}
		}
		if (m_given & GIVEN_HEIGHT) {
			if ((m_align & ALIGN_VCENTER) == ALIGN_VCENTER) {
				const float c = (bt + bb) * 0.5f;
				t = c - 0.5f * m_height;
				b = c + 0.5f * m_height;
			} else if (m_align & ALIGN_TOP) {
				b = t + m_height;
			} else if (m_align & ALIGN_BOTTOM) {
				t = b - m_height;
			}
		}
		// Crossed sides collapse to zero size at the right or bottom side.
		area.left = std::min(l, r);
		area.right = r;
		area.top = std::min(t, b);
		area.bottom = b;
		area.width = r - area.left;
		area.height = b - area.top;
		area.zindex = m_zindex;
	}
	return area;
}

void Geometry::ReadViewport(layout_key_t& key) {
	const graphics::Graphics* graphics = g_engine ? g_engine->GetGraphics() : nullptr;
	if (graphics) {
		key.viewport_width = graphics->GetViewportWidth();
		key.viewport_height = graphics->GetViewportHeight();
	}
}

Geometry::layout_key_t Geometry::LayoutKey() const {
	layout_key_t key = {};
	if (m_parent) {
		key.parent_area = m_parent->m_area;
		// The parent's depth goes into no child's rectangles.
		key.parent_area.zindex = 0.0f;
		if (m_overflow == OM_GROW) {
			key.parent_effective_area = m_parent->m_effective_area;
		}
	}
	ReadViewport(key);
	return key;
}

void Geometry::Update(bool from_parent) {
	UpdateWithKey(LayoutKey(), from_parent);
}

void Geometry::WantLayout(bool from_parent, bool grow) {
	m_wanted_from_parent = m_layout_wanted ? m_wanted_from_parent && from_parent : from_parent;
	m_wanted_grow = m_wanted_grow || grow;
	m_layout_wanted = true;
}

void Geometry::LayOut(const std::function<void()>& once) {
	// Ends the layout even when a handler throws; what was asked meanwhile
	// then waits for the next layout from above, as the failed one does.
	struct busy_t {
		Geometry* node;
		explicit busy_t(Geometry* n)
			: node(n) {
			node->m_layouts++;
		}
		~busy_t() { node->m_layouts--; }
	};
	try {
		{
			busy_t busy(this);
			once();
		}
		// A handler that ran meanwhile changed what this node depends on: one
		// more layout, with what holds now.
		while (m_layout_wanted && !m_detached) {
			const bool from_parent = m_wanted_from_parent;
			const bool grow = m_wanted_grow;
			m_layout_wanted = false;
			m_wanted_grow = false;
			busy_t busy(this);
			if (grow && m_overflow == OM_GROW) {
				GrowToChildren();
			}
			LayOutOnce(LayoutKey(), from_parent);
		}
	}
	catch (...) {
		m_layout_wanted = false;
		m_wanted_grow = false;
		throw;
	}
	m_layout_wanted = false;
	m_wanted_grow = false;
}

void Geometry::CloseEmptySlots() {
	m_child_slots_emptied = false;
	size_t kept = 0;
	for (Geometry* child : m_children) {
		if (child) {
			child->m_index_in_parent = kept;
			m_children[kept++] = child;
		}
	}
	m_children.resize(kept);
}

void Geometry::UpdateChildren(bool grow, const layout_key_t& key) {
	// Handlers of the children (a script's "resize") may add and remove
	// children meanwhile: by index, as the vector may grow, and with the
	// slots of those that leave kept until the outermost walk is over.
	struct walk_t {
		Geometry* node;
		explicit walk_t(Geometry* n)
			: node(n) {
			node->m_child_walks++;
		}
		~walk_t() {
			if (--node->m_child_walks == 0 && node->m_child_slots_emptied) {
				node->CloseEmptySlots();
			}
		}
	} walk(this);
	// Every change of a node's own values re-lays it out at once, so a child
	// whose key is the one of its last re-layout would compute and place
	// exactly the same again.
	for (size_t i = 0; i < m_children.size() && !m_detached; i++) {
		Geometry* child = m_children[i];
		if (!child || child->m_detached || (child->m_overflow == OM_GROW) != grow) {
			continue;
		}
		if (child->m_laid_out && std::memcmp(&key, &child->m_layout_key, sizeof(key)) == 0) {
			continue;
		}
		child->UpdateWithKey(key, true);
	}
}

void Geometry::UpdateWithKey(const layout_key_t& key, bool from_parent) {
	// A node is not laid out again from inside its own layout (a handler it
	// called changed something it depends on): once that is done.
	if (m_layouts) {
		WantLayout(from_parent, false);
		return;
	}
	LayOut([&]() { LayOutOnce(key, from_parent); });
}

void Geometry::LayOutOnce(const layout_key_t& key, bool from_parent) {
	// A re-layout that fails part way is tried again by the next one from above.
	m_laid_out = false;
	// Each step may run handlers that remove the element: a detached node
	// goes no further, its parts (the text's actor, the container's cache)
	// are gone.
	UpdateArea();
	if (m_detached) {
		return;
	}
	layout_key_t child_key = {};
	child_key.parent_area = m_area;
	child_key.parent_area.zindex = 0.0f;
	child_key.viewport_width = key.viewport_width;
	child_key.viewport_height = key.viewport_height;
	UpdateChildren(false, child_key);
	if (m_detached) {
		return;
	}
	if (m_visible) {
		UpdateEffectiveAreaOnce(from_parent);
		if (m_detached) {
			return;
		}
	}
	// Growing children take this node's effective area, so they come after it.
	child_key.parent_effective_area = m_effective_area;
	UpdateChildren(true, child_key);
	if (m_detached) {
		return;
	}
	UpdateImpl();
	m_layout_key = key;
	m_laid_out = true;
	if (m_parent) {
		if (!m_detached && (m_given & (GIVEN_LEFT | GIVEN_WIDTH | GIVEN_TOP | GIVEN_HEIGHT))) {
			m_parent->AddChildExtent(this);
		} else {
			m_parent->RemoveChildExtent(this);
		}
	}
}

void Geometry::UpdateEffectiveArea(bool from_parent) {
	if (m_layouts) {
		WantLayout(from_parent, false);
		return;
	}
	LayOut([&]() { UpdateEffectiveAreaOnce(from_parent); });
}

void Geometry::UpdateEffectiveAreaOnce(bool from_parent) {
	area_t area;
	if (m_overflow == OM_GROW && m_parent) {
		area = m_parent->m_effective_area;
	} else {
		// A growing root has no parent to take from and behaves as hidden.
		area = m_area;
		if (m_overflow == OM_VISIBLE) {
			bool extended = false;
			for (const Geometry* child : m_children) {
				if (child && child->m_visible) {
					Extend(area, child->m_effective_area);
					extended = true;
				}
			}
			if (extended) {
				area.width = area.right - area.left;
				area.height = area.bottom - area.top;
			}
		}
		const graphics::Graphics& graphics = GetGraphics();
		const float w = static_cast<float>(graphics.GetViewportWidth()) - 1.0f;
		const float h = static_cast<float>(graphics.GetViewportHeight()) - 1.0f;
		if (area.left < 0.0f) {
			area.left = 0.0f;
		}
		if (area.top < 0.0f) {
			area.top = 0.0f;
		}
		if (area.left > w) {
			area.left = w;
		}
		if (area.right > w) {
			area.right = w;
		}
		if (area.top > h) {
			area.top = h;
		}
		if (area.bottom > h) {
			area.bottom = h;
		}
		if (area.right < area.left) {
			area.right = area.left;
		}
		if (area.bottom < area.top) {
			area.bottom = area.top;
		}
		area.width = area.right - area.left;
		area.height = area.bottom - area.top;
	}
	if (SameArea(area, m_effective_area)) {
		return;
	}
	if (on_resize && (std::round(area.width) != std::round(m_effective_area.width) ||
						 std::round(area.height) != std::round(m_effective_area.height))) {
		if (m_overflow == OM_GROW) {
			on_resize(ToSize(m_internal_width), ToSize(m_internal_height), from_parent);
		} else {
			on_resize(ToSize(area.width), ToSize(area.height), from_parent);
		}
		// The handler removed the element: its parts (its cache) are gone, and
		// so are the handlers' reasons to run.
		if (m_detached) {
			return;
		}
	}
	m_effective_area = area;
	if (m_parent && !from_parent) {
		UpdateAncestorsFrom(m_parent);
		if (m_detached) {
			return;
		}
	}
	RunHandlers(GH_ON_EFFECTIVE_AREA_UPDATE);
}

void Geometry::UpdateAncestorsFrom(Geometry* first) {
	for (Geometry* ancestor = first; ancestor && !ancestor->m_detached; ancestor = ancestor->m_parent) {
		if (ancestor->m_child_update_holds) {
			ancestor->m_child_updated = true;
			return;
		}
		if (ancestor->m_layouts) {
			// Being laid out: it looks at its children again once that is
			// done, and walks further up from there.
			ancestor->WantLayout(false, ancestor->m_overflow == OM_GROW);
			ancestor->RunHandlers(GH_ON_CHILD_UPDATE);
			return;
		}
		// Each step may run handlers that remove the ancestor: the walk ends
		// with it.
		if (ancestor->m_overflow == OM_GROW) {
			ancestor->GrowToChildren();
			ancestor->Update(false);
			if (ancestor->m_detached) {
				return;
			}
		}
		if (ancestor->m_visible) {
			ancestor->UpdateEffectiveArea(false);
			if (ancestor->m_detached) {
				return;
			}
		}
		ancestor->RunHandlers(GH_ON_CHILD_UPDATE);
	}
}

void Geometry::UpdateEffectiveAreaForChild() {
	if (m_child_update_holds) {
		m_child_updated = true;
		return;
	}
	UpdateEffectiveArea(false);
}

void Geometry::HoldChildUpdates() {
	m_child_update_holds++;
}

void Geometry::ReleaseChildUpdates() {
	if (--m_child_update_holds) {
		return;
	}
	if (m_extents_stale) {
		m_extents_stale = false;
		for (uint8_t i = 0; i < m_extents.size(); i++) {
			m_extents[i] = {};
			RecomputeExtent(i);
		}
		m_internal_width = std::max(0.0f, m_extents[EX_MAX_RIGHT].value - m_extents[EX_MIN_LEFT].value);
		m_internal_height = std::max(0.0f, m_extents[EX_MAX_BOTTOM].value - m_extents[EX_MIN_TOP].value);
		ReportInternalSize();
	}
	if (m_child_updated) {
		m_child_updated = false;
		UpdateAncestorsFrom(this);
	}
}

void Geometry::GrowToChildren() {
	area_t area = {};
	for (const Geometry* child : m_children) {
		if (child && child->m_visible) {
			Extend(area, child->m_area);
		}
	}
	area.width = area.right - area.left;
	area.height = area.bottom - area.top;
	m_area = area;
}

bool Geometry::TakeExtent(extent_t& record, const Geometry* child, float candidate, bool smaller) {
	if (record.child && !(smaller ? candidate < record.value : candidate > record.value)) {
		return false;
	}
	record.child = child;
	record.value = candidate;
	return true;
}

void Geometry::ReportInternalSize() {
	if (on_resize) {
		on_resize(ToSize(m_internal_width), ToSize(m_internal_height), false);
	}
}

void Geometry::AddChildExtent(const Geometry* child) {
	if (m_extents_stale) {
		return;
	}
	bool changed = false;
	changed |= TakeExtent(m_extents[EX_MIN_LEFT], child, child->m_left, true);
	changed |= TakeExtent(m_extents[EX_MAX_RIGHT], child, child->m_left + child->m_width, false);
	changed |= TakeExtent(m_extents[EX_MIN_TOP], child, child->m_top, true);
	changed |= TakeExtent(m_extents[EX_MAX_BOTTOM], child, child->m_top + child->m_height, false);
	if (!changed) {
		return;
	}
	m_internal_width = m_extents[EX_MAX_RIGHT].value - m_extents[EX_MIN_LEFT].value;
	m_internal_height = m_extents[EX_MAX_BOTTOM].value - m_extents[EX_MIN_TOP].value;
	ReportInternalSize();
}

void Geometry::RecomputeExtent(const uint8_t index) {
	extent_t& record = m_extents[index];
	for (const Geometry* c : m_children) {
		if (!c || c->m_detached) {
			continue;
		}
		switch (index) {
			case EX_MIN_LEFT:
				TakeExtent(record, c, c->m_left, true);
				break;
			case EX_MAX_RIGHT:
				TakeExtent(record, c, c->m_left + c->m_width, false);
				break;
			case EX_MIN_TOP:
				TakeExtent(record, c, c->m_top, true);
				break;
			default:
				TakeExtent(record, c, c->m_top + c->m_height, false);
				break;
		}
	}
}

void Geometry::RemoveChildExtent(const Geometry* child) {
	bool recomputed = false;
	for (uint8_t i = 0; i < m_extents.size(); i++) {
		extent_t& record = m_extents[i];
		if (record.child != child) {
			continue;
		}
		record = {};
		// Held: every record is taken again on release.
		if (m_child_update_holds) {
			m_extents_stale = true;
			continue;
		}
		RecomputeExtent(i);
		recomputed = true;
	}
	if (!recomputed) {
		return;
	}
	m_internal_width = std::max(0.0f, m_extents[EX_MAX_RIGHT].value - m_extents[EX_MIN_LEFT].value);
	m_internal_height = std::max(0.0f, m_extents[EX_MAX_BOTTOM].value - m_extents[EX_MIN_TOP].value);
	ReportInternalSize();
}

}  // namespace geometry
}  // namespace ui
