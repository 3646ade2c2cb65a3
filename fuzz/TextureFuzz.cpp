// Textures arrive inside map files and from peers: reading one must either
// refuse with a runtime error, leaving the pixels as they were, or give a
// texture that writes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "types/Buffer.h"
#include "types/texture/Texture.h"

namespace {

using types::texture::Texture;

// A texture of the size the input names, when it is a plausible one, so that
// reading gets past the size checks.
std::unique_ptr<Texture> MakeTexture(const std::string& bytes) {
	int64_t width = 4;
	int64_t height = 4;
	try {
		types::Buffer peek(bytes);
		peek.ReadString();
		width = peek.ReadInt();
		height = peek.ReadInt();
	} catch (const std::runtime_error&) {
	}
	if (width < 0 || width > 256 || height < 0 || height > 256) {
		width = height = 4;
	}
	return std::make_unique<Texture>(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	std::unique_ptr<Texture> texture = MakeTexture(bytes);
	const uint64_t bitmap_size = texture->GetBitmapSize();
	if (!texture->IsEmpty()) {
		texture->SetPixel(0, 0, 0x5a5a5a5au);
	}
	types::Buffer buffer(bytes);
	try {
		texture->Unserialize(buffer);
	} catch (const std::runtime_error&) {
		if (texture->GetBitmapSize() != bitmap_size || (!texture->IsEmpty() && texture->GetPixel(0, 0) != 0x5a5a5a5au)) {
			std::abort();
		}
		return 0;
	}
	if (texture->GetBitmapSize() != texture->GetWidth() * texture->GetHeight() * 4) {
		std::abort();
	}
	const std::string written = texture->Serialize().ToString();
	std::unique_ptr<Texture> again = MakeTexture(written);
	types::Buffer reread(written);
	again->Unserialize(reread);
	if (again->Serialize().ToString() != written) {
		std::abort();
	}
	return 0;
}
