// The command line, split at zero bytes: every argument list must end in a
// configuration error or be accepted, never crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "config/Config.h"
#include "util/ConfigManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::vector<std::string> args = { "torvin" };
	std::string current;
	for (size_t i = 0; i < size; i++) {
		if (data[i] == 0) {
			args.push_back(current);
			current.clear();
		} else {
			current += static_cast<char>(data[i]);
		}
	}
	args.push_back(current);
	std::vector<const char*> argv;
	for (const auto& a : args) {
		argv.push_back(a.c_str());
	}
	config::Config config("torvin");
	try {
		// Only the command line: reading config.yml would depend on the machine.
		config.GetManager()->ParseArgs(static_cast<int>(argv.size()), argv.data());
	} catch (const config::Config::ExitRequest&) {
	} catch (const std::exception&) {
	}
	return 0;
}
