// Start-up of the whole program: from launching `torvin` until a script
// runs in the first main-thread frame after the entries (a zero-delay script
// timer, which the application object's first step runs, prints a line):
// with a main script of its own, and with the embedded default scripts up to
// their main menu. The window is an offscreen one, so no display is needed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgramOutput.h"
#include "synthinstall/SyntheticInstall.h"

namespace {

namespace fs = std::filesystem;

const char FIRST_FRAME_SCRIPT[] =
	"#main((torvin) => {\n"
	"\t#async(0, () => {\n"
	"\t\t#print('first frame');\n"
	"\t\ttorvin.exit();\n"
	"\t});\n"
	"});\n";

// A temporary working directory, with the script above as the main script
// of "data" or as the mod "clock" of the default data path, whose entry runs
// after the default one; with a synthetic installation when asked.
class Sandbox {
public:
	explicit Sandbox(bool with_install = false) {
		std::string pattern = (fs::temp_directory_path() / "torvin-bench-XXXXXX").string();
		if (!mkdtemp(pattern.data())) {
			throw std::runtime_error("cannot create a temporary directory");
		}
		m_path = pattern;
		fs::create_directories(m_path / "data/default");
		std::ofstream(m_path / "data/default/main.trv.js") << FIRST_FRAME_SCRIPT;
		fs::create_directories(m_path / "TORVIN_data/mods/clock");
		std::ofstream(m_path / "TORVIN_data/mods/clock/main.trv.js") << FIRST_FRAME_SCRIPT;
		if (with_install) {
			synthinstall::SyntheticInstall(synthinstall::Layout::GOG_STEAM, synthinstall::LetterCase::AS_IS)
				.Write((m_path / "install").string());
		}
	}
	~Sandbox() {
		std::error_code ec;
		fs::remove_all(m_path, ec);
	}
	const fs::path& Path() const { return m_path; }
	std::string Join(const std::string& relative) const { return (m_path / relative).string(); }

private:
	fs::path m_path;
};

// Launches the program in the sandbox with these arguments and returns the
// seconds until it printed the line of the first frame; then lets it end.
double StartOnce(const Sandbox& sandbox, const std::vector<std::string>& arguments) {
	std::vector<std::string> args = { "--prefix", sandbox.Join("prefix"), "--windowed", "--nosound" };
	args.insert(args.end(), arguments.begin(), arguments.end());
	const auto start = std::chrono::steady_clock::now();
	double seconds = -1.0;
	bench::RunProgram(sandbox.Path().string(), args, [&](const std::string& output) {
		if (seconds < 0.0 && output.find("first frame") != std::string::npos) {
			seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}
	});
	if (seconds < 0.0) {
		throw std::runtime_error("the program did not reach its first frame");
	}
	return seconds;
}

void Measure(benchmark::State& state, const Sandbox& sandbox, const std::vector<std::string>& arguments) {
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	setenv("SDL_AUDIODRIVER", "dummy", 0);
	setenv("TORVIN_NO_MESSAGE_BOX", "1", 1);
	for (auto _ : state) {
		try {
			state.SetIterationTime(StartOnce(sandbox, arguments));
		}
		catch (const std::exception& e) {
			state.SkipWithError(e.what());
			break;
		}
	}
}

void BM_StartupToFirstScriptFrame(benchmark::State& state) {
	const Sandbox sandbox;
	Measure(state, sandbox, { "--datapath", sandbox.Join("data") });
}
BENCHMARK(BM_StartupToFirstScriptFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The embedded default scripts with the installation known: the main menu
// is built before the mod's entry runs.
void BM_StartupToMainMenu(benchmark::State& state) {
	const Sandbox sandbox(true);
	Measure(state, sandbox, { "--nebupath", sandbox.Join("install"), "--skipintro", "--mods", "clock" });
}
BENCHMARK(BM_StartupToMainMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
