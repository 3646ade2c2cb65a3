// The GPU scene without OpenGL: a routine that makes recording GPU actors for
// sound actors shows how the set of GPU actors follows the scene, their depth
// order and how they are released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ObjectLink.h"
#include "graphics/opengl/Actor.h"
#include "graphics/opengl/Scene.h"
#include "graphics/opengl/routine/UI.h"
#include "graphics/opengl/routine/World.h"
#include "scene/Scene.h"
#include "scene/actor/Sound.h"

namespace {

using graphics::opengl::Actor;
using scene::actor::Sound;

// Shared log of what the GPU actors do, in call order. The actors hold plain pointers to it and
// still write to it in their destructors, so it must outlive them.
struct Journal {
	std::vector<std::string> events;
};

class RecordingActor : public Actor {
	TORVIN_CLASS(Actor, "Recording")

public:
	RecordingActor(scene::actor::Actor* actor, Journal* journal)
		: Actor(AT_SPRITE, nullptr, actor)
		, m_journal(journal) {}
	// The name is needed here even when the scene actor is already deleted, as the test that
	// destroys actors before the update expects.
	~RecordingActor() override { m_journal->events.push_back("delete " + GetLocalName()); }

	void LoadMesh() override { m_journal->events.push_back("load mesh " + GetLocalName()); }
	void LoadTexture() override { m_journal->events.push_back("load texture " + GetLocalName()); }
	void UnloadMesh() override { m_journal->events.push_back("unload mesh " + GetLocalName()); }
	void UnloadTexture() override { m_journal->events.push_back("unload texture " + GetLocalName()); }
	// Nothing clears the flag, so once a test sets it this reports a change on each call.
	bool MeshChanged() override { return mesh_changed; }
	bool TextureChanged() override { return false; }

	bool mesh_changed = false;

protected:
	// Drawn() cuts the first five characters off these lines, so the length of "draw " matters
	// there.
	void DrawImpl(graphics::opengl::shader_program::ShaderProgram*, scene::Camera*) override {
		m_journal->events.push_back("draw " + GetLocalName());
	}

private:
	Journal* const m_journal;
};

class RecordingRoutine : public graphics::opengl::routine::Routine {
	TORVIN_CLASS(Routine, "Recording")

public:
	explicit RecordingRoutine(Journal* journal)
		: Routine(nullptr)
		, m_journal(journal) {}
	// Counts the request before refusing it, so that refused requests show in asked too. The actor
	// is handed over as a bare pointer, and the tests expect the GPU scene to delete it.
	Actor* CreateActor(scene::actor::Actor* actor) override {
		asked++;
		if (refuse) {
			return nullptr;
		}
		return new RecordingActor(actor, m_journal);
	}
	bool AcceptsScene(scene::Scene* scene) const override { return scene->GetType() == 1; }

	int asked = 0;
	bool refuse = false;

private:
	Journal* const m_journal;
};

class GLSceneTest : public ::testing::Test {
protected:
	GLSceneTest()
		: m_scene("world", scene::SCENE_TYPE_WORLD)
		, m_routine(&m_journal) {}

	void SetUp() override { m_gl_scene = std::make_unique<graphics::opengl::Scene>(nullptr, &m_scene, &m_routine); }
	// The GPU scene goes first, so its actors are released while the scene actors they were made
	// for still exist. Each scene actor then leaves the scene before it is deleted.
	void TearDown() override {
		m_gl_scene.reset();
		for (auto* actor : m_actors) {
			m_scene.RemoveActor(actor);
			delete actor;
		}
	}

	Sound* Add(const std::string& name, float z = 0.5f) {
		auto* actor = new Sound(name, nullptr);
		actor->SetPosition({ 0.0f, 0.0f, z });
		m_scene.AddActor(actor);
		m_actors.push_back(actor);
		return actor;
	}
	// Dropping the actor from m_actors keeps TearDown from deleting it twice. The actor must come
	// from Add() and still be listed, as erasing the end iterator is undefined.
	void Destroy(Sound* actor) {
		m_scene.RemoveActor(actor);
		m_actors.erase(std::find(m_actors.begin(), m_actors.end(), actor));
		delete actor;
	}
	// The names drawn in one draw of the GPU scene.
	std::vector<std::string> Drawn() {
		// Load events of an earlier update would otherwise be taken for draws. With only draws
		// left, "draw far" becomes "far".
		m_journal.events.clear();
		m_gl_scene->Draw(nullptr);
		auto result = m_journal.events;
		m_journal.events.clear();
		for (auto& line : result) {
			line = line.substr(5);
		}
		return result;
	}
	RecordingActor* GLActorOf(scene::actor::Actor* actor) {
		auto* link = actor->GetGraphicsObject();
		return link ? link->GetDstObject<RecordingActor>() : nullptr;
	}

