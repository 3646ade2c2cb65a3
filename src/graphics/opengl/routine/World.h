#pragma once

#include "graphics/opengl/BackgroundCache.h"
#include "graphics/opengl/routine/Routine.h"
#include "scene/Scene.h"

namespace graphics {
namespace opengl {
namespace shader_program {
class Orthographic;
class OrthographicData;
}  // namespace shader_program
namespace routine {

// Draws the map's scenes with depth test and face culling, then once more
// with the data program for picking. As the first routine of a frame it
// starts on a cleared window, so the first scene's first mesh (the map's
// terrain) can be put back from a kept picture while it stays the same.
class World : public Routine {
	TORVIN_CLASS(Routine, "World")

public:
	World(OpenGL* opengl,
		scene::scene_type_t scene_type,
		shader_program::Orthographic* orthographic,
		shader_program::OrthographicData* data);

	void Iterate() override;
	bool AcceptsScene(scene::Scene* scene) const override;
	void OnWindowResize() override;

	const BackgroundCache& GetBackgroundCache() const { return m_background; }

private:
	const scene::scene_type_t m_scene_type;
	shader_program::Orthographic* const m_orthographic;
	shader_program::OrthographicData* const m_data;
	BackgroundCache m_background;
};

}  // namespace routine
}  // namespace opengl
}  // namespace graphics
