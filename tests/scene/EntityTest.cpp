/*
 * Checks the matrix that an entity builds from its position and angles, and the record that
 * carries both from one entity to another. The setters feed two refresh hooks, which
 * CountingEntity overrides to tell a real change from a repeated value. The expected matrices are
 * worked out by hand or multiplied together from separate factors. The closing test covers the
 * colour and the namespace that a light adds.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "scene/Entity.h"
#include "scene/Light.h"
#include "types/Buffer.h"
#include "types/Matrix44.h"
#include "types/Vec3.h"

namespace {

// Counts the refreshes that the setters trigger.
class CountingEntity : public scene::Entity {
public:
	std::string GetClassName() const override { return "CountingEntity"; }
	void UpdatePosition() override {
		positions++;
		Entity::UpdatePosition();
	}
	void UpdateRotation() override {
		rotations++;
		Entity::UpdateRotation();
	}
	int positions = 0;
	int rotations = 0;
};

// The matrix is row-major and the point has an implied w of 1, so elements 3, 7 and 11 are added
// as they are and the bottom row is left out.
types::Vec3 Transformed(const types::Matrix44& m, const types::Vec3& v) {
	return { m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3], m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7],
		m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] };
}

TEST(EntityTest, NewEntityMirrorsYAtTheOrigin) {
	scene::Entity e;
	const types::Matrix44 expected(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
	EXPECT_EQ(e.GetMatrix(), expected);
	EXPECT_TRUE(e.IsVisible());
	EXPECT_EQ(e.GetNamespace(), "Entity::");
	e.Hide();
	EXPECT_FALSE(e.IsVisible());
	e.Show();
	EXPECT_TRUE(e.IsVisible());
}

TEST(EntityTest, WorldMatrixMirrorsThenRotatesThenMoves) {
	scene::Entity e;
	e.SetPosition({ 10, 20, 30 });
	// A quarter turn about Z takes (1, 0, 0) to (0, 1, 0).
	e.SetAngleZ(1.5707964f);
	const auto p = Transformed(e.GetMatrix(), { 1, 0, 0 });
	EXPECT_NEAR(p.x, 10, 1e-5);
	EXPECT_NEAR(p.y, 21, 1e-5);
	EXPECT_NEAR(p.z, 30, 1e-5);
	// Y is mirrored before the turn: (0, 1, 0) -> (0, -1, 0) -> (1, 0, 0).
	const auto q = Transformed(e.GetMatrix(), { 0, 1, 0 });
	EXPECT_NEAR(q.x, 11, 1e-5);
	EXPECT_NEAR(q.y, 20, 1e-5);

	types::Matrix44 rotation;
	rotation.RotationMatrix(0.3f, 0.2f, 0.1f);
	types::Matrix44 translation, scale;
	translation.TranslationMatrix(10, 20, 30);
	scale.ScaleMatrix(1, -1, 1);
	// In the product below the rightmost factor acts first: mirror, rotate, move.
	e.SetAngle({ 0.2f, 0.3f, 0.1f });  // x turns about Y, y about X
	EXPECT_EQ(e.GetMatrix(), translation * rotation * scale);
}

TEST(EntityTest, EqualValuesTriggerNoRefresh) {
	CountingEntity e;
	// A new entity already holds zeros, so none of these four calls may reach a hook.
	e.SetPosition({ 0, 0, 0 });
	e.SetPositionX(0);
	e.SetAngle({ 0, 0, 0 });
	e.SetAngleZ(0);
	EXPECT_EQ(e.positions, 0);
	EXPECT_EQ(e.rotations, 0);
	e.SetPositionY(2);
	e.SetPositionY(2);
	e.SetAngleX(1);
	e.SetAngleX(1);
	EXPECT_EQ(e.positions, 1);
	EXPECT_EQ(e.rotations, 1);
	EXPECT_EQ(e.GetPosition(), types::Vec3(0, 2, 0));
	EXPECT_EQ(e.GetAngleX(), 1.0f);
}

TEST(EntityTest, SerialisesPositionAndAngle) {
	scene::Entity a;
	a.SetPosition({ 1, 2, 3 });
	a.SetAngle({ 0.5f, 0.25f, 0.125f });
	auto buffer = a.Serialize();
	EXPECT_EQ(buffer.GetLength(), 2u * (6 + 12));

	CountingEntity b;
	b.Unserialize(buffer);
	EXPECT_EQ(b.GetPosition(), a.GetPosition());
	EXPECT_EQ(b.GetAngle(), a.GetAngle());
	EXPECT_EQ(b.GetMatrix(), a.GetMatrix());
	// Loading runs each hook once, which is what brings the matrix in line with the values read.
	EXPECT_EQ(b.positions, 1);
	EXPECT_EQ(b.rotations, 1);

	CountingEntity c;
	c.CopyFrom(a);
	EXPECT_EQ(c.GetMatrix(), a.GetMatrix());

	types::Buffer wrong;
	wrong.WriteVec3({ 1, 2, 3 });
	// An integer stands where the second vector is expected, so the load has to throw.
	wrong.WriteInt(4);
	EXPECT_THROW(c.Unserialize(wrong), std::runtime_error);
}

TEST(EntityTest, LightDefaultsAndColour) {
	scene::Light light;
	EXPECT_EQ(light.GetColor(), types::Color(1.0f, 1.0f, 1.0f, 0.5f));
	EXPECT_EQ(light.GetNamespace(), "Entity::Light::");
	light.SetColor({ 0.1f, 0.2f, 0.3f, 0.4f });
	EXPECT_EQ(light.GetColor(), types::Color(0.1f, 0.2f, 0.3f, 0.4f));
	light.SetPosition({ 0, 0, 1 });
	EXPECT_EQ(light.GetPosition(), types::Vec3(0, 0, 1));
}

}  // namespace
