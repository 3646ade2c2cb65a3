/*
 * Get asks the loader at its first call; success is remembered by the pointer and failure by
 * m_is_load_tried, so later calls return the stored result.
 */
#include "types/texture/LazyTexture.h"

#include "loader/texture/TextureLoader.h"

namespace types {
namespace texture {

LazyTexture::LazyTexture(loader::texture::TextureLoader* loader, const std::string& filename, uint32_t flags)
	: m_loader(loader)
	, m_filename(filename)
	, m_flags(flags) {}

Texture* LazyTexture::Get() {
	if (m_texture || m_is_load_tried) {
		return m_texture;
	}
	m_texture = m_loader->TryGetTextureByName(m_filename, m_flags);
	if (!m_texture) {
		m_is_load_tried = true;
	}
	return m_texture;
}

}  // namespace texture
}  // namespace types
