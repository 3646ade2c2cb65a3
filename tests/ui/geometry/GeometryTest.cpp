#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "ui/geometry/Layout.h"

namespace {

using ui::geometry::area_t;
using ui::geometry::Geometry;
using Node = test::CountingNode;

void ExpectArea(const area_t& a, float left, float right, float top, float bottom) {
	EXPECT_EQ(a.left, left);
	EXPECT_EQ(a.right, right);
	EXPECT_EQ(a.top, top);
	EXPECT_EQ(a.bottom, bottom);
	EXPECT_EQ(a.width, right - left);
	EXPECT_EQ(a.height, bottom - top);
}

class GeometryTest : public ::testing::Test {
protected:
	GeometryTest() {
		root.SetWidth(500);
		root.SetHeight(400);
		root.Show();
	}

	test::LayoutWorld world;
	Node root{ world.ui, nullptr };
};

TEST_F(GeometryTest, RootIsItsOwnSizeWhateverItsPlacement) {
	ExpectArea(root.GetArea(), 0, 500, 0, 400);
	root.SetLeft(30);
	root.SetTop(40);
	root.SetPadding(7);
	root.SetAlign(Geometry::ALIGN_CENTER);
	root.SetPosition(2);  // never checked without a parent
	ExpectArea(root.GetArea(), 0, 500, 0, 400);
	EXPECT_EQ(root.GetArea().zindex, 0.5f);
}

// One axis of a layout: the setters in the order listed, then the expected
// sides. Each case runs on both axes, so the two stay alike.
struct axis_case_t {
	const char* name;
	Geometry::align_t align;  // horizontal bits; the vertical ones are these shifted by 2
	float padding;
	std::vector<std::pair<char, float>> sets;  // 'l' near offset, 'r' far offset, 'w' size
	float expected_near;
	float expected_far;
};

TEST_F(GeometryTest, LayoutTable) {
	// A square parent spanning 0..500 both ways, so both axes expect the same.
	Node square(world.ui, &root);
	square.SetWidth(500);
	square.SetHeight(500);
	const std::vector<axis_case_t> cases = {
		{ "nothing set fills the parent", 1, 0, {}, 0, 500 },
		{ "near offset", 1, 0, { { 'l', 20 } }, 20, 500 },
		{ "both offsets", 1, 0, { { 'l', 20 }, { 'r', 30 } }, 20, 470 },
		{ "near offset and size", 1, 0, { { 'l', 20 }, { 'w', 100 } }, 20, 120 },
		{ "far offset and size, aligned far", 2, 0, { { 'r', 30 }, { 'w', 100 } }, 370, 470 },
		{ "size aligned far from a near offset", 2, 0, { { 'l', 20 }, { 'w', 100 } }, 400, 500 },
		{ "padding alone", 1, 10, {}, 10, 490 },
		{ "padding and near offset", 1, 10, { { 'l', 5 }, { 'w', 100 } }, 15, 115 },
		{ "padding and far offset", 2, 10, { { 'r', 5 }, { 'w', 100 } }, 385, 485 },
		{ "centred ignores padding and offsets", 3, 10, { { 'l', 50 }, { 'w', 100 } }, 200, 300 },
		{ "centred and larger than the parent", 3, 0, { { 'w', 600 } }, -50, 550 },
		{ "crossed offsets collapse at the far side", 1, 0, { { 'l', 300 }, { 'r', 300 } }, 200, 200 },
		{ "negative size collapses too", 1, 0, { { 'l', 20 }, { 'w', -50 } }, -30, -30 },
		{ "fractions stay", 1, 0.25f, { { 'l', 10.5f }, { 'w', 99.25f } }, 10.75f, 110.0f },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Node across(world.ui, &square);
		across.SetAlign(static_cast<Geometry::align_t>(c.align | Geometry::ALIGN_TOP));
		across.SetPadding(c.padding);
		Node down(world.ui, &square);
		down.SetAlign(static_cast<Geometry::align_t>((c.align << 2) | Geometry::ALIGN_LEFT));
		down.SetPadding(c.padding);
		for (const auto& [what, value] : c.sets) {
			switch (what) {
				case 'l':
					across.SetLeft(value);
					down.SetTop(value);
					break;
				case 'r':
					across.SetRight(value);
					down.SetBottom(value);
					break;
				default:
					across.SetWidth(value);
					down.SetHeight(value);
					break;
			}
		}
		ExpectArea(across.GetArea(), c.expected_near, c.expected_far, c.padding, 500 - c.padding);
		ExpectArea(down.GetArea(), c.padding, 500 - c.padding, c.expected_near, c.expected_far);
	}
}

TEST_F(GeometryTest, LaterOffsetsAndSizesReplaceEarlierOnes) {
	Node node(world.ui, &root);
	node.SetAlign(Geometry::ALIGN_RIGHT);
	node.SetWidth(100);
	node.SetRight(10);
	EXPECT_EQ(node.GetArea().left, 390);
	EXPECT_EQ(node.GetArea().right, 490);
	// Right was given, so left replaces right and width.
	node.SetLeft(20);
	EXPECT_EQ(node.GetArea().left, 20);
	EXPECT_EQ(node.GetArea().right, 490);
	EXPECT_EQ(node.GetGiven(), Geometry::GIVEN_LEFT);

	Node other(world.ui, &root);
	other.SetAlign(Geometry::ALIGN_RIGHT);
	other.SetRight(10);
	other.SetWidth(100);  // replaces right
	other.SetLeft(20);  // keeps the width
	EXPECT_EQ(other.GetArea().left, 390);
	EXPECT_EQ(other.GetArea().right, 490);
	EXPECT_EQ(other.GetGiven(), Geometry::GIVEN_LEFT | Geometry::GIVEN_WIDTH);
}

TEST_F(GeometryTest, AlignFillsTheMissingAxis) {
	Node node(world.ui, &root);
	EXPECT_EQ(node.GetAlign(), 5);
	for (const auto& [given, stored] : std::vector<std::pair<int, int>>{ { 0, 5 }, { 2, 6 }, { 12, 13 }, { 3, 7 }, { 15, 15 }, { 8, 9 } }) {
		node.SetAlign(static_cast<Geometry::align_t>(given));
		EXPECT_EQ(node.GetAlign(), stored) << given;
	}
}

TEST_F(GeometryTest, UnchangedValuesDoNotReLayOut) {
	Node node(world.ui, &root);
	node.Show();
	const int placed = node.placed;
	node.SetLeft(0);  // takes effect: left was not given yet
	EXPECT_EQ(node.placed, placed + 1);
	node.SetLeft(0);
	node.SetPadding(0);
	node.SetZIndex(0.5f);
	node.SetPosition(0);
	node.SetAlign(5);
	node.SetOverflowMode(Geometry::OM_VISIBLE);
	node.Show();
	EXPECT_EQ(node.placed, placed + 1);
	node.SetRight(0);  // clears left
	node.SetLeft(0);  // so the same value counts again
	EXPECT_EQ(node.placed, placed + 3);
	node.SetWidth(0);
	node.SetWidth(0);
	EXPECT_EQ(node.placed, placed + 4);
	node.SetZIndex(NAN);  // NaN never equals
	node.SetZIndex(NAN);
	EXPECT_EQ(node.placed, placed + 6);
}

TEST_F(GeometryTest, ScreenPositionAndUnknownPositions) {
	Node node(world.ui, &root);
	node.SetAlign(Geometry::ALIGN_RIGHT | Geometry::ALIGN_BOTTOM);
	node.SetWidth(100);
	node.SetHeight(50);
	node.SetPosition(1);
	// The screen box is 0..799 x 0..599.
	ExpectArea(node.GetArea(), 699, 799, 549, 599);

	try {
		node.SetPosition(2);
		FAIL() << "no error";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unknown position: 2");
	}
	// The parent's re-layouts meet it too, even when its box is unchanged.
	EXPECT_THROW(root.Refresh(), std::runtime_error);
	EXPECT_THROW(root.Refresh(), std::runtime_error);
	node.Detach();
	root.Refresh();
	node.SetPosition(-7);  // stored, not laid out
	EXPECT_EQ(node.GetPosition(), -7);
	node.SetLeft(5);
	EXPECT_EQ(node.GetLeft(), 5);
	ExpectArea(node.GetArea(), 699, 799, 549, 599);
}

TEST_F(GeometryTest, HandlerIdsAreNeverReused) {
	Node node(world.ui, &root);
	Geometry::handler_id_t last = 0;
	for (int i = 1; i <= 255; i++) {
		last = node.AddHandler(Geometry::GH_ON_AREA_UPDATE, [] {});
		EXPECT_EQ(last, i);
		if (i % 2) {
			node.RemoveHandler(last);
		}
	}
	EXPECT_EQ(last, 255);
	try {
		node.AddHandler(Geometry::GH_ON_CHILD_UPDATE, [] {});
		FAIL() << "no error";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "bug: too many handlers");
	}
	EXPECT_THROW(node.RemoveHandler(1), std::out_of_range);  // removed already

