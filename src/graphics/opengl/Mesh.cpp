/*
 * Keeps GPU copies of an actor's mesh and draws them, both for the screen or a capture and into an
 * integer buffer that is read back for picking. The change checks compare remembered pointers and
 * update counts, the load methods refill the buffers, and drawing passes through DrawPasses, which
 * picks the target, to DrawInner, which sets uniforms and issues the draws. The picking objects
 * are made only when a request first needs them, and rebuilt after a resize or a data mesh change.
 * All of it needs a current GL context, and loading must come before drawing, as the index count
 * is taken there.
 */
#include "graphics/opengl/Mesh.h"

#include <GL/glew.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "graphics/opengl/BackgroundCache.h"
#include "graphics/opengl/FBO.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/shader_program/Orthographic.h"
#include "graphics/opengl/shader_program/OrthographicData.h"
#include "rr/Capture.h"
#include "rr/GetData.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "types/Matrix44.h"
#include "types/mesh/Data.h"
#include "types/mesh/Mesh.h"
#include "types/texture/Texture.h"

namespace graphics {
namespace opengl {

namespace {

// Fills whatever buffers are bound to the two targets, so it must run inside WithBindBuffers.
// glBufferData replaces the whole storage, which lets the same buffer names take a mesh of another
// size.
void Upload(const types::mesh::Mesh* mesh) {
	glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->GetVertexDataSize()), mesh->GetVertexData(),
		GL_STATIC_DRAW);
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->GetIndexDataSize()), mesh->GetIndexData(),
		GL_STATIC_DRAW);
}

// Counts up once per constructed Mesh and is never handed back, so a serial stays unique for the
// run, while heap addresses and GL names can be used again.
uint64_t g_next_serial = 1;

// Returns the exception instead of throwing it, so the throw stays visible at the caller and ends
// that branch there.
std::runtime_error UnknownProgram(const shader_program::ShaderProgram::program_type_t type) {
	return std::runtime_error("shader program type " + std::to_string(type) + " not implemented");
}

}  // namespace

// Only the names of the two main buffers are made here; LoadMesh gives them storage. The picking
// objects wait for PrepareDataMesh, so a mesh that is never picked costs no frame buffer or
// textures.
Mesh::Mesh(OpenGL* opengl, scene::actor::Actor* actor)
	: Actor(AT_MESH, opengl, actor)
	, m_serial(g_next_serial++) {
	glGenBuffers(1, &m_vertex_buffer);
	glGenBuffers(1, &m_index_buffer);
}

Mesh::~Mesh() {
	glDeleteBuffers(1, &m_index_buffer);
	glDeleteBuffers(1, &m_vertex_buffer);
	// The picking names are valid only once PrepareDataMesh has run to its end, which is what this
	// flag records.
	if (m_data_created) {
		// Deleting a texture detaches it only from the frame buffer bound at that moment, so the
		// picking frame buffer is bound while its attachments go.
		m_opengl->WithBindFramebuffer(GL_FRAMEBUFFER, m_data_framebuffer, [this]() {
			glDeleteTextures(1, &m_data_color_texture);
			glDeleteTextures(1, &m_data_depth_texture);
			glDeleteBuffers(1, &m_data_vertex_buffer);
			glDeleteBuffers(1, &m_data_index_buffer);
		});
		glDeleteFramebuffers(1, &m_data_framebuffer);
	}
}

// Mesh, textures, flags and tint come from the actor returned here, but transforms must be read
// from m_actor: for an instanced actor this is the inner mesh, which doesn't hold the instances'
// matrices.
scene::actor::Mesh* Mesh::GetMeshActor() const {
	switch (m_actor->GetType()) {
		case scene::actor::Actor::TYPE_MESH:
			return static_cast<scene::actor::Mesh*>(m_actor);
		case scene::actor::Actor::TYPE_INSTANCED_MESH:
			return static_cast<scene::actor::Instanced*>(m_actor)->GetMeshActor();
		default:
			throw std::runtime_error("unknown actor type " + std::to_string(m_actor->GetType()));
	}
}

