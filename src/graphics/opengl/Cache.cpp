#include "graphics/opengl/Cache.h"

#include <GL/glew.h>

#include <algorithm>

#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/shader_program/Picture.h"
#include "scene/actor/Cache.h"
#include "types/mesh/Rectangle.h"

namespace graphics {
namespace opengl {

Cache::Cache(OpenGL* opengl, scene::actor::Actor* actor)
	: Actor(AT_CACHE, opengl, actor)
	, m_rectangle(new types::mesh::Rectangle()) {
	glGenBuffers(1, &m_vertex_buffer);
	glGenBuffers(1, &m_index_buffer);
}

Cache::~Cache() {
	if (!m_children.empty()) {
		Log("WARNING: cache children not empty");
		const std::vector<Actor*> children(m_children.begin(), m_children.end());
		for (const auto* child : children) {
			Log(child->GetFullName());
		}
		// Emptied first, so that the children leaving find nothing to erase.
		m_children.clear();
		m_z_map.clear();
		m_child_caches.clear();
		for (auto* child : children) {
			child->SetCacheParent(nullptr);
		}
	}
	glDeleteBuffers(1, &m_index_buffer);
	glDeleteBuffers(1, &m_vertex_buffer);
	if (m_picture) {
		glDeleteTextures(1, &m_picture);
	}
	delete m_rectangle;
}

void Cache::AddChild(Actor* child) {
	if (m_children.insert(child).second) {
		m_z_map[child->GetZIndex()].push_back(child);
		if (child->GetType() == AT_CACHE) {
			m_child_caches.insert(child);
		}
	}
	m_dirty = true;
}

void Cache::RemoveChild(Actor* child) {
	if (m_children.erase(child)) {
		RemoveFromZMap(child);
		m_child_caches.erase(child);
	}
	m_dirty = true;
}

void Cache::ChangeChildZIndex(Actor* child, const float z) {
	if (m_children.count(child)) {
		RemoveFromZMap(child);
		m_z_map[z].push_back(child);
	}
	m_dirty = true;
}

void Cache::RemoveFromZMap(Actor* child) {
	const auto erase_from = [this, child](std::map<float, std::vector<Actor*>>::iterator it) {
		auto& list = it->second;
		const auto pos = std::find(list.begin(), list.end(), child);
		if (pos == list.end()) {
			return false;
		}
		list.erase(pos);
		if (list.empty()) {
			m_z_map.erase(it);
		}
		return true;
	};
	const auto it = m_z_map.find(child->GetZIndex());
	if (it != m_z_map.end() && erase_from(it)) {
		return;
	}
	// A depth that cannot be looked up (NaN) still must not leave a stale
	// pointer behind.
	for (auto other = m_z_map.begin(); other != m_z_map.end(); ++other) {
		if (erase_from(other)) {
			return;
		}
	}
}

void Cache::OnWindowResize() {
	m_dirty = true;
}

std::vector<Actor*> Cache::GetChildrenInDrawOrder() const {
	std::vector<Actor*> result;
	for (const auto& it : m_z_map) {
		result.insert(result.end(), it.second.begin(), it.second.end());
	}
	return result;
}

scene::actor::Cache* Cache::GetCacheActor() const {
	return static_cast<scene::actor::Cache*>(m_actor);
}

bool Cache::IsDrawnHere(const Actor* child, const scene::actor::Cache* cache) const {
	// The set lookup goes first: it reads no scene actor, which may already
	// be gone when it stands in another scene than this cache.
	auto* actor = child->GetActor();
	return actor && cache->GetChildren().count(actor) && actor->GetScene() == cache->GetScene();
}

bool Cache::UpdateCacheImpl(shader_program::ShaderProgram* program, scene::Camera* camera, const bool force) {
	return Refresh(program, camera, force) == R_REDRAWN;
}

Cache::refresh_t Cache::Refresh(shader_program::ShaderProgram* program, scene::Camera* camera, const bool force) {
	auto* cache = GetCacheActor();
	// The picture is made for the orthographic program only; the data pass
	// has nothing to pick in it.
	if (!cache || program->GetType() != shader_program::ShaderProgram::PT_ORTHOGRAPHIC) {
		return R_NONE;
	}

	// Inner caches first: one that moved or was redrawn changes this picture
	// too, and their own drawing must not happen while this one is captured.
	// A hidden one is left out of the picture, so it keeps none of its own
	// (a window-sized texture each, for windows that may never be opened)
	// and draws a new one once it is shown.
	bool inner_changed = false;
	for (auto* child : m_child_caches) {
		if (!IsDrawnHere(child, cache)) {
			continue;
		}
		auto* inner = static_cast<Cache*>(child);
		if (!child->GetActor()->IsVisible()) {
			inner->DropPictures();
		}
		else if (inner->Refresh(program, camera, false) != R_NONE) {
			inner_changed = true;
		}
	}

	const uint64_t counter = cache->GetUpdateCounter();
	if (counter != m_update_counter) {
		m_update_counter = counter;
		m_dirty = true;
	}
	if (force || !m_picture || inner_changed) {
		m_dirty = true;
	}

	coords_t top_left;
	coords_t bottom_right;
	cache->GetCacheCoords(top_left, bottom_right);
	if (!m_dirty) {
		if (bottom_right.x - top_left.x != m_bottom_right.x - m_top_left.x ||
			bottom_right.y - top_left.y != m_bottom_right.y - m_top_left.y) {
			m_dirty = true;
		}
		else if (top_left == m_top_left && bottom_right == m_bottom_right) {
			return R_NONE;
		}
	}
	m_top_left = top_left;
	m_bottom_right = bottom_right;

	// What lies outside the viewport is never seen, and the capture frame
	// buffer holds nothing there; so rectangle and picture both keep to it,
	// and the picture is never stretched over a larger rectangle.
	const unsigned long long vw = m_opengl->GetViewportWidth();
	const unsigned long long vh = m_opengl->GetViewportHeight();
	const coords_t tl(std::min(top_left.x, vw), std::min(top_left.y, vh));
	const coords_t br(std::max(tl.x, std::min(bottom_right.x, vw)), std::max(tl.y, std::min(bottom_right.y, vh)));

	const auto gl_tl = m_opengl->ToGLCoords(tl);
	const auto gl_br = m_opengl->ToGLCoords(br);
	// The two y values are exchanged: the captured picture starts with the
	// lowest row of the area.
	m_rectangle->SetCoords({ gl_tl.x, gl_br.y }, { gl_br.x, gl_tl.y }, GetZIndex());
	m_opengl->WithBindBuffers(m_vertex_buffer, m_index_buffer, [this]() {
		glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_rectangle->GetVertexDataSize()),
			m_rectangle->GetVertexData(), GL_STATIC_DRAW);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_rectangle->GetIndexDataSize()),
			m_rectangle->GetIndexData(), GL_STATIC_DRAW);
	});
	m_index_count = m_rectangle->GetIndexCount();

	if (!m_dirty) {
		return R_MOVED;
	}
	m_dirty = false;

	if (!m_picture) {
		glGenTextures(1, &m_picture);
	}
	// OpenGL counts window rows from the bottom.
	const coords_t from(tl.x, vh - br.y);
	const coords_t to(br.x, vh - tl.y);
	m_picture_size = m_opengl->RenderToGLTexture(m_picture, from, to, [this, cache, program, camera]() {
		for (const auto& it : m_z_map) {
			for (auto* child : it.second) {
				if (IsDrawnHere(child, cache) && child->GetActor()->IsVisible()) {
					child->DrawImpl(program, camera);
				}
			}
		}
	});
	m_redraw_count++;
	return R_REDRAWN;
}