	Node fresh(world.ui, &root);
	EXPECT_THROW(fresh.RemoveHandler(1), std::out_of_range);
}

TEST_F(GeometryTest, HandlersRunOnlyOnChangesAndMayRemoveThemselves) {
	Node node(world.ui, &root);
	int area_runs = 0, effective_runs = 0, other_runs = 0;
	Geometry::handler_id_t self = 0;
	node.AddHandler(Geometry::GH_ON_AREA_UPDATE, [&] {
		area_runs++;
	});
	node.AddHandler(Geometry::GH_ON_EFFECTIVE_AREA_UPDATE, [&] {
		effective_runs++;
	});
	self = node.AddHandler(Geometry::GH_ON_AREA_UPDATE, [&] {
		other_runs++;
		node.RemoveHandler(self);
	});
	node.SetLeft(10);  // hidden: the area changes, the effective area is not computed
	EXPECT_EQ(area_runs, 1);
	EXPECT_EQ(effective_runs, 0);
	node.Show();
	EXPECT_EQ(area_runs, 1);
	EXPECT_EQ(effective_runs, 1);
	node.SetZIndex(0.5f);
	node.SetTop(0);  // flag only: same area
	EXPECT_EQ(area_runs, 1);
	node.SetZIndex(0.7f);  // the zindex is part of both rectangles
	EXPECT_EQ(area_runs, 2);
	EXPECT_EQ(effective_runs, 2);
	EXPECT_EQ(other_runs, 1);
}