void Mesh::LoadMesh() {
	// Counted even when there turns out to be nothing to upload, so a background picture kept from
	// before this call no longer matches its key.
	m_loads++;
	auto* mesh = GetMeshActor()->GetMesh();
	// What is loaded now counts as seen: the next update has nothing to load
	// again unless the mesh changes.
	m_mesh = mesh;
	m_mesh_counter = mesh ? mesh->GetUpdatedCount() : 0;
	// A mesh actor may get its mesh later; until then it draws nothing.
	m_index_count = mesh ? mesh->GetIndexCount() : 0;
	// Asked before the boxes are built and the buffers filled, so a mesh that is refused by an
	// exception doesn't reach the GPU.
	GetMeshActor()->CheckLoadable();
	// Reads the indices and coordinates from the mesh itself, so it has to come before
	// ReleaseData. A null mesh clears the boxes, leaving none from the mesh before it.
	m_chunks.Build(mesh);
	if (!mesh) {
		return;
	}
	m_opengl->WithBindBuffers(m_vertex_buffer, m_index_buffer, [mesh]() {
		Upload(mesh);
	});
	mesh->ReleaseData();
}

void Mesh::LoadTexture() {
	m_loads++;
	auto* texture = GetMeshActor()->GetTexture();
	if (texture) {
		// The second argument asks for linear filtering. OpenGL::LoadTexture decides by itself
		// whether all pixels, some areas or nothing must go up.
		m_opengl->LoadTexture(texture, true);
	}
}

// Reports a change once: the new pointer and count are stored as it is found, so the caller must
// load after a true result. Both are compared because another mesh may happen to have the same
// count.
bool Mesh::MeshChanged() {
	const auto* actor = GetMeshActor();
	const auto* mesh = actor->GetMesh();
	const uint64_t counter = mesh ? mesh->GetUpdatedCount() : 0;
	if (mesh != m_mesh || counter != m_mesh_counter) {
		m_mesh = mesh;
		m_mesh_counter = counter;
		// Returns before the data mesh is looked at. A data mesh that changed at the same time is
		// noticed by a later call, once the drawn mesh compares equal.
		return true;
	}
	// A new data mesh is loaded by the next data pass; the mesh drawn stays.
	const auto* data_mesh = actor->GetDataMesh();
	if (data_mesh) {
		const uint64_t data_counter = data_mesh->GetUpdatedCount();
		if (data_mesh != m_data_mesh || data_counter != m_data_mesh_counter) {
			m_data_mesh = data_mesh;
			m_data_mesh_counter = data_counter;
			// Doesn't make the result true, since LoadMesh has no part in the data mesh;
			// PrepareDataMesh sees the flag at the next picking pass.
			m_data_loaded = false;
		}
	}
	return false;
}

// Works like MeshChanged for the texture. The same pointer with a new count means changed pixels;
// another pointer, also to or from null, is a change whatever the counts say.
bool Mesh::TextureChanged() {
	auto* texture = GetMeshActor()->GetTexture();
	if (texture == m_texture) {
		if (!texture) {
			return false;
		}
		const auto counter = texture->GetUpdatedCount();
		if (counter == m_texture_counter) {
			return false;
		}
		m_texture_counter = counter;
		return true;
	}
	m_texture = texture;
	m_texture_counter = texture ? texture->GetUpdatedCount() : 0;
	return true;
}

void Mesh::OnWindowResize() {
	if (m_data_created) {
		// Only marks the picking textures as outdated. They get their new size in PrepareDataMesh,
		// so several resizes in a row cost one rebuild at most.
		m_data_loaded = false;
	}
}

