// Render routines inside the graphics module on a real context: which
// routine takes which scene, and frames that draw them without GL errors.
#include <gtest/gtest.h>

#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/Scene.h"
#include "graphics/opengl/routine/Routine.h"
#include "scene/Scene.h"

namespace {

TEST(RoutineDisplayTest, TheModuleHandsScenesToTheRoutineOfTheirType) {
	graphics::opengl::OpenGL gl("routines", 64, 48, false, false);
	gl.Start();
	const auto& routines = gl.GetRoutines();
	ASSERT_EQ(routines.size(), 2u);
	EXPECT_EQ(routines[0]->GetClassName(), "World");
	EXPECT_EQ(routines[1]->GetClassName(), "UI");
	scene::Scene world("world", scene::SCENE_TYPE_WORLD);
	scene::Scene ui("ui", scene::SCENE_TYPE_UI);
	scene::Scene other("other", 3);
	gl.AddScene(&world);
	gl.AddScene(&ui);
	gl.AddScene(&other);
	ASSERT_EQ(routines[0]->GetGLScenes().size(), 1u);
	EXPECT_EQ(routines[0]->GetGLScenes()[0]->GetScene(), &world);
	ASSERT_EQ(routines[1]->GetGLScenes().size(), 1u);
	EXPECT_EQ(routines[1]->GetGLScenes()[0]->GetScene(), &ui);
	EXPECT_NO_THROW(gl.Iterate());
	gl.RemoveScene(&other);
	gl.RemoveScene(&world);
	EXPECT_TRUE(routines[0]->GetGLScenes().empty());
	EXPECT_NO_THROW(gl.Iterate());
	gl.Stop();
	EXPECT_TRUE(gl.GetRoutines().empty());
}

}  // namespace
