/*
 * Builds a GLSL program from the sources a subclass supplies, and switches it and its vertex
 * attributes on and off. Start creates the program object, lets AddShaders attach compiled shaders
 * to it, links, and then asks for the locations. Enable and Disable work on the result until Stop
 * deletes it. A compile or link error goes through Fail, whose exception makes Start release what
 * it had built and rethrow.
 */
#include "graphics/opengl/shader_program/ShaderProgram.h"

#include <GL/glew.h>

#include <stdexcept>

namespace graphics {
namespace opengl {
namespace shader_program {

namespace {

std::string ShaderInfoLog(const GLuint shader) {
	GLint length = 0;
	glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
	if (length <= 0) {
		return "";
	}
	// The length GL reports counts the terminating zero, so "abc" gives 4; cutting at the first
	// zero leaves 3 characters.
	std::string log(static_cast<size_t>(length), '\0');
	glGetShaderInfoLog(shader, length, nullptr, log.data());
	log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
	return log;
}

std::string ProgramInfoLog(const GLuint program) {
	GLint length = 0;
	glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
	if (length <= 0) {
		return "";
	}
	std::string log(static_cast<size_t>(length), '\0');
	glGetProgramInfoLog(program, length, nullptr, log.data());
	log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
	return log;
}

const char* ShaderTypeName(const uint32_t type) {
	switch (type) {
		case GL_VERTEX_SHADER: return "vertex";
		case GL_FRAGMENT_SHADER: return "fragment";
		default: return "unknown";
	}
}

}  // namespace

ShaderProgram::ShaderProgram(const program_type_t type)
	: m_type(type) {}

ShaderProgram::~ShaderProgram() = default;

void ShaderProgram::Start() {
	Log("Adding shaders");
	m_gl_shader_program = glCreateProgram();
	try {
		AddShaders();

		GLint status = GL_FALSE;
		glLinkProgram(m_gl_shader_program);
		glGetProgramiv(m_gl_shader_program, GL_LINK_STATUS, &status);
		if (status != GL_TRUE) {
			Fail("does not link", ProgramInfoLog(m_gl_shader_program));
		}
		// Validation depends on the GL state of the moment, so a failure is
		// only worth a note.
		glValidateProgram(m_gl_shader_program);
		glGetProgramiv(m_gl_shader_program, GL_VALIDATE_STATUS, &status);
		if (status != GL_TRUE) {
			Log("Validation of " + GetClassName() + " failed: " + ProgramInfoLog(m_gl_shader_program));
		}
	}
	catch (...) {
		// Detaching needs the program to exist still, so the shaders go first. Zeroing the name
		// afterwards lets a later Stop skip the deletion.
		DeleteShaders();
		glDeleteProgram(m_gl_shader_program);
		m_gl_shader_program = 0;
		throw;
	}
	// The linked program keeps what it needs.
	DeleteShaders();

	glUseProgram(m_gl_shader_program);
	GetLocations();
	glUseProgram(0);
	m_enabled = false;
}

void ShaderProgram::Stop() {
	Log("Removing shaders");
	if (m_gl_shader_program) {
		glDeleteProgram(m_gl_shader_program);
		m_gl_shader_program = 0;
	}
	m_enabled = false;
}

void ShaderProgram::Enable() {
	if (!m_enabled) {
		// The attribute pointers take the vertex buffer bound at this moment, so the caller binds
		// it beforehand; a repeated Enable does not point them at another buffer.
		EnableAttributes();
		glUseProgram(m_gl_shader_program);
		m_enabled = true;
	}
}

void ShaderProgram::Disable() {
	if (m_enabled) {
		glUseProgram(0);
		DisableAttributes();
		m_enabled = false;
	}
}

void ShaderProgram::AddShader(const uint32_t type, const std::string& source) {
	const GLuint shader = glCreateShader(type);
	const GLchar* text = source.c_str();
	const GLint length = static_cast<GLint>(source.size());
	glShaderSource(shader, 1, &text, &length);
	glCompileShader(shader);
	GLint status = GL_FALSE;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
	if (status != GL_TRUE) {
		const std::string info_log = ShaderInfoLog(shader);
		// The shader is not in m_shaders yet, so DeleteShaders would miss it; its log has to be
		// read before it goes.
		glDeleteShader(shader);
		Fail(std::string("has a ") + ShaderTypeName(type) + " shader that does not compile", info_log);
	}
	glAttachShader(m_gl_shader_program, shader);
	m_shaders.push_back(shader);
}

int32_t ShaderProgram::GetUniformLocation(const std::string& name) const {
	return glGetUniformLocation(m_gl_shader_program, name.c_str());
}

int32_t ShaderProgram::GetAttribLocation(const std::string& name) const {
	return glGetAttribLocation(m_gl_shader_program, name.c_str());
}

std::string ShaderProgram::Source(const std::string& text) {
	// The newline ends the #version directive; without it the rest of the source would belong to
	// that line.
	return "#version 330 \n" + text;
}

std::string ShaderProgram::HasFlag(const std::string& variable, const uint32_t flag) {
	const std::string n = std::to_string(flag);
	// Comparing with the flag, not with zero, demands all its bits: for flag 6, a value of 4 gives
	// 4 & 6 = 4, which is not 6, so false. A flag of 0 is true for any value.
	return "( ( " + variable + " & uint( " + n + " ) ) == uint( " + n + " ) )";
}

std::string ShaderProgram::Unroll(const std::string& variable, const int from, const int to, const std::string& body) {
	std::string result;
	for (int i = from; i <= to; i++) {
		// The braces give each copy its own scope, so the same name can be declared again. From 0
		// to 1 yields two blocks; a `from` above `to` yields an empty string.
		result += " { int " + variable + " = " + std::to_string(i) + "; " + body + " } ";
	}
	return result;
}

void ShaderProgram::EnableFloatAttribute(
	const int32_t location, const int32_t components, const int32_t stride, const size_t offset) {
	if (location < 0) {
		return;
	}
	glEnableVertexAttribArray(location);
	glVertexAttribPointer(
		location, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
}

void ShaderProgram::EnableUIntAttribute(
	const int32_t location, const int32_t components, const int32_t stride, const size_t offset) {
	if (location < 0) {
		return;
	}
	glEnableVertexAttribArray(location);
	glVertexAttribIPointer(location, components, GL_UNSIGNED_INT, stride, reinterpret_cast<const void*>(offset));
}

void ShaderProgram::DisableAttribute(const int32_t location) {
	if (location >= 0) {
		glDisableVertexAttribArray(location);
	}
}

void ShaderProgram::DeleteShaders() {
	for (const GLuint shader : m_shaders) {
		// GL frees a deleted shader only once no program has it attached, hence the detach first.
		glDetachShader(m_gl_shader_program, shader);
		glDeleteShader(shader);
	}
	m_shaders.clear();
}

void ShaderProgram::Fail(const std::string& what, const std::string& info_log) {
	const std::string text = "Shader program " + GetClassName() + " " + what;
	Log(text + ":\n" + info_log);
	throw std::runtime_error(text);
}

}  // namespace shader_program
}  // namespace opengl
}  // namespace graphics
