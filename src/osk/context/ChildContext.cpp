/*
 * Keeps a child scope in its parent's list, sorted by fork moment, and passes questions about the
 * script's text up to the global scope. Each constructor packs the position's address and flags
 * into one word, then sets m_forked before calling Link, which sorts by it. The destructor undoes
 * both.
 */
#include "osk/context/ChildContext.h"

#include "gc/Reachable.h"

namespace osk {
namespace context {

ChildContext::ChildContext(OSK* engine, Context* parent, const si_t& si, bool traceable)
	: Context(engine, parent),
	  m_si(reinterpret_cast<uintptr_t>(new si_t(si)) | OWNS_SI | (traceable ? TRACEABLE : 0)) {
	m_forked = NextMoment();
	Link();
}

ChildContext::ChildContext(OSK* engine, Context* parent, const si_t* si, bool traceable)
	: Context(engine, parent), m_si(reinterpret_cast<uintptr_t>(si) | (traceable ? TRACEABLE : 0)) {
	m_forked = NextMoment();
	Link();
}

ChildContext::ChildContext(OSK* engine, Context* parent, const si_t* si, bool traceable, uint64_t forked)
	: Context(engine, parent), m_si(reinterpret_cast<uintptr_t>(si) | (traceable ? TRACEABLE : 0)) {
	m_forked = forked;
	Link();
}

void ChildContext::Link() {
	if (!m_parent) {
		return;
	}
	// Worked out once, at the link: a name the parent declares later is newer than this fork and
	// does not show from here.
	m_plain_above = !m_parent->m_parent || (m_parent->m_plain_above && !m_parent->m_has_own_names);
	// Newest first; a child made for a call that began earlier goes behind
	// the children forked since.
	ChildContext* after = nullptr;
	ChildContext* before = m_parent->m_first_child;
	// With children forked at 9, 7 and 4, a new one forked at 5 passes 9 and 7 and goes in before
	// 4.
	while (before && before->m_forked > m_forked) {
		after = before;
		before = before->m_next_sibling;
	}
	m_previous_sibling = after;
	m_next_sibling = before;
	(after ? after->m_next_sibling : m_parent->m_first_child) = this;
	(before ? before->m_previous_sibling : m_parent->m_last_child) = this;
}

ChildContext::~ChildContext() {
	if (m_si & OWNS_SI) {
		delete &GetSI();
	}
	// A parent deleted first has already set m_parent and both links to null, so there is no list
	// to leave.
	if (m_parent) {
		(m_previous_sibling ? m_previous_sibling->m_next_sibling : m_parent->m_first_child) = m_next_sibling;
		(m_next_sibling ? m_next_sibling->m_previous_sibling : m_parent->m_last_child) = m_previous_sibling;
	}
}

const Context* ChildContext::GetGlobal() const {
	const Context* context = m_parent;
	while (context && context->m_is_child) {
		context = static_cast<const ChildContext*>(context)->m_parent;
	}
	return context;
}

const std::string& ChildContext::GetSourceLine(size_t line) const {
	const Context* global = GetGlobal();
	return global ? global->GetSourceLine(line) : EmptyLine();
}

const script_info_t& ChildContext::GetScriptInfo() const {
	static const script_info_t empty;
	const Context* global = GetGlobal();
	return global ? global->GetScriptInfo() : empty;
}

void ChildContext::GetReachableObjects(gc::Reachable& reachable) {
	Context::GetReachableObjects(reachable);
	// A reachable child keeps its enclosing scopes alive, as lookups climb through them.
	reachable.Visit(m_parent);
}

}  // namespace context
}  // namespace osk
