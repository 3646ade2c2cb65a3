// Feeds arbitrary bytes to every buffer reader. Readers are mostly picked by
// the tag found at the read position, so fuzzing gets past the first item;
// sometimes another one, to exercise the mismatch paths. Checked on the way:
// a failed read does not move the read position, and an item that reads
// back re-encodes to the same bytes. String items are read again as nested
// buffers, a few levels deep.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "types/Buffer.h"
#include "types/Color.h"
#include "types/Vec2.h"
#include "types/Vec3.h"
#include "Check.h"

namespace {

constexpr int kMaxDepth = 3;

using fuzz::Check;

void Fuzz(const std::string& bytes, int depth) {
	types::Buffer buf(bytes);
	Check(buf.ToString() == bytes);
	Check(types::Buffer(buf).ToString() == bytes);

	for (size_t round = 0; buf.GetRemaining() > 0 && round <= bytes.size(); round++) {
		const uint32_t at = buf.GetReadPosition();
		const uint8_t tag = static_cast<uint8_t>(bytes[at]);
		const bool by_tag = round % 5 != 4;
		const uint8_t choice = by_tag ? tag : static_cast<uint8_t>((tag + round) % 10);
		types::Buffer echo;
		bool exact = true;
		try {
			switch (choice) {
				case types::Buffer::T_BOOL: {
					// Any non-zero byte reads as true but is written back as 1.
					const bool value = buf.ReadBool();
					exact = static_cast<uint8_t>(bytes[at + 5]) <= 1;
					echo.WriteBool(value);
					break;
				}
				case types::Buffer::T_INT: echo.WriteInt(buf.ReadInt()); break;
				case types::Buffer::T_FLOAT: echo.WriteFloat(buf.ReadFloat()); break;
				case types::Buffer::T_STRING: {
					const std::string value = buf.ReadString();
					echo.WriteString(value);
					if (depth < kMaxDepth) {
						Fuzz(value, depth + 1);
					}
					break;
				}
				case types::Buffer::T_VEC2U: echo.WriteVec2u(buf.ReadVec2u()); break;
				case types::Buffer::T_VEC2F: echo.WriteVec2f(buf.ReadVec2f()); break;
				case types::Buffer::T_VEC3: echo.WriteVec3(buf.ReadVec3()); break;
				case types::Buffer::T_COLOR: {
					types::Color color;
					buf.ReadColor(color);
					echo.WriteColor(color);
					break;
				}
				case types::Buffer::T_DATA: {
					uint32_t size = 0;
					const auto block = buf.ReadData(&size);
					Check((size == 0) == (block == nullptr));
					echo.WriteData(block.get(), size);
					break;
				}
				default: {
					// Readers of fixed-size data into a caller's block.
					unsigned char fixed[16];
					buf.ReadData(fixed, choice % 17);
					echo.WriteData(fixed, choice % 17);
				}
			}
		} catch (const std::runtime_error&) {
			Check(buf.GetReadPosition() == at);
			if (by_tag) {
				return;
			}
			continue;
		}
		const uint32_t read = buf.GetReadPosition() - at;
		Check(read == echo.GetLength());
		if (exact) {
			Check(echo.ToString() == bytes.substr(at, read));
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	Fuzz(std::string(reinterpret_cast<const char*>(data), size), 0);
	return 0;
}
