/*
 * Stores the camera and picture of one capture request, and passes ownership of the picture to
 * whoever takes it.
 */
#include "rr/Capture.h"

#include "scene/Camera.h"
#include "types/texture/Texture.h"

namespace rr {

Capture::Capture(scene::Camera* camera, uint64_t width, uint64_t height)
	: RR(RR_CAPTURE)
	, m_camera(camera)
	, m_width(width)
	, m_height(height) {}

Capture::~Capture() {
	delete m_texture;
	delete m_camera;
}

void Capture::SetTexture(types::texture::Texture* texture) {
	// Storing the same texture again must not delete it.
	if (texture != m_texture) {
		delete m_texture;
		m_texture = texture;
	}
}

types::texture::Texture* Capture::TakeTexture() {
	types::texture::Texture* texture = m_texture;
	m_texture = nullptr;
	return texture;
}

}  // namespace rr
