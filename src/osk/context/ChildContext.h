#pragma once

#include "osk/Types.h"
#include "osk/context/Context.h"

namespace osk {
namespace context {

// The scope of a call, a block or an object, forked from its enclosing one.
class ChildContext : public Context {
public:
	// Made by Context::ForkContext.
	ChildContext(OSK* engine, Context* parent, const si_t& si, bool traceable);
	~ChildContext() override;

	// Null once the parent has been deleted first.
	Context* GetParentContext() const override { return m_parent; }
	bool IsTraceable() const override { return m_traceable; }
	const std::string& GetSourceLine(size_t line) const override;
	const si_t& GetSI() const override { return m_si; }
	const script_info_t& GetScriptInfo() const override;

	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	friend class Context;

	// The global context above, or null.
	const Context* GetGlobal() const;

	Context* m_parent;
	const si_t m_si;
	const bool m_traceable;
	const uint64_t m_forked;
	ChildContext* m_previous_sibling = nullptr;
	ChildContext* m_next_sibling = nullptr;
};

}  // namespace context
}  // namespace osk
