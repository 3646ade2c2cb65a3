/*
 * Feeds the base class the shader sources, locations and vertex layout of a textured, tinted
 * picture. ShaderProgram::Start calls AddShaders before it links and GetLocations after, because
 * locations exist only in a linked program; EnableAttributes and DisableAttributes then work from
 * the locations stored there.
 */
#include "graphics/opengl/shader_program/Picture.h"

#include <GL/glew.h>

namespace graphics {
namespace opengl {
namespace shader_program {

Picture::Picture()
	: ShaderProgram(PT_PICTURE) {}

void Picture::AddShaders() {
	// The orthographic program's arithmetic, step for step, so that both give
	// the same pixels.
	AddShader(
		GL_VERTEX_SHADER,
		Source(
			"in vec3 aCoord; "
			"in vec2 aTexCoord; "
			"in vec4 aTintColor; "
			"out vec2 texpos; "
			"out vec4 tintcolor; "
			"void main(void) { "
			"gl_Position = vec4( aCoord, 1.0 ); "
			"texpos = aTexCoord; "
			"tintcolor = aTintColor; "
			"}"));

	AddShader(
		GL_FRAGMENT_SHADER,
		Source(
			"in vec2 texpos; "
			"in vec4 tintcolor; "
			"uniform sampler2D uTexture; "
			"out vec4 FragColor; "
			"void main(void) { "
			"vec4 tex = texture( uTexture, texpos ); "
			"vec3 color = tex.rgb * tintcolor.rgb; "
			"float alpha = tintcolor.a * tex.a; "
			"FragColor = vec4( color, alpha ); "
			"}"));
}

void Picture::GetLocations() {
	attributes.aCoord = GetAttribLocation("aCoord");
	attributes.aTexCoord = GetAttribLocation("aTexCoord");
	attributes.aTintColor = GetAttribLocation("aTintColor");
	uniforms.uTexture = GetUniformLocation("uTexture");
}

void Picture::EnableAttributes() const {
	// Offsets are bytes into one vertex of 4-byte floats: three coordinates fill 0 to 11, two
	// texture coordinates 12 to 19, and the tint starts at 20. They must follow the vertex layout
	// that STRIDE measures.
	EnableFloatAttribute(attributes.aCoord, 3, STRIDE, 0);
	EnableFloatAttribute(attributes.aTexCoord, 2, STRIDE, 12);
	EnableFloatAttribute(attributes.aTintColor, 4, STRIDE, 20);
}

void Picture::DisableAttributes() const {
	DisableAttribute(attributes.aCoord);
	DisableAttribute(attributes.aTexCoord);
	DisableAttribute(attributes.aTintColor);
}

}  // namespace shader_program
}  // namespace opengl
}  // namespace graphics
