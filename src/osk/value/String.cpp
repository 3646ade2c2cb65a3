#include "osk/value/String.h"

#include <cstring>
#include <new>

#include "gc/Space.h"

namespace osk {
namespace value {

String::String(gc::Space* space, Buffer* buffer, size_t offset, size_t size)
	: Value(space, T_STRING), m_buffer(buffer), m_view{ offset, size, nullptr } {
	buffer->refs++;
}

String::~String() {
	if (!m_buffer) {
		m_text.~basic_string();
		return;
	}
	delete m_view.copy.load(std::memory_order_acquire);
	if (m_buffer->charged == this) {
		// What it charged leaves the space with it.
		m_buffer->charged = nullptr;
	}
	if (--m_buffer->refs == 0) {
		FreeBuffer(m_buffer);
	}
}

String::Buffer* String::NewBuffer(size_t capacity) {
	void* block = ::operator new(sizeof(Buffer) + capacity);
	return new (block) Buffer{ 0, 0, 0, capacity, nullptr };
}

void String::FreeBuffer(Buffer* buffer) {
	buffer->~Buffer();
	::operator delete(buffer);
}

String* String::InNewBuffer(
	gc::Space* space, const std::string_view* pieces, size_t count, size_t capacity, bool room_in_front) {
	size_t size = 0;
	for (size_t i = 0; i < count; i++) {
		size += pieces[i].size();
	}
	Buffer* buffer = NewBuffer(capacity);
	const size_t offset = room_in_front ? capacity - size : 0;
	char* at = Bytes(buffer) + offset;
	for (size_t i = 0; i < count; i++) {
		if (!pieces[i].empty()) {
			std::memcpy(at, pieces[i].data(), pieces[i].size());
			at += pieces[i].size();
		}
	}
	buffer->first = offset;
	buffer->used = offset + size;
	String* result = nullptr;
	try {
		result = new String(space, buffer, offset, size);
	}
	catch (...) {
		FreeBuffer(buffer);
		throw;
	}
	result->TakeCharge();
	return result;
}

bool String::AppendsInPlace(const gc::Space* space, size_t size) const {
	return m_buffer && m_buffer->used == m_view.offset + m_view.size && m_buffer->capacity - m_buffer->used >= size &&
		space && GetSpace() == space;
}

bool String::PrependsInPlace(const gc::Space* space, size_t size) const {
	return m_buffer && m_buffer->first == m_view.offset && m_view.offset >= size && space && GetSpace() == space;
}

String* String::Join(gc::Space* space, const String& a, std::string_view b) {
	const size_t size = a.Size() + b.size();
	Buffer* buffer = a.m_buffer;
	if (a.AppendsInPlace(space, b.size())) {
		if (!b.empty()) {
			// b may be a's own bytes, which end where this writes.
			std::memcpy(Bytes(buffer) + buffer->used, b.data(), b.size());
		}
		auto* result = new String(space, buffer, a.m_view.offset, size);
		// Only now: bytes past the filled part belong to no one.
		buffer->used = a.m_view.offset + size;
		result->TakeCharge();
		return result;
	}
	const std::string_view x = a.View();
	if (size < VIEW_MIN_SIZE) {
		std::string joined;
		joined.reserve(size);
		joined.append(x).append(b);
		return new String(space, std::move(joined));
	}
	// A view was made by joining, so its text is likely to grow on.
	const std::string_view pieces[] = { x, b };
	return InNewBuffer(space, pieces, 2, buffer ? 2 * size : size, false);
}

String* String::Join(gc::Space* space, const String& a, const String& b) {
	const std::string_view x = a.View();
	if (a.AppendsInPlace(space, b.Size()) || !b.PrependsInPlace(space, x.size())) {
		if (a.m_buffer || !b.m_buffer || a.Size() + b.Size() < VIEW_MIN_SIZE) {
			return Join(space, a, b.View());
		}
		// b was made by joining, and only on this side: it is likely to grow
		// at its front.
		const std::string_view pieces[] = { x, b.View() };
		return InNewBuffer(space, pieces, 2, 2 * (x.size() + b.Size()), true);
	}
	Buffer* buffer = b.m_buffer;
	const size_t offset = b.m_view.offset - x.size();
	if (!x.empty()) {
		// x may be bytes of the same buffer, which begin where this ends.
		std::memcpy(Bytes(buffer) + offset, x.data(), x.size());
	}
	auto* result = new String(space, buffer, offset, x.size() + b.m_view.size);
	// Only now: bytes before the filled part belong to no one.
	buffer->first = offset;
	result->TakeCharge();
	return result;
}

String* String::Concat(gc::Space* space, const std::string_view* pieces, size_t count) {
	size_t size = 0;
	for (size_t i = 0; i < count; i++) {
		size += pieces[i].size();
	}
	if (size >= VIEW_MIN_SIZE) {
		return InNewBuffer(space, pieces, count, size, false);
	}
	std::string joined;
	joined.reserve(size);
	for (size_t i = 0; i < count; i++) {
		joined.append(pieces[i]);
	}
	return new String(space, std::move(joined));
}

String* String::Copy() const {
	if (!m_buffer) {
		return new String(GetSpace(), m_text);
	}
	return new String(GetSpace(), m_buffer, m_view.offset, m_view.size);
}

void String::TakeCharge() {
	String* holder = m_buffer->charged;
	if (holder == this) {
		return;
	}
	const size_t bytes = BufferBytes(m_buffer);
	if (holder) {
		holder->ChargeTo(holder->m_charged, holder->m_charged - bytes);
	}
	ChargeTo(m_charged, m_charged + bytes);
	m_buffer->charged = this;
}

const std::string& String::Materialize() const {
	auto* made = new std::string(View());
	std::string* expected = nullptr;
	if (!m_view.copy.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
		// Another thread's copy won.
		delete made;
		return *expected;
	}
	// The space's byte count may change only where collections are kept out.
	if (gc::Space* space = GetSpace(); space && space->IsAccumulating()) {
		auto* self = const_cast<String*>(this);
		self->ChargeTo(self->m_charged, m_charged + sizeof(std::string) + HeapBytes(*made));
	}
	return *made;
}

}  // namespace value
}  // namespace osk
