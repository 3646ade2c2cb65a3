#pragma once

#include <string>

#include "osk/Value.h"

namespace osk {
namespace value {

class Object;

// One property of an object, by key; the key need not exist yet.
class ObjectRef : public Value {
public:
	ObjectRef(gc::Space* space, value::Object* object, const std::string& key)
		: Value(space, T_OBJECTREF), object(object), key(key) {}

	void GetReachableObjects(gc::Reachable& reachable) override;

	value::Object* const object;
	const std::string key;
};

}  // namespace value
}  // namespace osk
