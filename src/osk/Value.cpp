/*
 * Implements what the script value types have in common: printing, dumping, copying, following
 * references, equality and ordering, each by a switch on the type code and a cast to the matching
 * class. Printing and dumping pass a path of open containers down the recursion, while equality
 * and copying keep theirs per thread, because they re-enter through operators and Clone. PathEntry
 * maintains these paths and limits the depth. A cycle prints as a marker but makes a comparison or
 * copy throw. References inside containers are followed one level when compared.
 */
#include "osk/Value.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "osk/Val.h"
#include "osk/ValueError.h"
#include "osk/ValueSerializer.h"
#include "osk/context/ChildContext.h"
#include "osk/value/Array.h"
#include "osk/value/ArrayRangeRef.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/LoopControl.h"
#include "osk/value/Null.h"
#include "osk/value/Object.h"
#include "osk/value/ObjectRef.h"
#include "osk/value/Ptr.h"
#include "osk/value/Range.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"
#include "platform/Stack.h"
#include "util/String.h"

namespace osk {

// Indexed by type code minus T_UNDEFINED, so the names must stay in the order of the type codes.
// Index 16 serves codes outside T_UNDEFINED to T_PTR.
const std::string Value::type_names[17] = {
	"Undefined", "Null",          "Bool",      "Int",      "Float",    "String", "Array",       "Object",  "Callable",
	"Arrayref",  "Arrayrangeref", "Objectref", "Valueref", "Range",    "LoopControl", "Ptr",    "Unknown",
};

namespace {

// Deeper nesting than this fails cleanly instead of exhausting the stack.
constexpr size_t MAX_NESTING = 1000;
// Comes to 65536 bytes times the platform's scale, the least stack that must be left before
// another level is entered.
constexpr size_t NESTING_STACK_RESERVE = (size_t(64) << 10) * platform::STACK_SCALE;

const std::string RECURSION = "<recursion>";

// The containers on the path of one walk over nested values.
typedef std::vector<const Value*> path_t;

// Compares addresses, not contents: an equal but separate array is no cycle. Neither is one array
// used twice side by side, since it leaves the path before the second visit.
bool OnPath(const path_t& path, const Value* value) {
	return std::find(path.begin(), path.end(), value) != path.end();
}

bool IsContainer(const Value* value) {
	return value->type == Value::T_ARRAY || value->type == Value::T_OBJECT;
}

// References print what they stand for, so a cycle can also close through
// them alone (an array element that refers to its own slot).
bool IsReference(const Value* value) {
	// Relies on the four reference codes being adjacent; a new type code placed between them would
	// count as a reference.
	return value->type >= Value::T_ARRAYREF && value->type <= Value::T_VALUEREF;
}

// Keeps a container on the path while its contents are walked.
class PathEntry {
public:
	PathEntry(path_t& path, const Value* value)
		: m_path(path) {
		// A level costs several frames; a thread with less stack than the
		// deepest nesting takes stops short of it.
		if (m_path.size() >= MAX_NESTING || platform::StackLeft() < NESTING_STACK_RESERVE) {
			// Thrown before the push, so a refused level leaves the path as it was; the destructor
			// does not run for an entry whose constructor threw. With 1000 containers open, the
			// next one is refused.
			throw ValueError(EC_OPERATION_FAILED, "Value is nested too deeply");
		}
		m_path.push_back(value);
	}
	// Pops whatever is last, so entries on one path must end in the reverse order of their start,
	// which scoped locals guarantee.
	~PathEntry() { m_path.pop_back(); }

private:
	path_t& m_path;
};

// Equality and copies recurse through the virtual operations of the
// elements, so their paths live with the thread.
thread_local path_t t_equality_left;
thread_local path_t t_equality_right;
thread_local path_t t_clone;

// A missing bound gives no text, so a range with only an upper bound of 5 prints as "[:5]".
std::string OptionalText(const std::optional<uint64_t>& bound) {
	return bound ? std::to_string(*bound) : std::string();
}

std::string AddressText(const void* address) {
	// The address is written as a signed decimal, so one with its top bit set comes out negative.
	return std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(address)));
}

