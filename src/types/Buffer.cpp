/*
 * Packs typed values into one growing byte block and reads them back in the order they were
 * written. An item is a tag byte, a 4-byte little-endian payload size, the payload and one byte
 * with the XOR of the payload. Writers lay out their value in a local array and hand it to
 * WriteImpl, which gets its room from Allocate. Readers check the header first, then copy and
 * verify the payload, and move the read position only once the checksum matches, so a failed read
 * leaves it at the same item. Sizes and positions are 32-bit, and a write that would exceed them
 * throws.
 */
#include "types/Buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "types/Color.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace types {

namespace {

constexpr uint32_t kMaxSize = std::numeric_limits<uint32_t>::max();
// One tag byte and four size bytes; the checksum after the payload is not part of it.
constexpr uint32_t kHeaderSize = 5;

// Shifts fix the byte order whatever the host uses: 0x01020304 is stored as 04 03 02 01.
inline void StoreU32(unsigned char* p, uint32_t v) {
	p[0] = static_cast<unsigned char>(v);
	p[1] = static_cast<unsigned char>(v >> 8);
	p[2] = static_cast<unsigned char>(v >> 16);
	p[3] = static_cast<unsigned char>(v >> 24);
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
inline uint32_t LoadU32(const unsigned char* p) {
	return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
		(static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreU64(unsigned char* p, uint64_t v) {
	for (int i = 0; i < 8; i++) {
		p[i] = static_cast<unsigned char>(v >> (8 * i));
	}
}

inline uint64_t LoadU64(const unsigned char* p) {
	uint64_t v = 0;
	for (int i = 0; i < 8; i++) {
		v |= static_cast<uint64_t>(p[i]) << (8 * i);
	}
	return v;
}

// Copying the bits avoids an aliasing violation and keeps values such as negative zero exactly.
inline uint32_t FloatBits(float f) {
	uint32_t bits;
	std::memcpy(&bits, &f, sizeof(bits));
	return bits;
}

inline float BitsFloat(uint32_t bits) {
	float f;
	std::memcpy(&f, &bits, sizeof(f));
	return f;
}

// Copies n bytes and returns their XOR, in one pass. Whole words are copied and
// folded together; the XOR of the word's bytes is the XOR of all of them, so
// the byte order of the word does not matter.
uint8_t CopyXor(unsigned char* dst, const unsigned char* src, size_t n) {
	uint64_t acc = 0;
	size_t i = 0;
	// With n = 11 this loop takes one word of 8 bytes and the byte loop below takes the last 3.
	for (; i + 8 <= n; i += 8) {
		uint64_t word;
		std::memcpy(&word, src + i, 8);
		std::memcpy(dst + i, &word, 8);
		acc ^= word;
	}
	// Folds 64 bits to 32, 16 and then 8, so the lowest byte ends as the XOR of all eight byte
	// lanes.
	acc ^= acc >> 32;
	acc ^= acc >> 16;
	acc ^= acc >> 8;
	uint8_t result = static_cast<uint8_t>(acc);
	for (; i < n; i++) {
		dst[i] = src[i];
		result ^= src[i];
	}
	return result;
}

// The second count is 64-bit so that a payload size plus its overhead is printed without wrapping.
std::runtime_error SizeLimitError(uint32_t length, uint64_t more) {
	return std::runtime_error("buffer size limit exceeded ( " + std::to_string(length) + " + " +
		std::to_string(more) + " > " + std::to_string(kMaxSize) + " )");
}

std::runtime_error MismatchError(const char* what, uint64_t expected, uint64_t found) {
	return std::runtime_error(std::string(what) + " ( " + std::to_string(expected) + " != " +
		std::to_string(found) + " )");
}

}  // namespace

Buffer::Buffer() = default;

// Takes the string as a complete buffer image, not as one string item. Its contents are checked
// only as items are read.
Buffer::Buffer(const std::string& data) {
	if (data.size() > kMaxSize) {
		throw SizeLimitError(0, data.size());
	}
	// malloc(0) may return null, which would be mistaken for a failed allocation.
	if (!data.empty()) {
		m_data = static_cast<unsigned char*>(std::malloc(data.size()));
		if (!m_data) {
			throw std::bad_alloc();
		}
		std::memcpy(m_data, data.data(), data.size());
		m_capacity = m_length = static_cast<uint32_t>(data.size());
	}
}

// The copy keeps the read position but gets only as much capacity as the length needs.
Buffer::Buffer(const Buffer& other)
	: common::Class(other) {
	if (other.m_data && other.m_length) {
		m_data = static_cast<unsigned char*>(std::malloc(other.m_length));
		if (!m_data) {
			throw std::bad_alloc();
		}
		std::memcpy(m_data, other.m_data, other.m_length);
		m_capacity = m_length = other.m_length;
		m_read_position = other.m_read_position;
	}
}

Buffer::Buffer(Buffer&& other) noexcept
	: common::Class(other)
	, m_data(std::exchange(other.m_data, nullptr))
	, m_capacity(std::exchange(other.m_capacity, 0))
	, m_length(std::exchange(other.m_length, 0))
	, m_read_position(std::exchange(other.m_read_position, 0)) {}

Buffer& Buffer::operator=(const Buffer& other) {
	if (this != &other) {
		// The allocation happens in the temporary, so if it throws, this buffer is unchanged.
		Buffer copy(other);
		*this = std::move(copy);
	}
	return *this;
}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
	if (this != &other) {
		common::Class::operator=(other);
		std::free(m_data);
		m_data = std::exchange(other.m_data, nullptr);
		m_capacity = std::exchange(other.m_capacity, 0);
		m_length = std::exchange(other.m_length, 0);
		m_read_position = std::exchange(other.m_read_position, 0);
	}
	return *this;
}

Buffer::~Buffer() {
	std::free(m_data);
}

// Appends n uninitialised bytes and returns where they start. The caller must fill them at once,
// and the pointer holds only until the next growth.
unsigned char* Buffer::Allocate(uint32_t n) {
	// Written as a subtraction because m_length + n could wrap in 32 bits.
	if (n > kMaxSize - m_length) {
		throw SizeLimitError(m_length, n);
	}
	const uint32_t required = m_length + n;
	if (required > m_capacity) {
		const uint64_t missing = required - m_capacity;
		// Rounds up to whole steps: 1 missing byte takes one step, kGrowthStep + 1 missing bytes
		// take two.
		const uint64_t steps = (missing + kGrowthStep - 1) / kGrowthStep;
		uint64_t capacity = m_capacity + steps * kGrowthStep;
		// The last step is cut short at the largest size a 32-bit count holds.
		if (capacity > kMaxSize) {
			capacity = kMaxSize;
		}
		// A null m_data makes this a plain allocation. On failure the old block is still valid, so
		// m_data is replaced only after the check.
		auto* data = static_cast<unsigned char*>(std::realloc(m_data, capacity));
		if (!data) {
			throw std::bad_alloc();
		}
		m_data = data;
		m_capacity = static_cast<uint32_t>(capacity);
	}
	unsigned char* at = m_data + m_length;
	m_length = required;
	return at;
}

// The data must not point into this buffer, since Allocate may move the block before it is copied.
// It may be null when size is 0.
void Buffer::WriteImpl(uint8_t tag, const void* data, uint32_t size) {
	// Guards the addition below, which would otherwise wrap to a small request.
	if (size > kMaxSize - kItemOverhead) {
		throw SizeLimitError(m_length, static_cast<uint64_t>(size) + kItemOverhead);
	}
	unsigned char* p = Allocate(size + kItemOverhead);
	p[0] = tag;
	StoreU32(p + 1, size);
	p[kHeaderSize + size] =
		size ? CopyXor(p + kHeaderSize, static_cast<const unsigned char*>(data), size) : 0;
}

void Buffer::WriteBool(bool value) {
	const unsigned char byte = value ? 1 : 0;
	WriteImpl(T_BOOL, &byte, 1);
}

void Buffer::WriteInt(int64_t value) {
	unsigned char bytes[8];
	StoreU64(bytes, static_cast<uint64_t>(value));
	WriteImpl(T_INT, bytes, 8);
}

void Buffer::WriteFloat(float value) {
	unsigned char bytes[4];
	StoreU32(bytes, FloatBits(value));
	WriteImpl(T_FLOAT, bytes, 4);
}

void Buffer::WriteString(std::string_view value) {
	// Tested before the narrowing cast, which would turn a length of 2^32 + 5 into 5.
	if (value.size() > kMaxSize) {
		throw SizeLimitError(m_length, value.size());
	}
	WriteImpl(T_STRING, value.data(), static_cast<uint32_t>(value.size()));
}

void Buffer::WriteVec2u(const Vec2<unsigned int>& value) {
	unsigned char bytes[8];
	StoreU32(bytes, value.x);
	StoreU32(bytes + 4, value.y);
	WriteImpl(T_VEC2U, bytes, 8);
}

void Buffer::WriteVec2f(const Vec2<float>& value) {
	unsigned char bytes[8];
	StoreU32(bytes, FloatBits(value.x));
	StoreU32(bytes + 4, FloatBits(value.y));
	WriteImpl(T_VEC2F, bytes, 8);
}

void Buffer::WriteVec3(const Vec3& value) {
	unsigned char bytes[12];
	StoreU32(bytes, FloatBits(value.x));
	StoreU32(bytes + 4, FloatBits(value.y));
	StoreU32(bytes + 8, FloatBits(value.z));
	WriteImpl(T_VEC3, bytes, 12);
}

void Buffer::WriteColor(const Color& value) {
	const Color::rgba_t& c = value.GetValue();
	unsigned char bytes[16];
	StoreU32(bytes, FloatBits(c.r));
	StoreU32(bytes + 4, FloatBits(c.g));
	StoreU32(bytes + 8, FloatBits(c.b));
	StoreU32(bytes + 12, FloatBits(c.a));
	WriteImpl(T_COLOR, bytes, 16);
}

void Buffer::WriteData(const void* data, uint32_t size) {
	WriteImpl(T_DATA, data, size);
}

// Checks the next item without moving the read position and returns its payload size. A negative
// expected_size accepts any size.
uint32_t Buffer::ReadHeader(uint8_t tag, int64_t expected_size) const {
	// The invariant read position <= length keeps this subtraction from wrapping.
	const uint32_t remaining = m_length - m_read_position;
	if (remaining < kHeaderSize) {
		throw std::runtime_error("buffer ends prematurely (while reading header)");
	}
	const unsigned char* p = m_data + m_read_position;
	if (p[0] != tag) {
		throw MismatchError("unexpected type on buffer read", tag, p[0]);
	}
	const uint32_t size = LoadU32(p + 1);
	if (expected_size >= 0 && size != static_cast<uint64_t>(expected_size)) {
		throw MismatchError("buffer read size mismatch", static_cast<uint64_t>(expected_size), size);
	}
	// Added in 64 bits: a stored size near the 32-bit maximum would otherwise wrap and pass as
	// small.
	if (static_cast<uint64_t>(size) + kItemOverhead > remaining) {
		throw std::runtime_error("buffer ends prematurely (while reading data)");
	}
	return size;
}

// Relies on ReadHeader having just accepted this size at this position. The destination is already
// overwritten when a checksum mismatch throws.
void Buffer::ReadBody(void* dest, uint32_t size) {
	const unsigned char* p = m_data + m_read_position + kHeaderSize;
	const uint8_t computed = size ? CopyXor(static_cast<unsigned char*>(dest), p, size) : 0;
	const uint8_t stored = p[size];
	if (computed != stored) {
		throw MismatchError("buffer read checksum mismatch", computed, stored);
	}
	m_read_position += size + kItemOverhead;
}

void Buffer::ReadFixed(uint8_t tag, void* dest, uint32_t size) {
	// The header is judged before ReadBody starts, so a wrong tag or size leaves dest untouched.
	ReadBody(dest, ReadHeader(tag, size));
}

bool Buffer::ReadBool() {
	unsigned char byte;
	ReadFixed(T_BOOL, &byte, 1);
	// The writer stores 0 or 1, but any other non-zero byte reads as true as well.
	return byte != 0;
}

int64_t Buffer::ReadInt() {
	unsigned char bytes[8];
	ReadFixed(T_INT, bytes, 8);
	return static_cast<int64_t>(LoadU64(bytes));
}

float Buffer::ReadFloat() {
	unsigned char bytes[4];
	ReadFixed(T_FLOAT, bytes, 4);
	return BitsFloat(LoadU32(bytes));
}

std::string Buffer::ReadString() {
	const uint32_t size = ReadHeader(T_STRING, -1);
	std::string result(size, '\0');
	ReadBody(result.data(), size);
	return result;
}

Vec2<unsigned int> Buffer::ReadVec2u() {
	unsigned char bytes[8];
	ReadFixed(T_VEC2U, bytes, 8);
	return { LoadU32(bytes), LoadU32(bytes + 4) };
}

Vec2<float> Buffer::ReadVec2f() {
	unsigned char bytes[8];
	ReadFixed(T_VEC2F, bytes, 8);
	return { BitsFloat(LoadU32(bytes)), BitsFloat(LoadU32(bytes + 4)) };
}

Vec3 Buffer::ReadVec3() {
	unsigned char bytes[12];
	ReadFixed(T_VEC3, bytes, 12);
	return { BitsFloat(LoadU32(bytes)), BitsFloat(LoadU32(bytes + 4)), BitsFloat(LoadU32(bytes + 8)) };
}

void Buffer::ReadColor(Color& color) {
	unsigned char bytes[16];
	ReadHeader(T_COLOR, sizeof(bytes));
	const unsigned char* p = m_data + m_read_position + kHeaderSize;
	const uint8_t computed = CopyXor(bytes, p, sizeof(bytes));
	// The channels are stored before the checksum is judged, as callers may
	// expect of a fixed-size destination.
	color.Set(BitsFloat(LoadU32(bytes)), BitsFloat(LoadU32(bytes + 4)), BitsFloat(LoadU32(bytes + 8)),
		BitsFloat(LoadU32(bytes + 12)));
	const uint8_t stored = p[sizeof(bytes)];
	if (computed != stored) {
		throw MismatchError("buffer read checksum mismatch", computed, stored);
	}
	m_read_position += sizeof(bytes) + kItemOverhead;
}

// An empty item gives a null pointer, not an error. The size is reported only after the checksum
// has matched.
std::unique_ptr<unsigned char[]> Buffer::ReadData(uint32_t* size_out) {
	const uint32_t size = ReadHeader(T_DATA, -1);
	std::unique_ptr<unsigned char[]> result;
	if (size) {
		// The header check bounds the size by the bytes present, so a forged
		// size never makes this allocation larger than the input.
		result.reset(new unsigned char[size]);
	}
	ReadBody(result.get(), size);
	if (size_out) {
		*size_out = size;
	}
	return result;
}

// For callers that know the size: an item of any other size is refused rather than cut or padded.
void Buffer::ReadData(void* dest, uint32_t size) {
	ReadFixed(T_DATA, dest, size);
}

// Returns the whole contents, items already read included. The read position is not part of it, so
// a buffer built from this string reads from the first item.
std::string Buffer::ToString() const {
	if (!m_data) {
		return {};
	}
	return std::string(reinterpret_cast<const char*>(m_data), m_length);
}

}  // namespace types
