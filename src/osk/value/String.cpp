#include "osk/value/String.h"

#include <cstring>
#include <new>

#include "gc/Space.h"

namespace osk {
namespace value {

String::String(gc::Space* space, Buffer* buffer, size_t size)
	: Value(space, T_STRING), m_buffer(buffer), m_view{ size, nullptr } {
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
	return new (block) Buffer{ 0, 0, capacity, nullptr };
}

void String::FreeBuffer(Buffer* buffer) {
	buffer->~Buffer();
	::operator delete(buffer);
}

String* String::Join(gc::Space* space, const String& a, std::string_view b) {
	const size_t size = a.Size() + b.size();
	Buffer* buffer = a.m_buffer;
	if (buffer && buffer->used == a.m_view.size && buffer->capacity - buffer->used >= b.size() &&
		space && a.GetSpace() == space) {
		if (!b.empty()) {
			std::memcpy(Bytes(buffer) + buffer->used, b.data(), b.size());
		}
		auto* result = new String(space, buffer, size);
		// Only now: bytes past the filled part belong to no one.
		buffer->used = size;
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
	// A view was made by appending, so its text is likely to grow on.
	Buffer* grown = NewBuffer(buffer ? 2 * size : size);
	std::memcpy(Bytes(grown), x.data(), x.size());
	if (!b.empty()) {
		std::memcpy(Bytes(grown) + x.size(), b.data(), b.size());
	}
	grown->used = size;
	String* result = nullptr;
	try {
		result = new String(space, grown, size);
	}
	catch (...) {
		FreeBuffer(grown);
		throw;
	}
	result->TakeCharge();
	return result;
}

String* String::Copy() const {
	if (!m_buffer) {
		return new String(GetSpace(), m_text);
	}
	return new String(GetSpace(), m_buffer, m_view.size);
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