TEST_F(GeometryTest, ContainsExcludesTheLeftAndTopEdges) {
	Node node(world.ui, &root);
	node.SetLeft(10);
	node.SetWidth(20);
	node.SetTop(50);
	node.SetHeight(10);
	EXPECT_FALSE(node.Contains(15, 55));  // hidden
	node.Show();
	ExpectArea(node.GetEffectiveArea(), 10, 30, 50, 60);
	EXPECT_FALSE(node.Contains(10, 55));
	EXPECT_TRUE(node.Contains(11, 55));
	EXPECT_TRUE(node.Contains(31, 55));
	EXPECT_FALSE(node.Contains(32, 55));
	EXPECT_FALSE(node.Contains(15, 50));
	EXPECT_TRUE(node.Contains(15, 61));
	EXPECT_FALSE(node.Contains(15, 62));
}

TEST_F(GeometryTest, EffectiveAreaByOverflowMode) {
	Node parent(world.ui, &root);
	parent.SetLeft(100);
	parent.SetTop(100);
	parent.SetWidth(100);
	parent.SetHeight(100);
	parent.Show();
	Node child(world.ui, &parent);
	child.SetLeft(-50);
	child.SetTop(80);
	child.SetWidth(20);
	child.SetHeight(40);
	ExpectArea(parent.GetEffectiveArea(), 100, 200, 100, 200);  // hidden children do not count
	child.Show();
	// The child's change walks up: the parent now covers it.
	ExpectArea(child.GetEffectiveArea(), 50, 70, 180, 220);
	ExpectArea(parent.GetEffectiveArea(), 50, 200, 100, 220);
	ExpectArea(root.GetEffectiveArea(), 0, 500, 0, 400);

	parent.SetOverflowMode(Geometry::OM_HIDDEN);
	ExpectArea(parent.GetEffectiveArea(), 100, 200, 100, 200);

	// Hiding leaves the parent covering the child until its next re-layout.
	parent.SetOverflowMode(Geometry::OM_VISIBLE);
	ExpectArea(parent.GetEffectiveArea(), 50, 200, 100, 220);
	child.Hide();
	ExpectArea(parent.GetEffectiveArea(), 50, 200, 100, 220);
	parent.Refresh();
	ExpectArea(parent.GetEffectiveArea(), 100, 200, 100, 200);
}

