// The root object on the real renderer: its scene goes to the renderer's
// interface routine, frames draw it, its conversions follow the real
// viewport (which the renderer rounds up to even sizes), and it leaves the
// renderer when it is destroyed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "gc/Space.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/Scene.h"
#include "graphics/opengl/routine/Routine.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "support/NullInput.h"
#include "ui/UI.h"

namespace {

TEST(UIDisplayTest, TheSceneIsDrawnAndFollowsTheViewport) {
	graphics::opengl::OpenGL gl("ui", 64, 48, false, false);
	gl.Start();
	test::NullInput input;
	{
		Engine engine(
			nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &input, &gl, nullptr, nullptr,
			nullptr);
		auto osk = std::make_unique<osk::OSK>();
		auto* ctx = osk->CreateGlobalContext("");
		ui::UI* ui = nullptr;
		osk->GetGCSpace()->Accumulate(osk.get(), [&]() {
			osk::ExecutionPointer ep;
			ui = new ui::UI(osk->GetGCSpace(), ctx, {}, ep);
			osk->Persist(ui);
		});

		const auto& routine = gl.GetRoutines().at(1);
		ASSERT_EQ(routine->GetClassName(), "UI");
		ASSERT_EQ(routine->GetGLScenes().size(), 1u);
		EXPECT_EQ(routine->GetGLScenes()[0]->GetScene(), ui->GetScene());
		EXPECT_NO_THROW(gl.Iterate());

		EXPECT_FLOAT_EQ(ui->ClampX(64), 1.0f);
		EXPECT_FLOAT_EQ(ui->ClampY(48), -1.0f);
		gl.ResizeWindow(101, 75);
		ASSERT_EQ(gl.GetViewportWidth(), 102);
		ASSERT_EQ(gl.GetViewportHeight(), 76);
		EXPECT_FLOAT_EQ(ui->ClampX(51), 0.0f);
		EXPECT_FLOAT_EQ(ui->ClampY(19), 0.5f);
		EXPECT_NO_THROW(gl.Iterate());

		osk->GetGCSpace()->Accumulate(osk.get(), [&]() {
			osk::ExecutionPointer ep;
			ui->Destroy(osk->GetGCSpace(), ctx, {}, ep);
		});
		EXPECT_TRUE(routine->GetGLScenes().empty());
		osk->Unpersist(ui);
		osk.reset();
		EXPECT_NO_THROW(gl.Iterate());
	}
	gl.Stop();
}

}  // namespace