const char* OrderText(int order) {
	// Same numbering as in Compare, where 0 to 3 mean <, >, <= and >=; order_t values are passed
	// to both, so the three must change together.
	static const char* const texts[] = { "<", ">", "<=", ">=" };
	return texts[order];
}

// Each operator is applied directly instead of being derived by negating another, so a float NaN
// gives false for all four.
template <typename T>
bool Compare(const T& a, const T& b, int order) {
	switch (order) {
		case 0:
			return a < b;
		case 1:
			return a > b;
		case 2:
			return a <= b;
		default:
			return a >= b;
	}
}

// The elements a range reference stands for, clipped to the array.
std::pair<size_t, size_t> RangeBounds(const value::ArrayRangeRef* ref) {
	const size_t size = ref->array->Size();
	const size_t first = ref->from.value_or(0);
	// The upper bound is inclusive. With 5 elements, bounds 1 and 3 give first 1 and end 4, and an
	// upper bound of 9 gives end 5. Comparing before adding one keeps a huge bound from wrapping
	// to 0.
	const size_t end = ref->to && *ref->to < size ? *ref->to + 1 : size;
	// A start beyond the array gives an empty range, not a reversed one: start 7 of 5 elements
	// yields 7 and 7.
	return { first, std::max(first, end) };
}

std::string ToStringImpl(const Value* value, path_t& path);

std::string ElementText(const Val& element, path_t& path) {
	// Only an object can lead back to an open container, so an in-place value needs no path.
	return element.IsObject() ? ToStringImpl(element.GetObject(), path) : element.ToString();
}

std::string ElementsText(const value::Array* array, size_t first, size_t end, path_t& path) {
	// The brackets bring their own spaces: 1 and 2 print as "[ 1, 2 ]", and no elements leave two
	// spaces between the brackets.
	std::string result = "[ ";
	for (size_t i = first; i < end; i++) {
		if (i > first) {
			result += ", ";
		}
		result += ElementText(array->At(i), path);
	}
	return result + " ]";
}

// Recurses through containers and references alike, with each of them on the path only while its
// own contents are printed. The test for a value already on the path comes before its PathEntry;
// the other way round every container would find itself and print as a recursion.
std::string ToStringImpl(const Value* value, path_t& path) {
	if ((IsContainer(value) || IsReference(value)) && OnPath(path, value)) {
		return RECURSION;
	}
	switch (value->type) {
		case Value::T_UNDEFINED:
			return "undefined";
		case Value::T_NULL:
			return "null";
		case Value::T_BOOL:
			return static_cast<const value::Bool*>(value)->value ? "true" : "false";
		case Value::T_INT:
			return std::to_string(static_cast<const value::Int*>(value)->value);
		case Value::T_FLOAT:
			return util::String::FloatToString(static_cast<const value::Float*>(value)->value);
		case Value::T_STRING:
			return std::string(static_cast<const value::String*>(value)->View());
		case Value::T_ARRAY: {
			PathEntry entry(path, value);
			const auto* array = static_cast<const value::Array*>(value);
			return ElementsText(array, 0, array->Size(), path);
		}
		case Value::T_OBJECT: {
			PathEntry entry(path, value);
			const auto* object = static_cast<const value::Object*>(value);
			// The class name stands directly before the brace, so an object of class "P" with x =
			// 1 prints as "P{ x: 1 }".
			std::string result = object->GetObjectClass() + "{ ";
			bool first = true;
			object->ForEach([&](const std::string& key, const Val& property) {
				if (!first) {
					result += ", ";
				}
				first = false;
				result += key + ": " + ElementText(property, path);
			});
			return result + " }";
		}
		case Value::T_CALLABLE:
			return "<callable>";
		case Value::T_ARRAYREF: {
			PathEntry entry(path, value);
			const auto* ref = static_cast<const value::ArrayRef*>(value);
			// The index is checked at each read, because the array may have become shorter since
			// the reference was made.
			return ref->index < ref->array->Size() ? ElementText(ref->array->At(ref->index), path) : "undefined";
		}
		case Value::T_ARRAYRANGEREF: {
			PathEntry entry(path, value);
			const auto* ref = static_cast<const value::ArrayRangeRef*>(value);
			const auto bounds = RangeBounds(ref);
			return ElementsText(ref->array, bounds.first, bounds.second, path);
		}
		case Value::T_OBJECTREF: {
			PathEntry entry(path, value);
			const auto* ref = static_cast<const value::ObjectRef*>(value);
			const Val property = ref->object->Property(ref->key);
			// A missing property reads as undefined, the same text as a property that holds an
			// undefined value.
			return property.IsNothing() ? "undefined" : ElementText(property, path);
		}
		case Value::T_VALUEREF: {
			PathEntry entry(path, value);
			return ToStringImpl(static_cast<const value::ValueRef*>(value)->target, path);
		}
		case Value::T_RANGE: {
			const auto* range = static_cast<const value::Range*>(value);
			std::string result = "[";
			result += OptionalText(range->from);
			result += ':';
			result += OptionalText(range->to);
			return result + "]";
		}
		case Value::T_LOOPCONTROL: {
			const auto kind = static_cast<const value::LoopControl*>(value)->loop_control_type;
			switch (kind) {
				case value::LoopControl::LCT_BREAK:
					return "break";
				case value::LoopControl::LCT_CONTINUE:
					return "continue";
				default:
					// A std::runtime_error and not a ValueError, so handlers that catch only
					// ValueError do not see it.
					throw std::runtime_error("unexpected loop control type: " + std::to_string(kind));
			}
		}
		case Value::T_PTR:
			return "<PTR>";
		default:
			throw std::runtime_error("unknown is not intended to be printed");
	}
}

