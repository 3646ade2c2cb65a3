#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "osk/Bindings.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "support/ScriptWorld.h"

namespace test {

// What a script gave: the dump of its value ("none" for no value), or its
// error.
struct ScriptOutcome {
	std::string dump;
	std::string error_class;
	std::string reason;
};

// Runs scripts in global contexts that get the given builtin groups, with one
// interpreter of the world's engine.
class BuiltinScripts {
public:
	explicit BuiltinScripts(std::vector<osk::Bindings*> groups)
		: m_groups(std::move(groups)) {
		m_world.Run([&]() {
			// The engine's own: a second interpreter would take its execution lock
			// in either order with the engine's.
			m_interpreter = static_cast<osk::runner::Interpreter*>(m_world.GetOSK()->GetRunner());
			m_world.Keep(m_interpreter);
		});
	}

	ScriptWorld& World() { return m_world; }

	// Runs the script in a new global context; its value stays reachable.
	osk::Value* Execute(const std::string& source, osk::context::GlobalContext** global = nullptr) {
		std::unique_ptr<osk::program::Program> program;
		m_world.Run([&]() {
			auto* parser = new osk::parser::JS(m_world.GetSpace(), "t.js", source, 1);
			m_world.Keep(parser);
			program.reset(parser->Parse());
		});
		m_programs.push_back(std::move(program));
		osk::Value* result = nullptr;
		m_world.Run([&]() {
			auto* context = new osk::context::GlobalContext(m_world.GetOSK(), "t.js", source);
			m_world.Keep(context);
			osk::ExecutionPointer ep;
			for (auto* group : m_groups) {
				group->AddToContext(m_world.GetSpace(), context, ep);
			}
			if (global) {
				*global = context;
			}
			result = m_interpreter->Execute(context, ep, m_programs.back().get());
			if (result) {
				m_world.Keep(result);
			}
		});
		return result;
	}

	ScriptOutcome Run(const std::string& source) {
		ScriptOutcome outcome;
		try {
			auto* value = Execute(source);
			outcome.dump = value ? value->Dump() : "none";
		} catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}

private:
	std::vector<osk::Bindings*> m_groups;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	ScriptWorld m_world;
	osk::runner::Interpreter* m_interpreter = nullptr;
};

// One script and what it must give: the dump of its value, or an error class
// and reason.
struct ScriptCase {
	const char* name;
	const char* source;
	const char* expected;  // the dump, or the error class
	const char* reason = nullptr;  // set for errors
};

inline void PrintTo(const ScriptCase& c, std::ostream* os) {
	*os << c.name;
}

inline std::string ScriptCaseName(const ::testing::TestParamInfo<ScriptCase>& info) {
	return info.param.name;
}

// Checks one case's outcome, naming the source on failure.
inline void ExpectOutcome(const ScriptCase& c, const ScriptOutcome& outcome) {
	if (c.reason) {
		EXPECT_EQ(outcome.error_class, c.expected) << c.source << " gave " << outcome.dump;
		EXPECT_EQ(outcome.reason, c.reason) << c.source;
	} else {
		EXPECT_EQ(outcome.error_class, "") << c.source << ": " << outcome.reason;
		EXPECT_EQ(outcome.dump, c.expected) << c.source;
	}
}

}  // namespace test