// Makes the GL names on the first run and refills them on later ones. m_data_created is set last
// because the steps in between use it to tell a first run from a rebuild.
void Mesh::PrepareDataMesh() {
	const auto* data_mesh = GetMeshActor()->GetDataMesh();
	if (!data_mesh || m_data_loaded) {
		return;
	}
	if (!m_data_created) {
		Log("Initializing data mesh");
		glGenFramebuffers(1, &m_data_framebuffer);
		m_opengl->WithBindFramebuffer(GL_FRAMEBUFFER, m_data_framebuffer, [this]() {
			glGenBuffers(1, &m_data_vertex_buffer);
			glGenBuffers(1, &m_data_index_buffer);
		});
	}
	// Taken on every rebuild: a data mesh that changed may have another size.
	m_data_index_count = data_mesh->GetIndexCount();
	m_opengl->WithBindFramebuffer(GL_FRAMEBUFFER, m_data_framebuffer, [this, data_mesh]() {
		m_opengl->WithBindBuffers(m_data_vertex_buffer, m_data_index_buffer, [data_mesh]() {
			Upload(data_mesh);
		});
		const auto width = m_opengl->GetViewportWidth();
		const auto height = m_opengl->GetViewportHeight();
		Log("(re)loading data mesh (viewport size: " + std::to_string(width) + "x" + std::to_string(height) + ")");
		if (!m_data_created) {
			glGenTextures(1, &m_data_color_texture);
		}
		m_opengl->WithBindTexture(m_data_color_texture, [width, height]() {
			// One unsigned 32-bit value per pixel, unblended and unrounded. An integer format must
			// be paired with GL_RED_INTEGER even though no pixels are passed.
			glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, width, height, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
			// Integer textures can't be filtered linearly, and the default minifying filter
			// expects mipmaps, which don't exist here.
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		});
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_data_color_texture, 0);
		if (!m_data_created) {
			glGenTextures(1, &m_data_depth_texture);
		}
		// The picking pass needs depth of its own, at the same size as the colour texture, so that
		// the nearest surface decides the value of a pixel.
		m_opengl->WithBindTexture(m_data_depth_texture, [width, height]() {
			glTexImage2D(
				GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		});
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_data_depth_texture, 0);
	});
	// Both flags are set only after everything above succeeded, so an exception leaves the data
	// mesh due for loading again.
	m_data_loaded = true;
	m_data_created = true;
}

void Mesh::DrawImpl(shader_program::ShaderProgram* program, scene::Camera* camera) {
	DrawPasses(program, camera, nullptr);
}

void Mesh::DrawBackground(shader_program::ShaderProgram* program, scene::Camera* camera, BackgroundCache* cache) {
	// An actor with a cache parent draws nothing by this path, neither to the screen nor for
	// waiting captures.
	if (GetCacheParent()) {
		return;
	}
	DrawPasses(program, camera, cache);
}

// Collects what DrawInner would use for the pass on screen; equal keys stand for equal pictures. A
// new uniform or matrix used in DrawInner has to be added here too, or the cache would keep
// showing an old picture.
void Mesh::AddBackgroundKey(
	std::vector<uint32_t>& key, shader_program::ShaderProgram* program, scene::Camera* camera) {
	typedef BackgroundCache B;
	const auto* mesh = GetMeshActor();
	const auto flags = mesh->GetRenderFlags();
	B::AddU64(key, m_serial);
	B::AddU64(key, m_loads);
	B::AddU64(key, m_mesh_counter);
	B::AddU64(key, m_texture_counter);
	B::AddWord(key, program->GetType());
	B::AddWord(key, m_index_count);
	// Written before the optional parts, because the flags decide which of them follow. A value
	// whose flag is off isn't uploaded either, so changing it doesn't spoil the cached picture.
	B::AddWord(key, flags);
	B::AddWord(key, m_opengl->GetViewportWidth());
	B::AddWord(key, m_opengl->GetViewportHeight());
	if (flags & scene::actor::Actor::RF_USE_TINT) {
		const auto& tint = mesh->GetTintColor().GetValue();
		const float values[4] = { tint.r, tint.g, tint.b, tint.a };
		B::AddFloats(key, values, 4);
	}
	if (flags & scene::actor::Actor::RF_USE_AREA_LIMITS) {
		const auto& limits = mesh->GetAreaLimits();
		const float values[6] = { limits.min.x, limits.min.y, limits.min.z, limits.max.x, limits.max.y, limits.max.z };
		B::AddFloats(key, values, 6);
	}
	if (flags & scene::actor::Actor::RF_USE_POSITION) {
		const auto& position = mesh->GetPosition();
		const float values[2] = { position.x, position.y };
		B::AddFloats(key, values, 2);
	}
	if (!(flags & scene::actor::Actor::RF_IGNORE_LIGHTING)) {
		// The lights as UploadLights takes them: in the scene's order, as many
		// as the shader holds.
		size_t n = 0;
		const auto* scene = m_actor->GetScene();
		if (scene) {
			for (const auto* light : scene->GetLights()) {
				if (n == shader_program::Orthographic::LIGHTS) {
					break;
				}
				const auto& position = light->GetPosition();
				const auto& color = light->GetColor().GetValue();
				const float values[7] = { position.x, position.y, position.z, color.r, color.g, color.b, color.a };
				B::AddFloats(key, values, 7);
				n++;
			}
		}
		B::AddWord(key, static_cast<uint32_t>(n));
	}
	// With this flag DrawInner draws with an identity matrix, so neither the camera nor the
	// actor's own transform can alter the picture.
	if (flags & scene::actor::Actor::RF_IGNORE_CAMERA) {
		return;
	}
	// Without a camera DrawInner makes no draw at all; the 0 keeps that empty picture apart from
	// one drawn with a camera.
	B::AddWord(key, camera ? 1 : 0);
	if (!camera) {
		return;
	}
	B::AddFloats(key, camera->GetMatrix().Data(), 16);
	if (m_actor->GetType() == scene::actor::Actor::TYPE_INSTANCED_MESH) {
		const auto& matrices = static_cast<scene::actor::Instanced*>(m_actor)->GetInstanceMatrices();
		// The count goes first, then 16 floats per matrix: two instances add one count and 32
		// floats. Their order counts, since it is the drawing order.
		B::AddWord(key, static_cast<uint32_t>(matrices.size()));
		for (const auto& matrix : matrices) {
			B::AddFloats(key, matrix.Data(), 16);
		}
	}
	else {
		B::AddFloats(key, m_actor->GetMatrix().Data(), 16);
	}
}

