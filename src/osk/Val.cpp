/*
 * Turns an in-place value into a collected object, into text, or into a mark for the collector.
 * Each method switches on the tag, which says which payload member is valid.
 */
#include "osk/Val.h"

#include "gc/Reachable.h"
#include "osk/value/Null.h"
#include "osk/value/Undefined.h"
#include "util/String.h"

namespace osk {

// Boxing an in-place value twice gives two distinct objects, while a held object comes back as
// itself.
Value* Val::Box(gc::Space* space) const {
	Value* plain = nullptr;
	switch (m_tag) {
		case NOTHING:
			return nullptr;
		case OBJECT:
			return m_payload.object;
		case Value::T_INT:
			plain = new value::Int(space, m_payload.i);
			break;
		case Value::T_FLOAT:
			plain = new value::Float(space, m_payload.f);
			break;
		case Value::T_BOOL:
			plain = new value::Bool(space, m_payload.b);
			break;
		case Value::T_NULL:
			plain = new value::Null(space);
			break;
		case Value::T_LOOPCONTROL:
			return new value::LoopControl(space, static_cast<value::LoopControl::loop_control_type_t>(m_payload.i));
		default:
			return new value::Undefined(space);
	}
	// Loop controls and undefined values have returned by now, so Box sets this mark only on
	// integers, floats, booleans and null.
	plain->is_plain = true;
	return plain;
}

std::string Val::ToString() const {
	switch (m_tag) {
		case OBJECT:
			return m_payload.object->ToString();
		case Value::T_INT:
			return std::to_string(m_payload.i);
		case Value::T_FLOAT:
			return util::String::FloatToString(m_payload.f);
		case Value::T_BOOL:
			return m_payload.b ? "true" : "false";
		case Value::T_NULL:
			return "null";
		case Value::T_LOOPCONTROL:
			return m_payload.i == value::LoopControl::LCT_BREAK ? "break" : "continue";
		default:
			return "undefined";
	}
}

void Val::Visit(gc::Reachable& reachable) const {
	// In-place payload bits are no pointer and must not reach the collector.
	if (m_tag == OBJECT) {
		reachable.Visit(m_payload.object);
	}
}

}  // namespace osk
