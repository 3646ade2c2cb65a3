#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gc/Object.h"
#include "gc/PoolAllocator.h"
#include "osk/Val.h"
#include "osk/program/Names.h"

namespace osk {

class OSK;
class Value;
class ExecutionPointer;
struct si_t;

namespace context {

class ChildContext;

struct script_info_t {
	std::string path;
	std::string file;  // after the last '/'
	std::string directory;  // before the last '/'
};

// A scope of script variables: global per script file, a child per call,
// block and object. A child sees the names its enclosing scopes held when it
// was forked, each still read where it is held, so later assignments show
// and later declarations do not. Builtins are constants named "#" + name.
//
// A fork copies nothing: a lookup walks up the scopes and takes a name from
// an enclosing one only when it was declared there before the scope below
// was forked (every declaration and fork gets a number from one counter).
//
// A scope made for a scope of a program that the resolver gave its names
// (program::Names) has a variable for each of them from the start, which
// holds nothing until its declaration runs; the interpreter reaches them by
// slot. A name declared otherwise is kept by name beside them.
class Context : public gc::Object {
public:
	struct var_t {
		Val value;  // nothing while the name is not declared
		bool is_const;
		uint64_t declared;  // when, on the declaration counter
	};

	explicit Context(OSK* engine);
	~Context() override;

	OSK* GetOSK() const { return m_engine; }

	// Script errors: "OSKReferenceError" for a name that is not defined,
	// "OSKInvalidAssignment" for a constant, a name declared twice and the
	// reserved words "this" and "parent". A value held in place comes out
	// as a new object of its own.
	Value* GetVariable(const std::string& name, const si_t& si, ExecutionPointer& ep);
	// The same with the name's NameHash, which the caller keeps, as the
	// interpreter carries values.
	Val GetVariable(const std::string& name, size_t hash, const si_t& si, ExecutionPointer& ep) {
		if (m_index) {
			return LookUp(name, hash, false, si, ep);
		}
		const ptrdiff_t own = FindOwnSmall(name, hash);
		if (own >= 0) {
			return m_slots[static_cast<size_t>(own)].var.value;
		}
		return LookUp(name, hash, true, si, ep);
	}
	void CreateVariable(const std::string& name, Value* value, const si_t& si, ExecutionPointer& ep);
	// The same with the name's NameHash, which the caller keeps.
	void CreateVariable(const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep);
	void CreateConst(const std::string& name, Value* value, const si_t& si, ExecutionPointer& ep);
	void CreateConst(const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep);
	// Assigns the variable here or in the enclosing scope that holds it.
	void UpdateVariable(const std::string& name, Value* value, const si_t& si, ExecutionPointer& ep);
	void UpdateVariable(const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep);
	// For a read followed by a write of one name: the variable a lookup from
	// here finds and the scope that holds it, or null (also for "this" and
	// "parent") where GetVariable and UpdateVariable give the answer. The
	// variable stays where it is while neither this scope's nor the holder's
	// layout changes (see GetLayout).
	var_t* FindVariable(const std::string& name, size_t hash, Context*& holder);
	// Changes whenever the scope declares or removes a name.
	uint32_t GetLayout() const { return m_layout; }
	// Removes a variable or constant of this scope only.
	void DestroyVariable(const std::string& name, const si_t& si, ExecutionPointer& ep);
	void DestroyVariable(const std::string& name, size_t hash, const si_t& si, ExecutionPointer& ep);
	// The constant "#" + name.
	void CreateBuiltin(const std::string& name, Value* value, ExecutionPointer& ep);

	// The names of a scope of a program, given right after the fork, before
	// anything is declared here.
	void SetNames(const program::Names* names);
	const program::Names* GetNames() const { return m_names; }
	// The variable in that slot of the scope with these names, as a lookup
	// from here finds it: null where a lookup by name must decide (the scope
	// is not up the chain, one on the way holds names of its own, the
	// variable is not declared, or it was declared after the scope below was
	// forked).
	var_t* FindSlot(const program::Names* names, uint32_t slot) {
		if (m_names == names) {
			// Every declaration here is older than a lookup from here.
			var_t& var = m_slots[slot].var;
			return var.value.IsNothing() ? nullptr : &var;
		}
		Context* context = this;
		uint64_t moment = UINT64_MAX;
		while (context->m_names != names) {
			if (context->m_has_own_names || !context->m_parent) {
				return nullptr;
			}
			moment = context->m_forked;
			context = context->m_parent;
		}
		var_t& var = context->m_slots[slot].var;
		if (var.value.IsNothing() || var.declared >= moment) {
			return nullptr;
		}
		return &var;
	}
	// Declares the name of that slot of this scope's names; false where
	// declaring by name must do it (or refuse it).
	bool DeclareSlot(const program::Names* names, uint32_t slot, const Val& value, bool is_const) {
		if (m_names != names) {
			return false;
		}
		var_t& var = m_slots[slot].var;
		if (!var.value.IsNothing()) {
			return false;
		}
		var = var_t{ value, is_const, NextMoment() };
		m_layout++;
		return true;
	}
	// The variable of a name that no scope of the program declares (a
	// builtin, a global), as a lookup from here finds it, or null where a
	// lookup by name must decide. The caller keeps where it was found last
	// (context and slot), which is checked again before use.
	var_t* FindUndeclared(
		const std::string& name, size_t hash, const void*& found_in, uint32_t& found_at,
		uint64_t below_forked = UINT64_MAX);

