/*
 * Checks that a text node puts its actor on the rounded bottom-left corner of its area, at the
 * node's depth, and moves it when the area changes. The fixture gives the letters of a synthetic
 * font one fixed size, so the width of a text follows from its letter count alone.
 */
#include <gtest/gtest.h>

#include "scene/actor/Text.h"
#include "types/Font.h"
#include "types/Vec3.h"
#include "ui/geometry/Layout.h"
#include "ui/geometry/Text.h"

namespace {

using types::Vec3;
using ui::geometry::Geometry;

class TextGeometryTest : public ::testing::Test {
protected:
	TextGeometryTest() {
		root.SetWidth(800);
		root.SetHeight(600);
		root.Show();
		// Every letter 7 pixels wide and 9 high.
		for (char c = 'a'; c <= 'z'; c++) {
			font.m_glyphs[static_cast<unsigned char>(c)].ax = 7;
			font.m_glyphs[static_cast<unsigned char>(c)].rows = 9;
		}
		font.m_dimensions = { 100.0f, 10.0f };
	}

	// world comes first because root is built from world.ui.
	test::LayoutWorld world;
	test::CountingNode root{ world.ui, nullptr };
	types::Font font{ "synthetic:9" };
};

TEST_F(TextGeometryTest, ActorSitsOnTheRoundedBottomLeftCorner) {
	ui::geometry::Text node(world.ui, &root);
	EXPECT_EQ(node.GetType(), Geometry::GT_TEXT);
	EXPECT_EQ(node.AsRectangle(), nullptr);
	EXPECT_EQ(node.AsText(), &node);
	node.SetLeft(10.5f);
	node.SetTop(10.5f);
	node.SetHeight(20);
	node.SetZIndex(0.7f);
	scene::actor::Text actor(&font, "hello", types::Color(1.0f, 1.0f, 1.0f, 1.0f));
	node.SetActor(&actor);
	const ui::UI* s = world.ui;
	// Left 10.5 rounds to 11, and the bottom edge, 10.5 + 20 = 30.5, rounds to 31.
	EXPECT_EQ(actor.GetPosition(), Vec3(s->ClampX(11), s->ClampY(31), 0.7f));

	// The same actor again changes nothing.
	actor.SetPosition({ 0, 0, 0 });
	// The zero position set by hand is a marker: it would be overwritten if setting the same actor
	// placed it again. The next change of the area does overwrite it.
	node.SetActor(&actor);
	EXPECT_EQ(actor.GetPosition(), Vec3(0, 0, 0));
	node.SetLeft(20);
	EXPECT_EQ(actor.GetPosition(), Vec3(s->ClampX(20), s->ClampY(31), 0.7f));

	// Without an actor a re-layout places nothing.
	node.SetActor(nullptr);
	node.SetLeft(40);
	EXPECT_EQ(actor.GetPosition(), Vec3(s->ClampX(20), s->ClampY(31), 0.7f));
}

TEST_F(TextGeometryTest, CentredTextSizedByItsFont) {
	scene::actor::Text actor(&font, "centred", types::Color(1.0f, 1.0f, 1.0f, 1.0f));
	ui::geometry::Text node(world.ui, &root);
	node.SetAlign(Geometry::ALIGN_CENTER);
	// As a text element sizes its node: the measured text, 7 x 7 by 9.
	node.SetWidth(static_cast<float>(actor.GetWidth()));
	node.SetHeight(static_cast<float>(actor.GetHeight()));
	node.SetActor(&actor);
	// Centred in 0..800 x 0..600: 375.5..424.5 across, 295.5..304.5 down.
	EXPECT_EQ(node.GetArea().left, 375.5f);
	EXPECT_EQ(node.GetArea().bottom, 304.5f);
	const ui::UI* s = world.ui;
	EXPECT_EQ(actor.GetPosition(), Vec3(s->ClampX(376), s->ClampY(305), 0.5f));

	actor.SetText("ab");
	node.SetWidth(static_cast<float>(actor.GetWidth()));
	// Two letters are 14 pixels wide, so centring gives a left edge of (800 - 14) / 2 = 393,
	// already whole. Changing the width is enough to centre the node again.
	EXPECT_EQ(actor.GetPosition(), Vec3(s->ClampX(393), s->ClampY(305), 0.5f));
}

}  // namespace
