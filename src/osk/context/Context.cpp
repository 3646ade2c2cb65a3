/*
 * Stores script variables by scope and decides which declaration a name means by comparing
 * numbered moments. A lookup tries the scope's own row of slots, then climbs the parents, checking
 * at each whether the name was there when the scope below was forked. Declaring takes a new
 * moment, and removing records the span in which the name existed if a child may still ask about
 * it. Forks and declarations must therefore count on the same counter. Declaring and removing also
 * raise m_layout, which tells holders of variable pointers to look again.
 */
#include "osk/context/Context.h"

#include <algorithm>
#include <atomic>

#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/NameHash.h"
#include "osk/OSK.h"
#include "osk/Value.h"
#include "osk/context/ChildContext.h"
#include "osk/value/ValueRef.h"

namespace osk {
namespace context {

namespace {

std::atomic<uint64_t> g_moment{ 0 };

const std::string THIS = "this";
const std::string PARENT = "parent";

}  // namespace

Context::Context(OSK* engine)
	: Context(engine, nullptr) {}

// m_is_child is fixed here while m_parent can become null later, so a child whose parent was
// deleted is still told apart from a global context.
Context::Context(OSK* engine, Context* parent)
	: gc::Object(engine ? engine->GetGCSpace() : nullptr), m_is_child(parent != nullptr), m_parent(parent) {}

OSK* Context::GetOSK() const {
	const gc::Space* space = GetSpace();
	return space ? static_cast<OSK*>(space->GetOwner()) : nullptr;
}

Context::~Context() {
	// The collector deletes in no order: children that outlive this context
	// must not reach back into it.
	for (ChildContext* child = m_first_child; child;) {
		// Read before the links are cleared below, or the walk would end after one child.
		ChildContext* next = child->m_next_sibling;
		child->m_parent = nullptr;
		child->m_previous_sibling = child->m_next_sibling = nullptr;
		child = next;
	}
	m_first_child = m_last_child = nullptr;
}

uint64_t Context::NextMoment() const {
	// Contexts fork from their own engine's, so one tree counts alike.
	OSK* engine = GetOSK();
	// fetch_add gives the old value, so the first moment is 1 and stays above the 0 that
	// undeclared slots carry.
	return engine ? engine->NextMoment() : g_moment.fetch_add(1, std::memory_order_relaxed) + 1;
}

const std::string& Context::EmptyLine() {
	static const std::string empty;
	return empty;
}

void Context::SetNames(const program::Names* names) {
	m_names = names;
	if (!names) {
		return;
	}
	// Slot i must belong to name i, because FindSlot and DeclareSlot index the row directly. The
	// slots point at the strings in names, which must outlive this context.
	m_slots.reserve(names->names.size());
	for (const auto& name : names->names) {
		m_slots.push_back(slot_t{ name.hash, &name.name, var_t{ Val(), false, 0 } });
	}
	Recharge();
}

void Context::Recharge() {
	// Charges by capacity, so it acts only after the row has grown. With 4 slots charged, the
	// fifth doubles the row and 8 are charged; the sixth to eighth change nothing.
	if (m_slots.size() > m_charged / sizeof(slot_t)) {
		size_t charged = m_charged;
		ChargeTo(charged, m_slots.capacity() * sizeof(slot_t));
		m_charged = static_cast<uint32_t>(charged);
	}
}

Value* Context::GetVariable(const std::string& name, const si_t& si, ExecutionPointer& ep) {
	return GetVariable(name, NameHash(name), si, ep).Box(GetSpace());
}

Val Context::LookUp(const std::string& name, size_t hash, bool skip_own, const si_t& si, ExecutionPointer& ep) {
	if (m_this_value && name == THIS) {
		return GetThis();
	}
	if (m_parent_value && name == PARENT) {
		return GetParent();
	}
	// Find sets this even when it fails, so the exception can name a scope.
	Context* last;
	if (var_t* var = Find(name, hash, last, skip_own)) {
		return var->value;
	}
	throw Exception(EC_REFERENCE, "Variable '" + name + "' is not defined", last, si, ep);
}

void Context::CreateVariable(const std::string& name, Value* value, const si_t& si, ExecutionPointer& ep) {
	Declare(name, NameHash(name), value, false, si, ep);
}

void Context::CreateVariable(
	const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep) {
	Declare(name, hash, value, false, si, ep);
}

void Context::CreateConst(const std::string& name, Value* value, const si_t& si, ExecutionPointer& ep) {
	Declare(name, NameHash(name), value, true, si, ep);
}

void Context::CreateConst(
	const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep) {
	Declare(name, hash, value, true, si, ep);
}

void Context::Declare(
	const std::string& name, size_t hash, const Val& value, bool is_const, const si_t& si, ExecutionPointer& ep) {
	// All refusals come before the first change, so a declaration that throws leaves the scope as
	// it was.
	CheckReserved(name, si, ep);
	const ptrdiff_t found = FindSlotOf(name, hash);
	if (found >= 0 && !m_slots[static_cast<size_t>(found)].var.value.IsNothing()) {
		throw Exception(EC_INVALID_ASSIGNMENT, "Variable '" + name + "' already exists", this, si, ep);
	}
	// Adding a slot can move the whole row, which leaves pointers from FindVariable stale; the new
	// number shows that.
	m_layout++;
	if (value.IsObject()) {
		Stored();
	}
	if (found >= 0) {
		// One of the program's names.
		m_slots[static_cast<size_t>(found)].var = var_t{ value, is_const, NextMoment() };
		return;
	}
	auto& rare = Rare();
	// A deque does not move its strings when it grows at the end, so the addresses held by earlier
	// slots stay valid.
	rare.own_names.push_back(name);
	m_has_own_names = true;
	m_slots.push_back(slot_t{ hash, &rare.own_names.back(), var_t{ value, is_const, NextMoment() } });
	Recharge();
	if (rare.index) {
		rare.index->emplace(hash, m_slots.size() - 1);
	}
	else if (m_slots.size() > INDEXED_FROM) {
		rare.index = std::make_unique<std::unordered_multimap<size_t, size_t>>();
		for (size_t i = 0; i < m_slots.size(); i++) {
			rare.index->emplace(m_slots[i].hash, i);
		}
	}
}

ptrdiff_t Context::FindSlotOf(const std::string& name, size_t hash) const {
	if (const auto* index = Index()) {
		const auto range = index->equal_range(hash);
		// Different names can share a hash, so each candidate's text is compared too.
		for (auto it = range.first; it != range.second; ++it) {
			if (SameName(*m_slots[it->second].name, name)) {
				return static_cast<ptrdiff_t>(it->second);
			}
		}
		return -1;
	}
	const size_t count = m_slots.size();
	for (size_t i = 0; i < count; i++) {
		if (m_slots[i].hash == hash && SameName(*m_slots[i].name, name)) {
			return static_cast<ptrdiff_t>(i);
		}
	}
	return -1;
}

ptrdiff_t Context::FindOwn(const std::string& name, size_t hash) const {
	const ptrdiff_t found = FindSlotOf(name, hash);
	return found >= 0 && m_slots[static_cast<size_t>(found)].var.value.IsNothing() ? -1 : found;
}

void Context::UpdateVariable(const std::string& name, Value* value, const si_t& si, ExecutionPointer& ep) {
	UpdateVariable(name, NameHash(name), value, si, ep);
}

void Context::UpdateVariable(
	const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep) {
	// The short way for a variable of this scope that may be assigned. A constant, an indexed
	// scope or a name not held here goes to Update, which searches again and throws where needed.
	const ptrdiff_t own = Index() ? -1 : FindOwnSmall(name, hash);
	if (own >= 0 && !m_slots[static_cast<size_t>(own)].var.is_const) {
		m_slots[static_cast<size_t>(own)].var.value = value;
		if (value.IsObject()) {
			Stored();
		}
		return;
	}
	Update(name, hash, value, si, ep);
}

void Context::Update(
	const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep) {
	CheckReserved(name, si, ep);
	Context* last;
	var_t* var = Find(name, hash, last);
	if (!var) {
		throw Exception(EC_REFERENCE, "Variable '" + name + "' is not defined", last, si, ep);
	}
	if (var->is_const) {
		throw Exception(EC_INVALID_ASSIGNMENT, "Can't change value of const '" + name + "'", last, si, ep);
	}
	var->value = value;
	if (value.IsObject()) {
		// Found, last is the scope that holds it.
		last->Stored();
	}
}

Context::var_t* Context::FindVariable(const std::string& name, size_t hash, Context*& holder) {
	return FindHeld(name, hash, false, holder);
}

Context::var_t* Context::FindHeld(const std::string& name, size_t hash, bool skip_own, Context*& holder) {
	// Returns before holder is set, so the caller may read holder only when the result is not
	// null.
	if (name == THIS || name == PARENT) {
		return nullptr;
	}
	return Find(name, hash, holder, skip_own);
}

Context::var_t* Context::FindUndeclaredFrom(
	Context* context, uint64_t moment, const std::string& name, size_t hash, const void*& found_in,
	uint32_t& found_at) {
	for (;;) {
		// These scopes have to be searched slot by slot. The others hold just the program's names,
		// and a match among those ends the walk with null.
		if (context->m_has_own_names || !context->m_names || !context->m_parent) {
			// Names declared by name: the one noted, or a search.
			ptrdiff_t slot = -1;
			if (context == found_in && found_at < context->m_slots.size()) {
				const auto& noted = context->m_slots[found_at];
				// Remove may have put another name in the noted slot, so the name is checked again
				// before the slot is used.
				if (noted.hash == hash && SameName(*noted.name, name)) {
					slot = found_at;
				}
			}
			if (slot < 0) {
				slot = context->FindSlotOf(name, hash);
			}
			if (slot >= 0) {
				var_t& var = context->m_slots[static_cast<size_t>(slot)].var;
				if (var.value.IsNothing() || var.declared >= moment || context->Removed()) {
					return nullptr;
				}
				found_in = context;
				found_at = static_cast<uint32_t>(slot);
				return &var;
			}
			// The name may have been here at that moment and been removed since. Only Find
			// consults that history, so the answer is left to it.
			if (context->Removed()) {
				return nullptr;
			}
		}
		else if (context->m_names->Find(name, hash) != program::Names::NONE) {
			return nullptr;
		}
		if (!context->m_parent) {
			return nullptr;
		}
		// Going up, the limit becomes this scope's own fork: if it was forked at 8, a parent's
		// name declared at 5 shows and one declared at 9 does not.
		moment = context->m_forked;
		context = context->m_parent;
	}
}

void Context::DestroyVariable(const std::string& name, const si_t& si, ExecutionPointer& ep) {
	DestroyVariable(name, NameHash(name), si, ep);
}

void Context::DestroyVariable(const std::string& name, size_t hash, const si_t& si, ExecutionPointer& ep) {
	// Looks at this scope alone, so a name held by an enclosing scope counts as not defined here.
	const ptrdiff_t slot = FindOwn(name, hash);
	if (slot < 0) {
		throw Exception(EC_REFERENCE, "Variable '" + name + "' is not defined", this, si, ep);
	}
	Remove(static_cast<size_t>(slot), ChildMoments());
}

void Context::CreateBuiltin(const std::string& name, Value* value, ExecutionPointer& ep) {
	CreateConst("#" + name, value, si_t{}, ep);
}

void Context::CheckReserved(const std::string& name, const si_t& si, ExecutionPointer& ep) {
	if (name == THIS || name == PARENT) {
		throw Exception(EC_INVALID_ASSIGNMENT, "'" + name + "' is reserved word", this, si, ep);
	}
}

Context::var_t* Context::Find(const std::string& name, size_t hash, Context*& last, bool skip_own) {
	last = this;
	const ptrdiff_t own = skip_own ? -1 : FindOwn(name, hash);
	if (own >= 0) {
		return &m_slots[static_cast<size_t>(own)].var;
	}
	// Each enclosing scope counts as it was when the scope below it was
	// forked: a name it held then is found there (with its value of now);
	// one it held then but has removed since is looked for further up, as
	// that scope itself would.
	const Context* below = this;
	while (below->m_is_child) {
		Context* holder = below->m_parent;
		if (!holder) {
			break;
		}
		const ptrdiff_t found = holder->FindOwn(name, hash);
		var_t* current = found >= 0 ? &holder->m_slots[static_cast<size_t>(found)].var : nullptr;
		// Say x was declared at 3, removed at 7 and declared again at 9. A child forked at 5 gets
		// the variable of 9, because x was held at 5; a child forked at 8 does not.
		if (holder->HeldAt(name, current, below->m_forked)) {
			last = holder;
			if (current) {
				return current;
			}
		}
		below = holder;
	}
	return nullptr;
}

bool Context::HeldAt(const std::string& name, const var_t* current, uint64_t moment) const {
	if (current && current->declared < moment) {
		return true;
	}
	if (const auto* removed = Removed()) {
		const auto it = removed->find(name);
		if (it != removed->end()) {
			// The one interval that can hold the moment is the last that opened
			// before it.
			const auto& intervals = it->second;
			// For spans (3, 7) and (9, 12), moment 10 picks the second and is inside it. Moment 8
			// picks the first, which closed at 7, so the name was not held.
			auto after = std::upper_bound(intervals.begin(), intervals.end(), moment,
				[](uint64_t moment, const auto& interval) { return moment <= interval.first; });
			if (after != intervals.begin()) {
				const auto& interval = *std::prev(after);
				return interval.first < moment && moment < interval.second;
			}
		}
	}
	return false;
}

std::pair<uint64_t, uint64_t> Context::ChildMoments() const {
	if (!m_first_child) {
		// Without children nothing is newer than a declaration and every recorded span is older
		// than the oldest child, so Remove records nothing and drops what it had for the name.
		return { UINT64_MAX, 0 };
	}
	return { m_last_child->m_forked, m_first_child->m_forked };
}

void Context::Remove(size_t slot, const std::pair<uint64_t, uint64_t>& children) {
	const std::string& name = *m_slots[slot].name;
	// Only children forked while the name was here can still ask about it.
	const uint64_t declared = m_slots[slot].var.declared;
	// With a name declared at 5, a newest child forked at 8 may have seen it, so the span is kept;
	// one forked at 4 could not. An existing history is entered anyway, to drop old spans.
	if (children.second > declared || Removed()) {
		auto& rare = Rare();
		if (!rare.removed) {
			rare.removed = std::make_unique<removed_t>();
		}
		auto& intervals = (*rare.removed)[name];
		// No child left can ask about an interval that closed before the
		// oldest was forked; they close in order.
		while (!intervals.empty() && intervals.front().second <= children.first) {
			intervals.pop_front();
		}
		if (children.second > declared) {
			intervals.emplace_back(declared, NextMoment());
		}
		if (intervals.empty()) {
			rare.removed->erase(name);
		}
	}
	m_layout++;
	// Its number is how the interpreter reaches it, so it must not be moved or reused for another
	// name.
	if (slot < (m_names ? m_names->names.size() : 0)) {
		// One of the program's names keeps its slot, holding nothing.
		m_slots[slot].var = var_t{ Val(), false, 0 };
		return;
	}
	// The last slot takes the removed one's place; its name stays where it
	// is kept.
	const size_t last = m_slots.size() - 1;
	// The index is corrected before the slots move, as it needs both hashes. Removing slot 10 of
	// 40 erases the entries for 10 and 39, then enters the hash of 39 at 10.
	if (auto* index = Index()) {
		const auto erase = [index](size_t hash, size_t at) {
			const auto range = index->equal_range(hash);
			for (auto it = range.first; it != range.second; ++it) {
				if (it->second == at) {
					index->erase(it);
					return;
				}
			}
		};
		erase(m_slots[slot].hash, slot);
		if (slot != last) {
			erase(m_slots[last].hash, last);
			index->emplace(m_slots[last].hash, slot);
		}
	}
	if (slot != last) {
		m_slots[slot] = m_slots[last];
	}
	m_slots.pop_back();
}

void Context::ClearOwn() {
	const auto children = ChildMoments();
	// Runs from the end because Remove fills a gap with the last slot, which has then been visited
	// already; running forward would miss it.
	for (size_t i = m_slots.size(); i-- > 0;) {
		if (!m_slots[i].var.value.IsNothing()) {
			Remove(i, children);
		}
	}
	if (m_rare) {
		// FindSlotOf scans the row without an index, and Declare builds a new one when the row is
		// large again.
		m_rare->index.reset();
	}
}

void Context::Clear() {
	// A list of pending scopes instead of recursion, so deeply nested scopes do not use up the
	// call stack.
	std::vector<Context*> pending{ this };
	while (!pending.empty()) {
		Context* context = pending.back();
		pending.pop_back();
		context->ClearOwn();
		for (ChildContext* child = context->m_first_child; child; child = child->m_next_sibling) {
			pending.push_back(child);
		}
	}
}

ChildContext* Context::ForkContext(
	gc::Space*, Context*, const si_t& si, ExecutionPointer&, bool traceable,
	const std::function<void(ChildContext*)>& callback) {
	auto* child = new ChildContext(GetOSK(), this, si, traceable);
	// The references are shared, so made here first.
	child->m_this_value = GetThis();
	child->m_parent_value = GetParent();
	callback(child);
	return child;
}

ChildContext* Context::Fork(const si_t& si, bool traceable, const program::Names* names) {
	auto* child = new ChildContext(GetOSK(), this, &si, traceable);
	child->m_this_value = GetThis();
	child->m_parent_value = GetParent();
	// With null names the child starts with no slots, and whatever it declares is kept by name.
	child->SetNames(names);
	return child;
}

void Context::SetThis(Value* value) {
	// After a, b and c are set in turn, "this" is c and "parent" is b; a is dropped. A pending
	// mark moves along with its pointer, so GetParent has to check for it too.
	if (m_this_value) {
		m_parent_value = m_this_value;
	}
	m_this_value = value;
	Stored();
}

void Context::SetThisObject(Value* object) {
	SetThis(reinterpret_cast<Value*>(reinterpret_cast<uintptr_t>(object) | 1));
}

Value* Context::Referenced(Value*& slot) const {
	// Written back to the slot without the mark, so later reads return this same reference.
	slot = new value::ValueRef(GetSpace(), Unpended(slot));
	// Made when first read, in whichever accumulation reads it.
	const_cast<Context*>(this)->Stored();
	return slot;
}

void Context::GetReachableObjects(gc::Reachable& reachable) {
	gc::Object::GetReachableObjects(reachable);
	for (const auto& slot : m_slots) {
		slot.var.value.Visit(reachable);
	}
	// The mark is taken off first, as the collector needs the object's real address.
	reachable.Visit(Unpended(m_this_value));
	reachable.Visit(Unpended(m_parent_value));
}

}  // namespace context
}  // namespace osk
