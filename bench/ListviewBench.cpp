// A list view that keeps its last lines, as the chat and the message log do:
// adding a line to a full list drops the oldest and moves every other line up
// one place; clearing it removes every line. Both must cost time in
// proportion to the lines, so the time per line stays flat as the list grows.
// So must replacing the items of a choice list (a button each, which the
// list's item colour reaches), as the lobby and the base screen do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FixedGraphics.h"
#include "engine/Engine.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Object.h"
#include "ui/UI.h"

namespace {

// The interface's script engine with its root object, as the application
// object sets it up, and scripts that see it as "ui".
class ListInterface {
public:
	ListInterface()
		: m_engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_graphics,
			  nullptr, nullptr, nullptr)
		, m_osk(std::make_unique<osk::OSK>()) {
		Run([&]() {
			auto* global = new osk::context::GlobalContext(m_osk.get(), "");
			m_osk->Persist(global);
			osk::ExecutionPointer ep;
			m_ui = new ui::UI(Space(), global, {}, ep);
			m_osk->Persist(m_ui);
			m_context = m_osk->CreateGlobalContext("bench.js", &m_source);
			m_osk->Persist(m_context);
			m_context->CreateVariable("ui", m_ui->Wrap(Space(), global, {}, ep), {}, ep);
			m_context->CreateVariable("s", new osk::value::Object(Space(), m_context, {}, ep, {}), {}, ep);
		});
	}

	// Parsed once, run at every call.
	size_t Compile(const std::string& source) {
		Run([&]() {
			auto* parser = new osk::parser::JS(Space(), "bench.js", source, 1);
			m_osk->Persist(parser);
			m_programs.emplace_back(parser->Parse());
		});
		return m_programs.size() - 1;
	}

	void Execute(size_t program) {
		Run([&]() {
			osk::ExecutionPointer ep;
			static_cast<osk::runner::Interpreter*>(m_osk->GetRunner())->Execute(m_context, ep, m_programs[program].get());
		});
	}

	// What the program's step does between frames: the garbage goes.
	void Collect() {
		while (Space()->Collect()) {
		}
	}

private:
	gc::Space* Space() const { return m_osk->GetGCSpace(); }
	template <typename F>
	void Run(F f) {
		Space()->Accumulate(m_osk.get(), f);
	}

	bench::FixedGraphics m_graphics;
	Engine m_engine;
	std::unique_ptr<osk::OSK> m_osk;
	const std::string m_source;
	ui::UI* m_ui = nullptr;
	osk::context::GlobalContext* m_context = nullptr;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
};

std::string Fill(int64_t lines) {
	return "let i = 0; while (i < " + std::to_string(lines) + ") { s.list.area({}); i++; }";
}

// One line added to a full list: the oldest goes, the others move up.
void BM_ListviewEvict(benchmark::State& state) {
	const int64_t lines = state.range(0);
	ListInterface ui;
	ui.Execute(ui.Compile("s.list = ui.root.listview({ left: 0, top: 0, width: 600, height: 400, itemsize: 20, "
						  "max_items: " +
		std::to_string(lines) + " });"));
	ui.Execute(ui.Compile(Fill(lines)));
	const size_t add = ui.Compile("s.list.area({});");
	for (auto _ : state) {
		ui.Execute(add);
	}
	state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ListviewEvict)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Each pass fills the list untimed, then times emptying it.
void TimeEmptying(benchmark::State& state, ListInterface& ui, const std::string& fill, const std::string& empty) {
	const size_t filling = ui.Compile(fill);
	const size_t emptying = ui.Compile(empty);
	for (auto _ : state) {
		state.PauseTiming();
		ui.Execute(filling);
		state.ResumeTiming();
		ui.Execute(emptying);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every line of a list removed at once.
void BM_ListviewClear(benchmark::State& state) {
	ListInterface ui;
	ui.Execute(ui.Compile("s.list = ui.root.listview({ left: 0, top: 0, width: 600, height: 400, itemsize: 20 });"));
	TimeEmptying(state, ui, Fill(state.range(0)), "s.list.clear();");
}
BENCHMARK(BM_ListviewClear)->Arg(250)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// A choice list with the item colour set, and its items in s.items.
std::string ChoiceList(int64_t items) {
	return "s.list = ui.root.choicelist({ left: 0, top: 0, width: 600, height: 400, itemheight: 20, "
		   "itemcolor: 'rgb(255, 255, 255)' }); s.items = []; let i = 0; while (i < " +
		std::to_string(items) + ") { s.items :+ ['v' + #to_string(i), 'Item']; i++; }";
}

// Every item of a choice list removed at once, by an empty list of items.
void BM_ChoiceListClear(benchmark::State& state) {
	ListInterface ui;
	ui.Execute(ui.Compile(ChoiceList(state.range(0))));
	TimeEmptying(state, ui, "s.list.items = s.items;", "s.list.items = [];");
}
BENCHMARK(BM_ChoiceListClear)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The items of an empty choice list set: each pass is a new list, its first
// fill timed.
void BM_ChoiceListFill(benchmark::State& state) {
	ListInterface ui;
	const size_t making = ui.Compile(ChoiceList(state.range(0)));
	const size_t filling = ui.Compile("s.list.items = s.items;");
	for (auto _ : state) {
		state.PauseTiming();
		ui.Execute(making);
		state.ResumeTiming();
		ui.Execute(filling);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChoiceListFill)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One list filled and emptied again and again, its garbage collected between
// fills or (second argument 0) left waiting: what a removal leaves must not
// slow the later fills, so the last fill takes about as long as the first
// (counters: their times in ms).
void BM_ChoiceListRefill(benchmark::State& state) {
	ListInterface ui;
	ui.Execute(ui.Compile(ChoiceList(state.range(0))));
	const size_t filling = ui.Compile("s.list.items = s.items;");
	const size_t emptying = ui.Compile("s.list.items = [];");
	double first = 0.0;
	double last = 0.0;
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		ui.Execute(filling);
		last = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
		state.SetIterationTime(last / 1000.0);
		if (first == 0.0) {
			first = last;
		}
		ui.Execute(emptying);
		if (state.range(1)) {
			ui.Collect();
		}
	}
	state.counters["first_ms"] = first;
	state.counters["last_ms"] = last;
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChoiceListRefill)
	->Args({ 4000, 0 })
	->Args({ 4000, 1 })
	->Iterations(6)
	->UseManualTime()
	->Unit(benchmark::kMillisecond);

}  // namespace
