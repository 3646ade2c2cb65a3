#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "osk/Value.h"

namespace osk {
namespace value {

// A byte string; no encoding is assumed.
//
// A string is plain (a text of its own) or a view of the first bytes of a
// buffer that texts built by appending share. A buffer is only ever filled
// on at its end, never moved, and keeps the capacity it was made with, so the
// bytes a view covers never change: an append writes in place only when its
// left side ends where the buffer's filled part does (nobody appended past
// it) and the piece fits, and every other view of the buffer stays as it
// was. A buffer is made for a text with at most as much room again, and
// the views of it that appends make are longer still, so a view never keeps
// more than about twice its own bytes alive.
//
// Views are made and deleted only inside accumulations and collections of
// one space, which exclude each other, so the buffer's count is a plain
// number; an append to a string of another space copies. Readers on other
// threads only read bytes that never change; the copy that Text makes is
// published atomically.
class String : public Value {
public:
	String(gc::Space* space, const std::string& text)
		: Value(space, T_STRING), m_text(text) {
		ChargeTo(m_charged, HeapBytes(m_text));
	}
	String(gc::Space* space, std::string&& text)
		: Value(space, T_STRING), m_text(std::move(text)) {
		ChargeTo(m_charged, HeapBytes(m_text));
	}
	String(gc::Space* space, std::string_view text)
		: Value(space, T_STRING), m_text(text) {
		ChargeTo(m_charged, HeapBytes(m_text));
	}
	String(gc::Space* space, const char* text)
		: String(space, std::string_view(text)) {}
	~String() override;

	// The text, valid and unchanged for as long as the string lives: a view
	// makes a copy of its own on the first call.
	const std::string& Text() const {
		if (!m_buffer) {
			return m_text;
		}
		if (const std::string* copy = m_view.copy.load(std::memory_order_acquire)) {
			return *copy;
		}
		return Materialize();
	}
	// These two never copy.
	std::string_view View() const { return m_buffer ? std::string_view(Bytes(m_buffer), m_view.size) : m_text; }
	size_t Size() const { return m_buffer ? m_view.size : m_text.size(); }

	// The text of a followed by b, made in the space. The result shares a's
	// buffer when a is a view that ends the buffer's filled part and b fits.
	// Otherwise a short result is plain; a long one is a view of a buffer of
	// its own, which holds no spare room unless a was a view itself (a text
	// that appending made grows on): then about twice the room it needs.
	static String* Join(gc::Space* space, const String& a, std::string_view b);
	// A copy in the string's space; a view shares its buffer.
	String* Copy() const;

	size_t GetChargedBytes() const override { return m_charged; }

	// What a text takes beyond the string object itself.
	static size_t HeapBytes(const std::string& text) {
		static const size_t local = std::string().capacity();
		return text.capacity() > local ? text.capacity() + 1 : 0;
	}

	// Joined texts at least this long are views.
	static constexpr size_t VIEW_MIN_SIZE = 64;

private:
	struct Buffer {
		size_t refs;
		size_t used;
		const size_t capacity;
		// The view whose charge covers the buffer, while it lives: the
		// charge moves to each new end, which is what a text built by
		// appending keeps.
		String* charged;
	};
	struct view_t {
		size_t size;
		// The copy Text made; read from any thread.
		mutable std::atomic<std::string*> copy;
	};

	String(gc::Space* space, Buffer* buffer, size_t size);
	static Buffer* NewBuffer(size_t capacity);
	static void FreeBuffer(Buffer* buffer);
	static char* Bytes(Buffer* buffer) { return reinterpret_cast<char*>(buffer + 1); }
	static size_t BufferBytes(const Buffer* buffer) { return sizeof(Buffer) + buffer->capacity; }
	// Makes the buffer's charge this view's.
	void TakeCharge();
	const std::string& Materialize() const;

	// Null for a plain string.
	Buffer* m_buffer = nullptr;
	union {
		std::string m_text;
		view_t m_view;
	};
	size_t m_charged = 0;
};

}  // namespace value
}  // namespace osk
