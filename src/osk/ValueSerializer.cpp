#include "osk/ValueSerializer.h"

#include "osk/Val.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Mutex.h"
#include "osk/Val.h"
#include "osk/Value.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Null.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "platform/Stack.h"
#include "types/Buffer.h"

namespace osk {

namespace {

// The smallest items a value can start with: every value begins with an Int
// item (its type code), every property with a String item (its key). Counts
// read from a buffer are held against these, so a peer cannot make the
// reader reserve or loop for more than the bytes it actually sent.
constexpr uint32_t kMinValueSize = types::Buffer::kItemOverhead + 8;
constexpr uint32_t kMinPropertySize = types::Buffer::kItemOverhead + kMinValueSize;
// An array count this large is refused before anything else is looked at.
constexpr uint64_t kMaxArrayCount = uint64_t(1) << 60;
// Class names in error messages come from peers; they are cut to this.
constexpr size_t kMaxNameInMessage = 64;

struct class_t {
	ValueSerializer::serializer_t serializer;
	ValueSerializer::unserializer_t unserializer;
};

// Made on first use, so subsystems may register from their own static
// initialisation in any order. Readers take a shared entry, so the lock is
// never held while a registered function runs.
struct classes_t {
	common::Mutex mutex;
	std::unordered_map<std::string, std::shared_ptr<const class_t>> map;
};

classes_t& Classes() {
	static classes_t classes;
	return classes;
}

std::shared_ptr<const class_t> FindClass(const std::string& object_class) {
	auto& classes = Classes();
	std::lock_guard guard(classes.mutex);
	const auto it = classes.map.find(object_class);
	return it != classes.map.end() ? it->second : nullptr;
}

std::string NameText(const std::string& object_class) {
	if (object_class.size() <= kMaxNameInMessage) {
		return object_class;
	}
	return object_class.substr(0, kMaxNameInMessage) + "...";
}

void CheckDepth(size_t depth, const char* operation) {
	// A thread with less stack than the deepest nesting takes stops short.
	if (depth >= ValueSerializer::MAX_NESTING ||
		platform::StackLeft() < (size_t(64) << 10) * platform::STACK_SCALE) {
		throw std::runtime_error(std::string("value is nested too deeply for ") + operation);
	}
}

// depth counts the containers around the value.
void Write(types::Buffer* buf, const Value* value, size_t depth);

// A property held in place is written as its object would be.
void WriteProperty(types::Buffer* buf, const Val& value, size_t depth) {
	switch (value.GetTag()) {
		case Val::OBJECT:
			Write(buf, value.GetObject(), depth);
			return;
		case Value::T_INT:
			buf->WriteInt(Value::T_INT);
			buf->WriteInt(value.AsInt());
			return;
		case Value::T_FLOAT:
			buf->WriteInt(Value::T_FLOAT);
			buf->WriteFloat(value.AsFloat());
			return;
		case Value::T_BOOL:
			buf->WriteInt(Value::T_BOOL);
			buf->WriteBool(value.AsBool());
			return;
		case Value::T_NULL:
			buf->WriteInt(Value::T_NULL);
			return;
		default:
			throw std::runtime_error(
				"invalid/unsupported type for serialization: " +
				Value::GetTypeStringStatic(static_cast<Value::type_t>(value.GetTag())));
	}
}

void Write(types::Buffer* buf, const Value* value, size_t depth) {
	if (!value) {
		// The reader refuses a hole inside a container, so none is written.
		if (depth > 0) {
			throw std::runtime_error("missing value inside a container for serialization");
		}
		buf->WriteInt(0);
		return;
	}
	buf->WriteInt(value->type);
	switch (value->type) {
		case Value::T_UNDEFINED:
		case Value::T_NULL:
			return;
		case Value::T_BOOL:
			buf->WriteBool(static_cast<const value::Bool*>(value)->value);
			return;
		case Value::T_INT:
			buf->WriteInt(static_cast<const value::Int*>(value)->value);
			return;
		case Value::T_FLOAT:
			buf->WriteFloat(static_cast<const value::Float*>(value)->value);
			return;
		case Value::T_STRING:
			buf->WriteString(static_cast<const value::String*>(value)->View());
			return;
		case Value::T_ARRAY: {
			CheckDepth(depth, "serialization");
			const auto* array = static_cast<const value::Array*>(value);
			buf->WriteInt(static_cast<int64_t>(array->Size()));
			for (size_t i = 0; i < array->Size(); i++) {
				const Val element = array->At(i);
				if (!array->HoldsIntegers() && !array->HoldsFloats()) {
					Write(buf, element.GetObject(), depth + 1);
				}
				else if (array->HoldsIntegers()) {
					buf->WriteInt(Value::T_INT);
					buf->WriteInt(element.AsInt());
				}
				else {
					// As a float's object is written.
					buf->WriteInt(Value::T_FLOAT);
					buf->WriteFloat(element.AsFloat());
				}
			}
			return;
		}
		case Value::T_OBJECT: {
			const auto* object = static_cast<const value::Object*>(value);
			const std::string& object_class = object->GetObjectClass();
			buf->WriteString(object_class);
			if (object_class.empty()) {
				CheckDepth(depth, "serialization");
				buf->WriteInt(static_cast<int64_t>(object->Size()));
				object->ForEach([buf, depth](const std::string& key, const Val& property) {
					buf->WriteString(key);
					WriteProperty(buf, property, depth + 1);
				});
				return;
			}
			const auto found = FindClass(object_class);
			if (!found) {
				throw std::runtime_error("unsupported object class for serialization: " + NameText(object_class));
			}
			if (!object->GetWrapobj()) {
				throw std::runtime_error(
					"object of class " + NameText(object_class) + " has no native object to serialize");
			}
			found->serializer(buf, object->GetWrapobj());
			return;
		}
		default:
			throw std::runtime_error("invalid/unsupported type for serialization: " + value->GetTypeString());
	}
}

// What every value of one read shares.
struct reader_t {
	gc::Space* space;
	context::Context* ctx;
	const si_t& si;
	ExecutionPointer& ep;
	types::Buffer* buf;
	game::backend::Game* game;
};

Value* Read(const reader_t& r, size_t depth);

// A value inside a container: "no value" would leave a hole there.
Value* ReadElement(const reader_t& r, size_t depth, const char* container) {
	Value* value = Read(r, depth);
	if (!value) {
		throw std::runtime_error(std::string("missing value inside ") + container + " for unserialization");
	}
	return value;
}

Value* ReadArray(const reader_t& r, size_t depth) {
	CheckDepth(depth, "unserialization");
	const auto count = static_cast<uint64_t>(r.buf->ReadInt());
	if (count >= kMaxArrayCount) {
		throw std::runtime_error("vector::reserve");
	}
	if (count > r.buf->GetRemaining() / kMinValueSize) {
		throw std::runtime_error("array count exceeds the data for unserialization: " + std::to_string(count));
	}
	std::vector<Value*> elements;
	elements.reserve(count);
	for (uint64_t i = 0; i < count; i++) {
		elements.push_back(ReadElement(r, depth + 1, "an array"));
	}
	return new value::Array(r.space, std::move(elements));
}

Value* ReadPlainObject(const reader_t& r, size_t depth) {
	CheckDepth(depth, "unserialization");
	const auto count = static_cast<uint64_t>(r.buf->ReadInt());
	if (count > r.buf->GetRemaining() / kMinPropertySize) {
		throw std::runtime_error("property count exceeds the data for unserialization: " + std::to_string(count));
	}
	value::Object::properties_t properties;
	for (uint64_t i = 0; i < count; i++) {
		std::string key = r.buf->ReadString();
		Value* value = ReadElement(r, depth + 1, "an object");
		// Keys come in order from a sound writer; a repeated one keeps the
		// first value.
		properties.emplace_hint(properties.end(), std::move(key), value);
	}
	return new value::Object(r.space, r.ctx, r.si, r.ep, std::move(properties));
}

Value* ReadReference(const reader_t& r, const std::string& object_class) {
	const auto found = FindClass(object_class);
	if (!found) {
		throw std::runtime_error("unknown object class for unserialization: " + NameText(object_class));
	}
	Value* result = nullptr;
	try {
		result = found->unserializer(r.space, r.ctx, r.si, r.ep, r.game, r.buf);
	}
	catch (const std::logic_error& e) {
		throw std::runtime_error("invalid " + NameText(object_class) + " reference for unserialization: " + e.what());
	}
	if (!result) {
		throw std::runtime_error(NameText(object_class) + " reference for unserialization refers to nothing");
	}
	return result;
}

Value* Read(const reader_t& r, size_t depth) {
	const int64_t code = r.buf->ReadInt();
	if (code < 0 || code > 0xff) {
		throw std::runtime_error(
			"invalid/unsupported type for unserialization: " + Value::GetTypeStringStatic(Value::T_PTR + 1));
	}
	const auto type = static_cast<Value::type_t>(code);
	switch (type) {
		case 0:
			return nullptr;
		case Value::T_UNDEFINED:
			return new value::Undefined(r.space);
		case Value::T_NULL:
			return new value::Null(r.space);
		case Value::T_BOOL:
			return new value::Bool(r.space, r.buf->ReadBool());
		case Value::T_INT:
			return new value::Int(r.space, r.buf->ReadInt());
		case Value::T_FLOAT:
			return new value::Float(r.space, r.buf->ReadFloat());
		case Value::T_STRING:
			return new value::String(r.space, r.buf->ReadString());
		case Value::T_ARRAY:
			return ReadArray(r, depth);
		case Value::T_OBJECT: {
			const std::string object_class = r.buf->ReadString();
			return object_class.empty() ? ReadPlainObject(r, depth) : ReadReference(r, object_class);
		}
		default:
			throw std::runtime_error(
				"invalid/unsupported type for unserialization: " + Value::GetTypeStringStatic(type));
	}
}

}  // namespace

void ValueSerializer::Register(
	const std::string& object_class, serializer_t serializer, unserializer_t unserializer) {
	if (object_class.empty() || !serializer || !unserializer) {
		throw std::logic_error("a serialized object class needs a name, a writer and a reader");
	}
	auto entry = std::make_shared<const class_t>(class_t{ std::move(serializer), std::move(unserializer) });
	auto& classes = Classes();
	std::lock_guard guard(classes.mutex);
	if (!classes.map.emplace(object_class, std::move(entry)).second) {
		throw std::logic_error("object class is already registered for serialization: " + object_class);
	}
}

void ValueSerializer::Unregister(const std::string& object_class) {
	std::shared_ptr<const class_t> entry;  // freed outside the lock
	auto& classes = Classes();
	std::lock_guard guard(classes.mutex);
	const auto it = classes.map.find(object_class);
	if (it != classes.map.end()) {
		entry = std::move(it->second);
		classes.map.erase(it);
	}
}

bool ValueSerializer::IsRegistered(const std::string& object_class) {
	return FindClass(object_class) != nullptr;
}

void ValueSerializer::Serialize(types::Buffer* buf, const Value* value) {
	Write(buf, value, 0);
}

Value* ValueSerializer::Unserialize(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, types::Buffer* buf,
	game::backend::Game* game) {
	const reader_t reader{ space, ctx, si, ep, buf, game };
	return Read(reader, 0);
}

}  // namespace osk
