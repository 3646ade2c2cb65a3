#include "synthinstall/JpegWriter.h"

#include <initializer_list>
#include <string>

namespace synthinstall {

namespace {

// The longest run of empty blocks one code gives: 2^14 and 14 more bits.
constexpr uint64_t LONGEST_RUN = (1 << 15) - 1;

// Entropy-coded bits, the last byte filled with ones, each 0xff byte
// followed by the 0 that marks it as data.
void PutBits(std::vector<uint8_t>& out, const std::string& bits) {
	for (size_t at = 0; at < bits.size(); at += 8) {
		uint8_t byte = 0;
		for (size_t i = 0; i < 8; i++) {
			byte = static_cast<uint8_t>(byte << 1 | (at + i >= bits.size() || bits[at + i] == '1'));
		}
		out.push_back(byte);
		if (byte == 0xff) {
			out.push_back(0);
		}
	}
}

}  // namespace

std::vector<uint8_t> EncodeScansJpeg(const uint16_t side, const uint32_t scans) {
	const auto high = static_cast<uint8_t>(side >> 8);
	const auto low = static_cast<uint8_t>(side & 0xff);
	std::vector<uint8_t> out;
	const auto put = [&out](std::initializer_list<int> bytes, size_t repeat = 1) {
		for (size_t i = 0; i < repeat; i++) {
			for (const int byte : bytes) {
				out.push_back(static_cast<uint8_t>(byte));
			}
		}
	};
	// Start of image; quantisation table 0, all ones.
	put({ 0xff, 0xd8, 0xff, 0xdb, 0, 67, 0 });
	put({ 1 }, 64);
	// A progressive frame of one component that uses table 0; AC table 0,
	// one code of one bit for a run of 2^14 and more empty blocks.
	put({ 0xff, 0xc2, 0, 11, 8, high, low, high, low, 1, 1, 0x11, 0 });
	put({ 0xff, 0xc4, 0, 20, 0x10, 1 });
	put({ 0 }, 15);
	put({ 0xe0 });

	const uint64_t blocks = (static_cast<uint64_t>(side) + 7) / 8 * ((static_cast<uint64_t>(side) + 7) / 8);
	std::string runs;
	for (uint64_t covered = 0; covered < blocks; covered += LONGEST_RUN) {
		runs.push_back('0');
		runs.append(14, '1');
	}
	for (uint32_t i = 0; i < scans; i++) {
		// Component 1 with tables 0, coefficients 1 to 63, refining bit 0.
		put({ 0xff, 0xda, 0, 8, 1, 1, 0, 1, 63, 0x10 });
		PutBits(out, runs);
	}
	put({ 0xff, 0xd9 });
	return out;
}

}  // namespace synthinstall
