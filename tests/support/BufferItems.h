#pragma once

// Buffer items spelled out byte by byte, independently of types::Buffer, so
// that a blob's test checks the format and not the writer against itself. An
// item is its tag, the size of its data (4 bytes, little-endian), the data
// and the XOR of the data's bytes.

#include <cstdint>
#include <cstring>
#include <string>

namespace test {

// The low `bytes` bytes of `value`, least significant first.
inline std::string LittleEndian(uint64_t value, int bytes) {
	std::string text;
	for (int i = 0; i < bytes; i++) {
		text += static_cast<char>((value >> (8 * i)) & 0xff);
	}
	return text;
}

inline std::string Item(uint8_t tag, const std::string& data) {
	uint8_t checksum = 0;
	for (const char c : data) {
		checksum ^= static_cast<uint8_t>(c);
	}
	return std::string(1, static_cast<char>(tag)) + LittleEndian(data.size(), 4) + data +
		static_cast<char>(checksum);
}

// Unsigned, so that a negative number and the same bits written as unsigned
// give the same item.
inline std::string IntItem(uint64_t value) {
	return Item(2, LittleEndian(value, 8));
}

// The float's bits.
inline std::string FloatBits(float value) {
	uint32_t bits = 0;
	std::memcpy(&bits, &value, 4);
	return LittleEndian(bits, 4);
}

inline std::string FloatItem(float value) {
	return Item(3, FloatBits(value));
}

inline std::string StringItem(const std::string& text) {
	return Item(4, text);
}

}  // namespace test