// A float as Dump writes it, held in place or as its object.
std::string FloatDump(float value) {
	// The longest float needs 39 digits before the point and 6 after it; with sign, point and
	// terminator that is 48 bytes, which fits.
	char text[64];
	std::snprintf(text, sizeof(text), "%f", value);
	return std::string("float{") + text + "}";
}

std::string DumpImpl(const Value* value, path_t& path);

// A property as Dump writes it, held in place or as its object.
std::string ElementDump(const Val& element, path_t& path) {
	// Switches on the tag and not on Type(), so a scalar held as its object goes to DumpImpl. Both
	// routes give the same text, for instance "int{5}".
	switch (element.GetTag()) {
		case Val::OBJECT:
			return DumpImpl(element.GetObject(), path);
		case Value::T_INT:
			return "int{" + std::to_string(element.AsInt()) + "}";
		case Value::T_FLOAT:
			return FloatDump(element.AsFloat());
		case Value::T_BOOL:
			return std::string("bool{") + (element.AsBool() ? "true" : "false") + "}";
		case Value::T_NULL:
			return "null{}";
		case Value::T_LOOPCONTROL:
			return "loopcontrol{" + element.ToString() + "}";
		default:
			return "undefined{}";
	}
}

// Unlike ToStringImpl it does not follow references but prints the address of what they refer to.
// A cycle can therefore close only through containers, and the path test leaves references out.
std::string DumpImpl(const Value* value, path_t& path) {
	if (IsContainer(value) && OnPath(path, value)) {
		return RECURSION;
	}
	switch (value->type) {
		case Value::T_UNDEFINED:
			return "undefined{}";
		case Value::T_NULL:
			return "null{}";
		case Value::T_BOOL:
			return std::string("bool{") + (static_cast<const value::Bool*>(value)->value ? "true" : "false") + "}";
		case Value::T_INT:
			return "int{" + std::to_string(static_cast<const value::Int*>(value)->value) + "}";
		case Value::T_FLOAT:
			return FloatDump(static_cast<const value::Float*>(value)->value);
		case Value::T_STRING:
			return std::string("string{").append(static_cast<const value::String*>(value)->View()).append("}");
		case Value::T_ARRAY: {
			PathEntry entry(path, value);
			std::string result = "array{";
			const auto* array = static_cast<const value::Array*>(value);
			for (size_t i = 0; i < array->Size(); i++) {
				if (i > 0) {
					result += ",";
				}
				// Native code may leave an element without a value.
				result += ElementDump(array->At(i), path);
			}
			return result + "}";
		}
		case Value::T_OBJECT: {
			PathEntry entry(path, value);
			const auto* object = static_cast<const value::Object*>(value);
			// The class goes in parentheses and no spaces are added: class "P" with x = 1 gives
			// "object(P){x:int{1}}".
			std::string result = "object(" + object->GetObjectClass() + "){";
			bool first = true;
			object->ForEach([&](const std::string& key, const Val& property) {
				if (!first) {
					result += ",";
				}
				first = false;
				result += key + ":" + ElementDump(property, path);
			});
			return result + "}";
		}
		case Value::T_CALLABLE:
			return "callable{}";
		case Value::T_ARRAYREF: {
			const auto* ref = static_cast<const value::ArrayRef*>(value);
			return "arrayref{" + AddressText(ref->array) + "," + std::to_string(ref->index) + "}";
		}
		case Value::T_ARRAYRANGEREF: {
			const auto* ref = static_cast<const value::ArrayRangeRef*>(value);
			return "arrayrangeref{" + AddressText(ref->array) + "," + OptionalText(ref->from) + OptionalText(ref->to) +
				"}";
		}
		case Value::T_OBJECTREF: {
			const auto* ref = static_cast<const value::ObjectRef*>(value);
			return "objectref{" + AddressText(ref->object) + "," + ref->key + "}";
		}
		case Value::T_VALUEREF:
			return "valueref{" + AddressText(static_cast<const value::ValueRef*>(value)->target) + "}";
		case Value::T_RANGE: {
			const auto* range = static_cast<const value::Range*>(value);
			return "range{" + OptionalText(range->from) + ":" + OptionalText(range->to) + "}";
		}
		case Value::T_LOOPCONTROL:
			// Borrows the word from ToStringImpl, which also means that an unexpected kind throws
			// here.
			return "loopcontrol{" + ToStringImpl(value, path) + "}";
		case Value::T_PTR:
			return "ptr{}";
		default:
			return "unknown{" + std::to_string(value->type) + "}";
	}
}

