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
// A string is plain (a text of its own) or a view of some bytes of a buffer
// that texts built by appending, or by putting pieces in front, share. A
// buffer's filled part only ever grows, at its end or at its front; the
// buffer never moves and keeps the capacity it was made with, so the bytes a
// view covers never change: an append writes in place only when its left
// side ends where the filled part does (nobody appended past it) and the
// piece fits, a piece put in front only when the right side begins where the
// filled part does and there is room before it, and every other view of the
// buffer stays as it was. A buffer is made for a text with at most as much
// room again (behind it for a text that grows by appending, in front of it
// for one that grows at its front), and the views of it that joins make are
// longer still, so a view never keeps more than about twice its own bytes
// alive: either way a text built piece by piece costs time in proportion to
// its size.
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
	std::string_view View() const {
		return m_buffer ? std::string_view(Bytes(m_buffer) + m_view.offset, m_view.size) : m_text;
	}
	size_t Size() const { return m_buffer ? m_view.size : m_text.size(); }
	// Whether the string is a view of a buffer that joins made.
	bool IsView() const { return m_buffer != nullptr; }

	// The text of a followed by b, made in the space. The result shares a's
	// buffer when a is a view that ends the buffer's filled part and b fits.
	// Otherwise a short result is plain; a long one is a view of a buffer of
	// its own, which holds no spare room unless a was a view itself (a text
	// that appending made grows on): then about twice the room it needs,
	// behind the text.
	static String* Join(gc::Space* space, const String& a, std::string_view b);
	// The same for a string b, which may be the side that grows: the result
	// shares b's buffer when b is a view that begins the buffer's filled part
	// and a fits in front of it, and a new buffer for a text whose right side
	// alone was a view has its room in front.
	static String* Join(gc::Space* space, const String& a, const String& b);
	// The text of the pieces in order, made at once as joining them one
	// after the other (Join) would end: plain when short, else a view of a
	// buffer of exactly its size. For pieces none of which is a view (no
	// text that joins made long, whose buffer may have room).
	static String* Concat(gc::Space* space, const std::string_view* pieces, size_t count);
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
		// The filled part: from first up to used.
		size_t first;
		size_t used;
		const size_t capacity;
		// The view whose charge covers the buffer, while it lives: the
		// charge moves to each new end, which is what a text built by
		// appending keeps.
		String* charged;
	};
	struct view_t {
		size_t offset;
		size_t size;
		// The copy Text made; read from any thread.
		mutable std::atomic<std::string*> copy;
	};

	String(gc::Space* space, Buffer* buffer, size_t offset, size_t size);
	// A view of a new buffer of capacity bytes holding the pieces in order,
	// placed at its front, or at its end when room_in_front.
	static String* InNewBuffer(
		gc::Space* space, const std::string_view* pieces, size_t count, size_t capacity, bool room_in_front);

	static Buffer* NewBuffer(size_t capacity);
	static void FreeBuffer(Buffer* buffer);
	static char* Bytes(Buffer* buffer) { return reinterpret_cast<char*>(buffer + 1); }
	static size_t BufferBytes(const Buffer* buffer) { return sizeof(Buffer) + buffer->capacity; }
	// Whether a join can write size bytes behind this view, or in front of
	// it, in its buffer.
	bool AppendsInPlace(const gc::Space* space, size_t size) const;
	bool PrependsInPlace(const gc::Space* space, size_t size) const;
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
