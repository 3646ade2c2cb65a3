#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Module.h"

namespace graphics {
namespace opengl {
namespace shader_program {

// A GLSL program that the graphics module builds at start-up and deletes at
// stop. Subclasses give its shaders, the locations they keep and the vertex
// attributes they feed; the GPU actors set the uniforms themselves.
class ShaderProgram : public common::Module {
	TORVIN_CLASS(common::Module, "ShaderProgram")

public:
	typedef int program_type_t;
	static constexpr program_type_t PT_ORTHOGRAPHIC = 0;
	static constexpr program_type_t PT_ORTHOGRAPHIC_DATA = 1;
	static constexpr program_type_t PT_PICTURE = 2;

	explicit ShaderProgram(program_type_t type);
	~ShaderProgram() override;

	// Compiles and links the program with the GL context current. A shader
	// that does not compile or a program that does not link is logged with
	// its info log and throws std::runtime_error naming the program, so
	// nothing is ever drawn with a broken program.
	void Start() override;
	void Stop() override;

	// Both are idempotent; the flag belongs to this object only, so callers
	// pair them (OpenGL::WithShaderProgram).
	void Enable();
	void Disable();

	program_type_t GetType() const { return m_type; }
	bool IsEnabled() const { return m_enabled; }
	// 0 until Start.
	uint32_t GetProgram() const { return m_gl_shader_program; }

protected:
	virtual void AddShaders() {}
	virtual void GetLocations() {}
	virtual void EnableAttributes() const {}
	virtual void DisableAttributes() const {}

	void AddShader(uint32_t type, const std::string& source);
	int32_t GetUniformLocation(const std::string& name) const;
	int32_t GetAttribLocation(const std::string& name) const;

	// Building blocks of the sources: every source starts with the version line,
	// the rest is one line.
	static std::string Source(const std::string& text);
	// True when every bit of flag is set in the variable.
	static std::string HasFlag(const std::string& variable, uint32_t flag);
	// The body once per index from `from` to `to` inclusive, each copy seeing
	// the index as a constant int.
	static std::string Unroll(const std::string& variable, int from, int to, const std::string& body);

	// Enables a float attribute and points it into the bound vertex buffer;
	// an attribute the compiler dropped (location -1) is skipped.
	static void EnableFloatAttribute(int32_t location, int32_t components, int32_t stride, size_t offset);
	static void EnableUIntAttribute(int32_t location, int32_t components, int32_t stride, size_t offset);
	static void DisableAttribute(int32_t location);

private:
	const program_type_t m_type;
	bool m_enabled = false;
	uint32_t m_gl_shader_program = 0;
	std::vector<uint32_t> m_shaders;

	void DeleteShaders();
	void Fail(const std::string& what, const std::string& info_log);
};

}  // namespace shader_program
}  // namespace opengl
}  // namespace graphics
