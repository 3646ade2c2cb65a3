/*
 * Tells the collector what each kind of reference value keeps alive. Each override first lets the
 * base class report its own objects, then visits the array, object or value referred to, which
 * therefore lives while the reference is reachable.
 */
#include "gc/Reachable.h"
#include "osk/value/Array.h"
#include "osk/value/ArrayRangeRef.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Object.h"
#include "osk/value/ObjectRef.h"
#include "osk/value/ValueRef.h"

namespace osk {
namespace value {

void ArrayRef::GetReachableObjects(gc::Reachable& reachable) {
	Value::GetReachableObjects(reachable);
	reachable.Visit(array);
}

void ArrayRangeRef::GetReachableObjects(gc::Reachable& reachable) {
	Value::GetReachableObjects(reachable);
	reachable.Visit(array);
}

void ObjectRef::GetReachableObjects(gc::Reachable& reachable) {
	Value::GetReachableObjects(reachable);
	reachable.Visit(object);
}

void ValueRef::GetReachableObjects(gc::Reachable& reachable) {
	Value::GetReachableObjects(reachable);
	reachable.Visit(target);
}

}  // namespace value
}  // namespace osk
