#pragma once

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
// with the data program for picking.
class World : public Routine {
	TORVIN_CLASS(Routine, "World")

public:
	World(OpenGL* opengl,
		scene::scene_type_t scene_type,
		shader_program::Orthographic* orthographic,
		shader_program::OrthographicData* data);

	void Iterate() override;
	bool AcceptsScene(scene::Scene* scene) const override;

private:
	const scene::scene_type_t m_scene_type;
	shader_program::Orthographic* const m_orthographic;
	shader_program::OrthographicData* const m_data;
};

}  // namespace routine
}  // namespace opengl
}  // namespace graphics
