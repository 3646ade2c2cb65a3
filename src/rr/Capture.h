#pragma once

#include <cstdint>

#include "rr/RR.h"

namespace scene {
class Camera;
}
namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace rr {

// Asks for a picture of the mesh seen through another camera, drawn into a
// texture of the given size.
class Capture : public RR {
	TORVIN_CLASS(RR, "Capture")

public:
	// Takes ownership of the camera.
	Capture(scene::Camera* camera, uint64_t width, uint64_t height);
	// Deletes the camera and a texture that was never taken.
	~Capture() override;

	scene::Camera* GetCamera() const { return m_camera; }
	uint64_t GetWidth() const { return m_width; }
	uint64_t GetHeight() const { return m_height; }

	// Called by the renderer, which then marks the request processed. The
	// request owns the texture until it is taken; one stored before is deleted.
	void SetTexture(types::texture::Texture* texture);
	types::texture::Texture* GetTexture() const { return m_texture; }
	// Hands the texture to the caller, who owns it from then on.
	types::texture::Texture* TakeTexture();

private:
	scene::Camera* const m_camera;
	const uint64_t m_width;
	const uint64_t m_height;
	types::texture::Texture* m_texture = nullptr;
};

}  // namespace rr
