/*
 * Turns script property values into calls on the element's layout node and keeps the parent
 * container in step. The constructor registers the setters; those that place the element write to
 * the node first and then have the parent look for its hovered child again, since the element may
 * have moved under or away from a resting mouse. "active" switches a class modifier instead of
 * touching the node. Ids of geometry handlers are kept so that the destructor can take them off
 * before it deletes the node.
 */
#include "ui/dom/Drawable.h"

#include "osk/Exception.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "ui/dom/Container.h"
#include "util/String.h"

namespace ui {
namespace dom {

namespace {

typedef geometry::Geometry G;

// The cast is unchecked, so the value must be an Int; the edge properties are declared as T_INT.
int64_t IntOf(osk::Value* value) {
	return static_cast<osk::value::Int*>(value)->value;
}

}  // namespace

// The node must not be null, as the setters and Show and Hide use it without a check.
Drawable::Drawable(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag, geometry::Geometry* geometry)
	: Object(space, ctx, si, ep, ui, parent, properties, tag)
	, m_geometry(geometry) {
	// One setter per edge: each places the node, then the parent follows.
	Property(space, ctx, si, ep, "left", osk::Value::T_INT, nullptr, 0, PlacementSetter(0));
	Property(space, ctx, si, ep, "top", osk::Value::T_INT, nullptr, 0, PlacementSetter(1));
	Property(space, ctx, si, ep, "right", osk::Value::T_INT, nullptr, 0, PlacementSetter(2));
	Property(space, ctx, si, ep, "bottom", osk::Value::T_INT, nullptr, 0, PlacementSetter(3));
	Property(
		space, ctx, si, ep, "zindex", osk::Value::T_FLOAT, nullptr, 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			// Read before the node is overwritten: the parent files its children by z-index and
			// needs the old key to refile this one.
			const float old = m_geometry->GetZIndex();
			const float zindex = static_cast<osk::value::Float*>(value)->value;
			m_geometry->SetZIndex(zindex);
			UpdateParentHover(space, ctx, si, ep);
			if (GetParent()) {
				GetParent()->UpdateZIndex(GetNumericId(), old, zindex);
			}
		});
	Property(
		space, ctx, si, ep, "align", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			// Parsing comes first, so an unknown word throws before the node is touched and the
			// former alignment stays.
			m_geometry->SetAlign(ParseAlign(static_cast<osk::value::String*>(value)->Text(), ctx, si, ep));
			UpdateParentHover(space, ctx, si, ep);
		});
	Property(
		space, ctx, si, ep, "active", osk::Value::T_BOOL, new osk::value::Bool(space, false), 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			const bool is_active = static_cast<osk::value::Bool*>(value)->value;
			// Setting the same value again must not add or remove the modifier a second time.
			if (is_active == m_is_active) {
				return;
			}
			m_is_active = is_active;
			if (is_active) {
				AddModifier(space, ctx, si, ep, CM_ACTIVE);
			}
			else {
				RemoveModifier(space, ctx, si, ep, CM_ACTIVE);
			}
		},
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			// Unsetting an element that is not active leaves the modifier alone.
			if (m_is_active) {
				m_is_active = false;
				RemoveModifier(space, ctx, si, ep, CM_ACTIVE);
			}
		});
}

Object::f_on_set_t Drawable::PlacementSetter(int edge) {
	return [this, edge](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						osk::Value* value) {
		// A float holds whole numbers exactly only up to 16777216; 16777217 would become 16777216.
		const float v = static_cast<float>(IntOf(value));
		switch (edge) {
			case 0:
				m_geometry->SetLeft(v);
				break;
			case 1:
				m_geometry->SetTop(v);
				break;
			case 2:
				m_geometry->SetRight(v);
				break;
			case 3:
				m_geometry->SetBottom(v);
				break;
			case 4:
				m_geometry->SetWidth(v);
				break;
			default:
				m_geometry->SetHeight(v);
				break;
		}
		UpdateParentHover(space, ctx, si, ep);
	};
}

Drawable::~Drawable() {
	// The handlers must go while the node still exists; after the delete these calls would use
	// freed memory.
	for (const auto id : m_geometry_handlers) {
		m_geometry->RemoveHandler(id);
	}
	delete m_geometry;
}

void Drawable::Show() {
	if (IsVisible() || IsDestroyed()) {
		return;
	}
	Object::Show();
	m_geometry->Show();
}

void Drawable::Hide() {
	if (!IsVisible()) {
		return;
	}
	// The reverse of the order in Show: the node goes first, then the object.
	m_geometry->Hide();
	Object::Hide();
}

geometry::Geometry::handler_id_t Drawable::AddGeometryHandler(
	geometry::Geometry::handler_type_t type, const std::function<void()>& handler) {
	const auto id = m_geometry->AddHandler(type, handler);
	m_geometry_handlers.push_back(id);
	return id;
}

void Drawable::UpdateParentHover(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// An element without a parent has no hover to update.
	if (GetParent()) {
		GetParent()->UpdateHover(space, ctx, si, ep);
	}
}

geometry::Geometry::align_t Drawable::ParseAlign(
	const std::string& text, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	G::align_t bits = 0;
	for (const auto& word : util::String::Split(text, ' ')) {
		if (word == "left") {
			// Of two opposite words the later wins: "left right" ends as right alone.
			bits = (bits & ~G::ALIGN_RIGHT) | G::ALIGN_LEFT;
		}
		else if (word == "right") {
			bits = (bits & ~G::ALIGN_LEFT) | G::ALIGN_RIGHT;
		}
		else if (word == "top") {
			bits = (bits & ~G::ALIGN_BOTTOM) | G::ALIGN_TOP;
		}
		else if (word == "bottom") {
			bits = (bits & ~G::ALIGN_TOP) | G::ALIGN_BOTTOM;
		}
		else if (word == "center") {
			const auto h = bits & G::ALIGN_HCENTER;
			const auto v = bits & G::ALIGN_VCENTER;
			// With one side already chosen, "center" applies to the other axis: "left center" is
			// left and vertically centred. The horizontal side is tested first, so "left top
			// center" also centres vertically.
			if (h == G::ALIGN_LEFT || h == G::ALIGN_RIGHT) {
				bits |= G::ALIGN_VCENTER;
			}
			else if (v == G::ALIGN_TOP || v == G::ALIGN_BOTTOM) {
				bits |= G::ALIGN_HCENTER;
			}
			else {
				bits |= G::ALIGN_CENTER;
			}
		}
		else {
			throw osk::Exception("", "Invalid align value: " + word, ctx, si, ep);
		}
	}
	return bits;
}

}  // namespace dom
}  // namespace ui