void Mesh::DrawPasses(shader_program::ShaderProgram* program, scene::Camera* camera, BackgroundCache* cache) {
	auto* mesh = GetMeshActor();
	// The data program serves picking alone, so this pass is skipped unless a request waits and a
	// data mesh exists to answer it. Captures are left for the colour program.
	if (program->GetType() == shader_program::ShaderProgram::PT_ORTHOGRAPHIC_DATA) {
		if (mesh->GetDataMesh() && mesh->RR_HasPending<rr::GetData>()) {
			DrawData(program, camera);
		}
		return;
	}
	// One pass per waiting capture, each into a frame buffer of its own, then
	// the pass on screen.
	while (true) {
		rr::Capture* capture = nullptr;
		std::unique_ptr<FBO> fbo;
		if (mesh->RR_HasPending<rr::Capture>()) {
			// The front request is taken on each round, so the loop moves on only because
			// SetProcessed at its end takes the request out of the pending ones.
			capture = mesh->RR_GetPending<rr::Capture>().front();
			fbo = std::make_unique<FBO>(m_opengl, capture->GetWidth(), capture->GetHeight());
			fbo->WriteBegin();
		}
		const auto pass = [&]() {
			m_opengl->WithBindBuffers(m_vertex_buffer, m_index_buffer, [&]() {
				m_opengl->WithShaderProgram(program, [&]() {
					m_opengl->WithTexture(mesh->GetTexture(), [&]() {
						DrawInner(program, capture ? capture->GetCamera() : camera, capture != nullptr);
					});
				});
			});
		};
		try {
			// Captures go past the cache: they have their own camera and target, while the key
			// describes the pass on screen.
			if (cache && !capture) {
				BackgroundCache::key_t key;
				AddBackgroundKey(key, program, camera);
				cache->Draw(key, pass);
			}
			else {
				pass();
			}
		}
		catch (...) {
			// The frame buffer must stop being the draw target before the unique_ptr destroys it,
			// also when a pass throws.
			if (fbo) {
				fbo->WriteEnd();
			}
			throw;
		}
		if (!capture) {
			return;
		}
		// Drawing ends before the picture is read, and the request gets its texture before it is
		// marked processed, so whoever waits for it finds the result in place.
		fbo->WriteEnd();
		capture->SetTexture(fbo->CaptureToTexture());
		capture->SetProcessed();
	}
}