	// A new child of this context in the engine's space (space, call context
	// and stack are not needed to build it); the callback sees it first.
	ChildContext* ForkContext(
		gc::Space* space, Context* call_context, const si_t& si, ExecutionPointer& ep, bool traceable,
		const std::function<void(ChildContext*)>& callback);
	// The same for the interpreter, whose positions are those of the program
	// tree, which outlives every context: the child keeps the position, not
	// a copy. names may be null.
	ChildContext* Fork(const si_t& si, bool traceable, const program::Names* names);
	// The value of "this"; the previous one, if any, becomes "parent".
	void SetThis(Value* value);
	// Null when the context has none.
	Value* GetThis() const { return m_this_value; }
	Value* GetParent() const { return m_parent_value; }
	// Removes every variable of this context and of all its descendants.
	void Clear();

	virtual Context* GetParentContext() const = 0;
	virtual bool IsTraceable() const = 0;
	// Counted from 1; 0 and lines past the end are the empty text.
	virtual const std::string& GetSourceLine(size_t line) const = 0;
	virtual const si_t& GetSI() const = 0;
	virtual const script_info_t& GetScriptInfo() const = 0;

	void GetReachableObjects(gc::Reachable& reachable) override;
	size_t GetChargedBytes() const override { return m_charged; }

protected:
	Context(OSK* engine, Context* parent);
	uint64_t NextMoment() const;
	static const std::string& EmptyLine();

	// Null for a global context, and once the parent was deleted first.
	Context* m_parent = nullptr;
	// When it was forked, for a child.
	uint64_t m_forked = 0;

private:
	friend class ChildContext;

	// A scope's variables sit in a row with their names' hashes, the
	// program's names first: a lookup compares hashes and strings only on a
	// match; a scope that grows large (a global one with its builtins) keeps
	// an index by hash of those declared by name.
	struct slot_t {
		size_t hash;
		const std::string* name;
		var_t var;
	};
	static constexpr size_t INDEXED_FROM = 32;

	// A scope's own names never include "this" and "parent" (Declare refuses
	// them), so a name found among them is the answer of every lookup; a
	// scope without an index is scanned here, one with it by FindOwn.
	ptrdiff_t FindOwnSmall(const std::string& name, size_t hash) const {
		const size_t count = m_slots.size();
		for (size_t i = 0; i < count; i++) {
			const auto& slot = m_slots[i];
			if (slot.hash == hash && SameName(*slot.name, name)) {
				return slot.var.value.IsNothing() ? -1 : static_cast<ptrdiff_t>(i);
			}
		}
		return -1;
	}
	// Names are short and a hash match almost always means the same name: a
	// plain loop costs less than a library call.
	static bool SameName(const std::string& a, const std::string& b) {
		const size_t size = a.size();
		if (size != b.size()) {
			return false;
		}
		const char* x = a.data();
		const char* y = b.data();
		for (size_t i = 0; i < size; i++) {
			if (x[i] != y[i]) {
				return false;
			}
		}
		return true;
	}
	// The lookups past the inline scan; skip_own when it found nothing here.
	Val LookUp(const std::string& name, size_t hash, bool skip_own, const si_t& si, ExecutionPointer& ep);
	void Update(const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep);
	var_t* FindHeld(const std::string& name, size_t hash, bool skip_own, Context*& holder);

	void Declare(
		const std::string& name, size_t hash, const Val& value, bool is_const, const si_t& si, ExecutionPointer& ep);
	void CheckReserved(const std::string& name, const si_t& si, ExecutionPointer& ep);
	// The variable a lookup from here finds, and the last context it looked
	// at (where a failure is reported).
	var_t* Find(const std::string& name, size_t hash, Context*& last, bool skip_own = false);
	// The slot of this scope's own declared variable, or -1.
	ptrdiff_t FindOwn(const std::string& name, size_t hash) const;
	// The slot of the name, declared or not, or -1.
	ptrdiff_t FindSlotOf(const std::string& name, size_t hash) const;
	bool HeldAt(const std::string& name, const var_t* current, uint64_t moment) const;
	// Oldest first; the intervals of one name never overlap.
	typedef std::unordered_map<std::string, std::deque<std::pair<uint64_t, uint64_t>>> removed_t;
	// When the oldest and the newest existing child were forked.
	std::pair<uint64_t, uint64_t> ChildMoments() const;
	void Remove(size_t slot, const std::pair<uint64_t, uint64_t>& children);
	void ClearOwn();
	void Recharge();

	const bool m_is_child;
	// Beside the flag, in what would be padding.
	bool m_has_own_names = false;
	uint32_t m_layout = 0;
	OSK* const m_engine;
	size_t m_charged = 0;
	const program::Names* m_names = nullptr;
	std::vector<slot_t, gc::PoolAllocator<slot_t>> m_slots;
	// The names declared by name, which the slots point at.
	std::unique_ptr<std::deque<std::string>> m_own_names;
	std::unique_ptr<std::unordered_multimap<size_t, size_t>> m_index;  // hash to slot, when large
	Value* m_this_value = nullptr;
	Value* m_parent_value = nullptr;
	// The children that still exist, newest first (so the list is ordered by
	// fork moment); not a reachability edge.
	ChildContext* m_first_child = nullptr;
	ChildContext* m_last_child = nullptr;
	// For names removed while children existed: when each was declared and
	// removed, so a child forked in between still finds a later one.
	std::unique_ptr<removed_t> m_removed;
};

}  // namespace context
}  // namespace osk
