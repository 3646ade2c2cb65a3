#pragma once

#include <string>

#include "osk/Value.h"

namespace osk {
namespace value {

// A value bound to a native variable: scripts always see the variable's
// current value, never a cached one. The variable must outlive the value and
// is changed only on the thread that runs the space's scripts.
class AnyPtr : public Value {
public:
	AnyPtr(gc::Space* space, type_t ptr_type)
		: Value(space, T_PTR), ptr_type(ptr_type) {}

	// The type code of the plain value that the variable holds.
	const type_t ptr_type;
};

// Exists for std::string, bool, float and long long (see Ptr.cpp).
template <typename T>
class Ptr : public AnyPtr {
public:
	Ptr(gc::Space* space, T* ptr);

	// A new plain value holding the variable's value of this moment.
	Value* Clone() const override;

	// The variable against a plain value of the same type code or another Ptr
	// of the same type; anything else is neither equal nor ordered, without
	// an error. The variable is always the left operand.
	bool operator==(const Value& other) const override;
	bool operator<(const Value& other) const override;
	bool operator>(const Value& other) const override;
	bool operator<=(const Value& other) const override;
	bool operator>=(const Value& other) const override;

	T* const ptr;

private:
	// f(variable, other operand's value), or false when they do not compare.
	template <typename F>
	bool Compare(const Value& other, F f) const;
};

extern template class Ptr<std::string>;
extern template class Ptr<bool>;
extern template class Ptr<float>;
extern template class Ptr<long long>;

}  // namespace value
}  // namespace osk
