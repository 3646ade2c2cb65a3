/*
 * Checks the #keys builtin with a table of scripts, each run with only the object group added and
 * compared by dump or error.
 */
#include <gtest/gtest.h>

#include "ScriptCases.h"
#include "osk/builtins/Object.h"

namespace {

using test::ScriptCase;

class ObjectBuiltins : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ObjectBuiltins, GiveTheirResultOrError) {
	// Declared before the scripts, which hold a bare pointer to it, so it is destroyed after them.
	osk::builtins::Object group;
	test::BuiltinScripts scripts({ &group });
	test::ExpectOutcome(GetParam(), scripts.Run(GetParam().source));
}

// Keys come in byte order, so B (66) precedes a (97), and a precedes the longer ab. Assigning
// undefined removes a key, and changing the returned array leaves the object alone.
INSTANTIATE_TEST_SUITE_P(Keys, ObjectBuiltins, ::testing::Values(
	ScriptCase{ "ByteOrder", "return #keys({b: 1, a: 2, B: 3, ab: 4});",
		"array{string{B},string{a},string{ab},string{b}}" },
	ScriptCase{ "Empty", "return #keys({});", "array{}" },
	ScriptCase{ "MethodsAreProperties", "return #keys({f: () => { return this; }, v: 1});",
		"array{string{f},string{v}}" },
	ScriptCase{ "UndefinedRemovesKey", "let o = {a: 1, b: 2}; o.a = undefined; o.c = 3; return #keys(o);",
		"array{string{b},string{c}}" },
	ScriptCase{ "KeysAreNewStrings", "let o = {a: 1}; let k = #keys(o); k[0] = 'z'; return [k, #keys(o)];",
		"array{array{string{z}},array{string{a}}}" },
	ScriptCase{ "Array", "return #keys([1, 2]);", "OSKInvalidCall", "Argument 0 is expected to be Object, found: Array" },
	ScriptCase{ "String", "return #keys('ab');", "OSKInvalidCall",
		"Argument 0 is expected to be Object, found: String" },
	ScriptCase{ "NoArgument", "return #keys();", "OSKInvalidCall", "Expected 1 arguments, found 0" },
	ScriptCase{ "TwoArguments", "return #keys({}, {});", "OSKInvalidCall", "Expected 1 arguments, found 2" }));

}  // namespace
