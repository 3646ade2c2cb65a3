/*
 * Checks mesh actors: their defaults, when a setter counts as a change, and who deletes the
 * meshes. A cache set as the actor's parent serves as the probe, because its update counter rises
 * by one for a setter call that changes something and stays put otherwise. The last test looks at
 * a mesh inside an instanced actor and at the quad that a sprite generates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "common/ObjectLink.h"
#include "scene/actor/Cache.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "scene/actor/Sprite.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace {

using scene::actor::Actor;
using scene::actor::Cache;
using scene::actor::Mesh;

TEST(MeshActorTest, Defaults) {
	Mesh actor("Panel");
	EXPECT_EQ(actor.GetType(), Actor::TYPE_MESH);
	EXPECT_EQ(actor.GetNamespace(), "Entity::Actor::Mesh::");
	EXPECT_EQ(actor.GetMesh(), nullptr);
	EXPECT_EQ(actor.GetTexture(), nullptr);
	EXPECT_EQ(actor.GetDataMesh(), nullptr);
	EXPECT_EQ(actor.GetTintColor(), types::Color(1.0f, 1.0f, 1.0f, 1.0f));
	EXPECT_EQ(actor.GetRenderFlags(), 0u);
}

TEST(MeshActorTest, TintColourAndAlphaDriveTheTintFlag) {
	Cache cache("cache");
	Mesh actor("Panel");
	actor.SetCacheParent(&cache);
	// The checks below follow this copy: ++counter expects exactly one more update, and plain
	// counter expects none.
	uint64_t counter = cache.GetUpdateCounter();

	actor.SetTintAlpha(1.0f);  // already untinted at 1.0: nothing
	EXPECT_EQ(cache.GetUpdateCounter(), counter);

	actor.SetTintAlpha(0.5f);
	// An alpha below 1.0 turns the tint on and keeps the rgb, which is still white here.
	EXPECT_EQ(actor.GetRenderFlags(), Actor::RF_USE_TINT);
	EXPECT_EQ(actor.GetTintColor(), types::Color(1.0f, 1.0f, 1.0f, 0.5f));
	EXPECT_EQ(cache.GetUpdateCounter(), ++counter);
	actor.SetTintAlpha(0.5f);
	EXPECT_EQ(cache.GetUpdateCounter(), counter);

	actor.SetTintAlpha(1.0f);
	EXPECT_EQ(actor.GetRenderFlags(), 0u);
	EXPECT_EQ(actor.GetTintColor().AsRGBA().a, 1.0f);
	EXPECT_EQ(cache.GetUpdateCounter(), ++counter);

	actor.SetTintColor({ 1.0f, 0.0f, 0.0f, 1.0f });
	EXPECT_EQ(actor.GetRenderFlags(), Actor::RF_USE_TINT);
	EXPECT_EQ(cache.GetUpdateCounter(), ++counter);
	actor.SetTintColor({ 1.0f, 0.0f, 0.0f, 1.0f });
	EXPECT_EQ(cache.GetUpdateCounter(), counter);
	// Alpha 1.0 on a tinted actor turns the tint off; the rgb stays stored.
	actor.SetTintAlpha(1.0f);
	EXPECT_EQ(actor.GetRenderFlags(), 0u);
	EXPECT_EQ(actor.GetTintColor(), types::Color(1.0f, 0.0f, 0.0f, 1.0f));
	// The same colour again turns it back on.
	actor.SetTintColor({ 1.0f, 0.0f, 0.0f, 1.0f });
	// The colour equals the stored one, so comparing colours alone would skip this call. The
	// cleared flag has to count as a difference too.
	EXPECT_EQ(actor.GetRenderFlags(), Actor::RF_USE_TINT);
	actor.SetCacheParent(nullptr);
}

TEST(MeshActorTest, TextureChangesIncludeItsPixels) {
	Cache cache("cache");
	Mesh actor("Panel");
	actor.SetCacheParent(&cache);
	types::texture::Texture texture("t", 2, 2);
	uint64_t counter = cache.GetUpdateCounter();

	actor.SetTexture(nullptr);
	EXPECT_EQ(cache.GetUpdateCounter(), counter);
	actor.SetTexture(&texture);
	EXPECT_EQ(actor.GetTexture(), &texture);
	EXPECT_EQ(cache.GetUpdateCounter(), ++counter);
	actor.SetTexture(&texture);
	EXPECT_EQ(cache.GetUpdateCounter(), counter);
	// From here the pointer is the same but the pixels count as new, so the actor has to compare
	// more than the pointer.
	texture.FullUpdate();
	actor.SetTexture(&texture);  // the same texture with new pixels
	EXPECT_EQ(cache.GetUpdateCounter(), ++counter);
	actor.SetTexture(nullptr);
	EXPECT_EQ(actor.GetTexture(), nullptr);
	EXPECT_EQ(cache.GetUpdateCounter(), ++counter);
	actor.SetCacheParent(nullptr);
}

TEST(MeshActorTest, OwnsItsMeshesAndMarksItsLinkOnDestruction) {
	// Leaks or double deletes show up under the sanitizers.
	auto* mesh = types::mesh::Render::CreateQuad(1, 1, 0, 0, 1, 1);
	// The link is declared outside the block so that it can still be read once the actor is gone.
	common::ObjectLink link(nullptr, nullptr);
	{
		Mesh actor("Terrain", mesh);
		actor.SetGraphicsObject(&link);
		EXPECT_EQ(actor.GetMesh(), mesh);
		// The actor deletes its old mesh when it gets a new one, so being given the mesh it
		// already holds must not trigger that, or it would keep a dangling pointer.
		actor.SetMesh(mesh);  // the same mesh stays
		actor.SetMesh(types::mesh::Render::CreateQuad(2, 2, 0, 0, 1, 1));  // the old one is deleted
		auto* data = new types::mesh::Data(4, 2);
		actor.SetDataMesh(data);
		actor.SetDataMesh(data);
		EXPECT_EQ(actor.GetDataMesh(), data);
		actor.SetDataMesh(new types::mesh::Data(4, 2));
		// Exchanging meshes leaves the link alone. Only the end of the actor marks it.
		EXPECT_FALSE(link.IsRemoved());
	}
	EXPECT_TRUE(link.IsRemoved());
}

TEST(MeshActorTest, InstancedMeshAndSpriteMesh) {
	scene::actor::Instanced meshes(new Mesh("Badge"));
	EXPECT_EQ(meshes.GetType(), Actor::TYPE_INSTANCED_MESH);
	EXPECT_EQ(meshes.GetMeshActor()->GetLocalName(), "Badge");
	EXPECT_THROW(meshes.GetSpriteActor(), std::runtime_error);

	scene::actor::Sprite sprite("Unit", { 2, 4 }, nullptr, { { 0.25f, 0.5f }, { 0.75f, 1.0f } }, { 0, 0 });
	std::unique_ptr<types::mesh::Render> quad(sprite.GenerateMesh());
	// Two triangles share four corners, which makes six indices.
	ASSERT_EQ(quad->GetVertexCount(), 4u);
	EXPECT_EQ(quad->GetIndexCount(), 6u);
	types::Vec3 corner;
	quad->GetVertexCoord(2, &corner);
	// Vertex 2 lies at half the size, 2 / 2 and 4 / 2, so the quad is centred on the origin. It
	// carries the second corner of the texture rectangle.
	EXPECT_EQ(corner, types::Vec3(1, 2, 0));
	types::Vec2<float> tex;
	quad->GetVertexTexCoord(2, &tex);
	EXPECT_EQ(tex, types::Vec2<float>(0.75f, 1.0f));
	// A flat quad in the XY plane: every normal along Z.
	for (types::mesh::Mesh::index_t v = 0; v < 4; v++) {
		const auto n = quad->GetVertexNormal(v);
		EXPECT_EQ(n.x, 0.0f);
		EXPECT_EQ(n.y, 0.0f);
		// The sign is left open, so the test does not fix which way the quad faces.
		EXPECT_EQ(std::abs(n.z), 1.0f);
	}
}

}  // namespace