// Keeps a pair of containers on the paths of an equality test; a container
// met again on its own side contains itself.
class EqualityEntry {
public:
	// If the right path refuses its entry, the left member is already built and is destroyed
	// again, so the two paths keep equal length.
	EqualityEntry(const Value* left, const Value* right)
		: m_left(t_equality_left, left), m_right(t_equality_right, right) {}

	// The two sides are tested against separate paths, so comparing an array with itself is no
	// cycle: it sits once on each path. Must run before an EqualityEntry for the same pair is
	// made, which would put both values on their paths.
	static void Check(const Value* left, const Value* right) {
		if (OnPath(t_equality_left, left) || OnPath(t_equality_right, right)) {
			throw ValueError(EC_OPERATION_FAILED, "Can't compare a value that contains itself");
		}
	}

private:
	PathEntry m_left;
	PathEntry m_right;
};

}  // namespace

const std::string& Value::GetTypeStringStatic(type_t type) {
	// Tested before the subtraction, so a code outside the range never becomes an index into the
	// table.
	if (type < T_UNDEFINED || type > T_PTR) {
		return type_names[16];
	}
	return type_names[type - T_UNDEFINED];
}

namespace {

// Two values held in place, as their objects would compare.
bool PlainEquals(const Val& a, const Val& b) {
	// There is no conversion between number types: integer 1 and float 1.0 have different tags and
	// are unequal.
	if (a.GetTag() != b.GetTag()) {
		return false;
	}
	switch (a.GetTag()) {
		case Value::T_INT:
			return a.AsInt() == b.AsInt();
		case Value::T_FLOAT:
			return a.AsFloat() == b.AsFloat();
		case Value::T_BOOL:
			return a.AsBool() == b.AsBool();
		case Value::T_NULL:
		case Value::T_UNDEFINED:
			return true;
		default:
			// Reached with equal tags only, for instance by two loop controls; different kinds
			// have already compared as unequal.
			throw ValueError(EC_OPERATION_NOT_SUPPORTED, "operator == not implemented for type " +
				Value::GetTypeStringStatic(static_cast<Value::type_t>(a.GetTag())));
	}
}

// One reference level followed; a bound native variable stays itself.
Value* FollowOne(const Value* value) {
	// Stops after one level, so a reference to a reference yields the inner reference. A value
	// that is no reference comes back as the same object, not a copy.
	switch (value->type) {
		case Value::T_ARRAYREF: {
			const auto* ref = static_cast<const value::ArrayRef*>(value);
			return ref->array->GetSubValue(ref->index);
		}
		case Value::T_ARRAYRANGEREF:
			throw ValueError(EC_INVALID_DEREFERENCE, "deref of array range refs not supported here");
		case Value::T_OBJECTREF: {
			const auto* ref = static_cast<const value::ObjectRef*>(value);
			return ref->object->Get(ref->key);
		}
		case Value::T_VALUEREF:
			return static_cast<const value::ValueRef*>(value)->target;
		default:
			return const_cast<Value*>(value);
	}
}

// Being noreturn, it lets the loop control case in Clone end without a return and without falling
// into the next case.
[[noreturn]] void LoopControlCopied() {
	throw ValueError(EC_OPERATION_NOT_SUPPORTED, "loop controls are not supposed to be cloned");
}

}  // namespace

