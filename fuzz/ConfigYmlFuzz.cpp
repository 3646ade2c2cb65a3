// config.yml is written by hand or by other programs: whatever it holds must
// end in a configuration error, never in a crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "config/Config.h"
#include "util/ConfigManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	config::Config config("torvin");
	try {
		config.GetManager()->LoadConfigText(std::string(reinterpret_cast<const char*>(data), size), "fuzz/config.yml");
	} catch (const config::Config::ExitRequest&) {
	} catch (const std::exception&) {
	}
	return 0;
}
