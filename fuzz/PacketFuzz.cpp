// Feeds arbitrary bytes to the packet reader. A packet that reads must write
// itself back in a form that reads again to the same fields and bytes.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "types/Buffer.h"
#include "types/Packet.h"
#include "Check.h"

namespace {

using fuzz::Check;

bool SameFields(const types::Packet& a, const types::Packet& b) {
	return a.type == b.type && a.num1 == b.num1 && a.num2 == b.num2 && a.boolean == b.boolean &&
		a.num == b.num && a.str == b.str && a.str2 == b.str2 && a.vec == b.vec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	types::Buffer buf(std::string(reinterpret_cast<const char*>(data), size));
	types::Packet packet(types::Packet::PT_NONE);
	try {
		packet.Unserialize(buf);
	} catch (const std::runtime_error&) {
		return 0;
	}
	const std::string written = packet.Serialize().ToString();
	types::Buffer again(written);
	types::Packet copy(types::Packet::PT_NONE);
	copy.Unserialize(again);
	Check(again.GetRemaining() == 0);
	Check(SameFields(packet, copy));
	Check(copy.Serialize().ToString() == written);
	return 0;
}
