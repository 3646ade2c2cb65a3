#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ScriptCases.h"
#include "osk/Exception.h"
#include "osk/builtins/Conversions.h"
#include "osk/builtins/Math.h"

namespace test {

// What a script gave: the text and type name of its value, or its error.
struct Outcome {
	std::string value;
	std::string type;
	std::string error_class;
	std::string reason;
};

// Runs scripts in global contexts that hold the conversion and math builtins.
// Declared before the scripts' world, the groups outlive the natives they made.
class GroupRunner {
public:
	GroupRunner()
		: m_scripts({ &m_conversions, &m_math }) {}

	osk::Value* Execute(const std::string& source) { return m_scripts.Execute(source); }

	Outcome Run(const std::string& source) {
		Outcome outcome;
		try {
			const auto* value = Execute(source);
			outcome.value = value ? value->ToString() : "null";
			outcome.type = value ? value->GetTypeString() : "";
		} catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}

	ScriptWorld& World() { return m_scripts.World(); }
	osk::builtins::Math& GetMath() { return m_math; }

private:
	osk::builtins::Conversions m_conversions;
	osk::builtins::Math m_math;
	BuiltinScripts m_scripts;
};

// One script and what it must give: its value's text and type name, or an
// error class (any text starting with "OSK") and reason.
struct ValueCase {
	const char* name;
	const char* source;
	const char* value;
	const char* type_or_reason;
};

inline void PrintTo(const ValueCase& c, std::ostream* os) {
	*os << c.name;
}

inline std::string ValueCaseName(const ::testing::TestParamInfo<ValueCase>& info) {
	return info.param.name;
}

// Runs the case in a fresh runner and checks what it gave.
inline void ExpectValueCase(const ValueCase& c) {
	GroupRunner runner;
	const Outcome outcome = runner.Run(c.source);
	const std::string expected = c.value;
	if (expected.rfind("OSK", 0) == 0) {
		EXPECT_EQ(outcome.error_class, expected) << c.source << " gave " << outcome.value;
		EXPECT_EQ(outcome.reason, c.type_or_reason) << c.source;
	} else {
		ASSERT_EQ(outcome.error_class, "") << c.source << ": " << outcome.reason;
		EXPECT_EQ(outcome.value, expected) << c.source;
		EXPECT_EQ(outcome.type, c.type_or_reason) << c.source;
	}
}

}  // namespace test
