#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/opengl/shader_program/ShaderProgram.h"

namespace graphics {
namespace opengl {
namespace shader_program {

// Writes the 32-bit data value of a data mesh into every pixel it covers, for
// a frame buffer with an unsigned-integer colour attachment (picking).
class OrthographicData : public ShaderProgram {
	TORVIN_CLASS(ShaderProgram, "OrthographicData")

public:
	static constexpr size_t MAX_INSTANCES = 224;
	// Vertex layout: coordinate, data value.
	static constexpr int32_t STRIDE = 16;

	OrthographicData();

	struct {
		int32_t uWorld;
		int32_t uInstances;
	} uniforms = {};
	struct {
		int32_t aCoord;
		int32_t aData;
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