	// Members are destroyed in reverse order, so the journal, declared first, outlasts the routine
	// and the GPU scene that reach it.
	Journal m_journal;
	scene::Scene m_scene;
	RecordingRoutine m_routine;
	std::unique_ptr<graphics::opengl::Scene> m_gl_scene;
	std::vector<Sound*> m_actors;
};

typedef std::vector<std::string> names_t;

TEST_F(GLSceneTest, NewActorsStandAtHalfUntilTheNextUpdateAndThenByDepth) {
	auto* far = Add("far", 0.9f);
	Add("near", 0.1f);
	Add("same1", 0.3f);
	Add("same2", 0.3f);
	// Adding to the scene alone makes no GPU actor; that waits for Update().
	EXPECT_EQ(Drawn(), names_t());
	m_gl_scene->Update();
	// Loaded once, in creation order, mesh before texture.
	EXPECT_EQ(m_journal.events, names_t({ "load mesh far", "load texture far", "load mesh near", "load texture near",
		"load mesh same1", "load texture same1", "load mesh same2", "load texture same2" }));
	// All four still stand at 0.5 here, so creation order decides and far, at 0.9, comes first.
	EXPECT_EQ(Drawn(), names_t({ "far", "near", "same1", "same2" }));
	// The second update takes over the real depths 0.1, 0.3, 0.3 and 0.9; the two equal ones keep
	// their order.
	m_gl_scene->Update();
	EXPECT_EQ(Drawn(), names_t({ "near", "same1", "same2", "far" }));
	// A moved actor draws after those already at its new depth.
	far->SetPosition({ 0.0f, 0.0f, 0.3f });
	m_gl_scene->Update();
	EXPECT_EQ(Drawn(), names_t({ "near", "same1", "same2", "far" }));
	EXPECT_FLOAT_EQ(GLActorOf(far)->GetZIndex(), 0.3f);
	// Three updates, yet one request for each of the four actors: an actor that has its GPU actor
	// is not offered again.
	EXPECT_EQ(m_routine.asked, 4);
}

TEST_F(GLSceneTest, InvisibleActorsKeepTheirGPUActorButAreNotDrawn) {
	auto* a = Add("a");
	Add("b");
	m_gl_scene->Update();
	a->Hide();
	// No update runs between Hide() and this draw, so visibility is checked while drawing.
	EXPECT_EQ(Drawn(), names_t({ "b" }));
	EXPECT_NE(GLActorOf(a), nullptr);
	a->Show();
	EXPECT_EQ(Drawn(), names_t({ "a", "b" }));
}

TEST_F(GLSceneTest, ChangedMeshesReloadOnUpdate) {
	auto* a = Add("a");
	m_gl_scene->Update();
	GLActorOf(a)->mesh_changed = true;
	m_journal.events.clear();
	m_gl_scene->Update();
	// The texture reports no change, so only the mesh is reloaded, the old one unloaded before the
	// new one is loaded.
	EXPECT_EQ(m_journal.events, names_t({ "unload mesh a", "load mesh a" }));
}

TEST_F(GLSceneTest, DestroyedActorsAreReleasedOnTheNextUpdateInReverseCreationOrder) {
	auto* a = Add("a");
	auto* b = Add("b");
	Add("c");
	m_gl_scene->Update();
	Destroy(a);
	Destroy(b);
	m_journal.events.clear();
	// Both scene actors are already deleted at this point, so the release must not reach back into
	// them.
	m_gl_scene->Update();
	EXPECT_EQ(m_journal.events, names_t({ "unload mesh b", "unload texture b", "delete b", "unload mesh a",
		"unload texture a", "delete a" }));
	EXPECT_EQ(Drawn(), names_t({ "c" }));
}

TEST_F(GLSceneTest, AnActorThatLeftTheSceneAliveIsDroppedAndItsLinkCleared) {
	auto* a = Add("a");
	Add("b");
	m_gl_scene->Update();
	// Unlike Destroy(), this leaves the actor alive and in m_actors, so its link can be checked
	// afterwards.
	m_scene.RemoveActor(a);
	m_journal.events.clear();
	m_gl_scene->Update();
	EXPECT_EQ(m_journal.events, names_t({ "unload mesh a", "unload texture a", "delete a" }));
	EXPECT_EQ(a->GetGraphicsObject(), nullptr);
	EXPECT_EQ(Drawn(), names_t({ "b" }));
	// Back in the scene it gets a fresh GPU actor.
	m_scene.AddActor(a);
	m_gl_scene->Update();
	EXPECT_NE(a->GetGraphicsObject(), nullptr);
	// Both stand at 0.5, so the fresh GPU actor of a now comes after the older one of b.
	EXPECT_EQ(Drawn(), names_t({ "b", "a" }));
}

TEST_F(GLSceneTest, AnActorWithoutGPUActorIsOfferedAgainOnEveryUpdate) {
	m_routine.refuse = true;
	auto* a = Add("a");
	m_gl_scene->Update();
	m_gl_scene->Update();
	EXPECT_EQ(m_routine.asked, 2);
	EXPECT_EQ(a->GetGraphicsObject(), nullptr);
	EXPECT_EQ(Drawn(), names_t());
}

TEST_F(GLSceneTest, ANaNDepthKeepsTheLastDepth) {
	auto* a = Add("a", 0.2f);
	Add("b", 0.4f);
	m_gl_scene->Update();
	// The second update matters: after only one, a would still stand at 0.5 and keep that through
	// the NaN, landing behind b at 0.4.
	m_gl_scene->Update();
	a->SetPosition({ 0.0f, 0.0f, std::nanf("") });
	m_gl_scene->Update();
	EXPECT_EQ(Drawn(), names_t({ "a", "b" }));
	EXPECT_FLOAT_EQ(GLActorOf(a)->GetZIndex(), 0.2f);
}

TEST_F(GLSceneTest, DestroyingTheGPUSceneFreesLinksSoAnotherSceneCanTakeTheActors) {
	auto* a = Add("a");
	m_gl_scene->Update();
	// A second GPU scene of the same scene finds every link taken.
	graphics::opengl::Scene second(nullptr, &m_scene, &m_routine);
	second.Update();
	// An actor has a single graphics link, so the second scene passes over a while the first one
	// holds it.
	EXPECT_TRUE(second.GetActorsInDrawOrder().empty());
	m_journal.events.clear();
	m_gl_scene.reset();
	EXPECT_EQ(m_journal.events, names_t({ "unload mesh a", "unload texture a", "delete a" }));
	EXPECT_EQ(a->GetGraphicsObject(), nullptr);
	// With the link free again, the next update picks the actor up without it being added anew.
	second.Update();
	EXPECT_EQ(second.GetActorsInDrawOrder().size(), 1u);
}

TEST(RoutineTest, RoutinesTakeOnlyTheirSceneTypesAndDropOneEntryPerRemoval) {
	graphics::opengl::routine::World world(nullptr, scene::SCENE_TYPE_WORLD, nullptr, nullptr);
	graphics::opengl::routine::UI ui(nullptr, nullptr);
	scene::Scene world_scene("w", scene::SCENE_TYPE_WORLD);
	scene::Scene ui_scene("u", scene::SCENE_TYPE_UI);
	scene::Scene other("o", 3);
	// The world scene is listed twice on purpose: the routine keeps an entry for each call, hence
	// two entries below.
	for (auto* scene : { &world_scene, &ui_scene, &other, &world_scene }) {
		world.AddScene(scene);
		ui.AddScene(scene);
	}
	ASSERT_EQ(world.GetGLScenes().size(), 2u);
	ASSERT_EQ(ui.GetGLScenes().size(), 1u);
	EXPECT_EQ(ui.GetGLScenes()[0]->GetScene(), &ui_scene);
	EXPECT_EQ(ui.GetGLScenes()[0]->GetLocalName(), "u");
	// Removing a scene the routine never took leaves its entries alone.
	world.RemoveScene(&other);
	world.RemoveScene(&world_scene);
	EXPECT_EQ(world.GetGLScenes().size(), 1u);
	world.RemoveScene(&world_scene);
	// The third removal finds no entry left and must do nothing.
	world.RemoveScene(&world_scene);
	EXPECT_TRUE(world.GetGLScenes().empty());
}

TEST(RoutineTest, SoundActorsGetNoGPUActorInTheWorldAndFailInTheInterface) {
	graphics::opengl::routine::World world(nullptr, scene::SCENE_TYPE_WORLD, nullptr, nullptr);
	graphics::opengl::routine::UI ui(nullptr, nullptr);
	scene::Scene world_scene("w", scene::SCENE_TYPE_WORLD);
	scene::Scene ui_scene("u", scene::SCENE_TYPE_UI);
	Sound world_sound("s", nullptr);
	Sound ui_sound("s", nullptr);
	world_scene.AddActor(&world_sound);
	ui_scene.AddActor(&ui_sound);
	world.AddScene(&world_scene);
	ui.AddScene(&ui_scene);
	// The world routine answers a sound with no GPU actor, which the update accepts quietly.
	world.GetGLScenes()[0]->Update();
	EXPECT_EQ(world_sound.GetGraphicsObject(), nullptr);
	try {
		ui.GetGLScenes()[0]->Update();
		// FAIL() returns from the test instead of throwing, so the handler below cannot swallow
		// it.
		FAIL() << "no exception";
	}
	catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "shouldn't be here");
	}
	// The sounds are locals declared after the scenes and so die first; taking them out keeps the
	// scenes from holding dangling pointers.
	world_scene.RemoveActor(&world_sound);
	ui_scene.RemoveActor(&ui_sound);
}

}  // namespace
