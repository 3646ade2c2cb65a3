// Scripts come from mods: any bytes as a script file must go through the whole
// road of an include (resolve, read, parse, run, further includes) and end in
// a value or a script error, with no crash, leak or internal error. The
// timers a script makes then run for a few steps, each a later entry of the
// space (with a collection after it), on a clock that skips to the next due
// time; what is left is stopped. Every chance to free what a block or a call
// made is taken, so a value the interpreter fails to keep alive shows.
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

// Timers may not keep an input busy for long.
constexpr int MAX_STEPS = 32;

class SkippingClock : public osk::Async::Clock {
public:
	uint64_t Now() const override { return m_now; }
	void Sleep(uint64_t ms) override { m_now += ms; }
	void SkipTo(uint64_t due) { m_now = due > m_now ? due : m_now; }

private:
	uint64_t m_now = 0;
};

void Collect(osk::OSK& osk) {
	while (osk.GetGCSpace()->Collect()) {
	}
}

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
	// Outlives the engine, which may run timers at its end.
	SkippingClock clock;
	auto osk = std::make_unique<osk::OSK>();
	osk->GetAsync()->SetClock(&clock);
	osk->GetGCSpace()->SetRegionThreshold(1, false);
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
	// Whatever the script left must survive a collection, and what its
	// timers leave too. A handler's script error ends its timer only.
	Collect(*osk);
	try {
		for (int step = 0; step < MAX_STEPS && osk->GetAsync()->GetTimersCount() > 0; step++) {
			osk->Iterate();
			Collect(*osk);
			if (const auto due = osk->GetAsync()->GetNextDue()) {
				clock.SkipTo(*due);
			}
		}
	} catch (const std::exception&) {
		__builtin_trap();
	}
	osk->GetAsync()->StopTimers();
	osk.reset();
	return 0;
}
