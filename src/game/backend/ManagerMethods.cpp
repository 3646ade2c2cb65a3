/*
 * Supplies the checks and event members that script-facing classes build their objects from. A
 * script call reaches a native method, which checks its arguments, fetches the live native object
 * and only then acts on it. The argument readers serve positional arguments and Properties serves
 * the fields of an object argument; both raise script errors carrying the caller's context and
 * position, so their callers can cast and use results without further tests.
 */
#include "game/backend/ManagerMethods.h"

#include <map>
#include <utility>

#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/Wrappable.h"
#include "osk/value/Callable.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"

namespace game {
namespace backend {
namespace methods {

// The cell itself must exist; only the pointer inside it may be null. It is read anew at each
// call, so the answer follows the object's life and not the moment the method was made.
osk::Wrappable* Live(const self_t& self, const char* what, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	if (!*self) {
		throw osk::Exception(osk::EC_GAME, std::string(what) + " no longer exists", ctx, si, ep);
	}
	return *self;
}

osk::callable::Native* Method(gc::Space* space, osk::context::Context* ctx, osk::callable::Native::executor_t f) {
	return new osk::callable::Native(space, ctx, std::move(f));
}

// The first registration of a class stands: a later call with other functions changes nothing, so
// callers may repeat it freely.
void RegisterValueClass(const std::string& object_class, osk::ValueSerializer::serializer_t writer,
	osk::ValueSerializer::unserializer_t reader) {
	if (!osk::ValueSerializer::IsRegistered(object_class)) {
		osk::ValueSerializer::Register(object_class, std::move(writer), std::move(reader));
	}
}

void SetCustomValue(
	osk::Wrappable* object, std::set<std::string>& keys, const std::string& key, osk::Value* value) {
	object->SetCustomValue(key, value);
	// The object is asked what it holds now, rather than the value being examined. Setting "a" to
	// 1 puts "a" in the set, setting it to Undefined takes it out, and removing a key that was
	// never there does nothing.
	if (object->HasCustomValue(key)) {
		keys.insert(key);
	}
	else {
		keys.erase(key);
	}
}

// The cast relies on ExpectArgType having refused other types. The result refers to the text
// inside the argument, so it must not be kept beyond the life of that value.
const std::string& StringArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	return static_cast<osk::value::String*>(osk::ExpectArgType(args, index, osk::Value::T_STRING, ctx, si, ep))
		->Text();
}

int64_t IntArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	return static_cast<osk::value::Int*>(osk::ExpectArgType(args, index, osk::Value::T_INT, ctx, si, ep))->value;
}

osk::value::Object* ObjectArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	return static_cast<osk::value::Object*>(osk::ExpectArgType(args, index, osk::Value::T_OBJECT, ctx, si, ep));
}

// Each member holds its own copy of the live function, so none of them depends on the caller's
// variable after this returns.
void AddEventMethods(
	gc::Space* space, osk::context::Context* ctx, const live_t& live, osk::value::Object::properties_t& members) {
	members.emplace("on",
		Method(space, ctx,
			[live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const std::vector<osk::Value*>& args) -> osk::Value* {
				osk::ExpectArgs(args, 2, ctx, si, ep);
				const std::string& event = StringArg(args, 0, ctx, si, ep);
				auto* handler = static_cast<osk::value::Callable*>(
					osk::ExpectArgType(args, 1, osk::Value::T_CALLABLE, ctx, si, ep));
				// The object is looked up after the arguments are checked, so a wrong call on a
				// vanished object is reported as a wrong call.
				const uint16_t id = live(ctx, si, ep)->On(space, ctx, si, ep, event, handler);
				return new osk::value::Int(space, id);
			}));
	members.emplace("off",
		Method(space, ctx,
			[live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const std::vector<osk::Value*>& args) -> osk::Value* {
				osk::ExpectArgsRange(args, 1, 2, ctx, si, ep);
				const std::string& event = StringArg(args, 0, ctx, si, ep);
				// With one argument the id handed to Off is 0.
				const int64_t id = args.size() == 2 ? IntArg(args, 1, ctx, si, ep) : 0;
				osk::Wrappable* object = live(ctx, si, ep);
				// Handler ids are 16-bit: a wider number names no handler, rather
				// than the one its low bits would give.
				if (id < 0 || id > 0xffff) {
					throw osk::Exception(osk::EC_INVALID_CALL,
						"Callback [" + event + "/" + std::to_string(id) + "] not found", ctx, si, ep);
				}
				// The cast loses nothing by now: 65537 would have turned into 1, but the range
				// check has already refused it.
				object->Off(space, ctx, si, ep, event, static_cast<uint16_t>(id));
				return new osk::value::Undefined(space);
			}));
	members.emplace("trigger",
		Method(space, ctx,
			[live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const std::vector<osk::Value*>& args) -> osk::Value* {
				osk::ExpectArgsRange(args, 1, 2, ctx, si, ep);
				const std::string& event = StringArg(args, 0, ctx, si, ep);
				osk::value::Object* data = args.size() == 2 ? ObjectArg(args, 1, ctx, si, ep) : nullptr;
				osk::Wrappable* object = live(ctx, si, ep);
				// Stays an empty function when the script gives no data, and Trigger receives it
				// as such.
				osk::Wrappable::f_args_t fill;
				if (data) {
					// The event gets a copy of the property map, so adding or removing entries
					// there does not alter the script's object, while the values are the same
					// ones.
					fill = [data](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
							   std::map<std::string, osk::Value*>& out) { out = data->GetProperties(); };
				}
				return object->Trigger(space, ctx, si, ep, event, fill);
			}));
}

