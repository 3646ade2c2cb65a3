#pragma once

#include <cstdint>
#include <memory>

#include "osk/Types.h"
#include "osk/context/Context.h"

namespace osk {
namespace context {

// The scope of a call, a block or an object, forked from its enclosing one.
class ChildContext : public Context {
public:
	// Made by Context::ForkContext, with a copy of the position.
	ChildContext(OSK* engine, Context* parent, const si_t& si, bool traceable);
	// Made by Context::Fork, with a position that outlives the context.
	ChildContext(OSK* engine, Context* parent, const si_t* si, bool traceable);
	// For a call that runs without a context of its own until something
	// asks for one: forked at the call's moment.
	ChildContext(OSK* engine, Context* parent, const si_t* si, bool traceable, uint64_t forked);
	~ChildContext() override;

	// Null once the parent has been deleted first.
	Context* GetParentContext() const override { return m_parent; }
	bool IsTraceable() const override { return m_si & TRACEABLE; }
	const std::string& GetSourceLine(size_t line) const override;
	const si_t& GetSI() const override { return *reinterpret_cast<const si_t*>(m_si & ~uintptr_t{ FLAGS }); }
	const script_info_t& GetScriptInfo() const override;

	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	friend class Context;

	void Link();
	// The global context above, or null.
	const Context* GetGlobal() const;

	// The position with two flags in its low bits (a scope is made per call
	// and block, so a word counts): whether the context shows in traces,
	// and whether it owns the position.
	static constexpr uintptr_t TRACEABLE = 1;
	static constexpr uintptr_t OWNS_SI = 2;
	static constexpr uintptr_t FLAGS = TRACEABLE | OWNS_SI;
	static_assert(alignof(si_t) > FLAGS);
	uintptr_t m_si;
	ChildContext* m_previous_sibling = nullptr;
	ChildContext* m_next_sibling = nullptr;
};

}  // namespace context
}  // namespace osk