TEST_F(GeometryTest, AncestorsHearOfChangedChildren) {
	Node parent(world.ui, &root);
	parent.SetOverflowMode(Geometry::OM_HIDDEN);
	parent.Show();
	Node child(world.ui, &parent);
	child.SetWidth(10);
	child.SetHeight(10);
	int root_heard = 0, parent_heard = 0;
	root.AddHandler(Geometry::GH_ON_CHILD_UPDATE, [&] {
		root_heard++;
	});
	parent.AddHandler(Geometry::GH_ON_CHILD_UPDATE, [&] {
		parent_heard++;
	});
	child.Show();
	EXPECT_EQ(parent_heard, 1);
	EXPECT_EQ(root_heard, 1);  // the parent's own effective area stayed
	child.SetLeft(0);  // flag only: the same rectangles
	EXPECT_EQ(parent_heard, 1);
	child.SetLeft(20);
	EXPECT_EQ(parent_heard, 2);
	EXPECT_EQ(root_heard, 2);

	// A detached ancestor ends the walk.
	parent.Detach();
	child.SetLeft(30);
	EXPECT_EQ(parent_heard, 2);
	EXPECT_EQ(root_heard, 2);
}

TEST_F(GeometryTest, EffectiveAreaIsClippedToTheScreen) {
	std::vector<std::tuple<size_t, size_t, bool>> resizes;
	Node node(world.ui, &root);
	node.on_resize = [&](size_t w, size_t h, bool from_parent) {
		resizes.emplace_back(w, h, from_parent);
	};
	node.SetPosition(1);
	node.SetLeft(-30);
	node.SetTop(550);
	node.SetWidth(100);
	node.SetHeight(100);
	EXPECT_TRUE(resizes.empty());  // hidden
	node.Show();
	ExpectArea(node.GetArea(), -30, 70, 550, 650);
	ExpectArea(node.GetEffectiveArea(), 0, 70, 550, 599);
	ASSERT_EQ(resizes.size(), 1u);
	EXPECT_EQ(resizes[0], std::make_tuple(size_t(70), size_t(49), false));

	// Entirely beyond the right edge: a zero-width sliver at the edge.
	node.SetLeft(900);
	ExpectArea(node.GetEffectiveArea(), 799, 799, 550, 599);
	EXPECT_EQ(resizes.back(), std::make_tuple(size_t(0), size_t(49), false));
}

TEST_F(GeometryTest, ResizeHandlerFiresWhenTheRoundedSizeChanges) {
	std::vector<std::tuple<size_t, size_t, bool>> resizes;
	Node parent(world.ui, &root);
	parent.SetWidth(200);
	parent.SetHeight(200);
	parent.Show();
	Node node(world.ui, &parent);
	node.SetWidth(100);
	node.SetHeight(50);
	node.Show();
	node.on_resize = [&](size_t w, size_t h, bool from_parent) {
		resizes.emplace_back(w, h, from_parent);
	};
	node.SetWidth(100.3f);  // rounds to the same size
	EXPECT_TRUE(resizes.empty());
	node.SetWidth(100.6f);
	ASSERT_EQ(resizes.size(), 1u);
	EXPECT_EQ(resizes[0], std::make_tuple(size_t(100), size_t(50), false));  // truncated
	node.SetLeft(10);  // moves, same size
	EXPECT_EQ(resizes.size(), 1u);

	// Filling the parent: the parent's change comes down from the parent.
	Node filler(world.ui, &parent);
	filler.Show();
	filler.on_resize = [&](size_t w, size_t h, bool from_parent) {
		resizes.emplace_back(w, h, from_parent);
	};
	parent.SetWidth(300);
	ASSERT_EQ(resizes.size(), 2u);
	EXPECT_EQ(resizes[1], std::make_tuple(size_t(300), size_t(200), true));

	// A detached node reports nothing more.
	filler.Detach();
	parent.SetWidth(250);
	EXPECT_EQ(resizes.size(), 2u);
}

