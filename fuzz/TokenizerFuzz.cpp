// Scripts come from mods, so the tokenizer must turn any bytes into elements or
// a parse error, never crash or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "osk/Exception.h"
#include "osk/parser/JS.h"
#include "osk/parser/SourceElement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string source(reinterpret_cast<const char*>(data), size);
	// Without a space the parser belongs to no collector and is freed here.
	osk::parser::JS parser(nullptr, "fuzz.trv.js", source, 1);
	osk::parser::Parser::source_elements_t elements;
	try {
		parser.GetElements(elements);
	} catch (const osk::Exception&) {
	}
	uint64_t line = 0;
	uint64_t col = 0;
	for (const auto* element : elements) {
		element->ToString();
		if (element->Dump().empty()) {
			__builtin_trap();
		}
		// Elements come in source order.
		const auto& from = element->si.from;
		if (from.line < line || (from.line == line && from.col < col)) {
			__builtin_trap();
		}
		line = from.line;
		col = from.col;
		delete element;
	}
	return 0;
}
