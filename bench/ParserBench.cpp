// Parser throughput: every include of a script file tokenizes and builds its
// whole program tree once. The shapes below must all scale linearly with the
// length of the script (see the complexity lines of the report).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>

#include "osk/Exception.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"

namespace {

std::string Repeat(const std::string& text, size_t count) {
	std::string result;
	result.reserve(text.size() * count);
	for (size_t i = 0; i < count; i++) {
		result += text;
	}
	return result;
}

// Parses the script once per iteration; the values live outside any space
// and are freed with the parser.
void ParseEach(benchmark::State& state, const std::string& script) {
	for (auto _ : state) {
		osk::parser::JS parser(nullptr, "/usr/share/torvin/TORVIN_data/default/ui/main_menu.trv.js", script, 1);
		std::unique_ptr<osk::program::Program> program(parser.Parse());
		benchmark::DoNotOptimize(program.get());
		program.reset();
		std::unordered_set<gc::Object*> values;
		parser.GetCreatedValues(values);
		for (auto* value : values) {
			delete value;
		}
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
	state.SetComplexityN(static_cast<int64_t>(script.size()));
}

const std::string INTERFACE_CHUNK =
	"// Builds one row of the list.\n"
	"const make_row = (list, index, label) => {\n"
	"\tlet row = { text: label + ' #' + #to_string(index), width: 120, visible: true };\n"
	"\tif (index % 2 == 0 && !list.compact) {\n"
	"\t\trow.class = 'even-row';\n"
	"\t} else if (index > 10) {\n"
	"\t\trow.height = -14.5;\n"
	"\t} else {\n"
	"\t\trow.items[] = index;\n"
	"\t}\n"
	"\t/* rows past the end are skipped */\n"
	"\tfor (i of list.items) { i.total += 1; }\n"
	"\tswitch (row.kind) { case 'a': { row.x = list.items[1:3]; } default: {} }\n"
	"\treturn row;\n"
	"};\n";

void BM_ParseInterfaceScript(benchmark::State& state) {
	ParseEach(state, Repeat(INTERFACE_CHUNK, static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_ParseInterfaceScript)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

// One long operator chain, as high as the tree may grow.
void BM_ParseOperatorChain(benchmark::State& state) {
	ParseEach(state, "x = a" + Repeat(" + a.b * 2", static_cast<size_t>(state.range(0))) + ";");
}
BENCHMARK(BM_ParseOperatorChain)->RangeMultiplier(4)->Range(16, 1000)->Complexity(benchmark::oN);

// One wide literal: an array of objects.
void BM_ParseWideArray(benchmark::State& state) {
	ParseEach(state, "x = [" + Repeat("{ a: 1, b: 'two' }, ", static_cast<size_t>(state.range(0))) + "];");
}
BENCHMARK(BM_ParseWideArray)->RangeMultiplier(10)->Range(10, 100000)->Complexity(benchmark::oN);

// Many statements, each nested as deep as the limit allows.
void BM_ParseDeepStatements(benchmark::State& state) {
	const std::string nested = "x = " + Repeat("f(", 200) + "1" + Repeat(")", 200) + ";\n";
	ParseEach(state, Repeat(nested, static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_ParseDeepStatements)->RangeMultiplier(10)->Range(1, 1000)->Complexity(benchmark::oN);

}  // namespace
