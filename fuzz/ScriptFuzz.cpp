// Scripts come from mods: any bytes as a script file must go through the whole
// road of an include (resolve, read, parse, run, further includes) and end in
// a value or a script error, with no crash, leak or internal error. Timers a
// script makes are stopped, not waited for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gc/Space.h"
#include "osk/Async.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"

#include "RunFolder.h"

namespace {

// One directory for the whole run; the script is rewritten for every input.
const std::string& Directory() {
	static const std::string directory = []() {
		const std::string folder = fuzz::NewRunFolder("torvin-script-fuzz");
		// The included scripts a fuzzed one may name.
		std::ofstream(folder + "/lib.trv.js") << "let hidden = 1; return { value: [1, 'two'], f: (a) => { return a; } };";
		std::ofstream(folder + "/fails.trv.js") << "throw LibError('from lib');";
		return folder;
	}();
	return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string& directory = Directory();
	{
		std::ofstream out(directory + "/fuzz.trv.js", std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}
	auto osk = std::make_unique<osk::OSK>();
	try {
		osk::ExecutionPointer ep;
		osk->GetGCSpace()->Accumulate(osk.get(), [&]() {
			osk->GetInclude(osk->GetGCSpace(), nullptr, osk::si_t(), ep, directory + "/fuzz");
		});
		if (!ep.IsEmpty()) {
			__builtin_trap();
		}
	} catch (const osk::Exception&) {
	} catch (const std::exception&) {
		// A script may cause script errors only.
		__builtin_trap();
	}
	// Whatever the script left must survive a collection.
	while (osk->GetGCSpace()->Collect()) {
	}
	osk->GetAsync()->StopTimers();
	osk.reset();
	return 0;
}