TEST_F(GeometryTest, GrowingNodeReportsItsInternalSize) {
	Node view(world.ui, &root);
	view.SetLeft(10);
	view.SetTop(10);
	view.SetWidth(200);
	view.SetHeight(100);
	view.SetOverflowMode(Geometry::OM_HIDDEN);
	view.Show();
	Node content(world.ui, &view);
	std::vector<std::tuple<size_t, size_t, bool>> resizes;
	content.on_resize = [&](size_t w, size_t h, bool from_parent) {
		resizes.emplace_back(w, h, from_parent);
	};
	content.SetOverflowMode(Geometry::OM_GROW);
	EXPECT_EQ(content.GetGiven(), Geometry::GIVEN_WIDTH | Geometry::GIVEN_HEIGHT);
	content.Show();
	// The effective area is the parent's, unclipped; the size reported is
	// the internal one, which is 0 without children.
	ExpectArea(content.GetEffectiveArea(), 10, 210, 10, 110);
	ASSERT_EQ(resizes.size(), 1u);
	EXPECT_EQ(resizes[0], std::make_tuple(size_t(0), size_t(0), false));

	Node item(world.ui, &content);
	item.SetLeft(20);
	item.SetTop(30);
	item.SetWidth(300);
	item.SetHeight(400);
	// The first setter filed the item with top 0; moving it down did not
	// shrink that extreme, so the height counts from 0 to 430.
	EXPECT_EQ(content.GetInternalWidth(), 300);
	EXPECT_EQ(content.GetInternalHeight(), 430);
	EXPECT_EQ(resizes.back(), std::make_tuple(size_t(300), size_t(430), false));
	item.Show();
	// The content grows to its children and is re-laid out from the
	// parent's box at once.
	ExpectArea(content.GetArea(), 10, 10, 10, 10);
	ExpectArea(item.GetArea(), 30, 330, 40, 440);
}

TEST_F(GeometryTest, ChildExtentsGrowAndRebuildWhenAnExtremeLeaves) {
	Node parent(world.ui, &root);
	parent.Show();
	std::vector<std::pair<size_t, size_t>> sizes;
	parent.on_resize = [&](size_t w, size_t h, bool) {
		sizes.emplace_back(w, h);
	};
	auto a = std::make_unique<Node>(world.ui, &parent);
	a->SetLeft(10);
	a->SetWidth(50);  // 10..60
	EXPECT_EQ(parent.GetInternalWidth(), 50);
	auto b = std::make_unique<Node>(world.ui, &parent);
	b->SetLeft(40);
	b->SetWidth(100);  // 40..140
	EXPECT_EQ(parent.GetInternalWidth(), 130);
	a->SetTop(5);
	a->SetHeight(20);
	EXPECT_EQ(parent.GetInternalHeight(), 25);
	const size_t reports = sizes.size();
	EXPECT_EQ(sizes.back(), std::make_pair(size_t(130), size_t(25)));

	// Moving inwards does not shrink the extents.
	b->SetWidth(10);
	EXPECT_EQ(parent.GetInternalWidth(), 130);
	EXPECT_EQ(sizes.size(), reports);

	// The holder of both horizontal extremes leaves: they are rebuilt over
	// the others (a spans 10..60, b 40..50).
	auto c = std::make_unique<Node>(world.ui, &parent);
	c->SetLeft(0);
	c->SetWidth(200);
	EXPECT_EQ(parent.GetInternalWidth(), 200);
	c->Detach();
	c.reset();
	EXPECT_EQ(parent.GetInternalWidth(), 50);
	EXPECT_EQ(parent.GetInternalHeight(), 25);
	EXPECT_EQ(sizes.back(), std::make_pair(size_t(50), size_t(25)));

	// Once no child is positioned, the sizes fall to 0, never below.
	a->Detach();
	b->Detach();
	EXPECT_EQ(parent.GetInternalWidth(), 0);
	EXPECT_EQ(parent.GetInternalHeight(), 0);
}

