#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/opengl/shader_program/ShaderProgram.h"

namespace graphics {
namespace opengl {
namespace shader_program {

// Draws sprites, meshes, texts and cached pictures: a texture times the
// vertex tint, lit by two lights, with the per-draw switches of the actor's
// render flags.
class Orthographic : public ShaderProgram {
	TORVIN_CLASS(ShaderProgram, "Orthographic")

public:
	// Instance matrices per instanced draw.
	static constexpr size_t MAX_INSTANCES = 224;
	static constexpr size_t LIGHTS = 2;
	// Vertex layout: coordinate, texture coordinate, tint, normal.
	static constexpr int32_t STRIDE = 48;

	Orthographic();

	struct {
		int32_t uPosition;
		int32_t uTexture;
		int32_t uWorld;
		int32_t uInstances;
		int32_t uLightPos;
		int32_t uLightColor;
		int32_t uFlags;
		int32_t uTintColor;
		int32_t uAreaLimitsMin;
		int32_t uAreaLimitsMax;
	} uniforms = {};
	struct {
		int32_t aCoord;
		int32_t aTexCoord;
		int32_t aTintColor;
		int32_t aNormal;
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
