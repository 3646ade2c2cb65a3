/*
 * Builds the shader pair for textured, tinted and lit drawing and maps its 48-byte vertices to
 * attributes. The vertex stage places a vertex through the matrices or takes it as it is; the
 * fragment stage applies area limits, tint and lighting. Both stages branch on uFlags, so the
 * caller must upload the flags and the uniforms that the chosen branches read.
 */
#include "graphics/opengl/shader_program/Orthographic.h"

#include <GL/glew.h>

#include "scene/actor/Actor.h"

namespace graphics {
namespace opengl {
namespace shader_program {

namespace {

typedef scene::actor::Actor A;

}  // namespace

Orthographic::Orthographic()
	: ShaderProgram(PT_ORTHOGRAPHIC) {}

void Orthographic::AddShaders() {
	// The array lengths in the shader source come from the same constants that callers use when
	// uploading, so the two cannot drift apart.
	const std::string instances = std::to_string(MAX_INSTANCES);
	const std::string lights = std::to_string(LIGHTS);
	const std::string lights_f = lights + ".0";

	// With RF_IGNORE_CAMERA the coordinates are used as clip coordinates directly, which suits
	// quads already laid out in device units. uPosition is added after the matrices, so it shifts
	// on screen, not in the world. The normal is passed on untransformed, so lights are relative
	// to the mesh's own axes.
	AddShader(
		GL_VERTEX_SHADER,
		Source(
			"in vec3 aCoord; "
			"in vec2 aTexCoord; "
			"in vec4 aTintColor; "
			"in vec3 aNormal; "
			"uniform vec2 uPosition; "
			"uniform mat4 uWorld; "
			"uniform mat4 uInstances[" +
			instances +
			"]; "
			"uniform uint uFlags; "
			"out vec2 texpos; "
			"out vec4 tintcolor; "
			"out vec3 fragpos; "
			"out vec3 normal; "
			"void main(void) { "
			"vec4 position; "
			"if " +
			HasFlag("uFlags", A::RF_IGNORE_CAMERA) +
			" { "
			"position = vec4( aCoord, 1.0 ); "
			"} else { "
			"position = uWorld * uInstances[ gl_InstanceID ] * vec4( aCoord, 1.0 ); "
			"} "
			"if " +
			HasFlag("uFlags", A::RF_USE_POSITION) +
			" { "
			"position += vec4( uPosition.x, uPosition.y, 0.0, 0.0 ); "
			"} "
			"gl_Position = position; "
			"texpos = aTexCoord; "
			"tintcolor = aTintColor; "
			"fragpos = position.xyz; "
			"normal = aNormal; "
			"}"));

	// In the area limits min.y is the upper bound: min.y 0.5 and max.y -0.5 keep what lies
	// between. A light's alpha splits its colour between diffuse (alpha) and ambient (the rest),
	// and uLightPos acts as a direction. Two white lights of alpha 0.4 give ambient 0.6 and, faced
	// directly, diffuse 0.4, together 1.0. The last step raises contrast: 1.0 stays 1.0, 0.5
	// becomes 0.45 and 0.05 is clamped to 0.
	AddShader(
		GL_FRAGMENT_SHADER,
		Source(
			"in vec2 texpos; "
			"in vec4 tintcolor; "
			"in vec3 fragpos; "
			"in vec3 normal; "
			"uniform sampler2D uTexture; "
			"uniform vec3 uLightPos[" +
			lights +
			"]; "
			"uniform vec4 uLightColor[" +
			lights +
			"]; "
			"uniform uint uFlags; "
			"uniform vec4 uTintColor; "
			"uniform vec3 uAreaLimitsMin; "
			"uniform vec3 uAreaLimitsMax; "
			"out vec4 FragColor; "
			"void main(void) { "
			"if ( " +
			HasFlag("uFlags", A::RF_USE_AREA_LIMITS) +
			" && ( "
			"fragpos.x < uAreaLimitsMin.x || fragpos.x > uAreaLimitsMax.x || "
			"fragpos.y > uAreaLimitsMin.y || fragpos.y < uAreaLimitsMax.y "
			") ) { "
			"FragColor = vec4( 0.0, 0.0, 0.0, 0.0 ); "
			"return; "
			"} "
			"vec3 ambient = vec3( 0.0, 0.0, 0.0 ); "
			"vec3 diffuse = vec3( 0.0, 0.0, 0.0 ); " +
			Unroll(
				"i", 0, static_cast<int>(LIGHTS) - 1,
				"ambient += uLightColor[ i ].rgb * ( 1.0 - uLightColor[ i ].a ); "
				"vec3 lightdir = normalize( uLightPos[ i ] ); "
				"float diff = max( dot( normal, lightdir ), 0.0 ); "
				"diffuse += diff * uLightColor[ i ].rgb * uLightColor[ i ].a;") +
			"ambient /= " + lights_f +
			"; "
			"diffuse /= " +
			lights_f +
			"; "
			"vec4 tex = texture( uTexture, texpos ); "
			"vec3 color = tex.rgb * tintcolor.rgb; "
			"float alpha = tintcolor.a * tex.a; "
			"if " +
			HasFlag("uFlags", A::RF_USE_TINT) +
			" { "
			"color *= uTintColor.rgb; "
			"alpha *= uTintColor.a; "
			"} "
			"if ( !" +
			HasFlag("uFlags", A::RF_IGNORE_LIGHTING) +
			" ) { "
			"color *= ( ambient + diffuse ); "
			"color = clamp( color * 1.1 - vec3( 0.1, 0.1, 0.1 ), 0.0, 1.0 ); "
			"} "
			"FragColor = vec4( color, alpha ); "
			"}"));
}

// Locations exist only in a linked program, so this must run after linking. For an array such as
// uInstances the location is that of its first element.
void Orthographic::GetLocations() {
	attributes.aTexCoord = GetAttribLocation("aTexCoord");
	attributes.aCoord = GetAttribLocation("aCoord");
	attributes.aTintColor = GetAttribLocation("aTintColor");
	attributes.aNormal = GetAttribLocation("aNormal");
	uniforms.uPosition = GetUniformLocation("uPosition");
	uniforms.uTexture = GetUniformLocation("uTexture");
	uniforms.uLightPos = GetUniformLocation("uLightPos");
	uniforms.uLightColor = GetUniformLocation("uLightColor");
	uniforms.uWorld = GetUniformLocation("uWorld");
	uniforms.uInstances = GetUniformLocation("uInstances");
	uniforms.uFlags = GetUniformLocation("uFlags");
	uniforms.uTintColor = GetUniformLocation("uTintColor");
	uniforms.uAreaLimitsMin = GetUniformLocation("uAreaLimitsMin");
	uniforms.uAreaLimitsMax = GetUniformLocation("uAreaLimitsMax");
}

// Byte offsets follow from 4-byte floats: 3 for the coordinate end at 12, 2 more at 20, 4 more at
// 36, and the 3 of the normal at 48, the stride. A change here must also be made wherever vertices
// are written.
void Orthographic::EnableAttributes() const {
	EnableFloatAttribute(attributes.aCoord, 3, STRIDE, 0);
	EnableFloatAttribute(attributes.aTexCoord, 2, STRIDE, 12);
	EnableFloatAttribute(attributes.aTintColor, 4, STRIDE, 20);
	EnableFloatAttribute(attributes.aNormal, 3, STRIDE, 36);
}

void Orthographic::DisableAttributes() const {
	DisableAttribute(attributes.aCoord);
	DisableAttribute(attributes.aTexCoord);
	DisableAttribute(attributes.aTintColor);
	DisableAttribute(attributes.aNormal);
}

}  // namespace shader_program
}  // namespace opengl
}  // namespace graphics
