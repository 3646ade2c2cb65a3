// A root object with its real element tree, driven by scripts that see it as
// "ui", and by input events handed to the root element.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gc/Space.h"
#include "input/Event.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Object.h"
#include "support/InputEvents.h"
#include "support/ScriptWorld.h"
#include "ui/UI.h"
#include "ui/dom/Root.h"

namespace test {

class TreeFixture : public ::testing::Test {
protected:
	explicit TreeFixture(const test::ScriptWorld::Modules& modules = {})
		: m_world(modules) {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
			// The engine's own: a second interpreter would take its execution lock
			// in either order with the engine's.
			m_interpreter = static_cast<osk::runner::Interpreter*>(m_world.GetOSK()->GetRunner());
			m_world.Keep(m_interpreter);
			osk::ExecutionPointer ep;
			m_ui = new ui::UI(S(), m_global, {}, ep);
			m_world.Keep(m_ui);
			m_wrapped = m_ui->Wrap(S(), m_global, {}, ep);
			m_world.Keep(m_wrapped);
			const std::string source;
			m_context = m_world.GetOSK()->CreateGlobalContext("t.js", &source);
			m_world.Keep(m_context);
			m_context->CreateVariable("ui", m_wrapped, {}, ep);
			// Scripts keep what the next one needs as members of "s".
			auto* shared = new osk::value::Object(S(), m_context, {}, ep, {});
			m_context->CreateVariable("s", shared, {}, ep);
		});
	}
	~TreeFixture() override {
		// As the application object does before it goes.
		m_world.Run([&]() {
			osk::ExecutionPointer ep;
			m_ui->Destroy(S(), m_global, {}, ep);
		});
	}

	gc::Space* S() const { return m_world.GetSpace(); }
	ui::dom::Root* Root() const { return m_ui->GetRoot(); }

	// Runs a script. Gives the result's text, "none", or
	// "error (class): reason".
	std::string Script(const std::string& source) {
		std::string outcome;
		try {
			m_world.Run([&]() {
				auto* parser = new osk::parser::JS(S(), "t.js", source, 1);
				m_world.Keep(parser);
				m_programs.emplace_back(parser->Parse());
				osk::ExecutionPointer ep;
				const auto* result = m_interpreter->Execute(m_context, ep, m_programs.back().get());
				outcome = result ? result->ToString() : "none";
			});
		}
		catch (const osk::Exception& e) {
			outcome = "error (" + e.error_class + "): " + e.reason;
		}
		return outcome;
	}

	// Hands an event to the root element as the root object's routing does.
	bool Send(const input::Event& event) {
		bool handled = false;
		m_world.Run([&]() {
			osk::ExecutionPointer ep;
			handled = Root()->ProcessEvent(S(), m_global, {}, ep, event);
		});
		return handled;
	}
	static input::Event Mouse(input::event_type_t type, int64_t x, int64_t y, input::mouse_button_t button = 0) {
		return MouseEvent(type, x, y, button);
	}
	static input::Event Key(input::key_code_t code, char key, input::key_modifier_t modifiers) {
		return KeyEvent(code, key, modifiers);
	}

	test::ScriptWorld m_world;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	osk::context::GlobalContext* m_global = nullptr;
	osk::context::GlobalContext* m_context = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	ui::UI* m_ui = nullptr;
	osk::Value* m_wrapped = nullptr;
};

}  // namespace test
