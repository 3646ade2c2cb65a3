// Tokenizer throughput on a script of typical interface code; every include
// of a script file runs it once over the whole text.
#include <benchmark/benchmark.h>

#include <string>

#include "osk/parser/JS.h"
#include "osk/parser/SourceElement.h"

namespace {

// Repeats a twelve-line chunk that mixes comments, strings, escapes, a negative float, a slice and
// compound operators, so the tokenizer meets varied input at any size.
std::string MakeScript(size_t repeats) {
	const std::string chunk =
		"// Builds one row of the list.\n"
		"const make_row = (list, index, label) => {\n"
		"\tlet row = { text: label + ' #' + #to_string(index), width: 120, visible: true };\n"
		"\tif (index % 2 == 0 && !list.compact) {\n"
		"\t\trow.class = 'even-row';\n"
		"\t} else {\n"
		"\t\trow.height = -14.5;\n"
		"\t}\n"
		"\t/* rows past the end are skipped */\n"
		"\tfor (i of list.items[1:]) { i.total += 1; }\n"
		"\treturn row;\n"
		"};\n";
	std::string script;
	script.reserve(chunk.size() * repeats);
	for (size_t i = 0; i < repeats; i++) {
		script += chunk;
	}
	return script;
}

void BM_TokenizeScript(benchmark::State& state) {
	const std::string script = MakeScript(static_cast<size_t>(state.range(0)));
	size_t count = 0;
	for (auto _ : state) {
		// A new parser for each iteration, so its construction is part of the measured time.
		osk::parser::JS parser(nullptr, "/usr/share/torvin/TORVIN_data/default/ui/main_menu.trv.js", script, 1);
		osk::parser::Parser::source_elements_t elements;
		parser.GetElements(elements);
		count = elements.size();
		// The caller owns the elements GetElements hands out; without this loop every iteration
		// would leak them. Their deletion is timed as well.
		for (auto* element : elements) {
			delete element;
		}
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
	state.counters["elements"] = static_cast<double>(count);
}
// 120 and 12000 lines: if time grows faster than length, the larger run shows fewer bytes per
// second.
BENCHMARK(BM_TokenizeScript)->Arg(10)->Arg(1000);

}  // namespace
