/*
 * Checks how a scene keeps its actors, camera, lights and world offsets. Adding an actor sets its
 * pointer back to the scene and refreshes its position, and new world offsets refresh the listed
 * actors again. The scene holds plain pointers to objects that the tests own, so the tests also
 * check that removal and destruction clear the pointers on the other side. The last test follows
 * an actor's matrix, which is the camera's matrix times its own.
 */
#include <gtest/gtest.h>

#include <memory>

#include "GraphicsEngine.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/actor/Actor.h"
#include "support/LogCapture.h"

namespace {

using scene::actor::Actor;

// Counts the position refreshes that the scene triggers.
class RecordingActor : public Actor {
public:
	explicit RecordingActor(const std::string& name)
		: Actor(TYPE_MESH, name) {}
	void UpdatePosition() override {
		positions++;
		Actor::UpdatePosition();
	}
	int positions = 0;
};

// Copies the list inside the callback, so the comparisons work on a copy after WithActors has
// returned.
std::vector<Actor*> ActorsOf(scene::Scene& scene) {
	std::vector<Actor*> result;
	scene.WithActors([&](scene::Scene::actors_t& actors) { result = actors; });
	return result;
}

TEST(SceneTest, NewSceneHasOneWorldOffsetAndNothingElse) {
	scene::Scene scene("World", scene::SCENE_TYPE_WORLD);
	EXPECT_EQ(scene.GetType(), scene::SCENE_TYPE_WORLD);
	EXPECT_EQ(scene.GetLocalName(), "World");
	EXPECT_EQ(scene.GetNamespace(), "Scene::");
	// The single zero offset draws an instanced actor once at its own place. With an empty list it
	// would have no matrices.
	EXPECT_EQ(scene.GetWorldInstances(), (scene::Scene::world_instances_t{ { 0, 0, 0 } }));
	EXPECT_EQ(scene.GetCamera(), nullptr);
	EXPECT_TRUE(scene.GetLights().empty());
	EXPECT_TRUE(ActorsOf(scene).empty());
}

TEST(SceneTest, AddAndRemoveActors) {
	scene::Scene scene("UI", scene::SCENE_TYPE_UI);
	RecordingActor a("a"), b("b"), c("c");
	scene.AddActor(&a);
	scene.AddActor(&b);
	scene.AddActor(&a);  // listed twice
	scene.AddActor(&c);
	EXPECT_EQ(a.GetScene(), &scene);
	// Both calls that added this actor refreshed it.
	EXPECT_EQ(a.positions, 2);
	EXPECT_EQ(ActorsOf(scene), (std::vector<Actor*>{ &a, &b, &a, &c }));

	RecordingActor stranger("stranger");
	scene.RemoveActor(&stranger);
	EXPECT_EQ(ActorsOf(scene).size(), 4u);

	scene.RemoveActor(&a);  // the first occurrence; the others keep their order
	EXPECT_EQ(ActorsOf(scene), (std::vector<Actor*>{ &b, &a, &c }));
	// The pointer back is cleared by the first removal, although the actor is still listed once.
	EXPECT_EQ(a.GetScene(), nullptr);
	scene.RemoveActor(&a);
	scene.RemoveActor(&b);
	EXPECT_EQ(ActorsOf(scene), (std::vector<Actor*>{ &c }));
	EXPECT_EQ(b.GetScene(), nullptr);
	EXPECT_EQ(c.GetScene(), &scene);
	// The actors are declared after the scene and are destroyed before it, so this one has to
	// leave first: the scene's destructor writes to the actors still listed.
	scene.RemoveActor(&c);
}

TEST(SceneTest, DestructionDetachesActorsAndCamera) {
	RecordingActor a("a");
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	{
		scene::Scene scene("World", scene::SCENE_TYPE_WORLD);
		scene.AddActor(&a);
		scene.SetCamera(&camera);
		EXPECT_EQ(camera.GetScene(), &scene);
	}
	// Both pointers back must be cleared by the scene's destructor, or moving the camera below
	// would reach a destroyed scene.
	EXPECT_EQ(a.GetScene(), nullptr);
	EXPECT_EQ(camera.GetScene(), nullptr);
	camera.SetPositionX(1.0f);  // reaches no scene
}

TEST(SceneTest, CameraChangesAndCameraDestruction) {
	scene::Scene scene("World", scene::SCENE_TYPE_WORLD);
	scene::Camera first(scene::Camera::CT_ORTHOGRAPHIC);
	scene.SetCamera(&first);
	{
		scene::Camera second(scene::Camera::CT_ORTHOGRAPHIC);
		scene.SetCamera(&second);
		EXPECT_EQ(scene.GetCamera(), &second);
		// Setting another camera releases the old one, so it no longer points to this scene.
		EXPECT_EQ(first.GetScene(), nullptr);
	}
	// A destroyed camera leaves no dangling pointer behind.
	EXPECT_EQ(scene.GetCamera(), nullptr);
}

TEST(SceneTest, LightsAreASet) {
	scene::Scene scene("World", scene::SCENE_TYPE_WORLD);
	scene::Light a, b;
	scene.AddLight(&a);
	scene.AddLight(&b);
	scene.AddLight(&a);
	// The second addition of the same light leaves one entry, unlike actors, which can be listed
	// twice.
	EXPECT_EQ(scene.GetLights(), (scene::Scene::lights_t{ &a, &b }));
}

TEST(SceneTest, WorldInstancesAreLoggedAndRefreshEveryActor) {
	test::LogCapture capture;
	// Declared before the scene, so they outlive it and its destructor can still detach them.
	RecordingActor a("a"), b("b");
	scene::Scene scene("World", scene::SCENE_TYPE_WORLD);
	scene.AddActor(&a);
	scene.AddActor(&b);
	const scene::Scene::world_instances_t offsets = { { -10, 0, 0 }, { 0, 0, 0 }, { 10, 0, 0 } };
	scene.SetWorldInstances(offsets);
	EXPECT_EQ(scene.GetWorldInstances(), offsets);
	// One refresh comes from AddActor and one from SetWorldInstances.
	EXPECT_EQ(a.positions, 2);
	EXPECT_EQ(b.positions, 2);
	EXPECT_TRUE(capture.Contains(
		"<Scene::(World)#" + std::to_string(scene.GetObjectId()) + "> Setting 3 world instances"));
}

TEST(SceneTest, ActorMatrixFollowsTheSceneCamera) {
	test::GraphicsEngine env;
	scene::Scene scene("World", scene::SCENE_TYPE_WORLD);
	RecordingActor actor("actor");
	// No scene: the matrix it was built with (every element 1.0).
	EXPECT_EQ(actor.GetActorMatrix(), types::Matrix44());
	actor.SetPosition({ 0.5f, 0.5f, 0 });
	scene.AddActor(&actor);
	EXPECT_EQ(actor.GetActorMatrix(), types::Matrix44());  // no camera yet

	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	scene.SetCamera(&camera);
	EXPECT_EQ(actor.GetActorMatrix(), camera.GetMatrix() * actor.GetMatrix());
	actor.SetPosition({ 0.25f, 0.5f, 0 });
	EXPECT_EQ(actor.GetActorMatrix(), camera.GetMatrix() * actor.GetMatrix());
	// The actor's centre lands where the camera maps its position.
	const auto& m = actor.GetActorMatrix();
	// The viewport of 1024 by 768 gives the factor 0.75, so x 0.25 lands at 2 * 0.75 * 0.25 - 1 =
	// -0.625, and y 0.5 lands in the middle, at 0.
	EXPECT_NEAR(m[3], 2 * 0.75f * 0.25f - 1, 1e-6);
	EXPECT_NEAR(m[7], 0.0f, 1e-6);
	scene.RemoveActor(&actor);
}

}  // namespace
