/*
 * Checks the numbers a camera puts into its projection and combined matrices, and when it
 * recomputes them. The aspect ratio is height over width of the graphics engine's window, so the
 * fixture creates that engine before any camera. The combined matrix contains the projection,
 * which is why UpdateProjection has to run before UpdateMatrix. The last test follows a camera
 * change on to the actors of its scene.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "GraphicsEngine.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/actor/Actor.h"
#include "types/Matrix44.h"
#include "types/Vec3.h"

namespace {

// Treats the matrix as row-major with the translation in elements 3, 7 and 11. The fourth row is
// ignored and nothing is divided by w, so this suits orthographic matrices but not perspective
// ones.
types::Vec3 Apply(const types::Matrix44& m, const types::Vec3& v) {
	return { m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3], m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7],
		m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] };
}

void ExpectNear(const types::Vec3& a, const types::Vec3& b) {
	// The tolerance is absolute and applies to each component, which suits the small values used
	// here.
	EXPECT_NEAR(a.x, b.x, 1e-6) << a.ToString() << " vs " << b.ToString();
	EXPECT_NEAR(a.y, b.y, 1e-6) << a.ToString() << " vs " << b.ToString();
	EXPECT_NEAR(a.z, b.z, 1e-6) << a.ToString() << " vs " << b.ToString();
}

class CameraTest : public ::testing::Test {
protected:
	test::GraphicsEngine env{ 1024, 768 };
};

TEST_F(CameraTest, DefaultOrthographicCameraMapsTheViewport) {
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	// 768 / 1024 = 0.75.
	EXPECT_FLOAT_EQ(camera.GetAspectRatio(), 0.75f);
	EXPECT_EQ(camera.GetAngle(), types::Vec3(-1.5707964f, -1.5707964f, -1.5707964f));
	EXPECT_EQ(camera.GetScale(), types::Vec3(1, 1, 1));
	EXPECT_EQ(camera.GetFov(), 90.0f);
	EXPECT_EQ(camera.GetZNear(), 0.1f);
	EXPECT_EQ(camera.GetZFar(), 1.0f);
	EXPECT_EQ(camera.GetNamespace(), "Entity::Camera::");

	ExpectNear(camera.GetDirection(), { 0, 1, 0 });
	ExpectNear(camera.GetUp(), { 0, 0, -1 });

	const auto& p = camera.GetProjectionMatrix();
	// Twice the aspect ratio, 2 * 0.75. Together with the -1 in p[3] it maps x from 0 to 1/0.75
	// onto -1 to 1.
	EXPECT_FLOAT_EQ(p[0], 1.5f);
	EXPECT_FLOAT_EQ(p[3], -1.0f);
	EXPECT_FLOAT_EQ(p[5], -2.0f);
	EXPECT_FLOAT_EQ(p[7], 1.0f);
	// From near 0.1 and far 1.0: -(1.0 + 0.1) / (1.0 - 0.1).
	EXPECT_FLOAT_EQ(p[10], -11.0f / 9.0f);
	// Never written by the orthographic projection: the 1.0 it started with.
	EXPECT_EQ(p[11], 1.0f);
	EXPECT_EQ(p[15], 1.0f);

	const auto& m = camera.GetMatrix();
	// The origin lands in the top left corner, and (1/0.75, 1) in the bottom right one, so y grows
	// downwards on screen.
	ExpectNear(Apply(m, { 0, 0, 0 }), { -1, 1, 1 });
	ExpectNear(Apply(m, { 1.0f / 0.75f, 1, 0 }), { 1, -1, 1 });
	// (x, y, z) -> (2a x - 1, 1 - 2y, 11/9 z + 1).
	ExpectNear(Apply(m, { 0.2f, 0.3f, 0.45f }), { 0.3f - 1.0f, 0.4f, 1.55f });
}

TEST_F(CameraTest, ScaleMirrorsXAndZooms) {
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	// Each coordinate doubles before projection. For the point below, x is 1.5 * 0.5 - 1 = -0.25,
	// y is 1 - 2 * 0.5 = 0 and z is 11/9 * 0.9 + 1 = 2.1.
	camera.SetScale({ 2, 2, 2 });
	EXPECT_EQ(camera.GetScale(), types::Vec3(2, 2, 2));
	// Rotation * diagonal (-2, 2, 2) = diagonal (2, 2, -2).
	ExpectNear(Apply(camera.GetMatrix(), { 0.25f, 0.25f, 0.45f }), { 0.75f - 1.0f, 0.0f, 2.1f });
}

TEST_F(CameraTest, AngleZHasNoEffect) {
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	const types::Matrix44 before = camera.GetMatrix();
	camera.SetAngleZ(0.7f);
	EXPECT_EQ(camera.GetMatrix(), before);
	// Shows that the matrix does react to an angle, so the equality above is not just a matrix
	// that never changes.
	camera.SetAngleX(-1.0f);
	EXPECT_NE(camera.GetMatrix(), before);
}

TEST_F(CameraTest, TiltedCameraLooksAlongItsDirection) {
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	// Turning about Y by angle.x from the default: d1 stays in the XZ plane.
	camera.SetAngle({ 0.0f, -1.5707964f, 0.0f });
	// d1 = (1, 0, 0), side = (0, 0, -1), direction = d1 turned about side.
	ExpectNear(camera.GetDirection(), { 0, 1, 0 });
	// The direction is the same as with the default angles. Only the up vector, turned from (0, 0,
	// -1) to (-1, 0, 0), tells the two apart.
	ExpectNear(camera.GetUp(), { -1, 0, 0 });
}

TEST_F(CameraTest, ResizeRecomputesTheProjection) {
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	env.graphics.ResizeWindow(800, 400);
	// A resize does not reach the camera by itself; it keeps the old ratio until UpdateProjection
	// is called.
	EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[0], 1.5f);  // not yet
	camera.UpdateProjection();
	camera.UpdateMatrix();
	// 400 / 800 = 0.5, doubled. The visible width is now 1/0.5 = 2, so (2, 1) is the bottom right
	// corner.
	EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[0], 1.0f);
	EXPECT_EQ(camera.GetProjectionMatrix()[11], 1.0f);
	ExpectNear(Apply(camera.GetMatrix(), { 2, 1, 0 }), { 1, -1, 1 });
}

TEST_F(CameraTest, OwnAspectRatioWaitsForTheNextRefresh) {
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	const types::Matrix44 before = camera.GetMatrix();
	camera.SetAspectRatio(0.5f);
	EXPECT_EQ(camera.GetAspectRatio(), 0.5f);
	EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[0], 1.0f);
	// SetAspectRatio rebuilds the projection at once but leaves the combined matrix stale until
	// UpdateMatrix.
	EXPECT_EQ(camera.GetMatrix(), before);
	env.graphics.ResizeWindow(640, 480);
	camera.UpdateProjection();
	camera.UpdateMatrix();
	// The window's ratio is now 0.75, which would give 1.5 here. A ratio set by hand must win over
	// it.
	EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[0], 1.0f);  // its own ratio holds
	ExpectNear(Apply(camera.GetMatrix(), { 2, 0, 0 }), { 1, 1, 1 });
}

TEST_F(CameraTest, PerspectiveProjection) {
	scene::Camera camera(scene::Camera::CT_PERSPECTIVE);
	const auto& p = camera.GetProjectionMatrix();
	// fov 90 degrees: tan(45 degrees) = 1.
	EXPECT_FLOAT_EQ(p[0], 0.75f);
	EXPECT_FLOAT_EQ(p[5], 1.0f);
	// With p[11] this maps the near plane to -1 and the far plane to 1 after dividing by w, which
	// p[14] makes equal to z. At z = 0.1: (0.1222 - 0.2222) / 0.1 = -1.
	EXPECT_FLOAT_EQ(p[10], -1.1f / -0.9f);
	EXPECT_FLOAT_EQ(p[11], 0.2f / -0.9f);
	EXPECT_EQ(p[14], 1.0f);
	EXPECT_EQ(p[15], 0.0f);
	camera.SetFov(60.0f);
	EXPECT_EQ(camera.GetFov(), 60.0f);
	// 1 / tan(30 degrees). Unlike a resize, SetFov recomputes the projection without a further
	// call.
	EXPECT_NEAR(camera.GetProjectionMatrix()[5], 1.7320508f, 1e-5);
}

TEST_F(CameraTest, InvalidTypeThrows) {
	try {
		scene::Camera camera(2);
		FAIL() << "no exception";
	}
	catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "invalid camera type");
	}
}

// Uses no fixture, so no engine exists to give a window size. The ratio falls back to 0, and so
// does p[0], being twice the ratio.
TEST(CameraWithoutGraphicsTest, AspectRatioIsZero) {
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	EXPECT_EQ(camera.GetAspectRatio(), 0.0f);
	EXPECT_EQ(camera.GetProjectionMatrix()[0], 0.0f);
}

// Counts how often the camera tells it to refresh.
class CountingActor : public scene::actor::Actor {
public:
	CountingActor()
		: Actor(TYPE_MESH, "Counting") {}
	void UpdateActorMatrix() override {
		refreshes++;
		// The base call must stay, because it computes the matrix that GetActorMatrix is compared
		// with.
		Actor::UpdateActorMatrix();
	}
	int refreshes = 0;
};

TEST_F(CameraTest, CameraChangesRefreshTheActorsOfItsScene) {
	scene::Scene scene("World", scene::SCENE_TYPE_WORLD);
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	CountingActor actor;
	actor.SetPosition({ 0.5f, 0.25f, 0 });
	scene.AddActor(&actor);
	scene.SetCamera(&camera);
	EXPECT_EQ(camera.GetScene(), &scene);

	camera.SetPosition({ 0.1f, 0, 0 });
	EXPECT_EQ(actor.refreshes, 1);
	camera.SetPosition({ 0.1f, 0, 0 });
	camera.SetScale({ 1, 1, 1 });
	// Setting a value the camera already has refreshes nothing; (1, 1, 1) is the default scale.
	EXPECT_EQ(actor.refreshes, 1);
	EXPECT_EQ(actor.GetActorMatrix(), camera.GetMatrix() * actor.GetMatrix());
	EXPECT_EQ(actor.refreshes, 1);  // already current

	camera.SetScale({ 2, 2, 2 });
	camera.SetFov(45.0f);
	// One refresh for the scale and one for the field of view, which counts even though this
	// camera is orthographic.
	EXPECT_EQ(actor.refreshes, 3);
	// The actor is declared last and so destroyed first; removing it keeps the scene from holding
	// a pointer to it.
	scene.RemoveActor(&actor);
}

}  // namespace
