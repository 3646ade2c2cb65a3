/*
 * Copies state between objects by serialising one and reading the result into the other.
 */
#include "types/Serializable.h"

namespace types {

void Serializable::CopyFrom(const Serializable& other) {
	Buffer buffer = other.Serialize();
	Unserialize(buffer);
}

}  // namespace types
