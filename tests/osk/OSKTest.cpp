/*
 * Drives a whole script engine through its public calls, from includes and modules to globals,
 * timers and queued work. An include resolves a name to a file, parses it, runs it in a context of
 * its own and keeps the result for later calls. A builtin that counts its calls tells a new run
 * from a kept result; the rest shows in log lines, error reasons and the number of objects left
 * after a collection. The engine remembers files it resolved or failed to resolve, so the order of
 * writing and including a file matters within a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gc/Space.h"
#include "osk/Async.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/Parser.h"
#include "osk/program/Program.h"
#include "osk/runner/Runner.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "support/ScriptWorld.h"
#include "support/TempDir.h"

namespace {

using osk::Value;

// Adds "#attempt", which counts its calls, and records every context it was
// added to.
class CountingBindings : public osk::Bindings {
public:
	void AddToContext(gc::Space* space, osk::context::Context* ctx, osk::ExecutionPointer& ep) override {
		contexts.push_back(ctx);
		// The builtin returns the count after the call, so the first call gives 1. The count
		// belongs to the bindings object and runs on across contexts.
		ctx->CreateBuiltin(
			"attempt",
			new osk::callable::Native(
				space, ctx,
				[this](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					   const std::vector<Value*>&) -> Value* { return new osk::value::Int(space, ++calls); }),
			ep);
	}

	int calls = 0;
	// Plain pointers for comparing; this list does not keep the contexts alive.
	std::vector<osk::context::Context*> contexts;
};

class OSKTest : public ::testing::Test {
protected:
	// Added before a test makes its first context, so that the contexts have "#attempt".
	OSKTest() { osk()->AddBindings(&m_bindings); }

	osk::OSK* osk() const { return m_world.GetOSK(); }
	gc::Space* S() const { return m_world.GetSpace(); }

	// Includes a path inside the temporary directory.
	Value* Include(const std::string& relative) {
		Value* result = nullptr;
		m_world.Run([&]() {
			osk::ExecutionPointer ep;
			// No including context is given, so the path is passed in full and not left to be
			// completed from a script's directory.
			result = osk()->GetInclude(S(), nullptr, osk::si_t(), ep, m_dir.Join(relative));
			// A successful include leaves the stack as it found it. An error skips this check and
			// goes on to the caller.
			EXPECT_TRUE(ep.IsEmpty());
		});
		return result;
	}

	// The error an include raises; fails the test when it raises none.
	osk::Exception IncludeError(const std::string& relative) {
		try {
			Include(relative);
		} catch (const osk::Exception& e) {
			// Returned by value, so the error can be read after the include has unwound.
			return e;
		}
		// Marks the test as failed without ending it; the empty error below gives the caller
		// something to compare.
		ADD_FAILURE() << "no error for " << relative;
		osk::ExecutionPointer ep;
		return osk::Exception("", "", nullptr, osk::si_t(), ep);
	}

	// The texts of the log lines, without the object part.
	std::vector<std::string> Logged() {
		std::vector<std::string> texts;
		for (const auto& line : m_world.LogLines()) {
			// The math builtins' generator logs its seed when the engine is made.
			if (line.find("Random::#") == std::string::npos) {
				// Takes what follows the first "> ", so each line needs that mark: a line ending
				// in "> OSK started" gives "OSK started".
				texts.push_back(line.substr(line.find("> ") + 2));
			}
		}
		return texts;
	}

	size_t CountLogged(const std::string& text) {
		// Stored first, because begin and end must come from the same vector.
		const auto texts = Logged();
		return std::count(texts.begin(), texts.end(), text);
	}

	test::ScriptWorld m_world;
	test::TempDir m_dir;
	CountingBindings m_bindings;
};

TEST_F(OSKTest, IncludeRunsAFileOnceAndGivesTheSameValue) {
	m_dir.WriteFile("once.trv.js", "#attempt(); return { n: 1 };");
	Value* first = Include("once");
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->ToString(), "{ n: 1 }");
	// Neither read nor run again: the changed file does not matter.
	m_dir.WriteFile("once.trv.js", "#attempt(); return 2;");
	// The same pointer, not just an equal value: a second run would have made a new one and raised
	// the count to 2.
	EXPECT_EQ(Include("once"), first);
	EXPECT_EQ(m_bindings.calls, 1);
	// The context is recorded under the full file name, although the include asked for "once"
	// without the suffixes.
	EXPECT_NE(osk()->GetIncludeContext(m_dir.Join("once.trv.js")), nullptr);
	EXPECT_EQ(osk()->GetIncludeContext(m_dir.Join("other.trv.js")), nullptr);
	// The result survives collections.
	m_world.CollectAll();
	EXPECT_EQ(first->ToString(), "{ n: 1 }");
}

TEST_F(OSKTest, MissingIncludeIsLoggedAndFailsEveryTime) {
	const std::string path = m_dir.Join("missing");
	const std::string text = "Could not find script for include '" + path + "'";
	// Done twice to show that the error and its log line come back with each attempt.
	for (int i = 0; i < 2; i++) {
		const auto e = IncludeError("missing");
		EXPECT_EQ(e.error_class, osk::EC_LOADER);
		EXPECT_EQ(e.reason, text);
	}
	EXPECT_EQ(CountLogged(text), 2u);
	// The failed resolution is remembered: a file made later is not seen.
	m_dir.WriteFile("missing.trv.js", "return 1;");
	EXPECT_EQ(IncludeError("missing").reason, text);
}

TEST_F(OSKTest, FailingIncludeLeavesNoRecordAndRunsAgain) {
	// The first run gets 1 from "#attempt" and throws, after it has already made a function in its
	// context. A second run gets 2 and returns.
	m_dir.WriteFile("flaky.trv.js", "let f = () => { return 'kept'; }; if (#attempt() == 1) { throw Flaky('first'); } return 'second';");
	const auto e = IncludeError("flaky");
	EXPECT_EQ(e.error_class, "Flaky");
	EXPECT_EQ(e.reason, "first");
	// A failed run must leave no record, or the next include would take the file as done.
	EXPECT_EQ(osk()->GetIncludeContext(m_dir.Join("flaky.trv.js")), nullptr);
	m_world.CollectAll();
	// Parsed again by the kept parser, and run again.
	Value* result = Include("flaky");
	ASSERT_NE(result, nullptr);
	EXPECT_EQ(result->ToString(), "second");
	EXPECT_EQ(m_bindings.calls, 2);
	// Now there is a result to keep, and a third include gives the same pointer.
	EXPECT_EQ(Include("flaky"), result);
}

TEST_F(OSKTest, SyntaxErrorOfAnIncludePassesUnchanged) {
	m_dir.WriteFile("broken.trv.js", "let x = (1 + ;");
	const auto e = IncludeError("broken");
	EXPECT_EQ(e.error_class, osk::EC_PARSE);
	// The position names the included file, not the place that asked for it.
	EXPECT_EQ(e.si.file, m_dir.Join("broken.trv.js"));
	EXPECT_EQ(IncludeError("broken").error_class, osk::EC_PARSE);
}

TEST_F(OSKTest, IncludePathWithANulByteFindsNoFile) {
	// The file system would see "plain" alone, a file that is no script.
	m_dir.WriteFile("plain", "#attempt(); return 1;");
	// The zero byte is added after Join. It counts as part of the std::string, while a C string
	// would end there and name the file "plain".
	const std::string path = m_dir.Join("plain") + std::string(1, '\0');
	try {
		m_world.Run([&]() {
			osk::ExecutionPointer ep;
			osk()->GetInclude(S(), nullptr, osk::si_t(), ep, path);
		});
		ADD_FAILURE() << "no error";
	} catch (const osk::Exception& e) {
		EXPECT_EQ(e.error_class, osk::EC_LOADER);
		EXPECT_EQ(e.reason, "Could not find script for include '" + path + "'");
	}
	// Shows that the script in "plain" was not run by way of the shortened name.
	EXPECT_EQ(m_bindings.calls, 0);
}

// A script found whose content the system refuses is a loader error, as a
// missing one is, not an error that ends the program.
TEST_F(OSKTest, AnUnreadableIncludeIsALoaderError) {
	// This file of the Linux proc file system can be opened, but reading from its start fails, as
	// no memory is mapped there.
	if (!std::filesystem::is_regular_file("/proc/self/mem")) {
		GTEST_SKIP() << "no file that refuses its content";
	}
	// The link gives it a name that the include resolves to.
	std::filesystem::create_symlink("/proc/self/mem", m_dir.Join("mem.trv.js"));
	const auto e = IncludeError("mem");
	EXPECT_EQ(e.error_class, osk::EC_LOADER);
	// Only the beginning is compared, as the rest is the system's own reason. rfind with position
	// 0 can match nowhere but at the start.
	EXPECT_EQ(e.reason.rfind("Could not read script for include '" + m_dir.Join("mem") + "': ", 0), 0u) << e.reason;
}

TEST_F(OSKTest, IncludePathsFollowTheIncludingScriptsDirectory) {
	// Each script includes a file that does not exist, so the refusal shows
	// the path asked for.
	const struct {
		// The name is put behind the directory of the script: "dir/sub/s.trv.js" asks for
		// "dir/sub/absent". A script without a directory asks for the bare name, and one in the
		// root gets a single slash.
		std::string script;
		std::string asked;
	} cases[] = {
		{ "top.trv.js", "absent" },
		{ "dir/sub/s.trv.js", "dir/sub/absent" },
		{ "/s.trv.js", "/absent" },
		{ "/dir/s.trv.js", "/dir/absent" },
	};
	for (const auto& c : cases) {
		const std::string source = "#include('absent');";
		// Declared outside the lambda, so the parsed program lives until the error has been
		// caught.
		std::unique_ptr<osk::program::Program> program;
		try {
			m_world.Run([&]() {
				// The source is passed along, so the scripts in the table need not exist as files.
				osk::context::GlobalContext* ctx = osk()->CreateGlobalContext(c.script, &source);
				// GetParser returns null for names it doesn't accept, so the table must hold only
				// names that get a parser. The pointer from Parse is owned here.
				program.reset(osk()->GetParser(c.script, source, 1)->Parse());
				osk::ExecutionPointer ep;
				osk()->GetRunner()->Execute(ctx, ep, program.get());
			});
			ADD_FAILURE() << "no error for " << c.script;
		} catch (const osk::Exception& e) {
			EXPECT_EQ(e.reason, "Could not find script for include '" + c.asked + "'") << c.script;
		}
	}
}

TEST_F(OSKTest, IncludeCycleIsALoaderErrorNamingTheFile) {
	m_dir.WriteFile("a.trv.js", "return #include('b');");
	m_dir.WriteFile("b.trv.js", "return #include('a');");
	const auto e = IncludeError("a");
	EXPECT_EQ(e.error_class, osk::EC_LOADER);
	// a includes b and b asks for a again, so the error names a, the file met for the second time,
	// and passes through both files unchanged.
	EXPECT_EQ(e.reason, "Cyclic include of '" + m_dir.Join("a.trv.js") + "'");
	// Neither file was recorded; a file may include itself in neither way.
	EXPECT_EQ(osk()->GetIncludeContext(m_dir.Join("a.trv.js")), nullptr);
	EXPECT_EQ(osk()->GetIncludeContext(m_dir.Join("b.trv.js")), nullptr);
	// The shortest cycle: a file that asks for itself.
	m_dir.WriteFile("self.trv.js", "#include('self');");
	EXPECT_EQ(IncludeError("self").reason, "Cyclic include of '" + m_dir.Join("self.trv.js") + "'");
}

TEST_F(OSKTest, TracesShowLinesOfIncludesThatStillRun) {
	m_dir.WriteFile("outer.trv.js", "let f = #include('inner');\nf();\n");
	m_dir.WriteFile("inner.trv.js", "return () => {\n\tthrow Inner('deep');\n};\n");
	const auto e = IncludeError("outer");
	EXPECT_EQ(e.error_class, "Inner");
	// The outer file has not returned yet when the error is raised.
	const std::vector<std::string> expected = {
		"\tat " + m_dir.Join("inner.trv.js") + ":2: throw Inner('deep');",
		"\tat " + m_dir.Join("outer.trv.js") + ":2: f();",
	};
	EXPECT_EQ(e.GetBacktrace(), expected);
}

TEST_F(OSKTest, IncludeOfANameWithoutScriptSuffixesIsRefused) {
	m_dir.WriteFile("odd.name.trv.js", "return 1;");
	// The file is found, so the reason differs from that of a missing one; it is refused because
	// no parser is made for its name.
	const auto e = IncludeError("odd.name");
	EXPECT_EQ(e.error_class, osk::EC_LOADER);
	EXPECT_EQ(e.reason, "No parser for script '" + m_dir.Join("odd.name.trv.js") + "'");
	EXPECT_EQ(IncludeError("odd.name").reason, e.reason);
}

TEST_F(OSKTest, CreateParserNeedsJsAsSecondSuffix) {
	struct Case {
		std::string file;
		bool parser;
	};
	// Suffixes count from the first dot of the file name, and the second must be "js". "a.b.js"
	// has b and js and gets a parser; "a.txt.trv.js" has trv in second place and gets none, though
	// it ends in "js". Dots in a directory name do not help.
	const Case cases[] = {
		{ "a.trv.js", true }, { "dir/a.trv.js", true }, { "a.b.js", true }, { "a.js", false },
		{ "a", false },		  { "a.txt.trv", false },	{ "a.txt.trv.js", false }, { "dir.x/a", false },
	};
	for (const auto& c : cases) {
		m_world.Run([&]() {
			osk::parser::Parser* parser = osk()->GetParser(c.file, "return 1;", 1);
			EXPECT_EQ(parser != nullptr, c.parser) << c.file;
			// Kept, also when null, and the second source is ignored.
			EXPECT_EQ(osk()->GetParser(c.file, "other", 1), parser) << c.file;
		});
	}
}

TEST_F(OSKTest, ContextsHoldEveryGroupsNames) {
	osk::context::GlobalContext* ctx = osk()->CreateGlobalContext("");
	osk::ExecutionPointer ep;
	// Names from the engine's own groups, with "#attempt" from the added bindings at the end.
	for (const char* name : { "#typeof", "#classof", "#sizeof", "#is_defined", "#is_empty", "#clone", "#undefined",
							  "#include", "#print", "#attempt" }) {
		EXPECT_NO_THROW(ctx->GetVariable(name, osk::si_t(), ep)) << name;
	}
	// Making one context calls the bindings once, with that context.
	ASSERT_EQ(m_bindings.contexts.size(), 1u);
	EXPECT_EQ(m_bindings.contexts[0], ctx);
	// Builtins are constants.
	m_world.Run([&]() {
		EXPECT_THROW(
			ctx->UpdateVariable("#print", new osk::value::Undefined(S()), osk::si_t(), ep), osk::Exception);
	});
}

TEST_F(OSKTest, ModulesRunInOrderInFreshContexts) {
	std::vector<std::pair<std::string, osk::context::Context*>> runs;
	const auto module = [&](const std::string& name) {
		osk::value::Callable* result = nullptr;
		m_world.Run([&]() {
			// Made without a context, so the one recorded is what the engine passes to the call.
			// The name is captured by copy, because module returns long before its callable runs.
			result = new osk::callable::Native(
				S(), nullptr,
				[&runs, name](gc::Space* space, osk::context::Context* ctx, const osk::si_t&, osk::ExecutionPointer&,
							  const std::vector<Value*>& arguments) -> Value* {
					EXPECT_TRUE(arguments.empty());
					runs.emplace_back(name, ctx);
					return new osk::value::Undefined(space);
				});
		});
		return result;
	};
	auto* a = module("a");
	osk()->AddModule("a", a);
	osk()->AddModule("b", module("b"));
	try {
		// The path alone decides: a different callable under a taken path is refused, and the
		// first module stays.
		osk()->AddModule("a", module("other"));
		ADD_FAILURE() << "no error";
	} catch (const osk::Exception& e) {
		EXPECT_EQ(e.error_class, "OSK_InternalError");
		EXPECT_EQ(e.reason, "module path 'a' already taken");
	}
	m_world.CollectAll();  // the modules are kept by the engine

	osk()->Run();
	// Modules are not used up by a run: the second one calls them again in the same order.
	osk()->Run();
	ASSERT_EQ(runs.size(), 4u);
	EXPECT_EQ(runs[0].first, "a");
	EXPECT_EQ(runs[1].first, "b");
	EXPECT_EQ(runs[2].first, "a");
	EXPECT_EQ(runs[3].first, "b");
	for (size_t i = 0; i < runs.size(); i++) {
		// Compares each context with those before it, six pairs for four runs, so neither two
		// modules nor two runs of one module share a context.
		for (size_t j = 0; j < i; j++) {
			EXPECT_NE(runs[i].second, runs[j].second);
		}
		// Each is a global context with every builtin.
		osk::ExecutionPointer ep;
		EXPECT_EQ(runs[i].second->GetParentContext(), nullptr);
		EXPECT_NO_THROW(runs[i].second->GetVariable("#print", osk::si_t(), ep));
	}
	const std::vector<std::string> expected = { "Adding module: a", "Adding module: b", "OSK started",
												"Executing module: a", "Executing module: b", "OSK finished" };
	auto logged = Logged();
	// Cuts off the lines of the second run. If there were too few lines, resize would add empty
	// ones and the comparison would fail. The refused second "a" has no "Adding module" line.
	logged.resize(expected.size());
	EXPECT_EQ(logged, expected);
	EXPECT_EQ(CountLogged("OSK finished"), 2u);
}

TEST_F(OSKTest, FailingModuleEndsTheRun) {
	m_world.Run([&]() {
		osk()->AddModule(
			"bad", new osk::callable::Native(
					   S(), nullptr,
					   [](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						  const std::vector<Value*>&) -> Value* { throw osk::Exception("Bad", "module", ctx, si, ep); }));
	});
	// The module's error comes out of Run, and "OSK finished" is not logged, so that line stands
	// for a run that got to its end.
	EXPECT_THROW(osk()->Run(), osk::Exception);
	EXPECT_EQ(CountLogged("Executing module: bad"), 1u);
	EXPECT_EQ(CountLogged("OSK finished"), 0u);
}

TEST_F(OSKTest, GlobalsAndRootObjectsStayReachable) {
	Value* unset = osk()->GetGlobal("missing");
	ASSERT_NE(unset, nullptr);
	EXPECT_EQ(unset->type, Value::T_UNDEFINED);
	// Not stored: every read makes a new one.
	EXPECT_NE(osk()->GetGlobal("missing"), unset);
	// Reading a global is logged even when none is set.
	EXPECT_EQ(CountLogged("Get global: missing"), 2u);

	Value* global = nullptr;
	Value* root = nullptr;
	m_world.Run([&]() {
		global = new osk::value::String(S(), "global");
		root = new osk::value::String(S(), "root");
		// Held by nothing, so the first collection takes it and it is not part of the number kept
		// below.
		new osk::value::String(S(), "garbage");
	});
	osk()->SetGlobal("g", global);
	osk()->AddRootObject(root);
	// Added twice here and removed twice below, so the test holds whether the engine counts root
	// objects or just notes them.
	osk()->AddRootObject(root);
	EXPECT_EQ(CountLogged("Set global: g"), 1u);
	m_world.CollectAll();
	const size_t kept = S()->GetObjectsCount();
	EXPECT_EQ(osk()->GetGlobal("g"), global);
	EXPECT_EQ(root->ToString(), "root");

	osk()->RemoveRootObject(root);
	osk()->RemoveRootObject(root);
	m_world.CollectAll();
	// One object fewer, the former root; the string set as a global stays.
	EXPECT_EQ(S()->GetObjectsCount(), kept - 1);
	EXPECT_EQ(global->ToString(), "global");
}

TEST_F(OSKTest, IterateRunsDueTimersAndTheEndRunsTheRest) {
	std::vector<std::string> ran;
	// An engine of the test's own, as the test destroys it to see what happens at the end. The
	// list ran is declared first, so it still exists when the last timer writes to it.
	auto engine = std::make_unique<osk::OSK>();
	gc::Space* space = engine->GetGCSpace();
	const auto timer = [&](uint64_t ms, const std::string& name) {
		space->Accumulate(engine.get(), [&]() {
			auto* ctx = engine->CreateGlobalContext("");
			osk::ExecutionPointer ep;
			engine->GetAsync()->CreateTimer(
				ms,
				new osk::callable::Native(
					space, ctx,
					[&ran, name](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
								 const std::vector<Value*>&) -> Value* {
						ran.push_back(name);
						return new osk::value::Undefined(space);
					}),
				ctx, osk::si_t(), ep);
		});
	};
	timer(0, "now");
	timer(50, "later");
	// Stops as soon as a timer has run. The limit of 100 rounds turns a timer that does not come
	// into a failed check rather than an endless loop.
	for (int i = 0; i < 100 && ran.empty(); i++) {
		engine->Iterate();
	}
	EXPECT_EQ(ran, std::vector<std::string>{ "now" });
	// The 50 ms timer is still waiting; destroying the engine below is what runs it.
	EXPECT_EQ(engine->GetAsync()->GetTimersCount(), 1u);
	engine.reset();
	EXPECT_EQ(ran, (std::vector<std::string>{ "now", "later" }));
}

TEST_F(OSKTest, IterateRunsWorkQueuedByOtherThreads) {
	bool ran = false;
	std::thread other([&]() { S()->Accumulate(osk(), [&]() { ran = true; }); });
	// After the join the work is surely queued, so the flag still being false means it waits for
	// Iterate and not that the thread was late.
	other.join();
	EXPECT_FALSE(ran);
	osk()->Iterate();
	EXPECT_TRUE(ran);
}

}  // namespace
