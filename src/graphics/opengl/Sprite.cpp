/*
 * Holds a sprite's rectangle in a vertex and an index buffer and draws it once or once per
 * instance. LoadMesh uploads a freshly generated mesh and remembers the dimensions and texture
 * coordinates it was made from, which MeshChanged then compares with the actor. TextureChanged
 * does likewise with the texture pointer, but records the new value itself. DrawImpl reads flags
 * and position from the actor at draw time, so a change to those needs no upload.
 */
#include "graphics/opengl/Sprite.h"

#include <GL/glew.h>

#include <stdexcept>
#include <string>

#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/shader_program/Orthographic.h"
#include "scene/Camera.h"
#include "scene/actor/Instanced.h"
#include "types/mesh/Render.h"

namespace graphics {
namespace opengl {

namespace {

bool Differs(const types::Vec2<float>& a, const types::Vec2<float>& b) {
	// Written so that a NaN counts as a difference.
	return !(a.x == b.x && a.y == b.y);
}

}  // namespace

Sprite::Sprite(OpenGL* opengl, scene::actor::Actor* actor)
	: Actor(AT_SPRITE, opengl, actor) {
	glGenBuffers(1, &m_vertex_buffer);
	glGenBuffers(1, &m_index_buffer);
}

Sprite::~Sprite() {
	glDeleteBuffers(1, &m_index_buffer);
	glDeleteBuffers(1, &m_vertex_buffer);
}

// An instanced actor wraps a sprite that supplies dimensions, texture, flags and position, while
// the type and the matrices still come from m_actor itself.
scene::actor::Sprite* Sprite::GetSpriteActor() const {
	switch (m_actor->GetType()) {
		case scene::actor::Actor::TYPE_SPRITE:
			return static_cast<scene::actor::Sprite*>(m_actor);
		case scene::actor::Actor::TYPE_INSTANCED_SPRITE:
			return static_cast<scene::actor::Instanced*>(m_actor)->GetSpriteActor();
		default:
			throw std::runtime_error("unknown actor type " + std::to_string(m_actor->GetType()));
	}
}

void Sprite::LoadMesh() {
	auto* sprite = GetSpriteActor();
	// MeshChanged does not update these copies, so it goes on reporting a change until this method
	// has run.
	m_dimensions = sprite->GetDimensions();
	m_tex_coords = sprite->GetTexCoords();
	const auto* mesh = sprite->GenerateMesh();
	m_opengl->WithBindBuffers(m_vertex_buffer, m_index_buffer, [mesh]() {
		glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->GetVertexDataSize()), mesh->GetVertexData(),
			GL_STATIC_DRAW);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->GetIndexDataSize()), mesh->GetIndexData(),
			GL_STATIC_DRAW);
	});
	m_index_count = mesh->GetIndexCount();
	// glBufferData has copied the data by the time it returns, so the mesh can go once its index
	// count has been read.
	delete mesh;
}

void Sprite::LoadTexture() {
	auto* texture = GetSpriteActor()->GetTexture();
	if (texture) {
		m_opengl->LoadTexture(texture, true);
	}
}

bool Sprite::MeshChanged() {
	const auto* sprite = GetSpriteActor();
	const auto& tex_coords = sprite->GetTexCoords();
	return Differs(sprite->GetDimensions(), m_dimensions) || Differs(tex_coords.first, m_tex_coords.first) ||
		Differs(tex_coords.second, m_tex_coords.second);
}

// Records the new pointer at once, so a change is reported by one call. Going from a texture to
// null gives true, then false, and LoadTexture then has nothing to upload.
bool Sprite::TextureChanged() {
	auto* texture = GetSpriteActor()->GetTexture();
	if (texture == m_texture) {
		return false;
	}
	m_texture = texture;
	return true;
}

void Sprite::DrawImpl(shader_program::ShaderProgram* program, scene::Camera* camera) {
	auto* sprite = GetSpriteActor();
	// Attribute pointers refer to the array buffer bound at the moment they are set, so the
	// buffers are bound before the program is entered.
	m_opengl->WithBindBuffers(m_vertex_buffer, m_index_buffer, [&]() {
		m_opengl->WithShaderProgram(program, [&]() {
			m_opengl->WithTexture(sprite->GetTexture(), [&]() {
				const auto type = program->GetType();
				if (type == shader_program::ShaderProgram::PT_ORTHOGRAPHIC_DATA) {
					return;
				}
				if (type != shader_program::ShaderProgram::PT_ORTHOGRAPHIC) {
					throw std::runtime_error(
						"shader program type " + std::to_string(type) + " not implemented");
				}
				const auto& uniforms = static_cast<shader_program::Orthographic*>(program)->uniforms;
				const auto flags = sprite->GetRenderFlags();
				glUniform1ui(uniforms.uFlags, flags);
				if (flags & scene::actor::Actor::RF_USE_POSITION) {
					const auto position = sprite->ApplyRenderOffset(sprite->GetPosition());
					glUniform2f(uniforms.uPosition, position.x, position.y);
				}
				if (!(flags & scene::actor::Actor::RF_IGNORE_LIGHTING)) {
					UploadLights(uniforms.uLightPos, uniforms.uLightColor, shader_program::Orthographic::LIGHTS);
				}
				const bool depth_off = !(flags & scene::actor::Actor::RF_USE_DEPTH);
				if (depth_off) {
					glDisable(GL_DEPTH_TEST);
				}
				// The depth test is global GL state: without the catch, a throw from an upload or
				// a draw would leave it off for whatever is drawn next.
				try {
					// Without a camera there is nothing to view the sprite through.
					if (camera) {
						UploadMatrix(uniforms.uWorld, camera->GetMatrix());
						switch (m_actor->GetType()) {
							case scene::actor::Actor::TYPE_SPRITE:
								DrawOnce(uniforms.uInstances, m_actor->GetMatrix(), m_index_count);
								break;
							case scene::actor::Actor::TYPE_INSTANCED_SPRITE:
								// MAX_INSTANCES is the length of the shader's uInstances array,
								// which gl_InstanceID indexes, so one draw must not use more
								// matrices than that.
								DrawInstanced(uniforms.uInstances,
									static_cast<scene::actor::Instanced*>(m_actor)->GetInstanceMatrices(),
									shader_program::Orthographic::MAX_INSTANCES, m_index_count);
								break;
							default:
								throw std::runtime_error("unknown actor type " + std::to_string(m_actor->GetType()));
						}
					}
				}
				catch (...) {
					if (depth_off) {
						glEnable(GL_DEPTH_TEST);
					}
					throw;
				}
				if (depth_off) {
					glEnable(GL_DEPTH_TEST);
				}
			});
		});
	});
}

}  // namespace opengl
}  // namespace graphics
