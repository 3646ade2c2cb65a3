#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/Class.h"

namespace types {

template <typename T>
class Vec2;
class Vec3;
class Color;

// The one serialisation container: a flat sequence of items, each a type tag,
// a little-endian 32-bit size, the data and the XOR of the data bytes. There is
// no header, count or end marker; a reader knows from the kind of object it
// reads which items follow, and every item's tag, size and checksum are
// verified, so a reader that drifts out of step fails at once.
//
// Reader errors are std::runtime_error. They never read past the end,
// whatever the size fields hold, and leave the read position where it was.
class Buffer : public common::Class {
	TORVIN_CLASS(common::Class, "Buffer")

public:
	enum item_type_t : uint8_t {
		T_BOOL = 1,
		T_INT = 2,
		T_FLOAT = 3,
		T_STRING = 4,
		T_VEC2U = 5,
		T_VEC2F = 6,
		T_VEC3 = 7,
		T_COLOR = 8,
		T_DATA = 9,
	};

	// Tag, size and checksum around every item's data.
	static constexpr uint32_t kItemOverhead = 6;
	// Capacity grows in whole steps of this many bytes.
	static constexpr uint32_t kGrowthStep = 1024;

	Buffer();
	// A copy of the bytes, ready to be read from the start. Refuses (with
	// std::runtime_error) more bytes than a 32-bit size can count.
	explicit Buffer(const std::string& data);
	// Copies the bytes and the read position; the capacity becomes the length.
	Buffer(const Buffer& other);
	Buffer(Buffer&& other) noexcept;
	Buffer& operator=(const Buffer& other);
	Buffer& operator=(Buffer&& other) noexcept;
	~Buffer() override;

	// Writers append one item each. A write that would take the buffer past
	// 4 GiB - 1 bytes is refused with std::runtime_error and changes nothing.
	void WriteBool(bool value);
	void WriteInt(int64_t value);
	void WriteFloat(float value);
	void WriteString(std::string_view value);
	void WriteVec2u(const Vec2<unsigned int>& value);
	void WriteVec2f(const Vec2<float>& value);
	void WriteVec3(const Vec3& value);
	void WriteColor(const Color& value);
	void WriteData(const void* data, uint32_t size);

	bool ReadBool();
	int64_t ReadInt();
	float ReadFloat();
	std::string ReadString();
	Vec2<unsigned int> ReadVec2u();
	Vec2<float> ReadVec2f();
	Vec3 ReadVec3();
	// May leave damaged channels in the colour when the checksum fails.
	void ReadColor(Color& color);
	// A new block with the item's bytes (null when it holds none). The item's
	// size goes to *size when given: callers that know the size from earlier
	// items must still check it, since the file or peer decides it.
	std::unique_ptr<unsigned char[]> ReadData(uint32_t* size = nullptr);
	// Reads a Data item that must hold exactly `size` bytes into dest; any
	// other size fails with the size-mismatch error.
	void ReadData(void* dest, uint32_t size);

	// All bytes written so far, whatever has been read.
	std::string ToString() const;

	uint32_t GetLength() const { return m_length; }
	uint32_t GetCapacity() const { return m_capacity; }
	uint32_t GetReadPosition() const { return m_read_position; }
	// Bytes not yet read: the bound for any count read from the buffer.
	uint32_t GetRemaining() const { return m_length - m_read_position; }

private:
	void WriteImpl(uint8_t tag, const void* data, uint32_t size);
	// Reserves n bytes at the end and returns where they start.
	unsigned char* Allocate(uint32_t n);
	// Verifies the next item's header and bounds and returns its size.
	// expected_size < 0 accepts any size.
	uint32_t ReadHeader(uint8_t tag, int64_t expected_size) const;
	// Copies the data of the item whose header was verified into dest,
	// checks the checksum and moves past the item.
	void ReadBody(void* dest, uint32_t size);
	void ReadFixed(uint8_t tag, void* dest, uint32_t size);

	unsigned char* m_data = nullptr;
	uint32_t m_capacity = 0;
	uint32_t m_length = 0;
	uint32_t m_read_position = 0;
};

}  // namespace types
