#pragma once

#include <memory>
#include <string>
#include <vector>

#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/builtins/Conversions.h"
#include "osk/builtins/Math.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "support/ScriptWorld.h"

namespace test {

// What a script gave: the text and type name of its value, or its error.
struct Outcome {
	std::string value;
	std::string type;
	std::string error_class;
	std::string reason;
};

// Runs scripts in global contexts that hold the conversion and math builtins.
// Declared before the world, the groups outlive the natives they made.
class GroupRunner {
public:
	GroupRunner() {
		m_world.Run([&]() {
			m_interpreter = new osk::runner::Interpreter(m_world.GetSpace());
			m_world.Keep(m_interpreter);
		});
	}

	osk::Value* Execute(const std::string& source) {
		std::unique_ptr<osk::program::Program> program;
		osk::Value* result = nullptr;
		m_world.Run([&]() {
			auto* parser = new osk::parser::JS(m_world.GetSpace(), "t.js", source, 1);
			m_world.Keep(parser);
			program.reset(parser->Parse());
			auto* context = new osk::context::GlobalContext(m_world.GetOSK(), "t.js", source);
			m_world.Keep(context);
			osk::ExecutionPointer ep;
			m_conversions.AddToContext(m_world.GetSpace(), context, ep);
			m_math.AddToContext(m_world.GetSpace(), context, ep);
			result = m_interpreter->Execute(context, ep, program.get());
			if (result) {
				m_world.Keep(result);
			}
		});
		m_programs.push_back(std::move(program));
		return result;
	}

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

	ScriptWorld& World() { return m_world; }
	osk::builtins::Math& GetMath() { return m_math; }

private:
	osk::builtins::Conversions m_conversions;
	osk::builtins::Math m_math;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	ScriptWorld m_world;
	osk::runner::Interpreter* m_interpreter = nullptr;
};

}  // namespace test
