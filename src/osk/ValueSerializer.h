#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include "common/Class.h"

namespace gc {
class Space;
}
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
class Value;
class Wrappable;
struct si_t;
namespace context {
class Context;
}

// A reader's refusal of an identity that names an object the receiver does
// not have (any more): the bytes are sound, the reference is stale, as when a
// peer's order names a unit the game removed while the order travelled.
class ObjectNotFound : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

// Script values inside buffer items, as they cross the network in events: an
// Int item with the type code, then the payload; arrays and plain objects
// recursively (properties in key order); the script objects of registered
// native classes by reference, as the identity their writer records, which
// the receiver's reader resolves to its own live object.
//
// Every refusal is a std::runtime_error, so the network layer can drop the
// peer that sent it. A failed read leaves the values made so far to the
// space (they are unreachable) and touches no live object; the buffer's read
// position is then somewhere inside the value.
class ValueSerializer : public common::Class {
	TORVIN_CLASS(common::Class, "ValueSerializer")

public:
	// Writes the identity of the wrapped native object.
	typedef std::function<void(types::Buffer* buf, Wrappable* wrapobj)> serializer_t;
	// Reads an identity and returns the receiver's script object for it. A
	// target that does not exist must be refused with ObjectNotFound; a
	// std::logic_error (std::out_of_range of a range-checked look-up) and a
	// null result are turned into one.
	typedef std::function<Value*(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, game::backend::Game* game,
		types::Buffer* buf)>
		unserializer_t;

	// Containers nested deeper than this are refused both ways, so a cyclic
	// value or a hostile buffer cannot exhaust the stack.
	static constexpr size_t MAX_NESTING = 1000;

	// The subsystems that own "Player", "Tile", "Base" and "Unit" register
	// them before any game runs. A name may be registered once (a second
	// registration, an empty name or an empty function is a
	// std::logic_error); Unregister is for tests and plugins that go.
	static void Register(const std::string& object_class, serializer_t serializer, unserializer_t unserializer);
	static void Unregister(const std::string& object_class);
	static bool IsRegistered(const std::string& object_class);

	// value may be null (written as "no value").
	static void Serialize(types::Buffer* buf, const Value* value);
	// Null for "no value" at the top; inside a container it is refused.
	static Value* Unserialize(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, types::Buffer* buf,
		game::backend::Game* game);
};

}  // namespace osk
