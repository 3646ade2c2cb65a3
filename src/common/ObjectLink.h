#pragma once

#include "common/Class.h"

namespace common {

// Ties an owner-side object (a scene actor, a texture, a font) to the object
// the renderer made for it. Neither side deletes the other's object: the owner
// only marks the link removed when it dies, and the renderer then drops its
// object and the link on its next update.
class ObjectLink : public Class {
	TORVIN_CLASS(Class, "ObjectLink")

public:
	ObjectLink(void* src_object, void* dst_object)
		: m_src_object(src_object)
		, m_dst_object(dst_object) {}

	void* GetSrcObject() const { return m_src_object; }
	void* GetDstObject() const { return m_dst_object; }
	template <typename T>
	T* GetSrcObject() const {
		return static_cast<T*>(m_src_object);
	}
	template <typename T>
	T* GetDstObject() const {
		return static_cast<T*>(m_dst_object);
	}

	void MarkRemoved() { m_is_removed = true; }
	bool IsRemoved() const { return m_is_removed; }

private:
	void* const m_src_object;
	void* const m_dst_object;
	bool m_is_removed = false;
};

}  // namespace common
