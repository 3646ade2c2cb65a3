#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "osk/Types.h"
#include "osk/Value.h"
#include "osk/ValueSerializer.h"
#include "osk/callable/Native.h"
#include "osk/value/Object.h"

namespace osk {
class ExecutionPointer;
class Wrappable;
namespace context {
class Context;
}
}  // namespace osk

namespace game {
namespace backend {

// What the script objects of the game's objects share: the argument and
// property checks with their messages, and the event methods "on", "off" and
// "trigger".
namespace methods {

// Natives reach their native object through this cell, which the object
// clears when it goes, so a method kept by a script afterwards fails cleanly.
typedef std::shared_ptr<osk::Wrappable*> self_t;

// The native object, or an "OSKGameError" "<what> no longer exists".
osk::Wrappable* Live(const self_t& self, const char* what, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep);

osk::callable::Native* Method(gc::Space* space, osk::context::Context* ctx, osk::callable::Native::executor_t f);

// The native object behind a script object's members at call time, or the
// script error of its owner when it is gone.
typedef std::function<osk::Wrappable*(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)>
	live_t;

// "on", "off" and "trigger", as every script object with event handlers has
// them (managers, the map, connections, factions). A handler id outside the
// 16-bit range names no handler and is refused as "off" refuses an unknown one.
void AddEventMethods(
	gc::Space* space, osk::context::Context* ctx, const live_t& live, osk::value::Object::properties_t& members);
void AddEventMethods(
	gc::Space* space, osk::context::Context* ctx, const self_t& self, const char* what,
	osk::value::Object::properties_t& members);

// Argument readers; each refusal is an "OSKInvalidCall" error with the
// message of the shared argument checks.
const std::string& StringArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep);
int64_t IntArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep);
osk::value::Object* ObjectArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep);

// Registers the writer and reader of a class's script values, unless the
// class has them already.
void RegisterValueClass(const std::string& object_class, osk::ValueSerializer::serializer_t writer,
	osk::ValueSerializer::unserializer_t reader);

// Sets a custom value of the object, an Undefined value removing the key,
// and keeps the set of the keys it holds, which a joining player is sent.
void SetCustomValue(
	osk::Wrappable* object, std::set<std::string>& keys, const std::string& key, osk::Value* value);

// Property readers of an object argument. A property counts as absent when
// it is missing or Undefined; its value is looked at through references.
class Properties {
public:
	Properties(const osk::value::Object* object, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep)
		: m_object(object)
		, m_ctx(ctx)
		, m_si(si)
		, m_ep(ep) {}

	[[noreturn]] void Fail(const std::string& error_class, const std::string& reason) const;

	// Null when absent; a present value of another type is refused.
	osk::Value* Optional(const std::string& key, osk::Value::type_t type) const;
	osk::Value* Required(const std::string& key, osk::Value::type_t type) const;

	const std::string& String(const std::string& key) const;
	int64_t Int(const std::string& key) const;
	float Float(const std::string& key) const;
	osk::value::Object* Object(const std::string& key) const;
	// A script object of the class; "Value is expected to be object of class
	// <C>, found class: <class>" otherwise.
	osk::value::Object* ObjectOfClass(const std::string& key, const std::string& object_class) const;
	int64_t OptionalInt(const std::string& key, int64_t fallback) const;
	float OptionalFloat(const std::string& key, float fallback) const;

private:
	const osk::value::Object* const m_object;
	osk::context::Context* const m_ctx;
	const osk::si_t& m_si;
	osk::ExecutionPointer& m_ep;
};

}  // namespace methods
}  // namespace backend
}  // namespace game
