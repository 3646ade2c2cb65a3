#include "loader/texture/SDL2.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "loader/texture/ImageDecoder.h"
#include "platform/FileSystem.h"
#include "types/texture/Texture.h"
#include "util/FS.h"

namespace loader {
namespace texture {

namespace {

// The name of a region texture: the path, then the corners, the region
// flags and the factor as "%f" writes it, each after a ':'.
void BuildRegionName(std::string& key, const std::string& path, uint64_t x1, uint64_t y1, uint64_t x2,
	uint64_t y2, uint8_t region_flags, float factor) {
	// Four 20-digit numbers, three digits of flags and the widest float
	// (39 digits, a sign and six decimals) fit with room to spare.
	char numbers[192];
	const int length = std::snprintf(numbers, sizeof(numbers), ":%" PRIu64 ":%" PRIu64 ":%" PRIu64 ":%" PRIu64 ":%u:%f",
		x1, y1, x2, y2, static_cast<unsigned>(region_flags), static_cast<double>(factor));
	key.assign(path);
	key.append(numbers, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof(numbers)) - 1)));
}

}  // namespace

SDL2::~SDL2() {
	for (const auto& it : m_loaded_textures) {
		delete it.second;
	}
	for (const auto& it : m_region_textures) {
		delete it.second;
	}
}

types::texture::Texture* SDL2::LoadTextureImpl(const std::string& path, uint32_t flags) {
	m_image_key.assign(path);
	m_image_key += '\0';
	AppendParameters(m_image_key);
	const auto it = m_loaded_textures.find(m_image_key);
	if (it != m_loaded_textures.end()) {
		return it->second;
	}

	Log("Loading texture \"" + path + "\"");
	const std::vector<uint8_t> bytes = util::FS::ReadBinaryFile(path, platform::PATH_SEPARATOR);
	std::unique_ptr<types::texture::Texture> texture = ImageDecoder::Decode(bytes.data(), bytes.size(), path, flags);

	ApplyTransparentColors(texture.get());
	ApplyHalfTransparency(texture.get());

	types::texture::Texture* result = texture.release();
	m_loaded_textures.emplace(m_image_key, result);
	return result;
}

const types::texture::Texture* SDL2::PeekTextureImpl(
	const std::string& path, std::unique_ptr<types::texture::Texture>& made) {
	m_image_key.assign(path);
	m_image_key += '\0';
	AppendParameters(m_image_key);
	if (m_loaded_textures.count(m_image_key)) {
		return m_loaded_textures.at(m_image_key);
	}
	// Loaded as every image is, then taken out of the cache again.
	made.reset(LoadTextureImpl(path, 0));
	m_loaded_textures.erase(m_image_key);
	return made.get();
}

types::texture::Texture* SDL2::LoadTextureRegionImpl(const std::string& path, uint64_t x1, uint64_t y1, uint64_t x2,
	uint64_t y2, region_flag_t region_flags, float factor, uint32_t flags) {
	BuildRegionName(m_region_key, path, x1, y1, x2, y2, region_flags, factor);
	const size_t name_length = m_region_key.size();
	m_region_key += '\0';
	AppendParameters(m_region_key);
	const auto it = m_region_textures.find(m_region_key);
	if (it != m_region_textures.end()) {
		return it->second;
	}

	const types::texture::Texture* image = LoadTextureImpl(path, flags);
	const std::string name = m_region_key.substr(0, name_length);
	if (x2 < x1 || y2 < y1 || x2 >= image->GetWidth() || y2 >= image->GetHeight()) {
		throw std::runtime_error("texture region " + name + " is not inside the image (" +
			std::to_string(image->GetWidth()) + "x" + std::to_string(image->GetHeight()) + ")");
	}

	auto texture = std::make_unique<types::texture::Texture>(name, x2 - x1 + 1, y2 - y1 + 1, 0);
	texture->AddFrom(image, types::texture::AM_DEFAULT, x1, y1, x2, y2, 0, 0, 0, 1.0f, nullptr, nullptr);
	if (region_flags & RF_ROTATE) {
		texture->Rotate();
	}
	if (region_flags & RF_FLIPV) {
		texture->FlipV();
	}
	if (region_flags & RF_ALPHA) {
		texture->SetAlpha(factor);
	}
	if (region_flags & RF_CONTRAST) {
		texture->SetContrast(factor);
	}
	if (region_flags & RF_MARK) {
		texture->SetRegionMark(true);
	}
	// After the flags, so a pixel whose alpha the factor changed no longer
	// matches its key colour.
	ApplyTransparentColors(texture.get());

	types::texture::Texture* result = texture.release();
	m_region_textures.emplace(m_region_key, result);
	return result;
}

}  // namespace texture
}  // namespace loader