void Cache::DropPictures() {
	for (auto* child : m_child_caches) {
		static_cast<Cache*>(child)->DropPictures();
	}
	if (m_picture) {
		glDeleteTextures(1, &m_picture);
		m_picture = 0;
		m_picture_size = {};
	}
}

void Cache::DrawImpl(shader_program::ShaderProgram* program, scene::Camera*) {
	if (!m_picture || m_picture_size.x == 0 || m_picture_size.y == 0 ||
		program->GetType() != shader_program::ShaderProgram::PT_ORTHOGRAPHIC) {
		return;
	}
	// The picture is window-sized at most: its own program spares every
	// pixel the orthographic program's switches.
	m_opengl->WithBindBuffers(m_vertex_buffer, m_index_buffer, [&]() {
		m_opengl->WithShaderProgram(m_opengl->GetPictureProgram(), [&]() {
			m_opengl->WithBindTexture(m_picture, [&]() {
				// The picture was blended once already, so its colours carry
				// their alpha: weighing them by it again would darken every
				// translucent pixel. The blend state is put back as found, since
				// a parent cache draws with its own.
				GLint blend[4] = {};
				glGetIntegerv(GL_BLEND_SRC_RGB, &blend[0]);
				glGetIntegerv(GL_BLEND_DST_RGB, &blend[1]);
				glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend[2]);
				glGetIntegerv(GL_BLEND_DST_ALPHA, &blend[3]);
				glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
				glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_index_count), GL_UNSIGNED_INT, nullptr);
				glBlendFuncSeparate(static_cast<GLenum>(blend[0]), static_cast<GLenum>(blend[1]),
					static_cast<GLenum>(blend[2]), static_cast<GLenum>(blend[3]));
			});
		});
	});
}

}  // namespace opengl
}  // namespace graphics
