#pragma once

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
	bool IsTraceable() const override { return m_traceable; }
	const std::string& GetSourceLine(size_t line) const override;
	const si_t& GetSI() const override { return *m_si; }
	const script_info_t& GetScriptInfo() const override;

	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	friend class Context;

	void Link();
	// The global context above, or null.
	const Context* GetGlobal() const;

	std::unique_ptr<const si_t> m_own_si;
	const si_t* m_si;
	const bool m_traceable;
	ChildContext* m_previous_sibling = nullptr;
	ChildContext* m_next_sibling = nullptr;
};

}  // namespace context
}  // namespace osk
