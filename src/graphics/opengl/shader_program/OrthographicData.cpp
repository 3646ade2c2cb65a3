/*
 * Builds the program that writes a vertex's integer value to the pixels of its triangle, and maps
 * its 16-byte vertices to attributes. Unlike the colour program it has no flags: each position
 * goes through the world and instance matrices.
 */
#include "graphics/opengl/shader_program/OrthographicData.h"

#include <GL/glew.h>

namespace graphics {
namespace opengl {
namespace shader_program {

OrthographicData::OrthographicData()
	: ShaderProgram(PT_ORTHOGRAPHIC_DATA) {}

void OrthographicData::AddShaders() {
	AddShader(
		GL_VERTEX_SHADER,
		Source(
			"in vec3 aCoord; "
			"in uint aData; "
			"uniform mat4 uWorld; "
			"uniform mat4 uInstances[" +
			std::to_string(MAX_INSTANCES) +
			"]; "
			"flat out uint data; "
			"void main(void) { "
			"gl_Position = uWorld * uInstances[ gl_InstanceID ] * vec4( aCoord, 1.0 ); "
			"data = aData; "
			"}"));

	// GLSL requires integer inputs of this stage to be flat; a blended value would be meaningless
	// anyway.
	AddShader(
		GL_FRAGMENT_SHADER,
		Source(
			"flat in uint data; "
			"out uint FragColor; "
			"void main(void) { "
			"FragColor = data; "
			"}"));
}

void OrthographicData::GetLocations() {
	attributes.aCoord = GetAttribLocation("aCoord");
	attributes.aData = GetAttribLocation("aData");
	uniforms.uWorld = GetUniformLocation("uWorld");
	uniforms.uInstances = GetUniformLocation("uInstances");
}

void OrthographicData::EnableAttributes() const {
	EnableFloatAttribute(attributes.aCoord, 3, STRIDE, 0);
	// Bound as an integer attribute, because conversion to float would lose the low bits of values
	// above 2^24.
	EnableUIntAttribute(attributes.aData, 1, STRIDE, 12);
}

void OrthographicData::DisableAttributes() const {
	DisableAttribute(attributes.aCoord);
	DisableAttribute(attributes.aData);
}

}  // namespace shader_program
}  // namespace opengl
}  // namespace graphics
