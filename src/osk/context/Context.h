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
class Context : public gc::Object {
public:
	struct var_t {
		Val value;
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
	// interpreter carries values. A name of this scope itself is the
	// commonest case and costs no call.
	Val GetVariable(const std::string& name, size_t hash, const si_t& si, ExecutionPointer& ep) {
		if (m_index) {
			return LookUp(name, hash, false, si, ep);
		}
		if (var_t* own = FindOwnSmall(name, hash)) {
			return own->value;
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
	void UpdateVariable(const std::string& name, size_t hash, const Val& value, const si_t& si, ExecutionPointer& ep) {
		var_t* own = m_index ? nullptr : FindOwnSmall(name, hash);
		if (own && !own->is_const) {
			own->value = value;
			return;
		}
		Update(name, hash, value, si, ep);
	}
	// For a read followed by a write of one name: the variable a lookup from
	// here finds and the scope that holds it, or null (also for "this" and
	// "parent") where GetVariable and UpdateVariable give the answer. The
	// variable stays where it is while neither this scope's nor the holder's
	// layout changes (see GetLayout).
	var_t* FindVariable(const std::string& name, size_t hash, Context*& holder) {
		if (m_index) {
			return FindHeld(name, hash, false, holder);
		}
		if (var_t* own = FindOwnSmall(name, hash)) {
			holder = this;
			return own;
		}
		return FindHeld(name, hash, true, holder);
	}
	// Changes whenever the scope declares or removes a name.
	uint32_t GetLayout() const { return m_layout; }
	// Removes a variable or constant of this scope only.
	void DestroyVariable(const std::string& name, const si_t& si, ExecutionPointer& ep);
	void DestroyVariable(const std::string& name, size_t hash, const si_t& si, ExecutionPointer& ep);
	// The constant "#" + name.
	void CreateBuiltin(const std::string& name, Value* value, ExecutionPointer& ep);

	// A new child of this context in the engine's space (space, call context
	// and stack are not needed to build it); the callback sees it first.
	ChildContext* ForkContext(
		gc::Space* space, Context* call_context, const si_t& si, ExecutionPointer& ep, bool traceable,
		const std::function<void(ChildContext*)>& callback);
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
	Context(OSK* engine, bool is_child);
	uint64_t NextMoment() const;
	static const std::string& EmptyLine();

	const bool m_is_child;

private:
	// Beside the flag, in what would be padding.
	uint32_t m_layout = 0;

	friend class ChildContext;

	// A scope holds few names: they sit in a row with their hashes, so a
	// lookup compares hashes and strings only on a match; a scope that grows
	// large (a global one with its builtins) keeps an index by hash too.
	struct slot_t {
		size_t hash;
		std::string name;
		var_t var;
	};
	static constexpr size_t INDEXED_FROM = 32;

	// A scope's own names never include "this" and "parent" (Declare refuses
	// them), so a name found among them is the answer of every lookup; a
	// scope without an index is scanned here, one with it by FindOwn.
	var_t* FindOwnSmall(const std::string& name, size_t hash) {
		for (auto& slot : m_slots) {
			if (slot.hash == hash && SameName(slot.name, name)) {
				return &slot.var;
			}
		}
		return nullptr;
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
	// The slot of this scope's own variable, or -1.
	ptrdiff_t FindOwn(const std::string& name, size_t hash) const;
	bool HeldAt(const std::string& name, const var_t* current, uint64_t moment) const;
	// Oldest first; the intervals of one name never overlap.
	typedef std::unordered_map<std::string, std::deque<std::pair<uint64_t, uint64_t>>> removed_t;
	// When the oldest and the newest existing child were forked.
	std::pair<uint64_t, uint64_t> ChildMoments() const;
	void Remove(size_t slot, const std::pair<uint64_t, uint64_t>& children);
	void ClearOwn();

	OSK* const m_engine;
	size_t m_charged = 0;
	std::vector<slot_t, gc::PoolAllocator<slot_t>> m_slots;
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
