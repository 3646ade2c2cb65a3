#include "util/UUID.h"

#include <cstdint>

#include "platform/RandomSource.h"

namespace util {

void UUID::Init() {}

std::string UUID::Generate() {
	static constexpr char digits[] = "0123456789abcdef";
	uint8_t bytes[16];
	platform::FillRandom(bytes, sizeof(bytes));
	// Four bits of each byte make one digit: 30 random digits, the version
	// digit 4, and the variant digit from 8 to 11.
	std::string result(36, '-');
	size_t byte = 0;
	for (size_t pos = 0; pos < result.size(); pos++) {
		if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
			continue;
		}
		const uint8_t value = bytes[byte / 2] >> ((byte % 2) * 4) & 0xf;
		byte++;
		if (pos == 14) {
			result[pos] = '4';
		}
		else if (pos == 19) {
			result[pos] = digits[8 + (value & 3)];
		}
		else {
			result[pos] = digits[value];
		}
	}
	return result;
}

}  // namespace util
