#pragma once

#include "graphics/opengl/routine/Routine.h"

namespace graphics {
namespace opengl {
namespace shader_program {
class Orthographic;
}
namespace routine {

// Draws the interface's and the console's scenes over the world, without
// depth test; later scenes cover earlier ones.
class UI : public Routine {
	TORVIN_CLASS(Routine, "UI")

public:
	UI(OpenGL* opengl, shader_program::Orthographic* orthographic);

	void Iterate() override;
	// Throws "shouldn't be here": every interface actor has a GPU kind.
	Actor* CreateActor(scene::actor::Actor* actor) override;
	bool AcceptsScene(scene::Scene* scene) const override;

private:
	shader_program::Orthographic* const m_orthographic;
};

}  // namespace routine
}  // namespace opengl
}  // namespace graphics
