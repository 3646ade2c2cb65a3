// Seed texts come from the command line, config.yml and peers: parsing must
// either give a state that writes back to itself or refuse with its one error.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "util/random/Random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);
	util::random::state_t state;
	try {
		state = util::random::Random::ParseState(text);
	} catch (const std::runtime_error& e) {
		if (std::string(e.what()) != "Invalid state format") {
			std::abort();
		}
		return 0;
	}
	util::random::Random random(1);
	random.SetState(state);
	if (util::random::Random::ParseState(random.GetStateString()) != state) {
		std::abort();
	}
	return 0;
}
