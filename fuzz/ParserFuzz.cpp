// Scripts come from mods, so the parser must turn any bytes into a program or
// a parse error: no crash, no leak, no internal error, no stack overflow.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "osk/Exception.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string source(reinterpret_cast<const char*>(data), size);
	// Without a space the parser and its values belong to this function.
	osk::parser::JS parser(nullptr, "fuzz.trv.js", source, 1);
	try {
		const std::unique_ptr<osk::program::Program> program(parser.Parse());
		// Dumps grow with the square of the depth; small inputs suffice.
		if (size < 512 && program->Dump().empty()) {
			__builtin_trap();
		}
	} catch (const osk::Exception& e) {
		if (e.error_class != osk::EC_PARSE) {
			__builtin_trap();
		}
	}
	std::unordered_set<gc::Object*> values;
	parser.GetCreatedValues(values);
	for (auto* value : values) {
		delete value;
	}
	return 0;
}
