#pragma once

#include <cstdint>

#include "graphics/opengl/shader_program/Orthographic.h"
#include "graphics/opengl/shader_program/ShaderProgram.h"

namespace graphics {
namespace opengl {
namespace shader_program {

// Draws a render cache's picture: raw coordinates, the texture times the
// vertex tint, no light. It computes what the orthographic program computes
// for those flags, without the switches that a software renderer would still
// pay for on every pixel of a window-sized picture.
class Picture : public ShaderProgram {
	TORVIN_CLASS(ShaderProgram, "Picture")

public:
	// It reads vertices written for the orthographic program.
	static constexpr int32_t STRIDE = Orthographic::STRIDE;

	Picture();

	struct {
		int32_t uTexture;
	} uniforms = {};
	struct {
		int32_t aCoord;
		int32_t aTexCoord;
		int32_t aTintColor;
	} attributes = {};

protected:
	void AddShaders() override;
	void GetLocations() override;
	void EnableAttributes() const override;
	void DisableAttributes() const override;
};

}  // namespace shader_program
}  // namespace opengl
}  // namespace graphics
