#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "osk/Value.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/LoopControl.h"

namespace gc {
class Reachable;
}

namespace osk {

// A script value as the interpreter carries it. Integers, floats, booleans,
// undefined, null and loop controls sit in it, so computing with them makes
// no object; any other value is its collected Value. A scalar may also come
// as its object (from a native or a property): it reads the same either way.
// Box gives the Value that native code and the value classes take.
class Val {
public:
	// A value held in place is tagged with its type code.
	static constexpr uint8_t NOTHING = 0;  // no value at all, as a null Value*
	static constexpr uint8_t OBJECT = 1;
	static constexpr uint8_t THROWN = 255;

	Val() { m_payload.object = nullptr; }
	// Deliberately implicit: a Value* is a Val.
	Val(Value* value)
		: m_tag(value ? OBJECT : NOTHING) {
		m_payload.object = value;
	}

	static Val Int(int64_t value) {
		Val result(Value::T_INT);
		result.m_payload.i = value;
		return result;
	}
	static Val Float(float value) {
		Val result(Value::T_FLOAT);
		result.m_payload.f = value;
		return result;
	}
	static Val Bool(bool value) {
		Val result(Value::T_BOOL);
		result.m_payload.b = value;
		return result;
	}
	static Val Undefined() { return Val(Value::T_UNDEFINED); }
	static Val Null() { return Val(Value::T_NULL); }
	// What a block gives while a script error thrown in it travels to the
	// try around it in the same function (see runner::Interpreter): no
	// value a script sees.
	static Val Thrown() { return Val(THROWN); }
	bool IsThrown() const { return m_tag == THROWN; }
	static Val LoopControl(value::LoopControl::loop_control_type_t kind) {
		Val result(Value::T_LOOPCONTROL);
		result.m_payload.i = kind;
		return result;
	}

	bool IsNothing() const { return m_tag == NOTHING; }
	// Held as a collected value (a scalar's object included).
	bool IsObject() const { return m_tag == OBJECT; }
	Value* GetObject() const { return m_tag == OBJECT ? m_payload.object : nullptr; }
	uint64_t GetTag() const { return m_tag; }

	// The value's type code; 0 for no value. An object's code is read from it
	// each time, as a native's end turns its object into an undefined value.
	Value::type_t Type() const {
		return m_tag == OBJECT ? m_payload.object->type : static_cast<Value::type_t>(m_tag);
	}

	bool IsInt() const { return Type() == Value::T_INT; }
	// For a Val whose type is the one named.
	int64_t AsInt() const {
		return m_tag == Value::T_INT ? m_payload.i : static_cast<const value::Int*>(m_payload.object)->value;
	}
	float AsFloat() const {
		return m_tag == Value::T_FLOAT ? m_payload.f : static_cast<const value::Float*>(m_payload.object)->value;
	}
	bool AsBool() const {
		return m_tag == Value::T_BOOL ? m_payload.b : static_cast<const value::Bool*>(m_payload.object)->value;
	}
	value::LoopControl::loop_control_type_t AsLoopControl() const {
		return m_tag == Value::T_LOOPCONTROL
			? static_cast<value::LoopControl::loop_control_type_t>(m_payload.i)
			: static_cast<const value::LoopControl*>(m_payload.object)->loop_control_type;
	}
	// The integer held in place, when there is one.
	bool IsPlainInt() const { return m_tag == Value::T_INT; }
	int64_t GetPlainInt() const { return m_payload.i; }

	// The value as its tag and its payload's bits, for tables that keep the
	// tags apart from the payloads; FromRaw makes it again.
	uint8_t RawTag() const { return static_cast<uint8_t>(m_tag); }
	uint64_t RawBits() const {
		uint64_t bits;
		std::memcpy(&bits, &m_payload, sizeof(bits));
		return bits;
	}
	static Val FromRaw(uint8_t tag, uint64_t bits) {
		Val result(tag);
		std::memcpy(&result.m_payload, &bits, sizeof(bits));
		return result;
	}

	// The value as a collected object: the object it holds, or a new one in
	// the space for a value held in place; null for no value.
	Value* Box(gc::Space* space) const;

	// The script text, as Value::ToString gives it ("undefined" for no value).
	std::string ToString() const;

	// Marks the object it holds, if any.
	void Visit(gc::Reachable& reachable) const;

private:
	explicit Val(uint8_t tag)
		: m_tag(tag) {
		m_payload.i = 0;
	}

	union {
		Value* object;
		int64_t i;
		float f;
		bool b;
	} m_payload;
	// A whole word: a Val travels in two registers, and the tag needs no
	// widening there.
	uint64_t m_tag = NOTHING;
};

}  // namespace osk
