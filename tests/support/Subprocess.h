#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// Whole-program waits are made for the address-sanitized build on a loaded
// machine; under ThreadSanitizer the program runs several times slower
// still, and they take this many times longer.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr int kSanitizerSlowdown = 4;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

struct ProgramResult {
	// The exit code, or -1 when the program did not exit normally.
	int exit_code;
	std::string output;
	// The program was killed for running past its time.
	bool timed_out = false;
};

struct ProgramRun {
	std::string program;
	// Arguments after the program path; argv[0] is the program path itself.
	std::vector<std::string> args;
	// Variables to set (with a value) or remove (without) on top of the
	// test's own environment.
	std::vector<std::pair<std::string, std::optional<std::string>>> env;
	// Working directory; empty keeps the test's.
	std::string cwd;
	// A program still running after this long (times kSanitizerSlowdown) is
	// killed, so that a hang fails its test instead of stalling the whole
	// suite. Generous: a sanitizer build on a loaded machine starts slowly.
	int timeout_seconds = 300;
	// Called with the program's process id once it has been started, before
	// its output is read (to signal it once it is ready, say). The program's
	// output waits in the pipe meanwhile.
	std::function<void(int pid)> on_started = nullptr;
	// Called with each piece of output as it is read, on the reading
	// thread, so that a driver thread started by on_started can wait for
	// what the program prints.
	std::function<void(const std::string& piece)> on_output = nullptr;
};

// Runs a program to its end and returns its standard output and exit code.
// Standard error is passed through, so sanitizer reports stay visible.
ProgramResult RunProgram(const ProgramRun& run);

// Whether the program with this process id has ended, without reaping it.
bool HasEnded(int pid);

// Whether the program with this process id has a handler of its own for the
// signal.
bool CatchesSignal(int pid, int signal);

// For ProgramRun::on_started: waits until the program handles termination
// requests (or has ended; two minutes at most, times kSanitizerSlowdown), lets it run for the given
// time, then asks it to end with SIGTERM. Unlike a fixed delay from the
// start, a slow start-up on a loaded machine cannot make the request come
// before the program is ready for it.
std::function<void(int pid)> EndOnceRunning(int run_milliseconds);

// For ProgramRun::on_started: as EndOnceRunning, but asks the program to end
// as soon as `ready` holds (checked every 10 ms, from the thread that runs
// the program), for a run that must reach a given point however slowly it
// goes.
std::function<void(int pid)> EndOnceReady(std::function<bool()> ready);

// The program opens an OpenGL window, which SDL's dummy video driver cannot
// give: the run gets SDL's offscreen driver (an EGL context, no display
// needed). Mesa's EGL driver leaves allocations behind in libraries that are
// unloaded by the time LeakSanitizer reports, so it cannot name them and leak
// detection is off for the run.
void UseOffscreenVideo(ProgramRun& run);

}  // namespace test
