#include <gtest/gtest.h>

#include "common/ObjectLink.h"
#include "types/Font.h"
#include "types/texture/Texture.h"

namespace {

TEST(ObjectLinkTest, HoldsBothSidesAndIsMarkedRemovedOnce) {
	int owner = 1;
	double renderer_object = 2.0;
	common::ObjectLink link(&owner, &renderer_object);
	EXPECT_EQ(link.GetNamespace(), "ObjectLink::");
	EXPECT_EQ(link.GetClassName(), "ObjectLink");
	EXPECT_EQ(link.GetSrcObject<int>(), &owner);
	EXPECT_EQ(link.GetDstObject<double>(), &renderer_object);
	EXPECT_FALSE(link.IsRemoved());
	link.MarkRemoved();
	EXPECT_TRUE(link.IsRemoved());
	// The pointers stay for the renderer, which deletes its own object.
	EXPECT_EQ(link.GetDstObject(), &renderer_object);
}

// The owner side only marks its link; the renderer's object and the link
// itself outlive it until the renderer's next update.
TEST(ObjectLinkTest, DyingTexturesAndFontsMarkTheirLinks) {
	int renderer_texture = 0;
	auto* texture = new types::texture::Texture(2, 2);
	common::ObjectLink texture_link(texture, &renderer_texture);
	texture->SetLink(&texture_link);
	delete texture;
	EXPECT_TRUE(texture_link.IsRemoved());
	EXPECT_EQ(texture_link.GetDstObject(), &renderer_texture);

	auto* font = new types::Font("font.ttf:12");
	common::ObjectLink font_link(font, &renderer_texture);
	font->m_link = &font_link;
	delete font;
	EXPECT_TRUE(font_link.IsRemoved());

	// Without a link there is nothing to mark.
	delete new types::texture::Texture(1, 1);
	delete new types::Font("plain:8");
}

}  // namespace
