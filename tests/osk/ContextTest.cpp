/*
 * Checks how nested variable scopes declare, find, change and drop names, first by fixed examples
 * and then against a small model driven by random operations. Contexts and values are made in the
 * world's space, so a context that has to outlive a collection is handed to Keep or held by a kept
 * child. Failures are compared as text, class and reason joined, which makes the exact wording
 * part of what is tested. The random test sends the same operation to the model and to a real
 * context, and a difference ends that seed's run with the numbers needed to repeat it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/NameHash.h"
#include "osk/OSK.h"
#include "osk/context/ChildContext.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "support/ScriptWorld.h"

namespace {

using osk::context::ChildContext;
using osk::context::Context;
using osk::context::GlobalContext;

// Each test gets a new world with one kept global context that holds no variables yet. The
// position and the call stack stay empty, since the errors are compared by class and reason alone.
class ContextTest : public ::testing::Test {
protected:
	ContextTest() {
		// The context is kept inside the lambda that makes it, so it is already held when a test
		// first collects.
		Run([&]() {
			m_global = new GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}

	void Run(const std::function<void()>& f) { m_world.Run(f); }
	gc::Space* S() const { return m_world.GetSpace(); }
	osk::Value* I(int64_t v) { return new osk::value::Int(S(), v); }
	// The cast is unchecked: v must be an Int and not null. Tests that store a String read it with
	// ToString instead.
	int64_t IntOf(osk::Value* v) { return static_cast<osk::value::Int*>(v)->value; }

	// The child is not kept: a collection takes it unless the caller keeps it or one of its own
	// descendants.
	ChildContext* Fork(Context* parent, bool traceable = false) {
		return parent->ForkContext(S(), parent, m_si, m_ep, traceable, [](ChildContext*) {});
	}
	// Throws the script error of the lookup when the name is not found, so it can also be called
	// inside ErrorOf.
	int64_t Get(Context* context, const std::string& name) { return IntOf(context->GetVariable(name, m_si, m_ep)); }

	// The class and reason of the script error f throws.
	std::string ErrorOf(const std::function<void()>& f) {
		// Only script errors become text. Another exception passes through and fails the test, so
		// an internal error can't be taken for an expected one.
		try {
			f();
		}
		catch (const osk::Exception& e) {
			return e.error_class + ": " + e.reason;
		}
		return "no error";
	}

	test::ScriptWorld m_world;
	// Owned by the space, not by the fixture. Keep holds it until a test calls Forget.
	GlobalContext* m_global = nullptr;
	osk::si_t m_si;
	osk::ExecutionPointer m_ep;
};

TEST_F(ContextTest, DeclareReadUpdateDestroy) {
	Run([&]() {
		m_global->CreateVariable("x", I(1), m_si, m_ep);
		m_global->CreateConst("k", I(2), m_si, m_ep);
		EXPECT_EQ(Get(m_global, "x"), 1);
		EXPECT_EQ(Get(m_global, "k"), 2);

		auto* two = I(2);
		m_global->UpdateVariable("x", two, m_si, m_ep);
		EXPECT_EQ(m_global->GetVariable("x", m_si, m_ep), two);  // the value itself, not a copy

		EXPECT_EQ(ErrorOf([&]() { m_global->CreateVariable("x", I(3), m_si, m_ep); }),
				  "OSKInvalidAssignment: Variable 'x' already exists");
		// Variables and constants share one set of names: neither kind can be declared over the
		// other, as the next check shows the other way round.
		EXPECT_EQ(ErrorOf([&]() { m_global->CreateVariable("k", I(3), m_si, m_ep); }),
				  "OSKInvalidAssignment: Variable 'k' already exists");
		EXPECT_EQ(ErrorOf([&]() { m_global->CreateConst("x", I(3), m_si, m_ep); }),
				  "OSKInvalidAssignment: Variable 'x' already exists");
		EXPECT_EQ(ErrorOf([&]() { m_global->UpdateVariable("k", I(3), m_si, m_ep); }),
				  "OSKInvalidAssignment: Can't change value of const 'k'");
		// The refused declaration and the refused update have both left the old value in place.
		EXPECT_EQ(Get(m_global, "k"), 2);
		EXPECT_EQ(ErrorOf([&]() { m_global->GetVariable("y", m_si, m_ep); }),
				  "OSKReferenceError: Variable 'y' is not defined");
		EXPECT_EQ(ErrorOf([&]() { m_global->UpdateVariable("y", I(3), m_si, m_ep); }),
				  "OSKReferenceError: Variable 'y' is not defined");

		m_global->DestroyVariable("x", m_si, m_ep);
		m_global->DestroyVariable("k", m_si, m_ep);  // constants too
		EXPECT_EQ(ErrorOf([&]() { m_global->DestroyVariable("x", m_si, m_ep); }),
				  "OSKReferenceError: Variable 'x' is not defined");
		EXPECT_EQ(ErrorOf([&]() { m_global->GetVariable("k", m_si, m_ep); }),
				  "OSKReferenceError: Variable 'k' is not defined");
		// A destroyed name is free again and may return as the other kind: x was a variable and is
		// now a constant.
		m_global->CreateConst("x", I(5), m_si, m_ep);
		EXPECT_EQ(Get(m_global, "x"), 5);
	});
}

TEST_F(ContextTest, ReservedWords) {
	Run([&]() {
		auto* object_scope = Fork(m_global);
		object_scope->SetThis(I(7));
		// The casts give both elements one type; without them the braced list has no common type
		// to deduce.
		for (Context* context : { static_cast<Context*>(m_global), static_cast<Context*>(object_scope) }) {
			// The global has no "this" and the fork has one, yet both refuse the words in the same
			// way, so the refusal does not depend on the name being set.
			for (const std::string name : { "this", "parent" }) {
				const std::string reserved = "OSKInvalidAssignment: '" + name + "' is reserved word";
				EXPECT_EQ(ErrorOf([&]() { context->CreateVariable(name, I(1), m_si, m_ep); }), reserved);
				EXPECT_EQ(ErrorOf([&]() { context->CreateConst(name, I(1), m_si, m_ep); }), reserved);
				EXPECT_EQ(ErrorOf([&]() { context->UpdateVariable(name, I(1), m_si, m_ep); }), reserved);
			}
		}
		// Reading a reserved word is allowed. It gives the value where one was set and the usual
		// reference error where none was.
		EXPECT_EQ(Get(object_scope, "this"), 7);
		EXPECT_EQ(ErrorOf([&]() { m_global->GetVariable("this", m_si, m_ep); }),
				  "OSKReferenceError: Variable 'this' is not defined");
		EXPECT_EQ(ErrorOf([&]() { object_scope->GetVariable("parent", m_si, m_ep); }),
				  "OSKReferenceError: Variable 'parent' is not defined");

		// A second "this" moves the first one to "parent"; children inherit both.
		object_scope->SetThis(I(8));
		auto* inner = Fork(object_scope);
		EXPECT_EQ(Get(inner, "this"), 8);
		EXPECT_EQ(Get(inner, "parent"), 7);
	});
}

TEST_F(ContextTest, BuiltinsAreHashedConstants) {
	Run([&]() {
		auto* print = I(1);
		// CreateBuiltin puts the "#" in front itself: "print" is stored as "#print", and the bare
		// name stays undefined.
		m_global->CreateBuiltin("print", print, m_ep);
		EXPECT_EQ(m_global->GetVariable("#print", m_si, m_ep), print);
		EXPECT_EQ(Get(Fork(m_global), "#print"), 1);
		EXPECT_EQ(ErrorOf([&]() { m_global->UpdateVariable("#print", I(2), m_si, m_ep); }),
				  "OSKInvalidAssignment: Can't change value of const '#print'");
		EXPECT_EQ(ErrorOf([&]() { m_global->CreateBuiltin("print", I(2), m_ep); }),
				  "OSKInvalidAssignment: Variable '#print' already exists");
		EXPECT_EQ(ErrorOf([&]() { m_global->GetVariable("print", m_si, m_ep); }),
				  "OSKReferenceError: Variable 'print' is not defined");
	});
}

TEST_F(ContextTest, ChildrenSeeWhatWasDeclaredBeforeTheyWereForked) {
	Run([&]() {
		m_global->CreateVariable("x", I(1), m_si, m_ep);
		m_global->CreateConst("k", I(1), m_si, m_ep);
		// Forked between the declarations of x and y, while late is forked after both, so y tells
		// the two apart.
		auto* early = Fork(m_global, true);
		m_global->CreateVariable("y", I(2), m_si, m_ep);
		auto* late = Fork(m_global);
		EXPECT_TRUE(early->IsTraceable());
		EXPECT_FALSE(late->IsTraceable());
		EXPECT_EQ(early->GetParentContext(), m_global);

		EXPECT_EQ(ErrorOf([&]() { early->GetVariable("y", m_si, m_ep); }),
				  "OSKReferenceError: Variable 'y' is not defined");
		EXPECT_EQ(Get(late, "y"), 2);
		m_global->UpdateVariable("y", I(3), m_si, m_ep);
		EXPECT_EQ(Get(late, "y"), 3);  // later assignments show

		// A local declaration hides the enclosing one on its side only.
		late->CreateVariable("x", I(10), m_si, m_ep);
		// Three scopes, two values: late reads its own 10, while the global and early, which has
		// no x of its own, still read 1.
		EXPECT_EQ(Get(late, "x"), 10);
		EXPECT_EQ(Get(m_global, "x"), 1);
		EXPECT_EQ(Get(early, "x"), 1);

		// Assignment from inside reaches the holder; constants stay.
		early->UpdateVariable("x", I(4), m_si, m_ep);
		// The write made through early went to the global, as early holds no x. The 10 in late is
		// untouched, which the grandchild confirms below.
		EXPECT_EQ(Get(m_global, "x"), 4);
		EXPECT_EQ(ErrorOf([&]() { early->UpdateVariable("k", I(2), m_si, m_ep); }),
				  "OSKInvalidAssignment: Can't change value of const 'k'");
		// Removal is local.
		EXPECT_EQ(ErrorOf([&]() { early->DestroyVariable("x", m_si, m_ep); }),
				  "OSKReferenceError: Variable 'x' is not defined");

		// Grandchildren see through the whole chain, as it was at each fork.
		auto* grandchild = Fork(late);
		// The nearest holder wins: late's 10 is found before the global's 4. For y, late holds
		// nothing, so the value comes from the global two levels up.
		EXPECT_EQ(Get(grandchild, "x"), 10);
		EXPECT_EQ(Get(grandchild, "y"), 3);
	});
}

// What a name that no scope of the program declares (a builtin) finds: the
// global's, unless a scope on the way declared it by name before the scope
// below it was forked; the lookup by name then decides, as it does for any
// answer of null.
TEST_F(ContextTest, UndeclaredNamesSkipOnlyScopesThatHoldNoNamesOfTheirOwn) {
	Run([&]() {
		m_global->CreateBuiltin("value", I(1), m_ep);
		auto* outer = Fork(m_global);
		// The scope in the middle declares nothing, so a lookup from early has to pass an empty
		// scope before it gets to outer.
		auto* early = Fork(Fork(outer));
		// Declares by hand the same name a builtin has, after early was forked and before late is.
		// Early must go on finding the builtin's 1, late must find this 2.
		outer->CreateConst("#value", I(2), m_si, m_ep);
		auto* late = Fork(Fork(outer));
		const auto found = [&](Context* from) -> int64_t {
			// Null and 0 stand for "nothing found yet". Both are local to one call of found, so a
			// place remembered for one scope is not used for another.
			const void* found_in = nullptr;
			uint32_t found_at = 0;
			// Asked twice: the second lookup starts where the first found it.
			Context::var_t* first = from->FindUndeclared("#value", osk::NameHash("#value"), found_in, found_at);
			Context::var_t* again = from->FindUndeclared("#value", osk::NameHash("#value"), found_in, found_at);
			EXPECT_EQ(first, again);
			// Null means that the quick way gives no answer, not that the name is missing; the
			// lookup by name then decides.
			return first ? IntOf(first->value.Box(S())) : Get(from, "#value");
		};
		EXPECT_EQ(found(early), 1);
		EXPECT_EQ(found(late), 2);
		// The declaring scope sees its own constant at once, since no fork lies between.
		EXPECT_EQ(found(outer), 2);
		EXPECT_EQ(found(Fork(m_global)), 1);
		// Declared in the global after a scope was forked: that scope does
		// not see it, by either way.
		auto* before = Fork(Fork(m_global));
		m_global->CreateBuiltin("later", I(3), m_ep);
		// New variables, so that no place remembered from an earlier lookup can take part in this
		// one.
		const void* found_in = nullptr;
		uint32_t found_at = 0;
		EXPECT_EQ(before->FindUndeclared("#later", osk::NameHash("#later"), found_in, found_at), nullptr);
		EXPECT_EQ(ErrorOf([&]() { before->GetVariable("#later", m_si, m_ep); }),
				  "OSKReferenceError: Variable '#later' is not defined");
		// The builtin itself is in order: a scope forked now finds it.
		EXPECT_EQ(Get(Fork(m_global), "#later"), 3);
	});
}

TEST_F(ContextTest, ClearEmptiesTheContextAndItsDescendants) {
	Run([&]() {
		m_global->CreateVariable("g", I(1), m_si, m_ep);
		auto* child = Fork(m_global);
		child->CreateVariable("c", I(2), m_si, m_ep);
		auto* grandchild = Fork(child);
		grandchild->CreateVariable("d", I(3), m_si, m_ep);
		// One call at the top has to reach d, which is held two levels down.
		m_global->Clear();
		for (Context* context : { static_cast<Context*>(m_global), static_cast<Context*>(child),
								  static_cast<Context*>(grandchild) }) {
			// Three contexts by three names: none of the nine lookups may find a thing, whether
			// the context held the name, inherited it or could not see it before.
			for (const std::string name : { "g", "c", "d" }) {
				EXPECT_EQ(ErrorOf([&]() { context->GetVariable(name, m_si, m_ep); }),
						  "OSKReferenceError: Variable '" + name + "' is not defined");
			}
		}
	});
}

TEST_F(ContextTest, ReachabilityGoesFromChildToParentOnly) {
	ChildContext* child = nullptr;
	Run([&]() {
		m_global->CreateVariable("kept", new osk::value::String(S(), "kept"), m_si, m_ep);
		child = Fork(m_global);
		child->CreateVariable("local", I(1), m_si, m_ep);
		// Nothing keeps this child, and the global it was forked from doesn't either, so it goes
		// with its Int although its parent stays.
		Fork(m_global)->CreateVariable("lost", I(2), m_si, m_ep);
	});
	m_world.CollectAll();
	// The engine's timer object, the global context and its String; the
	// unkept children and their Ints are gone.
	EXPECT_EQ(S()->GetObjectsCount(), 3u);

	// From here the global lives only through what refers to it. It is still used for the fork
	// below, so no collection may come before the child is kept.
	m_world.Forget(m_global);
	Run([&]() {
		child = Fork(m_global);
		child->CreateVariable("local", I(1), m_si, m_ep);
		m_world.Keep(child);
	});
	m_world.CollectAll();
	// The three objects from before, plus the child and its Int.
	EXPECT_EQ(S()->GetObjectsCount(), 5u);  // the child keeps its parent
	EXPECT_EQ(child->GetVariable("kept", m_si, m_ep)->ToString(), "kept");
}

// Records what it answers when it goes, to show that a child whose parent was
// deleted first never reaches into it.
class RecordingChild : public ChildContext {
public:
	RecordingChild(osk::OSK* engine, Context* parent, std::function<void(const RecordingChild*)> on_delete)
		: ChildContext(engine, parent, osk::si_t(), false), m_on_delete(std::move(on_delete)) {}
	// Runs before the base class is destroyed, so the callback can still call the methods of
	// ChildContext.
	~RecordingChild() override { m_on_delete(this); }

private:
	std::function<void(const RecordingChild*)> m_on_delete;
};

class RecordingGlobal : public GlobalContext {
public:
	// The source is passed as text, so no file of that name has to exist.
	RecordingGlobal(osk::OSK* engine, bool* deleted)
		: GlobalContext(engine, "dir/x.trv.js", "line one\n"), m_deleted(deleted) {}
	~RecordingGlobal() override { *m_deleted = true; }

private:
	bool* m_deleted;
};

TEST_F(ContextTest, AChildWhoseParentWentFirstAnswersEmpty) {
	{
		// The destructors write to both flags through references or pointers, so the collection
		// must happen while this block is still open.
		bool parent_deleted = false;
		bool checked = false;
		Run([&]() {
			auto* parent = new RecordingGlobal(m_world.GetOSK(), &parent_deleted);
			auto make_child = [&]() {
				new RecordingChild(m_world.GetOSK(), parent, [&](const RecordingChild* child) {
					checked = true;
					// The order in which the collector deletes is not assumed. With the parent
					// gone the child must answer null and empty texts; with the parent still there
					// it must pass on the parent's answers.
					if (parent_deleted) {
						EXPECT_EQ(child->GetParentContext(), nullptr);
						EXPECT_EQ(child->GetSourceLine(1), "");
						EXPECT_EQ(child->GetScriptInfo().path, "");
					}
					else {
						EXPECT_EQ(child->GetSourceLine(1), "line one");
						EXPECT_EQ(child->GetScriptInfo().file, "x.trv.js");
					}
				});
			};
			// Neither the parent nor the two children are kept, so one collection takes all three.
			make_child();
			make_child();
		});
		m_world.CollectAll();
		EXPECT_TRUE(parent_deleted);
		EXPECT_TRUE(checked);
		S()->CheckInvariant();
	}
}

TEST_F(ContextTest, SourceLinesAndScriptInfo) {
	// The process id keeps test programs that run at the same time out of each other's directory.
	const auto directory = std::filesystem::temp_directory_path() / ("torvin_context_" + std::to_string(::getpid()));
	std::filesystem::create_directories(directory);
	const std::string path = (directory / "script.trv.js").string();
	{
		// Binary mode writes the carriage return as given. The enclosing block closes the file, so
		// its content is complete before a context reads it.
		std::ofstream out(path, std::ios::binary);
		out << "first\r\n  second\n\nlast\n";
	}
	Run([&]() {
		auto* global = new GlobalContext(m_world.GetOSK(), path);
		EXPECT_EQ(global->GetSourceLine(0), "");
		EXPECT_EQ(global->GetSourceLine(1), "first");
		EXPECT_EQ(global->GetSourceLine(2), "  second");
		EXPECT_EQ(global->GetSourceLine(3), "");
		EXPECT_EQ(global->GetSourceLine(4), "last");
		EXPECT_EQ(global->GetSourceLine(5), "");  // no empty line after the last line feed
		EXPECT_EQ(global->GetSourceLine(1000), "");
		EXPECT_EQ(global->GetScriptInfo().path, path);
		EXPECT_EQ(global->GetScriptInfo().file, "script.trv.js");
		EXPECT_EQ(global->GetScriptInfo().directory, directory.string());
		// The position of a global context is separate from its script info: it names no file even
		// when the path is known.
		EXPECT_EQ(global->GetSI().file, "");

		auto* child = Fork(global);
		EXPECT_EQ(child->GetSourceLine(4), "last");
		EXPECT_EQ(child->GetScriptInfo().file, "script.trv.js");

		// An empty path is not an error, unlike the missing file below; the context just has no
		// lines.
		auto* unnamed = new GlobalContext(m_world.GetOSK(), "");
		EXPECT_EQ(unnamed->GetSourceLine(1), "");
		EXPECT_EQ(unnamed->GetScriptInfo().file, "");

		// A constructor that throws leaves no object behind, so the space must not go on counting
		// one: the number has to be the same afterwards.
		const size_t accumulated = S()->GetAccumulatedCount();
		EXPECT_THROW(new GlobalContext(m_world.GetOSK(), (directory / "missing.trv.js").string()), std::runtime_error);
		EXPECT_EQ(S()->GetAccumulatedCount(), accumulated);
	});
	S()->CheckInvariant();
	std::filesystem::remove_all(directory);
}

// The scoping rules as stated: every fork copies the names its parent sees,
// each with the context that holds it. The contexts must answer the same.
class ModelScopes {
public:
	struct scope_t {
		// The value, and whether the name is a constant.
		std::map<std::string, std::pair<int64_t, bool>> variables;
		// For a name visible from outside, the index of the scope that held it at the time of the
		// fork. A name may be here and in variables too; variables is looked at first.
		std::map<std::string, size_t> refs;
		// Used by Clear alone; lookups go upwards through refs.
		std::vector<size_t> children;
	};

	size_t AddGlobal() {
		m_scopes.emplace_back();
		return m_scopes.size() - 1;
	}
	size_t Fork(size_t parent) {
		scope_t child;
		// What the parent sees from outside goes in first, then its own names overwrite it, so the
		// nearer holder wins: with x in scopes 0 and 1, a fork of 1 gets x -> 1.
		child.refs = m_scopes[parent].refs;
		for (const auto& it : m_scopes[parent].variables) {
			child.refs[it.first] = parent;
		}
		// Added only once it is filled. Growing the vector may move the scopes, so no reference
		// into it is used past this point.
		m_scopes.push_back(child);
		m_scopes[parent].children.push_back(m_scopes.size() - 1);
		return m_scopes.size() - 1;
	}
	// Follows refs from holder to holder. If a holder has since lost the name, its own refs are
	// asked: after x is destroyed in scope 1, a fork of 1 finds the x of scope 0, if 1 saw that
	// one. Each step goes to a scope made earlier, so the loop ends.
	std::string Get(size_t c, const std::string& name) {
		for (;;) {
			auto& scope = m_scopes[c];
			if (scope.variables.count(name)) {
				return std::to_string(scope.variables[name].first);
			}
			if (!scope.refs.count(name)) {
				return NotDefined(name);
			}
			c = scope.refs[name];
		}
	}
	// Reserved words are refused before the search, so they give that error and not "not defined".
	std::string Update(size_t c, const std::string& name, int64_t value) {
		if (name == "this" || name == "parent") {
			return Reserved(name);
		}
		for (;;) {
			auto& scope = m_scopes[c];
			if (scope.variables.count(name)) {
				// The holder decides: a constant is refused from whichever scope the update was
				// asked.
				if (scope.variables[name].second) {
					return "OSKInvalidAssignment: Can't change value of const '" + name + "'";
				}
				scope.variables[name].first = value;
				return "ok";
			}
			if (!scope.refs.count(name)) {
				return NotDefined(name);
			}
			c = scope.refs[name];
		}
	}
	// Looks at scope c alone, so a name seen from outside can be hidden. When the name is taken,
	// emplace changes nothing and the old value and kind stay.
	std::string Create(size_t c, const std::string& name, int64_t value, bool is_const) {
		if (name == "this" || name == "parent") {
			return Reserved(name);
		}
		if (!m_scopes[c].variables.emplace(name, std::make_pair(value, is_const)).second) {
			return "OSKInvalidAssignment: Variable '" + name + "' already exists";
		}
		return "ok";
	}
	// Takes the name from scope c only. Reserved words are not refused here; as Create never
	// stores them, they come out as not defined.
	std::string Destroy(size_t c, const std::string& name) {
		return m_scopes[c].variables.erase(name) ? "ok" : NotDefined(name);
	}
	// Refs stay as they are, so a name declared again in a cleared holder is seen again by the
	// scopes forked below it earlier.
	void Clear(size_t c) {
		m_scopes[c].variables.clear();
		for (size_t child : m_scopes[c].children) {
			Clear(child);
		}
	}

private:
	static std::string NotDefined(const std::string& name) {
		return "OSKReferenceError: Variable '" + name + "' is not defined";
	}
	static std::string Reserved(const std::string& name) {
		return "OSKInvalidAssignment: '" + name + "' is reserved word";
	}

	std::vector<scope_t> m_scopes;
};

TEST_F(ContextTest, LookupsMatchTheCopiedScopesTheyStandFor) {
	// Fixed seeds make each run repeatable, as the standard fixes the numbers mt19937 gives.
	for (uint32_t seed = 1; seed <= 20; seed++) {
		std::mt19937 random(seed);
		const auto draw = [&](size_t n) { return static_cast<size_t>(random() % n); };
		const std::vector<std::string> names = { "a", "b", "c", "d", "this", "parent" };
		ModelScopes model;
		std::vector<Context*> contexts;
		Run([&]() {
			contexts.push_back(new GlobalContext(m_world.GetOSK(), ""));
			m_world.Keep(contexts.back());
			model.AddGlobal();
			for (int step = 0; step < 3000; step++) {
				const size_t c = draw(contexts.size());
				// Seven draws in eight pick from the first four names, so that scopes often clash
				// over them; the eighth picks from all six, which brings in the reserved words
				// about once in 24 steps.
				const std::string& name = names[draw(random() % 8 == 0 ? names.size() : 4)];
				// No two steps of a seed write the same value, so a read from the wrong holder
				// shows.
				const int64_t value = step;
				std::string expected, actual;
				// Of 20 draws, 2 fork, 4 create, 3 update, 2 destroy, 1 may clear and the other 8
				// read.
				switch (draw(20)) {
					case 0:
					case 1:
						if (contexts.size() < 40) {
							model.Fork(c);
							// Model and contexts grow together, so one index means the same scope
							// in both.
							contexts.push_back(Fork(contexts[c]));
							m_world.Keep(contexts.back());
						}
						continue;
					case 2:
					case 3:
					case 4:
						expected = model.Create(c, name, value, false);
						actual = ErrorOf([&]() { contexts[c]->CreateVariable(name, I(value), m_si, m_ep); });
						break;
					case 5:
						expected = model.Create(c, name, value, true);
						actual = ErrorOf([&]() { contexts[c]->CreateConst(name, I(value), m_si, m_ep); });
						break;
					case 6:
					case 7:
					case 8:
						expected = model.Update(c, name, value);
						actual = ErrorOf([&]() { contexts[c]->UpdateVariable(name, I(value), m_si, m_ep); });
						break;
					case 9:
					case 10:
						expected = model.Destroy(c, name);
						actual = ErrorOf([&]() { contexts[c]->DestroyVariable(name, m_si, m_ep); });
						break;
					case 11:
						// Clearing empties a whole subtree, so it is held to one step in 200,
						// about 15 in a run. It has no result to compare; a difference shows in
						// later steps.
						if (draw(10) == 0) {
							model.Clear(c);
							contexts[c]->Clear();
						}
						continue;
					default: {
						expected = model.Get(c, name);
						std::string found;
						// ErrorOf returns error text alone, so the value read is carried out
						// through found.
						actual = ErrorOf([&]() { found = std::to_string(Get(contexts[c], name)); });
						if (actual == "no error") {
							actual = found;
						}
						break;
					}
				}
				if (actual == "no error") {
					actual = "ok";
				}
				// A failed ASSERT leaves only the lambda: the contexts are still forgotten below
				// and the next seed still runs.
				ASSERT_EQ(actual, expected) << "seed " << seed << ", step " << step << ", context " << c << ", name "
											<< name;
			}
		});
		for (auto* context : contexts) {
			m_world.Forget(context);
		}
		m_world.CollectAll();
	}
}

}  // namespace