// Draws the data mesh once and answers all waiting requests from that one picture. The draw and
// read bindings are separate targets, so the frame buffer is bound for drawing first and then
// again for reading.
void Mesh::DrawData(shader_program::ShaderProgram* program, scene::Camera* camera) {
	auto* mesh = GetMeshActor();
	PrepareDataMesh();
	m_opengl->BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_data_framebuffer);
	glDrawBuffer(GL_COLOR_ATTACHMENT0);
	// An integer colour buffer must be cleared with the integer call.
	const GLuint zero[4] = { 0, 0, 0, 0 };
	glClearBufferuiv(GL_COLOR, 0, zero);
	glClear(GL_DEPTH_BUFFER_BIT);
	try {
		m_opengl->WithBindBuffers(m_data_vertex_buffer, m_data_index_buffer, [&]() {
			m_opengl->WithShaderProgram(program, [&]() {
				m_opengl->WithTexture(mesh->GetTexture(), [&]() {
					DrawInner(program, camera, false);
				});
			});
		});
	}
	catch (...) {
		glDrawBuffer(GL_NONE);
		m_opengl->UnbindFramebuffer(GL_DRAW_FRAMEBUFFER);
		throw;
	}
	glDrawBuffer(GL_NONE);
	m_opengl->UnbindFramebuffer(GL_DRAW_FRAMEBUFFER);

	m_opengl->BindFramebuffer(GL_READ_FRAMEBUFFER, m_data_framebuffer);
	glReadBuffer(GL_COLOR_ATTACHMENT0);
	const auto width = m_opengl->GetViewportWidth();
	const auto height = m_opengl->GetViewportHeight();
	for (auto* request : mesh->RR_GetPending<rr::GetData>()) {
		// Stays 0 for a pixel outside the picture, the same value a pixel has where the clear was
		// not drawn over.
		GLuint value = 0;
		// A pixel outside the picture has no data.
		if (request->GetX() < width && request->GetY() < height) {
			glReadPixels(static_cast<GLint>(request->GetX()), static_cast<GLint>(request->GetY()), 1, 1,
				GL_RED_INTEGER, GL_UNSIGNED_INT, &value);
		}
		request->SetValue(value);
		request->SetProcessed();
	}
	glReadBuffer(GL_NONE);
	m_opengl->UnbindFramebuffer(GL_READ_FRAMEBUFFER);
}

