/*
 * Checks text actors: how they measure their text, which setter calls reach the cache, and what
 * their destruction does to the graphics link. The fixture fills in the glyph metrics by hand, so
 * the expected sizes can be worked out from a few small numbers.
 */
#include <gtest/gtest.h>

#include "common/ObjectLink.h"
#include "scene/actor/Cache.h"
#include "scene/actor/Text.h"
#include "types/Font.h"

namespace {

using scene::actor::Actor;
using scene::actor::Cache;
using scene::actor::Text;

class TextTest : public ::testing::Test {
protected:
	// Each letter advances by 7 and has 9 rows. Only g has a nonzero ay, which makes text with a g
	// taller.
	TextTest() {
		for (char c = 'a'; c <= 'z'; c++) {
			font.m_glyphs[static_cast<unsigned char>(c)].ax = 7;
			font.m_glyphs[static_cast<unsigned char>(c)].rows = 9;
			font.m_glyphs[static_cast<unsigned char>(c)].ay = 0;
		}
		font.m_glyphs[static_cast<unsigned char>('g')].ay = 3;
		font.m_dimensions = { 100.0f, 10.0f };
	}

	types::Font font{ "test:12" };
};

TEST_F(TextTest, DefaultsAndMeasurement) {
	Text text(&font, "abc", { 1.0f, 1.0f, 1.0f, 0.0f });
	EXPECT_EQ(text.GetType(), Actor::TYPE_TEXT);
	EXPECT_EQ(text.GetLocalName(), "Text");
	EXPECT_EQ(text.GetNamespace(), "Entity::Actor::Text::");
	EXPECT_EQ(text.GetRenderFlags(), Actor::RF_USE_POSITION);
	EXPECT_EQ(text.GetFont(), &font);
	EXPECT_EQ(text.GetText(), "abc");
	EXPECT_EQ(text.GetColor(), types::Color(1.0f, 1.0f, 1.0f, 0.0f));
	// Three letters of 7 each.
	EXPECT_EQ(text.GetWidth(), 21);
	EXPECT_EQ(text.GetHeight(), 9u);
	text.SetText("gg");
	// The 9 rows of g plus its ay of 3.
	EXPECT_EQ(text.GetHeight(), 12u);

	Text none(nullptr, "abc", { 1.0f, 1.0f, 1.0f, 1.0f });
	// Without a font there is nothing to measure with, so both sizes are 0.
	EXPECT_EQ(none.GetWidth(), 0);
	EXPECT_EQ(none.GetHeight(), 0u);
}

TEST_F(TextTest, ChangesReachTheCacheOnce) {
	Cache cache("cache");
	Text text(nullptr, "", { 1.0f, 1.0f, 1.0f, 0.0f });
	text.SetCacheParent(&cache);
	uint64_t counter = cache.GetUpdateCounter();

	// These four calls repeat what the actor already holds, so none may count as an update.
	text.SetText("");
	text.SetFont(nullptr);
	text.SetColor({ 1.0f, 1.0f, 1.0f, 0.0f });
	text.SetPosition({ 0, 0, 0 });
	EXPECT_EQ(cache.GetUpdateCounter(), counter);

	text.SetText("hello");
	text.SetFont(&font);
	text.SetColor({ 1.0f, 0.0f, 0.0f, 1.0f });
	text.SetPosition({ -1, 0.5f, 0.1f });
	// Four setters with new values, one update each.
	EXPECT_EQ(cache.GetUpdateCounter(), counter + 4);
	EXPECT_EQ(text.GetPosition(), types::Vec3(-1, 0.5f, 0.1f));
	text.SetCacheParent(nullptr);
}

TEST_F(TextTest, DestructionMarksTheLink) {
	// Declared outside the block, so it can be read after the text is destroyed.
	common::ObjectLink link(nullptr, nullptr);
	{
		Text text(&font, "x", { 1.0f, 1.0f, 1.0f, 1.0f });
		text.SetGraphicsObject(&link);
		text.SetText("y");  // a live link: the drawn text is refreshed
	}
	EXPECT_TRUE(link.IsRemoved());
}

}  // namespace
