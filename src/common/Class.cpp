/*
 * Gives each object its id, optional name and log prefix, all held in one tagged atomic word.
 * Construction draws an id from a shared counter or leaves the word 0 until GetObjectId needs one.
 * Naming swaps the inline id for a heap record with the same id, and clearing the name swaps it
 * back. Code that replaces or drops the word must delete that record.
 */
#include "common/Class.h"

#include <atomic>

#include "engine/Engine.h"

namespace common {

namespace {
std::atomic<uint64_t> g_next_object_id{ 0 };
}

static_assert(sizeof(uintptr_t) == sizeof(uint64_t), "an id and a pointer share one word");

Class::Class()
	: m_identity(InlineId(g_next_object_id.fetch_add(1))) {}

Class::Class(deferred_id_t)
	: m_identity(0) {}

Class::Class(const Class& other)
	: m_identity(CopyOf(other.m_identity.load(std::memory_order_acquire))) {}

Class& Class::operator=(const Class& other) {
	if (this != &other) {
		// The copy is made before the exchange, so an allocation that throws leaves this object
		// unchanged.
		const uintptr_t copy = CopyOf(other.m_identity.load(std::memory_order_acquire));
		const uintptr_t old = m_identity.exchange(copy, std::memory_order_acq_rel);
		if (old && !(old & INLINE_ID)) {
			delete reinterpret_cast<named_t*>(old);
		}
	}
	return *this;
}

Class::~Class() {
	const uintptr_t identity = m_identity.load(std::memory_order_relaxed);
	// A record's alignment keeps the low bit of its address clear, so a set bit can only mean an
	// inline id.
	if (identity && !(identity & INLINE_ID)) {
		delete reinterpret_cast<named_t*>(identity);
	}
}

uintptr_t Class::CopyOf(uintptr_t identity) {
	if (identity & INLINE_ID || !identity) {
		return identity;
	}
	const auto* named = reinterpret_cast<const named_t*>(identity);
	// Each object owns its record, so a copy gets a new one, though it shares the id. An undrawn 0
	// is copied as 0, and the two objects later draw different ids.
	return reinterpret_cast<uintptr_t>(new named_t{ named->id, named->name });
}

uint64_t Class::GetObjectId() const {
	uintptr_t identity = m_identity.load(std::memory_order_acquire);
	if (!identity) {
		// Two threads may ask at once: the first to store its id wins.
		const uintptr_t drawn = InlineId(g_next_object_id.fetch_add(1));
		// On failure the exchange loads the winner's word into identity, which the return below
		// decodes; the id drawn here goes unused.
		if (m_identity.compare_exchange_strong(identity, drawn, std::memory_order_acq_rel)) {
			return drawn >> 1;
		}
	}
	// Id 5 is stored as 11, and shifting right gives 5 again.
	return identity & INLINE_ID ? identity >> 1 : reinterpret_cast<const named_t*>(identity)->id;
}

const std::string& Class::GetLocalName() const {
	static const std::string unnamed;
	const uintptr_t identity = m_identity.load(std::memory_order_acquire);
	return identity && !(identity & INLINE_ID) ? reinterpret_cast<const named_t*>(identity)->name : unnamed;
}

void Class::SetLocalName(const std::string& name) {
	const uintptr_t identity = m_identity.load(std::memory_order_acquire);
	const bool named = identity && !(identity & INLINE_ID);
	if (named && !name.empty()) {
		reinterpret_cast<named_t*>(identity)->name = name;
		return;
	}
	if (named) {
		auto* old = reinterpret_cast<named_t*>(identity);
		m_identity.store(InlineId(old->id), std::memory_order_release);
		delete old;
		return;
	}
	if (!name.empty()) {
		m_identity.store(reinterpret_cast<uintptr_t>(new named_t{ GetObjectId(), name }), std::memory_order_release);
	}
}

std::string Class::GetNamespace() const {
	return "";
}

std::string Class::GetFullName() const {
	std::string result = GetNamespace();
	const std::string& name = GetLocalName();
	if (!name.empty()) {
		result += "(" + name + ")";
	}
	result += "#" + std::to_string(GetObjectId());
	return result;
}

void Class::Log(const std::string& text) const {
	if (g_engine) {
		g_engine->Log("<" + GetFullName() + "> " + text);
	}
}

}  // namespace common