// Leaves a bound native variable as the binding itself, where Deref would replace it by its
// present value.
Value* Value::Follow() const {
	return FollowOne(this);
}

Value* Value::Deref() const {
	Value* target = FollowOne(this);
	// A bound native variable reads as its plain value of now, as scripts
	// see it: native readers and copies never meet the binding itself.
	if (target && target->type == T_PTR && dynamic_cast<const value::AnyPtr*>(target)) {
		// Value::Clone throws for T_PTR, so this depends on the override of the bound variable's
		// class. The dynamic_cast lets other pointer values through unchanged.
		return target->Clone();
	}
	return target;
}

void Value::Serialize(types::Buffer* buf, const Value* value) {
	ValueSerializer::Serialize(buf, value);
}

Value* Value::Unserialize(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, types::Buffer* buf,
	game::backend::Game* game) {
	return ValueSerializer::Unserialize(space, ctx, si, ep, buf, game);
}

std::string Value::ToString() const {
	// Each outermost call starts with an empty path, so printing a value from within another print
	// does not see the outer one's containers.
	path_t path;
	return ToStringImpl(this, path);
}

std::string Value::Dump() const {
	path_t path;
	return DumpImpl(this, path);
}

// Copies containers in depth but leaves two kinds shared: a callable is returned as itself, and a
// reference gives the value it refers to, not a copy of it, unless that is a bound variable. An
// array that holds a reference thus gets a copy whose element is the referred value itself.
Value* Value::Clone() const {
	gc::Space* const space = GetSpace();
	switch (type) {
		case T_UNDEFINED:
			return new value::Undefined(space);
		case T_NULL:
			return new value::Null(space);
		case T_BOOL:
			return new value::Bool(space, static_cast<const value::Bool*>(this)->value);
		case T_INT:
			return new value::Int(space, static_cast<const value::Int*>(this)->value);
		case T_FLOAT:
			return new value::Float(space, static_cast<const value::Float*>(this)->value);
		case T_STRING:
			return static_cast<const value::String*>(this)->Copy();
		case T_ARRAY:
		case T_OBJECT: {
			// Only containers still being copied count. An array that holds the same inner array
			// twice is copied without error, and the copy has two separate inner arrays.
			if (OnPath(t_clone, this)) {
				throw ValueError(EC_OPERATION_FAILED, "Can't clone a value that contains itself");
			}
			PathEntry entry(t_clone, this);
			if (type == T_ARRAY) {
				const auto* array = static_cast<const value::Array*>(this);
				// An array of plain integers or floats has nothing nested to copy, so a slice over
				// its full length is a complete copy. The walk over elements below is for the
				// remaining form of array.
				if (array->HoldsIntegers() || array->HoldsFloats()) {
					return array->Slice(0, array->Size());
				}
				std::vector<Value*> copies;
				copies.reserve(array->Size());
				for (const auto* element : array->elements) {
					copies.push_back(element->Clone());
				}
				return new value::Array(space, std::move(copies));
			}
			// A value held in place is a copy as it is.
			return static_cast<const value::Object*>(this)->CopyEach([](const Val& property) {
				if (property.IsObject()) {
					return Val(property.GetObject()->Clone());
				}
				// An in-place loop control is refused here just as its object would be by Clone,
				// so the result does not depend on how the property is held.
				if (property.Type() == T_LOOPCONTROL) {
					LoopControlCopied();
				}
				return property;
			});
		}
		case T_CALLABLE:
			// Callables compare by identity, so handing back the same object keeps a copied
			// container equal to its source in this property.
			return const_cast<Value*>(this);
		case T_ARRAYREF:
		case T_ARRAYRANGEREF:
		case T_OBJECTREF:
		case T_VALUEREF:
			return Deref();
		case T_RANGE: {
			const auto* range = static_cast<const value::Range*>(this);
			return new value::Range(space, range->from, range->to);
		}
		case T_LOOPCONTROL:
			LoopControlCopied();
		case T_PTR:
			throw ValueError(EC_OPERATION_NOT_SUPPORTED, "we don't clone ptr");
		default:
			throw ValueError(EC_OPERATION_NOT_SUPPORTED, "unsupported value type: " + ToString());
	}
}

