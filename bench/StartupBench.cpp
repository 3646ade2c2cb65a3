// Start-up of the whole program: from launching `torvin` until its main
// script runs in the first main-thread frame after its entries (a zero-delay
// script timer, which the application object's first step runs, prints a
// line). The window is an offscreen one, so no display is needed.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char MAIN_SCRIPT[] =
	"#main((torvin) => {\n"
	"\t#async(0, () => {\n"
	"\t\t#print('first frame');\n"
	"\t\ttorvin.exit();\n"
	"\t});\n"
	"});\n";

class Sandbox {
public:
	Sandbox() {
		std::string pattern = (fs::temp_directory_path() / "torvin-bench-XXXXXX").string();
		if (!mkdtemp(pattern.data())) {
			throw std::runtime_error("cannot create a temporary directory");
		}
		m_path = pattern;
		fs::create_directories(m_path / "data/default");
		std::ofstream(m_path / "data/default/main.trv.js") << MAIN_SCRIPT;
	}
	~Sandbox() {
		std::error_code ec;
		fs::remove_all(m_path, ec);
	}
	const fs::path& Path() const { return m_path; }

private:
	fs::path m_path;
};

// Launches the program and returns the seconds until it printed the line of
// the first frame; then lets it end.
double StartOnce(const Sandbox& sandbox) {
	int out[2];
	if (pipe(out) != 0) {
		throw std::runtime_error("pipe failed");
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, out[0]);
	const std::string program = TORVIN_PROGRAM;
	const std::string data = (sandbox.Path() / "data").string();
	const std::string prefix = (sandbox.Path() / "prefix").string();
	std::vector<std::string> args = { program, "--datapath", data, "--prefix", prefix, "--windowed", "--nosound" };
	std::vector<char*> argv;
	for (auto& arg : args) {
		argv.push_back(arg.data());
	}
	argv.push_back(nullptr);

	const auto start = std::chrono::steady_clock::now();
	pid_t pid = 0;
	const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(out[1]);
	if (spawned != 0) {
		close(out[0]);
		throw std::runtime_error("cannot start " + program);
	}
	std::string output;
	char buffer[256];
	double seconds = -1.0;
	for (;;) {
		const ssize_t n = read(out[0], buffer, sizeof(buffer));
		if (n <= 0) {
			break;
		}
		output.append(buffer, static_cast<size_t>(n));
		if (seconds < 0.0 && output.find("first frame") != std::string::npos) {
			seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}
	}
	close(out[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	if (seconds < 0.0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		throw std::runtime_error("the program did not reach its first frame: " + output);
	}
	return seconds;
}

void BM_StartupToFirstScriptFrame(benchmark::State& state) {
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	setenv("SDL_AUDIODRIVER", "dummy", 0);
	setenv("TORVIN_NO_MESSAGE_BOX", "1", 1);
	const Sandbox sandbox;
	for (auto _ : state) {
		try {
			state.SetIterationTime(StartOnce(sandbox));
		}
		catch (const std::exception& e) {
			state.SkipWithError(e.what());
			break;
		}
	}
}
BENCHMARK(BM_StartupToFirstScriptFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
