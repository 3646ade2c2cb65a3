/*
 * Checks what a script error carries and how it prints: class, reason, the position it was raised
 * at and the calls that led there. The stack of calls grows through WithSI, which runs a lambda
 * with one more position on it. A backtrace starts with the raising position, then goes through
 * the stack from the innermost call outwards, and the context given to the exception supplies the
 * text of the lines. Errors made without a context show positions with no text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/ValueError.h"
#include "osk/context/ChildContext.h"
#include "osk/context/GlobalContext.h"
#include "support/ScriptWorld.h"

namespace {

osk::si_t ExceptionAt(const std::string& file, uint64_t line, uint64_t col = 1) {
	osk::si_t si;
	si.file = file;
	si.from = { line, col };
	si.to = { line, col + 3 };
	return si;
}

TEST(ExceptionTest, ErrorClassTexts) {
	// Holds pointers, so each row reads the constant itself.
	const std::vector<std::pair<const std::string*, std::string>> table = {
		{ &osk::EC_PARSE, "OSKParseError" },
		{ &osk::EC_TYPE, "OSKTypeError" },
		{ &osk::EC_REFERENCE, "OSKReferenceError" },
		{ &osk::EC_INVALID_ASSIGNMENT, "OSKInvalidAssignment" },
		{ &osk::EC_OPERATION_NOT_SUPPORTED, "OSKOperationNotSupported" },
		{ &osk::EC_OPERATION_FAILED, "OSKOperationFailed" },
		{ &osk::EC_INVALID_DEREFERENCE, "OSKInvalidDereference" },
		{ &osk::EC_INVALID_CALL, "OSKInvalidCall" },
		{ &osk::EC_LOADER, "OSKLoaderError" },
		{ &osk::EC_MATH, "OSKMathError" },
		{ &osk::EC_CONVERSION, "OSKConversionError" },
		{ &osk::EC_GAME, "OSKGameError" },
		{ &osk::EC_INVALID_EVENT, "OSKInvalidEvent" },
		{ &osk::EC_INVALID_HANDLER, "OSKInvalidHandler" },
		{ &osk::EC_UNNAMED_1, "" },
		{ &osk::EC_UNNAMED_2, "" },
		{ &osk::ErrorClass::EC_UNNAMED_3, "" },
	};
	for (const auto& row : table) {
		EXPECT_EQ(*row.first, row.second);
	}
}

TEST(ExceptionTest, PositionTextShowsTheStartOnly) {
	// The end, 4:10 here, does not appear in the text.
	EXPECT_EQ(ExceptionAt("dir/a.trv.js", 4, 7).ToString(), "[dir/a.trv.js:4:7]");
	EXPECT_EQ(osk::si_t().ToString(), "[:0:0]");
}

TEST(ExceptionTest, StackPopsHoweverTheCallEnds) {
	osk::ExecutionPointer ep;
	const auto outer = ExceptionAt("f", 1);
	const auto inner = ExceptionAt("f", 2);
	ep.WithSI(outer, [&]() {
		EXPECT_EQ(ep.GetSize(), 1u);
		ep.WithSI(inner, [&]() {
			EXPECT_EQ(ep.GetSize(), 2u);
			// Index 0 is the outermost call, so the inner position is at 1.
			EXPECT_EQ(ep.GetSI(1).from.line, 2u);
		});
		// A script error and a plain C++ exception must both pass through WithSI and still take
		// their position off, which the size of 1 below confirms.
		EXPECT_THROW(ep.WithSI(inner, [&]() { throw osk::ValueError(osk::EC_TYPE, "x"); }), osk::Exception);
		EXPECT_THROW(ep.WithSI(inner, [&]() { throw std::runtime_error("internal"); }), std::runtime_error);
		EXPECT_EQ(ep.GetSize(), 1u);
	});
	EXPECT_TRUE(ep.IsEmpty());
}

TEST(ExceptionTest, ACopiedStackOwnsItsPositions) {
	osk::ExecutionPointer copy;
	{
		osk::ExecutionPointer ep;
		// On the heap, so that the position can be destroyed while the copied stack is still in
		// use.
		auto si = std::make_unique<osk::si_t>(ExceptionAt("gone.trv.js", 9));
		ep.WithSI(*si, [&]() { copy = ep; });
		si.reset();
	}
	ASSERT_EQ(copy.GetSize(), 1u);
	EXPECT_EQ(copy.GetSI(0).file, "gone.trv.js");
	// A copy of the copy: emptying the first one on the next line must not touch it.
	osk::ExecutionPointer second(copy);
	copy = osk::ExecutionPointer();
	EXPECT_EQ(second.GetSI(0).from.line, 9u);
}

TEST(ExceptionTest, ParseErrorHasOneLineWithoutText) {
	osk::ExecutionPointer ep;
	// No context is given, so the trace line ends right after "3: ". Column 5 is kept in the
	// position but not printed in the trace.
	const osk::Exception e(osk::EC_PARSE, "Unexpected character: $", nullptr, ExceptionAt("main.trv.js", 3, 5), ep);
	EXPECT_TRUE(ep.IsEmpty());
	EXPECT_EQ(e.error_class, "OSKParseError");
	EXPECT_EQ(e.reason, "Unexpected character: $");
	EXPECT_EQ(e.si.from.col, 5u);
	EXPECT_EQ(e.GetBacktrace(), std::vector<std::string>{ "\tat main.trv.js:3: " });
	const std::string text = "Unhandled exception (OSKParseError): Unexpected character: $\n\tat main.trv.js:3: ";
	EXPECT_EQ(e.ToString(), text);
	EXPECT_EQ(std::string(e.what()), text);
	// The qualified call skips the override: the base class holds a short text without the trace,
	// while what() gives the full one.
	EXPECT_EQ(std::string(e.std::runtime_error::what()), "[OSKParseError] Unexpected character: $");

	const osk::Exception copy(e);
	EXPECT_EQ(copy.ToString(), text);
	EXPECT_EQ(copy.GetBacktrace(), e.GetBacktrace());
}

TEST(ExceptionTest, EmptyClassAndNoTrace) {
	const osk::ValueError e(osk::EC_UNNAMED_2, "Unknown event: x");
	// A ValueError has neither position nor stack, so the text ends with the line feed after the
	// reason.
	EXPECT_EQ(e.ToString(), "Unhandled exception (): Unknown event: x\n");
	EXPECT_TRUE(e.GetBacktrace().empty());
}

class ExceptionContextTest : public ::testing::Test {
protected:
	ExceptionContextTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(
				m_world.GetOSK(), "scripts/main.trv.js",
				"let a = 1;\n"
				"function f() {\n"
				" \t  a.b(  1 );  \t\n"
				"}\r\n"
				"\n"
				"f();\n");
			m_world.Keep(m_global);
		});
	}

	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
};

TEST_F(ExceptionContextTest, NestedCallsGiveOneLinePerCallInnermostFirst) {
	const std::string file = "scripts/main.trv.js";
	osk::ExecutionPointer ep;
	// The line numbers 6, 2, 4 are in no order, so the trace can only be right if it follows the
	// stack.
	const auto call1 = ExceptionAt(file, 6);
	const auto call2 = ExceptionAt(file, 2);
	const auto call3 = ExceptionAt(file, 4);
	std::vector<std::string> trace;
	m_world.Run([&]() {
		// The fork's position names the script, so lines of that file are found through this
		// child. The global itself, whose position is empty, does not find them, as the last test
		// shows.
		auto* child = m_global->ForkContext(m_world.GetSpace(), m_global, call1, ep, true, [](auto*) {});
		ep.WithSI(call1, [&]() {
			ep.WithSI(call2, [&]() {
				ep.WithSI(call3, [&]() {
					const osk::Exception e(osk::EC_TYPE, "Expected int, found: x", child, ExceptionAt(file, 3, 4), ep);
					// The raising position is not put on the stack: three entries there give four
					// trace lines.
					EXPECT_EQ(ep.GetSize(), 3u);
					trace = e.GetBacktrace();
				});
			});
		});
	});
	// Blanks around a line and the carriage return are cut off, blanks inside it stay.
	EXPECT_EQ(
		trace, (std::vector<std::string>{
				   "\tat scripts/main.trv.js:3: a.b(  1 );",
				   "\tat scripts/main.trv.js:4: }",
				   "\tat scripts/main.trv.js:2: function f() {",
				   "\tat scripts/main.trv.js:6: f();",
			   }));
}

TEST_F(ExceptionContextTest, LinesThatDoNotExistAreEmpty) {
	osk::ExecutionPointer ep;
	std::vector<std::string> trace;
	m_world.Run([&]() {
		auto* child = m_global->ForkContext(m_world.GetSpace(), m_global,
			ExceptionAt(m_global->GetScriptInfo().path, 1), ep, false, [](auto*) {});
		// Past the end of the file, line 0, and the empty line 5.
		ep.WithSI(ExceptionAt("scripts/main.trv.js", 0), [&]() {
			ep.WithSI(ExceptionAt("scripts/main.trv.js", 5), [&]() {
				trace = osk::Exception(osk::EC_TYPE, "r", child, ExceptionAt("scripts/main.trv.js", 99), ep)
							.GetBacktrace();
			});
		});
	});
	// A position whose line has no text still gets its entry; none is skipped.
	EXPECT_EQ(
		trace, (std::vector<std::string>{ "\tat scripts/main.trv.js:99: ", "\tat scripts/main.trv.js:5: ",
										  "\tat scripts/main.trv.js:0: " }));
}

TEST_F(ExceptionContextTest, AGlobalContextLooksOtherFilesUpAmongTheIncludes) {
	// A global context has an empty position, so every named file is looked up
	// among the included scripts, and this one was not included; a position
	// without a file takes the context's own lines.
	osk::ExecutionPointer ep;
	std::vector<std::string> trace;
	ep.WithSI(ExceptionAt("", 6), [&]() {
		trace = osk::Exception(osk::EC_REFERENCE, "r", m_global, ExceptionAt("scripts/main.trv.js", 3), ep)
					.GetBacktrace();
	});
	EXPECT_EQ(trace, (std::vector<std::string>{ "\tat scripts/main.trv.js:3: ", "\tat :6: f();" }));
}

}  // namespace