// Values of different types are unequal, never an error, and numbers are not converted. Arrays and
// objects compare by content, following references among their elements one level on both sides.
// References, ranges and other types without a case throw when compared directly, though two of
// different types have already given false.
bool Value::operator==(const Value& other) const {
	if (type != other.type) {
		return false;
	}
	switch (type) {
		case T_UNDEFINED:
		case T_NULL:
			return true;
		case T_BOOL:
			return static_cast<const value::Bool*>(this)->value == static_cast<const value::Bool&>(other).value;
		case T_INT:
			return static_cast<const value::Int*>(this)->value == static_cast<const value::Int&>(other).value;
		case T_FLOAT:
			return static_cast<const value::Float*>(this)->value == static_cast<const value::Float&>(other).value;
		case T_STRING:
			return static_cast<const value::String*>(this)->View() == static_cast<const value::String&>(other).View();
		case T_ARRAY: {
			// Checked before the sizes, so an array met again inside itself throws even if the
			// lengths alone would have settled the result.
			EqualityEntry::Check(this, &other);
			const auto* left = static_cast<const value::Array*>(this);
			const auto& right = static_cast<const value::Array&>(other);
			if (left->Size() != right.Size()) {
				return false;
			}
			EqualityEntry entry(this, &other);
			for (size_t i = 0; i < left->Size(); i++) {
				// Three cases follow: both elements in place, one in place, or both objects. The
				// first two compare numbers without making objects for them; only a bound variable
				// needs one.
				const Val a = left->At(i);
				const Val b = right.At(i);
				if (!a.IsObject() && !b.IsObject()) {
					// Numbers held in place: an integer equals only an
					// integer, a float only a float.
					if (a.GetTag() != b.GetTag() ||
						(a.GetTag() == T_INT ? a.AsInt() != b.AsInt() : a.AsFloat() != b.AsFloat())) {
						return false;
					}
					continue;
				}
				if (!a.IsObject() || !b.IsObject()) {
					// A number held in place equals only a number of its type.
					const Value* held = FollowOne(a.IsObject() ? a.GetObject() : b.GetObject());
					if (held->type == T_PTR) {
						// A bound variable compares itself; the number needs an object then.
						if (*FollowOne(left->GetSubValue(i)) != *FollowOne(right.GetSubValue(i))) {
							return false;
						}
						continue;
					}
					// The object side must be of exactly the number's type, so an in-place 1
					// equals an Int object of 1 but not a Float object of 1.0.
					const Val& number = a.IsObject() ? b : a;
					if (number.GetTag() == T_INT
							? held->type != T_INT || static_cast<const value::Int*>(held)->value != number.AsInt()
							: held->type != T_FLOAT || static_cast<const value::Float*>(held)->value != number.AsFloat()) {
						return false;
					}
					continue;
				}
				if (*FollowOne(a.GetObject()) != *FollowOne(b.GetObject())) {
					return false;
				}
			}
			return true;
		}
		case T_OBJECT: {
			const auto* left = static_cast<const value::Object*>(this);
			const auto& right = static_cast<const value::Object&>(other);
			// The class is part of the value: two objects with the same properties but different
			// class names are unequal.
			if (left->GetObjectClass() != right.GetObjectClass()) {
				return false;
			}
			// Objects around a native compare by that native alone and their properties do not
			// count. If only one side has one, the pointers differ and the result is false.
			// Returning here also keeps such pairs away from the recursion check.
			if (left->GetWrapobj() || right.GetWrapobj()) {
				return left->GetWrapobj() == right.GetWrapobj();
			}
			EqualityEntry::Check(this, &other);
			if (left->Size() != right.Size()) {
				return false;
			}
			EqualityEntry entry(this, &other);
			// ForEach offers the callback no way to stop it, so after the first difference the
			// remaining properties are skipped through this flag.
			bool equal = true;
			left->ForEach([&](const std::string& key, const Val& a) {
				if (!equal) {
					return;
				}
				const Val b = right.Property(key);
				// With equal sizes, finding each left key on the right proves that the key sets
				// match, so the right side needs no walk of its own. For keys a, b against a, c
				// the sizes agree, but b is missing and the result is false.
				if (b.IsNothing()) {
					equal = false;
				}
				else if (!a.IsObject() && !b.IsObject()) {
					equal = PlainEquals(a, b);
				}
				else if (!a.IsObject() || !b.IsObject()) {
					// The one held in place needs an object to compare with
					// the other's (a bound variable compares itself).
					equal = *FollowOne(left->Find(key)) == *FollowOne(right.Find(key));
				}
				else {
					equal = *FollowOne(b.GetObject()) == *FollowOne(a.GetObject());
				}
			});
			return equal;
		}
		case T_CALLABLE:
			// No two separate callables are equal, even if they were made from the same function
			// text.
			return this == &other;
		default:
			throw ValueError(EC_OPERATION_NOT_SUPPORTED, "operator == not implemented for type " + GetTypeString());
	}
}

