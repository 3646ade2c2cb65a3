#pragma once

#include <cstdint>
#include <string>

#include "gc/Object.h"

namespace types {
class Buffer;
}
namespace game {
namespace backend {
class Game;
}
}  // namespace game

namespace osk {

class ExecutionPointer;
struct si_t;
namespace context {
class Context;
}

// The base of every script value. The one-byte type code tells the class, so
// the hot paths test it instead of asking the type system; the payload
// belongs to the class (osk/value/). Values are made with new inside an
// accumulation of their space and deleted only by it.
//
// The refusals of these operations are osk::ValueError (a script error
// without a position) with the texts that scripts see.
class Value : public gc::Object {
public:
	typedef uint8_t type_t;
	static constexpr type_t T_UNDEFINED = 2;
	static constexpr type_t T_NULL = 3;
	static constexpr type_t T_BOOL = 4;
	static constexpr type_t T_INT = 5;
	static constexpr type_t T_FLOAT = 6;
	static constexpr type_t T_STRING = 7;
	static constexpr type_t T_ARRAY = 8;
	static constexpr type_t T_OBJECT = 9;
	static constexpr type_t T_CALLABLE = 10;
	static constexpr type_t T_ARRAYREF = 11;
	static constexpr type_t T_ARRAYRANGEREF = 12;
	static constexpr type_t T_OBJECTREF = 13;
	static constexpr type_t T_VALUEREF = 14;
	static constexpr type_t T_RANGE = 15;
	static constexpr type_t T_LOOPCONTROL = 16;
	static constexpr type_t T_PTR = 17;

	// The sixteen display names in code order, then "Unknown".
	static const std::string type_names[17];

	// What holds no other collected object needs no walk when marked.
	Value(gc::Space* space, type_t type)
		: gc::Object(
			  space, (type >= T_UNDEFINED && type <= T_STRING) || type == T_RANGE || type == T_LOOPCONTROL),
		  type(type) {}

	const std::string& GetTypeString() const { return GetTypeStringStatic(type); }
	static const std::string& GetTypeStringStatic(type_t type);

	// What a reference stands for, one level deep; any other value itself.
	// A bound native variable comes out as its plain value of now.
	Value* Deref() const;
	// The same, but a bound native variable stays the binding: where the
	// language takes a value one level deep as it is (a choice's condition).
	Value* Follow() const;

	// The script text ("to_string", "print"); "<recursion>" stands for a value
	// that contains itself.
	virtual std::string ToString() const;
	// The debug text ("to_dump").
	std::string Dump() const;
	// A deep copy in the same space; callables and referenced values are shared.
	virtual Value* Clone() const;

	// A value in buffer items and back, as events carry it (ValueSerializer
	// has the format and the native classes written by reference). Both
	// refuse with std::runtime_error; value may be null, and so may the result.
	static void Serialize(types::Buffer* buf, const Value* value);
	static Value* Unserialize(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, types::Buffer* buf,
		game::backend::Game* game);

	// Operands are compared as they are: references are not followed.
	virtual bool operator==(const Value& other) const;
	bool operator!=(const Value& other) const { return !(*this == other); }
	virtual bool operator<(const Value& other) const;
	virtual bool operator>(const Value& other) const;
	virtual bool operator<=(const Value& other) const;
	virtual bool operator>=(const Value& other) const;

	// Fixed at construction; value::Object::Invalidate turns a dead native's
	// object into an undefined value, nothing else changes it.
	type_t type;
	// One object stands for every equal result of some operations (small
	// integers, booleans) or every equal literal of a program: holding the
	// same object then says nothing about where a value came from.
	bool is_interned : 1 = false;
	// Made to carry a number, boolean or null that a script held in place
	// (Val::Box): like a script's value, it has no identity of its own.
	bool is_plain : 1 = false;
	// A callable's kind (value::Callable::kind_t): a call tells a script
	// function from a native by it, not by asking the type system.
	uint8_t callable_kind : 2 = 0;
	// An object a literal made in which nothing else reaches it or any
	// value in it (numbers, texts and functions aside): where it comes
	// straight from a call whose function gives only what its returns make
	// then, another literal may keep it as it is instead of a copy (see
	// runner::Interpreter::MakeObject).
	bool is_alone : 1 = false;
	// An object kept so owes the copies it stands for (see
	// value::Object::TakeInto).
	bool owes_copies : 1 = false;

private:
	enum order_t : uint8_t { O_LT, O_GT, O_LE, O_GE };
	bool Order(const Value& other, order_t order) const;
};

}  // namespace osk
