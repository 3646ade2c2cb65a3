#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Declares the naming pair of an engine class: its short name, and its class
// path, which is the parent's path followed by the short name and "::".
#define TORVIN_CLASS(_parent, _name)                                                        \
public:                                                                                     \
	std::string GetNamespace() const override { return _parent::GetNamespace() + _name "::"; } \
	std::string GetClassName() const override { return _name; }                             \
                                                                                            \
private:

namespace common {

// Root of every engine class: a process-unique id, an optional name and the
// one logging operation, so every log line has the same shape.
class Class {
public:
	Class();
	Class(const Class& other);
	Class& operator=(const Class& other);
	virtual ~Class();

	virtual std::string GetNamespace() const;
	virtual std::string GetClassName() const = 0;

	std::string GetFullName() const;
	const std::string& GetLocalName() const;
	uint64_t GetObjectId() const;

	void Log(const std::string& text) const;

protected:
	struct deferred_id_t {};
	// For objects made by the million (script values): the id is drawn on
	// first use, so making one costs no step of the shared counter.
	explicit Class(deferred_id_t);

	void SetLocalName(const std::string& name);

private:
	struct named_t {
		uint64_t id;
		std::string name;
	};
	static constexpr uintptr_t INLINE_ID = 1;
	static uintptr_t InlineId(uint64_t id) { return static_cast<uintptr_t>(id << 1) | INLINE_ID; }
	static uintptr_t CopyOf(uintptr_t identity);

	// One word: 0 while a deferred id is not drawn yet, the id shifted left
	// with the low bit set, or (for the few named objects) a named_t that
	// holds both.
	mutable std::atomic<uintptr_t> m_identity;
};

}  // namespace common
