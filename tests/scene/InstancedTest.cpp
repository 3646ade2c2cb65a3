/*
 * Checks an actor that draws one inner actor at many places. Instances are kept by id, a dirty
 * flag marks the list of matrices as stale, and the list is rebuilt only while the actor is in a
 * scene with a camera. It holds one matrix for each pair of instance and world offset. The fixture
 * supplies engine, scene and camera, so a test has to add its actor to the scene before it can
 * expect matrices. The last tests load records, some of them written by hand to be refused.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "GraphicsEngine.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/Buffer.h"

namespace {

using scene::actor::Actor;
using scene::actor::Instanced;
using scene::actor::Sprite;

// Exposes the dirty flag, to see when the matrices are left alone.
class TestInstanced : public Instanced {
public:
	using Instanced::Instanced;
	bool IsDirty() const { return m_actor_matrix_dirty; }
};

// No test deletes the result: each hands it straight to an Instanced. The offset is the render
// offset, which is added to the position of each instance.
Sprite* NewSprite(const std::string& name = "Unit", types::Vec2<float> offset = { 0, 0 }) {
	return new Sprite(name, { 1, 1 }, nullptr, { { 0, 0 }, { 1, 1 } }, offset);
}

// The translation is the last column of the row-major matrix.
types::Vec3 TranslationOf(const types::Matrix44& m) {
	return { m[3], m[7], m[11] };
}

class InstancedTest : public ::testing::Test {
protected:
	InstancedTest() {
		scene.SetCamera(&camera);
	}
	// This body runs before the members are destroyed, so the scene's own destructor, which
	// detaches the actors still listed, finds an empty list.
	~InstancedTest() override {
		// The tests' actors are gone by now: the scene must not touch them.
		scene.WithActors([](scene::Scene::actors_t& actors) { actors.clear(); });
	}

	// The order of these members matters: the engine is built first, because the camera takes its
	// aspect ratio from it, and it is destroyed last, after camera and scene.
	test::GraphicsEngine env;
	scene::Scene scene{ "World", scene::SCENE_TYPE_WORLD };
	scene::Camera camera{ scene::Camera::CT_ORTHOGRAPHIC };
};

TEST_F(InstancedTest, NameTypeAndInnerActor) {
	TestInstanced sprites(NewSprite("MapTerrain"));
	// The name is the inner actor's with a prefix, and the type follows from the inner actor's
	// type.
	EXPECT_EQ(sprites.GetLocalName(), "InstancedMapTerrain");
	EXPECT_EQ(sprites.GetType(), Actor::TYPE_INSTANCED_SPRITE);
	EXPECT_EQ(sprites.GetNamespace(), "Entity::Actor::Instanced::");
	EXPECT_EQ(sprites.GetSpriteActor()->GetLocalName(), "MapTerrain");
	EXPECT_EQ(sprites.GetZIndex(), 0.0f);
	sprites.SetZIndex(0.4f);
	EXPECT_EQ(sprites.GetZIndex(), 0.4f);

	TestInstanced meshes(new Actor(Actor::TYPE_MESH, "Mesh"));
	EXPECT_EQ(meshes.GetType(), Actor::TYPE_INSTANCED_MESH);
	EXPECT_THROW(meshes.GetSpriteActor(), std::runtime_error);

	Actor text(Actor::TYPE_TEXT, "Text");
	// The text actor lives on the stack, so a constructor that refuses it must leave it to the
	// caller.
	EXPECT_THROW(Instanced bad(&text), std::runtime_error);
}

TEST_F(InstancedTest, PositionAccessAndActorMatrixThrow) {
	TestInstanced actor(NewSprite());
	const char* position_error = "use AddInstance()/SetInstance()/RemoveInstance() for instanced actors";
	// Demands both the exception and its exact text, since the text tells the caller which methods
	// to use instead.
	auto expect_position_error = [&](const std::function<void()>& f) {
		try {
			f();
			ADD_FAILURE() << "no exception";
		}
		catch (const std::runtime_error& e) {
			EXPECT_STREQ(e.what(), position_error);
		}
	};
	// An actor drawn at many places has no single position or angle, so reading and writing are
	// refused alike, for whole vectors and for single axes.
	expect_position_error([&] { actor.GetPosition(); });
	expect_position_error([&] { actor.GetPositionY(); });
	expect_position_error([&] { actor.SetPosition({ 1, 1, 1 }); });
	expect_position_error([&] { actor.SetPositionZ(1); });
	expect_position_error([&] { actor.GetAngle(); });
	expect_position_error([&] { actor.SetAngle({ 1, 1, 1 }); });
	expect_position_error([&] { actor.SetAngleX(1); });
	try {
		actor.GetActorMatrix();
		FAIL() << "no exception";
	}
	catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "use GetInstanceMatrices() for instanced actors");
	}
}

TEST_F(InstancedTest, MatricesAreOrderedByIdThenWorldOffset) {
	TestInstanced actor(NewSprite());
	scene.AddActor(&actor);
	// Added out of id order on purpose: id 5 first, then 1 and 6.
	actor.SetInstance(5, { 5, 0, 0.1f }, {});
	// SetInstance with id 5 has moved the next free id to 6.
	EXPECT_EQ(actor.AddInstance({ 7, 7, 0 }, {}), 6u);
	actor.SetInstance(1, { 1, 0, 0.2f }, {});

	const auto& three = actor.GetInstanceMatrices();
	ASSERT_EQ(three.size(), 3u);
	EXPECT_EQ(TranslationOf(three[0]), types::Vec3(1, 0, 0.2f));
	EXPECT_EQ(TranslationOf(three[1]), types::Vec3(5, 0, 0.1f));
	EXPECT_EQ(TranslationOf(three[2]), types::Vec3(7, 7, 0));
	// The instance matrix mirrors Y like every entity and holds no camera.
	types::Matrix44 expected;
	expected.TranslationMatrix(1, 0, 0.2f);
	types::Matrix44 scale;
	scale.ScaleMatrix(1, -1, 1);
	EXPECT_EQ(three[0], expected * scale);

	// New offsets change the number of matrices, so they must mark the list as stale.
	scene.SetWorldInstances({ { -100, 0, 0 }, { 0, 0, 0 }, { 100, 0, 0 } });
	EXPECT_TRUE(actor.IsDirty());
	const auto& nine = actor.GetInstanceMatrices();
	ASSERT_EQ(nine.size(), 9u);
	// These are the x positions in id order, not the ids: the instance at x 7 has id 6.
	const float ids[] = { 1, 5, 7 };
	const float offsets[] = { -100, 0, 100 };
	for (size_t i = 0; i < 3; i++) {
		for (size_t w = 0; w < 3; w++) {
			// The instance is the outer index and the offset the inner one: i = 1 and w = 2 read
			// element 5, whose x is 5 + 100 = 105.
			EXPECT_EQ(nine[i * 3 + w][3], ids[i] + offsets[w]) << i << " " << w;
		}
	}

	// Without offsets there are 3 * 0 matrices, but the instances are kept: a single offset brings
	// all three back.
	scene.SetWorldInstances({});
	EXPECT_TRUE(actor.GetInstanceMatrices().empty());
	scene.SetWorldInstances({ { 0, 0, 0 } });
	EXPECT_EQ(actor.GetInstanceMatrices().size(), 3u);
}

TEST_F(InstancedTest, InstanceIdsAndChanges) {
	TestInstanced actor(NewSprite());
	// Ids start at 1, and the next one lies above the highest id given so far: after
	// SetInstance(10) it is 11, and the later SetInstance(3) does not lower it.
	EXPECT_EQ(actor.AddInstance({ 1, 0, 0 }, {}), 1u);
	actor.SetInstance(10, { 10, 0, 0 }, {});
	EXPECT_EQ(actor.AddInstance({ 11, 0, 0 }, {}), 11u);
	actor.SetInstance(3, { 3, 0, 0 }, {});  // below the next id: it stays
	EXPECT_EQ(actor.AddInstance({ 12, 0, 0 }, {}), 12u);
	EXPECT_TRUE(actor.HasInstance(3));
	EXPECT_FALSE(actor.HasInstance(2));

	actor.UpdateInstance(2, { 2, 0, 0 }, {});  // unknown: ignored
	EXPECT_FALSE(actor.HasInstance(2));
	actor.RemoveInstance(12);
	EXPECT_FALSE(actor.HasInstance(12));
	EXPECT_EQ(actor.AddInstance({ 13, 0, 0 }, {}), 13u);  // ids are not reused

	scene.AddActor(&actor);
	actor.UpdateInstance(3, { 30, 0, 0 }, {});
	const auto& matrices = actor.GetInstanceMatrices();
	// Ids 1, 3, 10, 11 and 13 are left, so index 1 is the instance with id 3.
	ASSERT_EQ(matrices.size(), 5u);
	EXPECT_EQ(matrices[1][3], 30.0f);
	EXPECT_FALSE(actor.IsDirty());

	// Removing an unknown id changes nothing, so it must not cost a rebuild.
	actor.RemoveInstance(999);
	EXPECT_FALSE(actor.IsDirty());
	actor.RemoveInstance(1);
	EXPECT_TRUE(actor.IsDirty());
	EXPECT_EQ(actor.GetInstanceMatrices().size(), 4u);
	EXPECT_FALSE(actor.IsDirty());
}

TEST_F(InstancedTest, RenderOffsetMovesStoredPositions) {
	TestInstanced actor(NewSprite("Unit", { 2, 3 }));
	actor.AddInstance({ 1, 1, 0 }, {});
	actor.SetInstance(7, { 0, 0, 0.5f }, {});
	scene.AddActor(&actor);
	const auto& matrices = actor.GetInstanceMatrices();
	ASSERT_EQ(matrices.size(), 2u);
	// The offset (2, 3) goes to x and y and leaves z alone: (1, 1, 0) becomes (3, 4, 0).
	// AddInstance and SetInstance both apply it.
	EXPECT_EQ(TranslationOf(matrices[0]), types::Vec3(3, 4, 0));
	EXPECT_EQ(TranslationOf(matrices[1]), types::Vec3(2, 3, 0.5f));
}

TEST_F(InstancedTest, MatricesNeedASceneWithACamera) {
	TestInstanced actor(NewSprite());
	actor.AddInstance({ 1, 0, 0 }, {});
	EXPECT_TRUE(actor.GetInstanceMatrices().empty());
	// The flag has to stay set when nothing could be built, or the first call with a scene and a
	// camera would return the empty list.
	EXPECT_TRUE(actor.IsDirty());

	scene::Scene bare("Bare", scene::SCENE_TYPE_WORLD);
	bare.AddActor(&actor);
	EXPECT_TRUE(actor.GetInstanceMatrices().empty());
	EXPECT_TRUE(actor.IsDirty());
	bare.RemoveActor(&actor);

	scene.AddActor(&actor);
	EXPECT_EQ(actor.GetInstanceMatrices().size(), 1u);
	scene.RemoveActor(&actor);
	// The actor now holds two instances, but outside a scene it cannot rebuild, so the list of one
	// from before is returned.
	actor.AddInstance({ 2, 0, 0 }, {});
	EXPECT_EQ(actor.GetInstanceMatrices().size(), 1u);  // kept as it was
}

TEST_F(InstancedTest, CameraChangeRebuildsOnlyWhatChanged) {
	TestInstanced actor(NewSprite());
	actor.AddInstance({ 1, 0, 0 }, {});
	scene.AddActor(&actor);
	EXPECT_EQ(actor.GetInstanceMatrices().size(), 1u);
	actor.AddInstance({ 2, 0, 0 }, {});
	// The instance added just above left the list stale. Moving the camera rebuilds it, so the
	// flag is clear before the getter is called.
	camera.SetPositionX(0.5f);  // refreshes the scene's actors
	EXPECT_FALSE(actor.IsDirty());
	EXPECT_EQ(actor.GetInstanceMatrices().size(), 2u);
	// The camera matrix is not part of the instance matrices.
	EXPECT_EQ(actor.GetInstanceMatrices()[0][3], 1.0f);

	std::vector<types::Matrix44> capture;
	// Builds into a vector of the caller's for the camera passed in. With the scene's own camera
	// the result equals the actor's list.
	actor.UpdateInstanceMatrices(capture, &camera);
	EXPECT_EQ(capture, actor.GetInstanceMatrices());
}

TEST_F(InstancedTest, SerialisesInstancesAndInnerActor) {
	TestInstanced a(NewSprite("Unit", { 2, 3 }));
	a.SetZIndex(0.25f);
	a.AddInstance({ 1, 1, 0 }, { 0, 0, 1 });
	a.SetInstance(9, { 5, 5, 0 }, {});
	a.GetSpriteActor()->SetPosition({ 4, 4, 4 });
	auto buffer = a.Serialize();

	TestInstanced b(NewSprite("Other", { 2, 3 }));
	// These take ids 1 and 2. Loading must replace them, so id 2 is gone afterwards, and the next
	// id comes from the record: 10, as the last id in it is 9.
	b.AddInstance({ 100, 0, 0 }, {});
	b.AddInstance({ 100, 0, 0 }, {});
	b.Unserialize(buffer);
	EXPECT_EQ(b.GetZIndex(), 0.25f);
	EXPECT_FALSE(b.HasInstance(2));
	EXPECT_TRUE(b.HasInstance(9));
	EXPECT_EQ(b.AddInstance({ 0, 0, 0 }, {}), 10u);
	EXPECT_EQ(b.GetSpriteActor()->GetPosition(), types::Vec3(4, 4, 4));
	scene.AddActor(&b);
	const auto& matrices = b.GetInstanceMatrices();
	// The ids are 1 and 9 from the record and the 10 added above.
	ASSERT_EQ(matrices.size(), 3u);
	// Read back as stored: the render offset is not applied twice.
	EXPECT_EQ(TranslationOf(matrices[0]), types::Vec3(3, 4, 0));
	EXPECT_EQ(TranslationOf(matrices[1]), types::Vec3(7, 8, 0));
}

TEST_F(InstancedTest, RefusesRecordsOfAnotherTypeOrCount) {
	Actor mesh(Actor::TYPE_MESH, "Mesh");
	auto mesh_record = mesh.Serialize();
	TestInstanced meshes(new Actor(Actor::TYPE_MESH, "Mesh"));
	try {
		// The record of a plain mesh is refused even though the inner actor is a mesh as well.
		meshes.Unserialize(mesh_record);
		FAIL() << "no exception";
	}
	catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "loaded actor of wrong type ( 2 != 3 )");
	}

	// A record claiming more instances than it holds.
	types::Buffer forged;
	// The fields follow the order in which a record is read. The count claims a billion instances
	// while a single integer follows it, so loading has to throw.
	forged.WriteVec3({});
	forged.WriteVec3({});
	forged.WriteInt(Actor::TYPE_INSTANCED_MESH);
	forged.WriteFloat(0);
	forged.WriteInt(1000000000);
	forged.WriteInt(1);
	EXPECT_THROW(meshes.Unserialize(forged), std::runtime_error);
}

// The ids of a record must rise and the next id lie above them all: else an
// instance would be read twice, or the next AddInstance would replace one.
// A refused record leaves the instances as they were.
TEST_F(InstancedTest, RefusesIdsGivenTwiceAndATakenNextId) {
	// Writes a whole record: two vectors, the type, a float, the count, then id and two vectors
	// for each instance, the next id and the inner actor's own record as a string. The count
	// matches the ids, so only the ids or the next id can be the reason for a refusal.
	const auto record = [](const std::vector<int64_t>& ids, int64_t next_id) {
		types::Buffer buffer;
		buffer.WriteVec3({});
		buffer.WriteVec3({});
		buffer.WriteInt(Actor::TYPE_INSTANCED_MESH);
		buffer.WriteFloat(0);
		buffer.WriteInt(static_cast<int64_t>(ids.size()));
		for (const int64_t id : ids) {
			buffer.WriteInt(id);
			buffer.WriteVec3({ 1, 2, 3 });
			buffer.WriteVec3({});
		}
		buffer.WriteInt(next_id);
		buffer.WriteString(Actor(Actor::TYPE_MESH, "Mesh").Serialize().ToString());
		return buffer;
	};
	struct Case {
		std::vector<int64_t> ids;
		int64_t next_id;
		const char* error;
	};
	// The error says "none" where no id came before. A negative first id is refused, and with no
	// instances at all a next id of 0 is still too low.
	for (const auto& c : std::vector<Case>{
			 { { 2, 2 }, 3, "invalid instance id 2 after 2" },
			 { { 5, 3 }, 6, "invalid instance id 3 after 5" },
			 { { -1 }, 1, "invalid instance id -1 after none" },
			 { { 2, 5 }, 5, "invalid next instance id 5 (the last instance id is 5)" },
			 { { 2, 5 }, 3, "invalid next instance id 3 (the last instance id is 5)" },
			 { {}, 0, "invalid next instance id 0 (the last instance id is none)" },
			 { {}, -7, "invalid next instance id -7 (the last instance id is none)" },
		 }) {
		SCOPED_TRACE(c.error);
		TestInstanced meshes(new Actor(Actor::TYPE_MESH, "Mesh"));
		// This instance gets id 1 and makes 2 the next id. Both must be unchanged after the
		// refusal.
		meshes.AddInstance({ 9, 9, 9 }, {});
		auto forged = record(c.ids, c.next_id);
		try {
			meshes.Unserialize(forged);
			ADD_FAILURE() << "no exception";
		}
		catch (const std::runtime_error& e) {
			EXPECT_STREQ(e.what(), c.error);
		}
		EXPECT_TRUE(meshes.HasInstance(1));
		EXPECT_EQ(meshes.AddInstance({}, {}), 2u);
	}
	// What a writer gives is read: the next id right above the last.
	TestInstanced meshes(new Actor(Actor::TYPE_MESH, "Mesh"));
	// Id 0 is accepted from a record, although AddInstance itself starts at 1.
	auto fine = record({ 0, 4 }, 5);
	meshes.Unserialize(fine);
	EXPECT_TRUE(meshes.HasInstance(0));
	EXPECT_TRUE(meshes.HasInstance(4));
	EXPECT_EQ(meshes.AddInstance({}, {}), 5u);
}

}  // namespace
