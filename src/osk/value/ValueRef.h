#pragma once

#include "osk/Value.h"

namespace osk {
namespace value {

// Stands for another value itself (the "this" of an object's context).
class ValueRef : public Value {
public:
	ValueRef(gc::Space* space, Value* target)
		: Value(space, T_VALUEREF), target(target) {}

	void GetReachableObjects(gc::Reachable& reachable) override;

	Value* const target;
};

}  // namespace value
}  // namespace osk
