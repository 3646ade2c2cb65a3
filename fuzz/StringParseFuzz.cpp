// Number parsing and splitting read text from config files, scripts and the
// interface: any input must parse without fault and keep the documented
// relations between the results.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "types/Color.h"
#include "util/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);

	int32_t i = 0;
	const bool int_ok = util::String::ParseInt(text, i);
	if (int_ok && text.find('\0') != std::string::npos) {
		std::abort();
	}
	float f = 0.0f;
	util::String::ParseFloat(text, f);
	types::Color color;
	if (util::String::ParseColor(text, color) && text.size() != 7 && text.size() != 9) {
		std::abort();
	}

	for (const char delimiter : { ',', '\n', ' ', ':' }) {
		const auto parts = util::String::Split(text, delimiter);
		if (text.empty() != parts.empty()) {
			std::abort();
		}
	}
	const std::string filtered = util::String::FilterChars(text);
	if (filtered.size() > text.size()) {
		std::abort();
	}
	util::String::FloatToString(f);
	util::String::ApproximateFloat(f);
	return 0;
}