// Only the pointer in `what` is captured, not the text, so it must outlive the members; a string
// literal does.
void AddEventMethods(gc::Space* space, osk::context::Context* ctx, const self_t& self, const char* what,
	osk::value::Object::properties_t& members) {
	AddEventMethods(
		space, ctx,
		[self, what](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			return Live(self, what, ctx, si, ep);
		},
		members);
}

void Properties::Fail(const std::string& error_class, const std::string& reason) const {
	throw osk::Exception(error_class, reason, m_ctx, m_si, m_ep);
}

// A missing key, a null entry and an Undefined value all give null, whereas a present value of
// another type throws. The result is the value behind any reference, so callers can cast it
// directly.
osk::Value* Properties::Optional(const std::string& key, osk::Value::type_t type) const {
	const auto it = m_object->GetProperties().find(key);
	if (it == m_object->GetProperties().end() || !it->second) {
		return nullptr;
	}
	osk::Value* value = it->second->Deref();
	if (value->type == osk::Value::T_UNDEFINED) {
		return nullptr;
	}
	if (value->type != type) {
		Fail(osk::EC_INVALID_CALL, "Property '" + key + "' is expected to be " +
				osk::Value::GetTypeStringStatic(type) + ", found: " + value->GetTypeString());
	}
	return value;
}

osk::Value* Properties::Required(const std::string& key, osk::Value::type_t type) const {
	osk::Value* value = Optional(key, type);
	if (!value) {
		// Fail does not return, so the result is never null and the typed readers below cast it
		// unchecked.
		Fail(osk::EC_INVALID_CALL, "Property '" + key + "' is expected but not found");
	}
	return value;
}

const std::string& Properties::String(const std::string& key) const {
	return static_cast<osk::value::String*>(Required(key, osk::Value::T_STRING))->Text();
}

int64_t Properties::Int(const std::string& key) const {
	return static_cast<osk::value::Int*>(Required(key, osk::Value::T_INT))->value;
}

// No conversion takes place: an Int given for a Float property is refused.
float Properties::Float(const std::string& key) const {
	return static_cast<osk::value::Float*>(Required(key, osk::Value::T_FLOAT))->value;
}

osk::value::Object* Properties::Object(const std::string& key) const {
	return static_cast<osk::value::Object*>(Required(key, osk::Value::T_OBJECT));
}

osk::value::Object* Properties::ObjectOfClass(const std::string& key, const std::string& object_class) const {
	auto* object = Object(key);
	if (object->GetObjectClass() != object_class) {
		Fail(osk::EC_INVALID_CALL, "Value is expected to be object of class " + object_class +
				", found class: " + object->GetObjectClass());
	}
	return object;
}

// The fallback stands in for an absent property only; one of the wrong type still throws.
int64_t Properties::OptionalInt(const std::string& key, int64_t fallback) const {
	const auto* value = Optional(key, osk::Value::T_INT);
	return value ? static_cast<const osk::value::Int*>(value)->value : fallback;
}

float Properties::OptionalFloat(const std::string& key, float fallback) const {
	const auto* value = Optional(key, osk::Value::T_FLOAT);
	return value ? static_cast<const osk::value::Float*>(value)->value : fallback;
}

}  // namespace methods
}  // namespace backend
}  // namespace game
