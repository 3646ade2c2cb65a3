// Image files come from the installation and from mods: reading the size a
// header declares never reads past the bytes, and the sizes read are those
// the format's fields can hold.
#include <cstdint>
#include <memory>

#include "loader/texture/ImageHeader.h"
#include "Check.h"

namespace {

using fuzz::Check;
using loader::texture::ImageHeader;
using loader::texture::image_format_t;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size == 0) {
		return 0;
	}
	// A copy of exactly the bytes, so that a read past them is caught.
	const size_t length = size - 1;
	const std::unique_ptr<uint8_t[]> bytes(new uint8_t[length > 0 ? length : 1]);
	for (size_t i = 0; i < length; i++) {
		bytes[i] = data[i + 1];
	}
	const auto format = static_cast<image_format_t>(data[0] % 5);
	uint64_t width = 0;
	uint64_t height = 0;
	if (!ImageHeader::ReadSize(format, bytes.get(), length, width, height)) {
		return 0;
	}
	const uint64_t widest = format == loader::texture::IF_PNG ? UINT32_MAX :
		format == loader::texture::IF_BMP ? static_cast<uint64_t>(INT32_MAX) + 1 : 65536;
	Check(width <= widest && height <= widest);
	if (ImageHeader::IsAllowed(width, height)) {
		Check(width * height <= ImageHeader::MAX_PIXELS);
	}
	return 0;
}
