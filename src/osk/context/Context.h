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
#include "osk/SameBytes.h"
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
		uint64_t is_const : 1;
		uint64_t declared : 63;  // when, on the declaration counter
	};

	explicit Context(OSK* engine);
	~Context() override;

	// The engine is the owner of the context's space.
	OSK* GetOSK() const;

	// Script errors: "OSKReferenceError" for a name that is not defined,
	// "OSKInvalidAssignment" for a constant, a name declared twice and the
	// reserved words "this" and "parent". A value held in place comes out
	// as a new object of its own.
	Value* GetVariable(const std::string& name, const si_t& si, ExecutionPointer& ep);
	// The same with the name's NameHash, which the caller keeps, as the
	// interpreter carries values.
	Val GetVariable(const std::string& name, size_t hash, const si_t& si, ExecutionPointer& ep) {
		if (Index()) {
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
	var_t* FindSlot(const program::Names* names, uint32_t slot) { return SlotFor<false>(names, slot); }
	// The same for a write through the result: the scope that holds the
	// variable is told of a store (see gc::Object::Stored).
	var_t* FindSlotToWrite(const program::Names* names, uint32_t slot) { return SlotFor<true>(names, slot); }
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
		if (value.IsObject()) {
			Stored();
		}
		return true;
	}
	// The variable of a name that no scope of the program declares (a
	// builtin, a global), as a lookup from here finds it, or null where a
	// lookup by name must decide. The caller keeps where it was found last
	// (context and slot), which is checked again before use.
	// A caller that writes through the result tells found_in of the store
	// (see gc::Object::Stored).
	var_t* FindUndeclared(
		const std::string& name, size_t hash, const void*& found_in, uint32_t& found_at,
		uint64_t below_forked = UINT64_MAX) {
		if (!m_plain_above || m_has_own_names) {
			return FindUndeclaredFrom(this, below_forked, name, hash, found_in, found_at);
		}
		// Only the global scope can hold it, mostly where it was found last.
		Context* root = this;
		uint64_t moment = below_forked;
		while (root->m_parent) {
			moment = root->m_forked;
			root = root->m_parent;
		}
		if (root == found_in && found_at < root->m_slots.size() && !root->Removed()) {
			slot_t& noted = root->m_slots[found_at];
			if (noted.hash == hash && SameName(*noted.name, name)) {
				return noted.var.value.IsNothing() || noted.var.declared >= moment ? nullptr : &noted.var;
			}
		}
		return FindUndeclaredFrom(root, moment, name, hash, found_in, found_at);
	}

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
	// The same for an object's own scope: "this" is a reference to the
	// object, made when first asked for, as most objects never are.
	void SetThisObject(Value* object);
	// Null when the context has none.
	Value* GetThis() const { return IsPending(m_this_value) ? Referenced(m_this_value) : m_this_value; }
	Value* GetParent() const { return IsPending(m_parent_value) ? Referenced(m_parent_value) : m_parent_value; }
	// For a reader that follows "this" to what it stands for at once: the
	// object itself where the reference is not made yet, else GetThis.
	Value* GetThisTarget() const {
		return IsPending(m_this_value) ? Unpended(m_this_value) : m_this_value;
	}
	// Whether native code was given this context to run in: what it made or
	// kept there may reach the context's "this" from then on.
	bool Handed() const { return m_handed; }
	void SetHanded() { m_handed = true; }
	// Removes every variable of this context and of all its descendants.
	void Clear();
	// Refuses "this" and "parent", which no binding may have, as declaring
	// them here would: for a binding the interpreter makes without a name.
	void CheckReserved(const std::string& name, const si_t& si, ExecutionPointer& ep);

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

	// First, so they share the word at the end of the collected object's
	// fields (scripts make a scope per call and block).
	const bool m_is_child;
	bool m_has_own_names : 1 = false;
	// For a child: no scope between it and the global one (both left out)
	// held names declared by name when the scope below it on the way was
	// forked, so none of them shows a name that no scope of the program
	// declares (a later declaration is not seen from below, and the
	// program's own names are not such a name): that is the global's or
	// nobody's.
	bool m_plain_above : 1 = false;
	// Handed to native code, which may keep it (see Handed).
	bool m_handed : 1 = false;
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
	// A hash match almost always means the same name.
	static bool SameName(const std::string& a, const std::string& b) {
		return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
	}
	template <bool WRITE>
	var_t* SlotFor(const program::Names* names, uint32_t slot) {
		if (m_names == names) {
			// Every declaration here is older than a lookup from here.
			var_t& var = m_slots[slot].var;
			if (var.value.IsNothing()) {
				return nullptr;
			}
			if constexpr (WRITE) {
				Stored();
			}
			return &var;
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
		if constexpr (WRITE) {
			context->Stored();
		}
		return &var;
	}
	// FindUndeclared's walk from context, as if from a child of it forked
	// at moment.
	static var_t* FindUndeclaredFrom(
		Context* context, uint64_t moment, const std::string& name, size_t hash, const void*& found_in,
		uint32_t& found_at);
	// The lookups past the inline scan; skip_own when it found nothing here.
	Val LookUp(const std::string& name, size_t hash, bool skip_own, const si_t& si, ExecutionPointer& ep);
	void Update(const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep);
	var_t* FindHeld(const std::string& name, size_t hash, bool skip_own, Context*& holder);

	void Declare(
		const std::string& name, size_t hash, const Val& value, bool is_const, const si_t& si, ExecutionPointer& ep);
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

	uint32_t m_layout = 0;
	uint32_t m_charged = 0;
	const program::Names* m_names = nullptr;
	// The slots in a row from the pool: a pointer and two counts, as a
	// scope is made per call and block and holds a few names.
	class slot_row_t {
	public:
		slot_row_t() = default;
		slot_row_t(const slot_row_t&) = delete;
		slot_row_t& operator=(const slot_row_t&) = delete;
		~slot_row_t() {
			if (m_data) {
				gc::PoolAllocator<slot_t>().deallocate(m_data, m_capacity);
			}
		}
		size_t size() const { return m_size; }
		size_t capacity() const { return m_capacity; }
		slot_t& operator[](size_t index) { return m_data[index]; }
		const slot_t& operator[](size_t index) const { return m_data[index]; }
		const slot_t* begin() const { return m_data; }
		const slot_t* end() const { return m_data + m_size; }
		void reserve(size_t count) {
			if (count > m_capacity) {
				Grow(count);
			}
		}
		void push_back(const slot_t& slot) {
			if (m_size == m_capacity) {
				Grow(m_capacity ? 2 * m_capacity : 1);
			}
			m_data[m_size++] = slot;
		}
		void pop_back() { m_size--; }

	private:
		void Grow(size_t count) {
			slot_t* data = gc::PoolAllocator<slot_t>().allocate(count);
			for (uint32_t i = 0; i < m_size; i++) {
				data[i] = m_data[i];
			}
			if (m_data) {
				gc::PoolAllocator<slot_t>().deallocate(m_data, m_capacity);
			}
			m_data = data;
			m_capacity = static_cast<uint32_t>(count);
		}

		slot_t* m_data = nullptr;
		uint32_t m_size = 0;
		uint32_t m_capacity = 0;
	};
	slot_row_t m_slots;
	// What few scopes need, made when one does: the names declared by name
	// (which the slots point at), an index of the slots by hash once there
	// are many, and for names removed while children existed, when each was
	// declared and removed, so a child forked in between still finds a
	// later one.
	struct rare_t {
		std::deque<std::string> own_names;
		std::unique_ptr<std::unordered_multimap<size_t, size_t>> index;
		std::unique_ptr<removed_t> removed;
	};
	std::unique_ptr<rare_t> m_rare;
	rare_t& Rare() {
		if (!m_rare) {
			m_rare = std::make_unique<rare_t>();
		}
		return *m_rare;
	}
	std::unordered_multimap<size_t, size_t>* Index() const { return m_rare ? m_rare->index.get() : nullptr; }
	removed_t* Removed() const { return m_rare ? m_rare->removed.get() : nullptr; }
	// The low bit marks an object whose reference is not made yet.
	static bool IsPending(const Value* value) { return reinterpret_cast<uintptr_t>(value) & 1; }
	static Value* Unpended(Value* value) { return reinterpret_cast<Value*>(reinterpret_cast<uintptr_t>(value) & ~uintptr_t{ 1 }); }
	// Makes the reference to the pending object in the slot, keeps it there.
	Value* Referenced(Value*& slot) const;
	mutable Value* m_this_value = nullptr;
	mutable Value* m_parent_value = nullptr;
	// The children that still exist, newest first (so the list is ordered by
	// fork moment); not a reachability edge.
	ChildContext* m_first_child = nullptr;
	ChildContext* m_last_child = nullptr;
};

}  // namespace context
}  // namespace osk
