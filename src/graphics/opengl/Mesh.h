#pragma once

#include <vector>

#include "graphics/opengl/Actor.h"
#include "graphics/opengl/MeshChunks.h"

namespace scene {
namespace actor {
class Mesh;
}
}  // namespace scene
namespace types {
namespace mesh {
class Mesh;
class Data;
}  // namespace mesh
namespace texture {
class Texture;
}
}  // namespace types

namespace graphics {
namespace opengl {

class BackgroundCache;

// The GPU side of a mesh or an instanced mesh. Besides drawing it answers the
// mesh's render requests: captures into a texture of their own, and picking
// through its data mesh drawn into an integer frame buffer.
class Mesh : public Actor {
	TORVIN_CLASS(Actor, "Mesh")

public:
	Mesh(OpenGL* opengl, scene::actor::Actor* actor);
	~Mesh() override;

	void LoadMesh() override;
	void LoadTexture() override;
	// A new mesh or data mesh object counts as a change, like a new update
	// count; a data change also rebuilds the picking objects.
	bool MeshChanged() override;
	// Pixel changes of the same texture count as well.
	bool TextureChanged() override;
	void OnWindowResize() override;

	// Throws "unknown actor type " for anything but a mesh or its instanced
	// form.
	scene::actor::Mesh* GetMeshActor() const;

	// Uploads the data mesh and sizes the picking textures to the viewport,
	// when not done since the last change.
	void PrepareDataMesh();

	// Draws like Draw, but as the frame's first picture: its pass on screen
	// goes through the cache, keyed by all that it depends on.
	void DrawBackground(shader_program::ShaderProgram* program, scene::Camera* camera, BackgroundCache* cache);

	// On screen, the parts of a large mesh outside the view are left out
	// (the same pixels, fewer vertices); off, everything is drawn.
	void SetCulling(bool culling) { m_culling = culling; }

protected:
	void DrawImpl(shader_program::ShaderProgram* program, scene::Camera* camera) override;

private:
	uint32_t m_vertex_buffer = 0;
	uint32_t m_index_buffer = 0;
	uint32_t m_index_count = 0;
	const types::mesh::Mesh* m_mesh = nullptr;
	uint64_t m_mesh_counter = 0;
	const types::mesh::Data* m_data_mesh = nullptr;
	uint64_t m_data_mesh_counter = 0;
	types::texture::Texture* m_texture = nullptr;
	uint64_t m_texture_counter = 0;

	bool m_data_created = false;
	bool m_data_loaded = false;
	uint32_t m_data_framebuffer = 0;
	uint32_t m_data_color_texture = 0;
	uint32_t m_data_depth_texture = 0;
	uint32_t m_data_vertex_buffer = 0;
	uint32_t m_data_index_buffer = 0;
	uint32_t m_data_index_count = 0;

	// Reused for captures, which fill it with their own camera.
	std::vector<types::Matrix44> m_capture_matrices;

	bool m_culling = true;
	MeshChunks m_chunks;
	std::vector<MeshChunks::range_t> m_ranges;
	std::vector<int32_t> m_range_counts;
	std::vector<const void*> m_range_offsets;

	// Tell a kept background picture from this actor's apart from any other
	// actor's (also one made later at the same address) and from its own
	// before a reload.
	const uint64_t m_serial;
	uint64_t m_loads = 0;

	void DrawPasses(shader_program::ShaderProgram* program, scene::Camera* camera, BackgroundCache* cache);
	void AddBackgroundKey(std::vector<uint32_t>& key, shader_program::ShaderProgram* program, scene::Camera* camera);

	void DrawData(shader_program::ShaderProgram* program, scene::Camera* camera);
	void DrawInner(shader_program::ShaderProgram* program, scene::Camera* camera, bool is_capture);
	// Each instance in turn, what of it is in view.
	void DrawVisible(int32_t instances_location, const types::Matrix44& world,
		const std::vector<types::Matrix44>& matrices);
};

}  // namespace opengl
}  // namespace graphics
