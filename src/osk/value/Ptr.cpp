#include "osk/value/Ptr.h"

#include <type_traits>

#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"

namespace osk {
namespace value {

namespace {

// The type code of each bound type and how its plain value is read and made.
template <typename T>
struct ptr_traits;

template <>
struct ptr_traits<std::string> {
	static constexpr Value::type_t TYPE = Value::T_STRING;
	static const std::string& Read(const Value& value) { return static_cast<const String&>(value).Text(); }
	static Value* Make(gc::Space* space, const std::string& value) { return new String(space, value); }
};

template <>
struct ptr_traits<bool> {
	static constexpr Value::type_t TYPE = Value::T_BOOL;
	static const bool& Read(const Value& value) { return static_cast<const Bool&>(value).value; }
	static Value* Make(gc::Space* space, bool value) { return new Bool(space, value); }
};

template <>
struct ptr_traits<float> {
	static constexpr Value::type_t TYPE = Value::T_FLOAT;
	static const float& Read(const Value& value) { return static_cast<const Float&>(value).value; }
	static Value* Make(gc::Space* space, float value) { return new Float(space, value); }
};

// Int holds an int64_t, which need not be the same type as long long.
template <>
struct ptr_traits<long long> {
	static constexpr Value::type_t TYPE = Value::T_INT;
	static_assert(sizeof(long long) == sizeof(int64_t));
	static long long Read(const Value& value) { return static_cast<long long>(static_cast<const Int&>(value).value); }
	static Value* Make(gc::Space* space, long long value) { return new Int(space, static_cast<int64_t>(value)); }
};

// Booleans order as unsigned bytes (false first); floats by the ordered IEEE
// comparisons, false whenever a NaN is involved; strings byte-wise with a
// prefix first, which std::string's operators do for the char type.
template <typename T>
bool Less(const T& a, const T& b) {
	if constexpr (std::is_same_v<T, std::string>) {
		return a.compare(b) < 0;
	}
	else {
		return a < b;
	}
}

}  // namespace

template <typename T>
Ptr<T>::Ptr(gc::Space* space, T* ptr)
	: AnyPtr(space, ptr_traits<T>::TYPE), ptr(ptr) {}

template <typename T>
Value* Ptr<T>::Clone() const {
	return ptr_traits<T>::Make(GetSpace(), *ptr);
}

template <typename T>
template <typename F>
bool Ptr<T>::Compare(const Value& other, F f) const {
	if (other.type == ptr_type) {
		return f(*ptr, ptr_traits<T>::Read(other));
	}
	if (other.type == T_PTR && static_cast<const AnyPtr&>(other).ptr_type == ptr_type) {
		return f(*ptr, *static_cast<const Ptr<T>&>(other).ptr);
	}
	return false;
}

template <typename T>
bool Ptr<T>::operator==(const Value& other) const {
	return Compare(other, [](const T& a, const T& b) { return a == b; });
}

template <typename T>
bool Ptr<T>::operator<(const Value& other) const {
	return Compare(other, [](const T& a, const T& b) { return Less(a, b); });
}

template <typename T>
bool Ptr<T>::operator>(const Value& other) const {
	return Compare(other, [](const T& a, const T& b) { return Less(b, a); });
}

template <typename T>
bool Ptr<T>::operator<=(const Value& other) const {
	return Compare(other, [](const T& a, const T& b) { return Less(a, b) || a == b; });
}

template <typename T>
bool Ptr<T>::operator>=(const Value& other) const {
	return Compare(other, [](const T& a, const T& b) { return Less(b, a) || a == b; });
}

template class Ptr<std::string>;
template class Ptr<bool>;
template class Ptr<float>;
template class Ptr<long long>;

}  // namespace value
}  // namespace osk
