#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"

namespace {

// A script file in a fresh temporary directory, removed afterwards.
class ScriptFile {
public:
	explicit ScriptFile(const std::string& source) {
		m_directory = std::filesystem::temp_directory_path() /
					  ("torvin-engine-bench-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
		std::filesystem::create_directories(m_directory);
		std::ofstream(m_directory / "lib.trv.js") << source;
	}
	~ScriptFile() { std::filesystem::remove_all(m_directory); }

	std::string Path() const { return (m_directory / "lib").string(); }

private:
	std::filesystem::path m_directory;
};

// An include of a file that ran already: two lookups, no file access.
void RepeatedInclude(benchmark::State& state) {
	const ScriptFile file("return { n: 1 };");
	osk::OSK engine;
	osk::ExecutionPointer ep;
	const std::string path = file.Path();
	engine.GetInclude(engine.GetGCSpace(), nullptr, osk::si_t(), ep, path);
	for (auto _ : state) {
		benchmark::DoNotOptimize(engine.GetInclude(engine.GetGCSpace(), nullptr, osk::si_t(), ep, path));
	}
}
BENCHMARK(RepeatedInclude);

// A new global context with every builtin, as each included file gets.
void CreateGlobalContext(benchmark::State& state) {
	auto engine = std::make_unique<osk::OSK>();
	int made = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(engine->CreateGlobalContext(""));
		// Contexts stay for the engine's life; start over now and then.
		if (++made == 10000) {
			state.PauseTiming();
			engine = std::make_unique<osk::OSK>();
			made = 0;
			state.ResumeTiming();
		}
	}
}
BENCHMARK(CreateGlobalContext);

}  // namespace