// Expects buffers, program and texture to be bound by the caller. The program type decides which
// uniforms exist and which index count fits the bound index buffer.
void Mesh::DrawInner(shader_program::ShaderProgram* program, scene::Camera* camera, const bool is_capture) {
	const auto* mesh = GetMeshActor();
	const auto flags = mesh->GetRenderFlags();
	const auto type = program->GetType();
	int32_t world_location = -1;
	int32_t instances_location = -1;
	uint32_t index_count = 0;
	if (type == shader_program::ShaderProgram::PT_ORTHOGRAPHIC) {
		const auto& uniforms = static_cast<shader_program::Orthographic*>(program)->uniforms;
		glUniform1ui(uniforms.uFlags, flags);
		if (!(flags & scene::actor::Actor::RF_IGNORE_LIGHTING)) {
			UploadLights(uniforms.uLightPos, uniforms.uLightColor, shader_program::Orthographic::LIGHTS);
		}
		if (flags & scene::actor::Actor::RF_USE_TINT) {
			const auto& tint = mesh->GetTintColor().GetValue();
			glUniform4f(uniforms.uTintColor, tint.r, tint.g, tint.b, tint.a);
		}
		if (flags & scene::actor::Actor::RF_USE_AREA_LIMITS) {
			const auto& limits = mesh->GetAreaLimits();
			glUniform3f(uniforms.uAreaLimitsMin, limits.min.x, limits.min.y, limits.min.z);
			glUniform3f(uniforms.uAreaLimitsMax, limits.max.x, limits.max.y, limits.max.z);
		}
		if (flags & scene::actor::Actor::RF_USE_POSITION) {
			const auto& position = mesh->GetPosition();
			glUniform2f(uniforms.uPosition, position.x, position.y);
		}
		world_location = uniforms.uWorld;
		instances_location = uniforms.uInstances;
		index_count = m_index_count;
	}
	else if (type == shader_program::ShaderProgram::PT_ORTHOGRAPHIC_DATA) {
		const auto& uniforms = static_cast<shader_program::OrthographicData*>(program)->uniforms;
		world_location = uniforms.uWorld;
		instances_location = uniforms.uInstances;
		index_count = m_data_index_count;
	}
	else {
		// Thrown before the depth test is touched, so there is no state to put back.
		throw UnknownProgram(type);
	}

	// Switching the test off also stops depth writes, so such a mesh neither hides behind others
	// nor hides what comes later. It is switched on again on both ways out because the other
	// drawing relies on it.
	const bool depth_off = flags & scene::actor::Actor::RF_IGNORE_DEPTH;
	if (depth_off) {
		glDisable(GL_DEPTH_TEST);
	}
	try {
		if (flags & scene::actor::Actor::RF_IGNORE_CAMERA) {
			DrawOnce(instances_location, types::Matrix44(), index_count);
		}
		else if (camera) {
			// Uploaded once for all instances; the matrix of the actor or of each instance goes to
			// uInstances with the draw.
			UploadMatrix(world_location, camera->GetMatrix());
			// Captures have cameras of their own and are rare; a position
			// offset moves the picture after the transform.
			const bool cull = m_culling && !is_capture && !m_chunks.IsEmpty() &&
				type == shader_program::ShaderProgram::PT_ORTHOGRAPHIC && m_chunks.GetIndexCount() == index_count &&
				!(flags & scene::actor::Actor::RF_USE_POSITION);
			// Culling also asks that the boxes cover as many indices as are about to be drawn,
			// because the ranges found are offsets into that same index buffer.
			switch (m_actor->GetType()) {
				case scene::actor::Actor::TYPE_MESH:
					if (cull) {
						DrawVisible(instances_location, camera->GetMatrix(), { m_actor->GetMatrix() });
					}
					else {
						DrawOnce(instances_location, m_actor->GetMatrix(), index_count);
					}
					break;
				case scene::actor::Actor::TYPE_INSTANCED_MESH: {
					auto* instanced = static_cast<scene::actor::Instanced*>(m_actor);
					if (is_capture) {
						// The actor's own instance matrices belong to the view on screen. A
						// capture fills a separate vector for its camera, so the next pass on
						// screen finds them unchanged.
						instanced->UpdateInstanceMatrices(m_capture_matrices, camera);
						DrawInstanced(instances_location, m_capture_matrices, shader_program::Orthographic::MAX_INSTANCES,
							index_count);
					}
					else if (cull) {
						DrawVisible(instances_location, camera->GetMatrix(), instanced->GetInstanceMatrices());
					}
					else {
						DrawInstanced(instances_location, instanced->GetInstanceMatrices(),
							shader_program::Orthographic::MAX_INSTANCES, index_count);
					}
					break;
				}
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
}

void Mesh::DrawVisible(const int32_t instances_location, const types::Matrix44& world,
	const std::vector<types::Matrix44>& matrices) {
	// One draw per instance, in the instances' order, as the instanced draw
	// would make them.
	for (const auto& matrix : matrices) {
		// Clears m_ranges itself before filling it, so nothing is carried over from the instance
		// before. The vectors are members to keep their memory between draws.
		m_chunks.FindVisible(world, matrix, m_ranges);
		if (m_ranges.empty()) {
			continue;
		}
		UploadMatrix(instances_location, matrix);
		if (m_ranges.size() == 1) {
			// The last argument is a byte offset into the bound index buffer, not an address. A
			// range starting at index 192, the second run of 64 triangles, gives 192 * 4 = 768.
			glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_ranges[0].count), GL_UNSIGNED_INT,
				reinterpret_cast<const void*>(static_cast<uintptr_t>(m_ranges[0].first) * sizeof(uint32_t)));
			continue;
		}
		// Several ranges mean gaps between them. With the second of three full runs out of view,
		// the counts are 192 and 192 and the offsets 0 and 384 * 4 = 1536 bytes; one call draws
		// them in that order.
		m_range_counts.clear();
		m_range_offsets.clear();
		for (const auto& range : m_ranges) {
			m_range_counts.push_back(static_cast<int32_t>(range.count));
			m_range_offsets.push_back(
				reinterpret_cast<const void*>(static_cast<uintptr_t>(range.first) * sizeof(uint32_t)));
		}
		glMultiDrawElements(GL_TRIANGLES, m_range_counts.data(), GL_UNSIGNED_INT, m_range_offsets.data(),
			static_cast<GLsizei>(m_range_counts.size()));
	}
}

}  // namespace opengl
}  // namespace graphics
