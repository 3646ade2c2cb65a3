#pragma once

#include "common/Class.h"
#include "types/Buffer.h"

namespace types {

// Anything that writes its state to a buffer and reads it back. A member
// object is nested by writing its own complete buffer as one string item.
class Serializable : public common::Class {
public:
	virtual Buffer Serialize() const = 0;
	// Replaces this object's state with what it reads from the buffer's read
	// position on. A buffer error leaves the object as far as reading had come.
	virtual void Unserialize(Buffer& buffer) = 0;
	// Makes this object's state equal to other's through its serialised form,
	// so objects of one kind can be copied without a copy constructor.
	virtual void CopyFrom(const Serializable& other);
};

}  // namespace types