// Work that moves or removes many children holds the parent's updates: the
// ancestors hear once, at the last release, and end as if each child had
// changed alone.
TEST_F(GeometryTest, HeldChildUpdatesRunOnceAtTheLastRelease) {
	Node parent(world.ui, &root);
	parent.SetWidth(100);
	parent.SetHeight(30);
	parent.Show();
	std::vector<std::unique_ptr<Node>> children;
	for (int i = 0; i < 3; i++) {
		children.push_back(std::make_unique<Node>(world.ui, &parent));
		children.back()->SetWidth(10);
		children.back()->SetHeight(10);
		children.back()->Show();
	}
	int parent_heard = 0, root_heard = 0;
	parent.AddHandler(Geometry::GH_ON_CHILD_UPDATE, [&] {
		parent_heard++;
	});
	root.AddHandler(Geometry::GH_ON_CHILD_UPDATE, [&] {
		root_heard++;
	});
	parent.HoldChildUpdates();
	parent.HoldChildUpdates();
	for (size_t i = 0; i < children.size(); i++) {
		children[i]->SetTop(static_cast<float>(20 * i));
	}
	EXPECT_EQ(parent_heard, 0);
	parent.ReleaseChildUpdates();
	EXPECT_EQ(parent_heard, 0);
	parent.ReleaseChildUpdates();
	EXPECT_EQ(parent_heard, 1);
	// As for one child that moves the parent's effective area: the root hears
	// from the parent's change and again in its own turn of the walk.
	EXPECT_EQ(root_heard, 2);
	EXPECT_EQ(parent.GetEffectiveArea().bottom, 50.0f);
	EXPECT_EQ(parent.GetInternalHeight(), 50);

	// A release with nothing held back tells no one.
	parent.HoldChildUpdates();
	parent.ReleaseChildUpdates();
	EXPECT_EQ(parent_heard, 1);

	// Children leaving while held: the extents are taken again once, over
	// those that stay.
	parent.HoldChildUpdates();
	children[2]->Detach();
	children[0]->Detach();
	EXPECT_EQ(parent.GetInternalHeight(), 50);
	parent.ReleaseChildUpdates();
	EXPECT_EQ(parent.GetInternalHeight(), 10);
	children[1]->SetTop(40);
	EXPECT_EQ(parent.GetInternalHeight(), 30);
}

TEST_F(GeometryTest, SetParentMovesTheCoverage) {
	Node first(world.ui, &root);
	first.SetWidth(10);
	first.SetHeight(10);
	first.Show();
	Node second(world.ui, &root);
	second.SetLeft(300);
	second.SetWidth(10);
	second.SetHeight(10);
	second.Show();
	Node child(world.ui, &first);
	child.SetLeft(50);
	child.SetWidth(10);
	child.SetHeight(10);
	child.Show();
	ExpectArea(first.GetEffectiveArea(), 0, 60, 0, 10);
	child.SetParent(&second);
	ExpectArea(first.GetEffectiveArea(), 0, 10, 0, 10);
	// Not re-laid out: it still lies where the old parent put it.
	ExpectArea(child.GetArea(), 50, 60, 0, 10);
	ExpectArea(second.GetEffectiveArea(), 50, 310, 0, 10);
	second.Refresh();
	ExpectArea(child.GetArea(), 350, 360, 0, 10);
	ExpectArea(second.GetEffectiveArea(), 300, 360, 0, 10);
	EXPECT_EQ(first.GetChildren().size(), 0u);
	ASSERT_EQ(second.GetChildren().size(), 1u);

	// Without a new parent the node leaves and stands alone.
	child.SetParent(nullptr);
	EXPECT_EQ(child.GetParent(), nullptr);
	EXPECT_EQ(second.GetChildren().size(), 0u);
	ExpectArea(second.GetEffectiveArea(), 300, 310, 0, 10);
}

// A detached node is gone for its parent at once, not when it is freed: the
// parent's walks over its children skip it, and the parent may go first.
TEST_F(GeometryTest, DetachedNodeLeavesItsParent) {
	auto parent = std::make_unique<Node>(world.ui, &root);
	parent->SetWidth(100);
	parent->SetHeight(100);
	parent->Show();
	Node child(world.ui, parent.get());
	Node sibling(world.ui, parent.get());
	child.SetLeft(150);
	child.SetWidth(10);
	child.Show();
	ExpectArea(parent->GetEffectiveArea(), 0, 160, 0, 100);
	child.Detach();
	EXPECT_EQ(child.GetParent(), nullptr);
	ASSERT_EQ(parent->GetChildren().size(), 1u);
	EXPECT_EQ(parent->GetChildren()[0], &sibling);
	sibling.SetWidth(20);
	sibling.Show();
	ExpectArea(parent->GetEffectiveArea(), 0, 100, 0, 100);
	parent.reset();
	EXPECT_EQ(sibling.GetParent(), nullptr);
	child.SetWidth(40);  // stored only
	EXPECT_EQ(child.GetWidth(), 40);
}

