// The frontend game module with a real UI root that scripts see as "ui":
// the game module answers from queues, a small map is loaded, and the
// widgets are registered. Scripts keep what the next one needs in "s"; they
// make tiles of the map with tile(x, y) and bare objects of a class with
// object(name).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/frontend/FrontendGame.h"
#include "game/frontend/FrontendWorld.h"
#include "game/frontend/Game.h"
#include "gc/Space.h"
#include "input/Event.h"
#include "input/Input.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "ui/UI.h"
#include "ui/dom/Widget.h"

namespace test {

class WidgetInput : public input::Input {
public:
	std::string GetClipboardText() override { return ""; }
};

class WidgetWorld : public ::testing::Test {
protected:
	WidgetWorld() {
		world.Graphics().ResizeWindow(1024, 768);
		m_osk = std::make_unique<osk::OSK>();
		Run([&]() {
			osk::ExecutionPointer ep;
			m_global = m_osk->CreateGlobalContext("");
			Keep(m_global);
			m_ui = new ui::UI(S(), m_global, {}, ep);
			Keep(m_ui);
			m_interpreter = new osk::runner::Interpreter(S());
			Keep(m_interpreter);
			m_context = m_osk->CreateGlobalContext("t.js", &m_source);
			Keep(m_context);
			m_context->CreateVariable("ui", m_ui->Wrap(S(), m_global, {}, ep), {}, ep);
			m_context->CreateVariable("s", new osk::value::Object(S(), m_context, {}, ep, {}), {}, ep);
			m_context->CreateVariable("tile",
				new osk::callable::Native(S(), m_context,
					[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						const std::vector<osk::Value*>& args) -> osk::Value* {
						const auto x = static_cast<osk::value::Int*>(args.at(0)->Deref())->value;
						const auto y = static_cast<osk::value::Int*>(args.at(1)->Deref())->value;
						auto& tile = map.tiles.at(y * map.width + x / 2);
						// A tile of no grid: its own centre elevation.
						tile.elevation.center = &tile.elevation_data.center;
						return tile.Wrap(space, ctx, si, ep);
					}),
				{}, ep);
			m_context->CreateVariable("object",
				new osk::callable::Native(S(), m_context,
					[](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						const std::vector<osk::Value*>& args) -> osk::Value* {
						const auto& name = static_cast<osk::value::String*>(args.at(0)->Deref())->Text();
						return new osk::value::Object(space, ctx, si, ep, {}, name);
					}),
				{}, ep);
		});
		game = std::make_unique<game::frontend::Game>(&app, nullptr, m_ui, nullptr, nullptr);
	}
	~WidgetWorld() override {
		if (m_started) {
			game->Stop();
		}
		game.reset();
		Run([&]() {
			osk::ExecutionPointer ep;
			m_ui->Destroy(S(), m_global, {}, ep);
		});
		for (auto* object : m_kept) {
			m_osk->Unpersist(object);
		}
		m_osk.reset();
		m_programs.clear();
	}

	gc::Space* S() const { return m_osk->GetGCSpace(); }
	void Keep(gc::Object* object) {
		m_osk->Persist(object);
		m_kept.push_back(object);
	}
	void Run(const std::function<void()>& f) { S()->Accumulate(m_osk.get(), f); }

	// One main-thread step with the game module answering first.
	void Step() {
		backend.ProcessRequests();
		game->Iterate();
	}
	void Start() {
		game->Start();
		m_started = true;
	}
	// Starts the game module (unless the test did) and lets it build the
	// map scene.
	void StartRunning() {
		if (!m_started) {
			Start();
		}
		backend.Answer(game::backend::OP_INIT, game::backend::R_SUCCESS);
		backend.Answer(game::backend::OP_GET_MAP_DATA, game::backend::R_SUCCESS, map.Record());
		Step();
		Step();
		ASSERT_TRUE(game->IsInitialized());
	}
	// Applies one batch of frontend requests.
	void Apply(std::vector<game::FrontendRequest> batch) {
		backend.batches.push_back(std::move(batch));
		Step();
		Step();
	}

	// The result's text, "none", or "error (class): reason".
	std::string Script(const std::string& source) {
		std::string outcome;
		try {
			Run([&]() {
				auto* parser = new osk::parser::JS(S(), "t.js", source, 1);
				Keep(parser);
				m_programs.emplace_back(parser->Parse());
				osk::ExecutionPointer ep;
				const auto* result = m_interpreter->Execute(m_context, ep, m_programs.back().get());
				outcome = result ? result->ToString() : "none";
			});
		} catch (const osk::Exception& e) {
			outcome = "error (" + e.error_class + "): " + e.reason;
		}
		return outcome;
	}
	// A function scripts call with an element, which runs f with it.
	void DefineElementFunction(const std::string& name, const std::function<void(ui::dom::Widget*)>& f) {
		Run([&]() {
			osk::ExecutionPointer ep;
			m_context->CreateVariable(name,
				new osk::callable::Native(S(), m_context,
					[f](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						const std::vector<osk::Value*>& args) -> osk::Value* {
						const auto* object = static_cast<const osk::value::Object*>(args.at(0)->Deref());
						f(dynamic_cast<ui::dom::Widget*>(object->GetWrapobj()));
						return new osk::value::Undefined(space);
					}),
				{}, ep);
		});
	}
	// The element behind the script object an expression gives.
	ui::dom::Widget* Element(const std::string& expression) {
		ui::dom::Widget* element = nullptr;
		Run([&]() {
			auto* parser = new osk::parser::JS(S(), "t.js", "return " + expression + ";", 1);
			Keep(parser);
			m_programs.emplace_back(parser->Parse());
			osk::ExecutionPointer ep;
			auto* value = m_interpreter->Execute(m_context, ep, m_programs.back().get());
			auto* object = static_cast<osk::value::Object*>(value->Deref());
			element = dynamic_cast<ui::dom::Widget*>(object->GetWrapobj());
		});
		return element;
	}
	bool Route(const input::Event& event) { return input.ProcessEvent(event); }
	static input::Event Mouse(input::event_type_t type, int64_t x, int64_t y, input::mouse_button_t button = 0) {
		return MouseEvent(type, x, y, button);
	}

	FakeGameModule backend;
	WidgetInput input;
	FrontendWorld world{ &backend, &input };
	TestApplication app;
	MapData map{ 16, 8 };
	std::unique_ptr<game::frontend::Game> game;

private:
	std::unique_ptr<osk::OSK> m_osk;
	const std::string m_source;
	osk::context::GlobalContext* m_global = nullptr;
	osk::context::GlobalContext* m_context = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	ui::UI* m_ui = nullptr;
	std::vector<gc::Object*> m_kept;
	bool m_started = false;
};

}  // namespace test