// Stricter than ==, as it throws for values of different types, integer against float included.
// Containers, callables and references have no order and throw as well.
bool Value::Order(const Value& other, order_t order) const {
	if (type != other.type) {
		throw ValueError(
			EC_TYPE, "can't compare type " + GetTypeString() + " to type " + other.GetTypeString() + " using operator " +
						 OrderText(order));
	}
	switch (type) {
		case T_UNDEFINED:
		case T_NULL:
			// Holds for all four operators, so undefined <= undefined is false although == gives
			// true for the same pair.
			return false;
		case T_BOOL:
			// Compared as the numbers 0 and 1, so false comes before true.
			return Compare<uint8_t>(
				static_cast<const value::Bool*>(this)->value, static_cast<const value::Bool&>(other).value, order);
		case T_INT:
			return Compare(static_cast<const value::Int*>(this)->value, static_cast<const value::Int&>(other).value, order);
		case T_FLOAT:
			return Compare(
				static_cast<const value::Float*>(this)->value, static_cast<const value::Float&>(other).value, order);
		case T_STRING: {
			// Bytes as unsigned, the shorter first on a common prefix.
			const std::string_view a = static_cast<const value::String*>(this)->View();
			const std::string_view b = static_cast<const value::String&>(other).View();
			// The comparison result is itself ordered against 0: "ab" against "abc" gives a
			// negative number, so < and <= hold while > and >= do not.
			return Compare(a.compare(b), 0, order);
		}
		default:
			throw ValueError(
				EC_OPERATION_NOT_SUPPORTED,
				std::string("operator ") + OrderText(order) + " not implemented for type " + GetTypeString());
	}
}

// This and the next three operators only choose the order code; type checks and errors are all in
// Order, whose message names the operator by that code.
bool Value::operator<(const Value& other) const {
	return Order(other, O_LT);
}

bool Value::operator>(const Value& other) const {
	return Order(other, O_GT);
}

bool Value::operator<=(const Value& other) const {
	return Order(other, O_LE);
}

bool Value::operator>=(const Value& other) const {
	return Order(other, O_GE);
}

}  // namespace osk