// A child's resize handler that takes siblings out while the parent lays its
// children out (one detached, one freed): every other child is laid out once,
// they keep their order, and the parent's later walks meet just them.
TEST_F(GeometryTest, ChildrenLeavingDuringTheParentsWalk) {
	Node parent(world.ui, &root);
	parent.SetWidth(300);
	parent.SetHeight(100);
	parent.Show();
	std::vector<std::unique_ptr<Node>> children;
	for (int i = 0; i < 5; i++) {
		children.push_back(std::make_unique<Node>(world.ui, &parent));
		children.back()->SetHeight(10);
		children.back()->Show();
	}
	// Detaching empties the handler: it is the last thing it does.
	children[0]->on_resize = [&children](size_t, size_t, bool) {
		children[2].reset();
		children[0]->Detach();
	};
	std::vector<int> placed;
	for (const auto& child : children) {
		placed.push_back(child->placed);
	}
	parent.SetWidth(200);
	const std::vector<Geometry*> staying = { children[1].get(), children[3].get(), children[4].get() };
	EXPECT_EQ(parent.GetChildren(), staying);
	for (const size_t i : { 1u, 3u, 4u }) {
		SCOPED_TRACE(i);
		ExpectArea(children[i]->GetArea(), 0, 200, 0, 10);
		EXPECT_EQ(children[i]->placed, placed[i] + 1);
	}
	parent.SetWidth(250);
	EXPECT_EQ(parent.GetChildren(), staying);
	for (const size_t i : { 1u, 3u, 4u }) {
		ExpectArea(children[i]->GetArea(), 0, 250, 0, 10);
	}
	ExpectArea(children[0]->GetArea(), 0, 200, 0, 10);
}

TEST_F(GeometryTest, DestroyedParentOrphansItsChildren) {
	auto parent = std::make_unique<Node>(world.ui, &root);
	Node child(world.ui, parent.get());
	Node sibling(world.ui, parent.get());
	EXPECT_EQ(root.GetChildren().size(), 1u);
	parent.reset();
	EXPECT_EQ(root.GetChildren().size(), 0u);
	EXPECT_EQ(child.GetParent(), nullptr);
	EXPECT_EQ(sibling.GetParent(), nullptr);
	child.SetWidth(40);  // now a root of its own
	ExpectArea(child.GetArea(), 0, 40, 0, 0);
}

TEST_F(GeometryTest, ReLayoutStopsWhereNothingChanged) {
	Node parent(world.ui, &root);
	parent.SetWidth(200);
	parent.SetHeight(200);
	parent.Show();
	Node child(world.ui, &parent);
	child.Show();
	Node grandchild(world.ui, &child);
	grandchild.SetPosition(1);
	grandchild.Show();
	const int child_placed = child.placed, grandchild_placed = grandchild.placed;

	// None of these moves the box the children are laid out in.
	parent.SetZIndex(0.8f);
	parent.SetOverflowMode(Geometry::OM_HIDDEN);
	parent.Refresh();
	EXPECT_EQ(child.placed, child_placed);
	EXPECT_EQ(grandchild.placed, grandchild_placed);

	parent.SetWidth(300);
	EXPECT_EQ(child.placed, child_placed + 1);
	EXPECT_EQ(grandchild.placed, grandchild_placed + 1);
	ExpectArea(child.GetArea(), 0, 300, 0, 200);

	// A new viewport moves every placed object, even when no box changed.
	world.Resize(1024, 768);
	parent.Refresh();
	EXPECT_EQ(child.placed, child_placed + 2);
	EXPECT_EQ(grandchild.placed, grandchild_placed + 2);
	ExpectArea(grandchild.GetArea(), 0, 1023, 0, 767);
}

}  // namespace
