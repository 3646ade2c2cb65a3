/*
 * Checks that a parser makes one value per distinct literal, shares none with another parser, and
 * keeps its values alive exactly as long as it is itself reachable. The fixture builds a
 * garbage-collected space whose root is an Owner, and objects are created inside Accumulate so
 * that they belong to that space. A parser survives a collection only while the owner points to
 * it, so a test must set that pointer before collecting.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <unordered_set>

#include "engine/Engine.h"
#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Value.h"
#include "osk/parser/JS.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "support/NullGraphics.h"

namespace {

using osk::parser::JS;

// Stands for the script engine, which keeps its parsers.
class Owner : public gc::Object {
public:
	Owner()
		: gc::Object(nullptr) {}
	// This visit is the only link from the root to the parser and, through it, to the cached
	// values.
	void GetReachableObjects(gc::Reachable& reachable) override {
		gc::Object::GetReachableObjects(reachable);
		reachable.Visit(parser);
	}
	JS* parser = nullptr;
};

class LiteralCacheTest : public testing::Test {
protected:
	LiteralCacheTest() {
		m_engine = std::make_unique<Engine>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
			nullptr, &m_graphics, nullptr, nullptr, nullptr);
		m_space = std::make_unique<gc::Space>(&m_owner);
		m_space->SetOwnerThread(std::this_thread::get_id());
	}
	// Drops the root's pointer, then frees the space while the engine and the graphics still
	// exist.
	~LiteralCacheTest() override {
		m_owner.parser = nullptr;
		m_space.reset();
	}

	JS* MakeParser() {
		JS* parser = nullptr;
		// Nothing refers to the new parser yet, so a collection before the caller stores it in the
		// owner would free it.
		m_space->Accumulate(nullptr, [&]() { parser = new JS(m_space.get(), "t.js", "", 1); });
		return parser;
	}

	test::NullGraphics m_graphics;
	std::unique_ptr<Engine> m_engine;
	Owner m_owner;
	std::unique_ptr<gc::Space> m_space;
};

TEST_F(LiteralCacheTest, OneValuePerLiteralAndParser) {
	JS* first = MakeParser();
	JS* second = MakeParser();
	m_owner.parser = first;
	m_space->Accumulate(nullptr, [&]() {
		gc::Space* space = m_space.get();
		EXPECT_EQ(first->GetStringValue("abc", space), first->GetStringValue("abc", space));
		EXPECT_NE(first->GetStringValue("abc", space), first->GetStringValue("abd", space));
		EXPECT_EQ(first->GetIntValue(7, space), first->GetIntValue(7, space));
		EXPECT_NE(first->GetIntValue(7, space), first->GetIntValue(-7, space));
		EXPECT_EQ(first->GetFloatValue(1.5f, space), first->GetFloatValue(1.5f, space));
		// Both zeros are one key; the first one made decides the sign.
		auto* negative_zero = first->GetFloatValue(-0.0f, space);
		EXPECT_EQ(first->GetFloatValue(0.0f, space), negative_zero);
		EXPECT_EQ(negative_zero->ToString(), "-0.0");
		const auto make_true = JS::PREDEF_OPERATORS[JS::PO_TRUE];
		auto* t = first->GetPredefValue(JS::PO_TRUE, space, make_true);
		EXPECT_EQ(first->GetPredefValue(JS::PO_TRUE, space, make_true), t);
		EXPECT_EQ(t->ToString(), "true");

		// Two parsers never share values.
		EXPECT_NE(second->GetStringValue("abc", space), first->GetStringValue("abc", space));
		EXPECT_NE(second->GetIntValue(7, space), first->GetIntValue(7, space));
		EXPECT_NE(second->GetPredefValue(JS::PO_TRUE, space, make_true), t);
	});

	std::unordered_set<gc::Object*> created;
	// Lists only what the first parser made; the three values of the second are not among them.
	first->GetCreatedValues(created);
	EXPECT_EQ(created.size(), 7u);  // abc, abd, 7, -7, 1.5, -0.0, true
}

TEST_F(LiteralCacheTest, ValuesLiveAsLongAsTheParserIsReachable) {
	JS* parser = MakeParser();
	m_owner.parser = parser;
	osk::Value* text = nullptr;
	m_space->Accumulate(nullptr, [&]() {
		gc::Space* space = m_space.get();
		text = parser->GetStringValue("kept", space);
		parser->GetIntValue(1, space);
		parser->GetFloatValue(2.5f, space);
		for (const auto id : { JS::PO_TRUE, JS::PO_FALSE, JS::PO_NULL, JS::PO_UNDEFINED }) {
			parser->GetPredefValue(id, space, JS::PREDEF_OPERATORS[id]);
		}
		// Made by nobody's cache: the next collection frees it.
		new osk::value::Int(space, 99);
	});
	// The parser, the string, the integer, the float, four predefined values and the stray integer
	// make 1 + 1 + 1 + 1 + 4 + 1 = 9.
	ASSERT_EQ(m_space->GetObjectsCount(), 9u);

	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(m_space->GetObjectsCount(), 8u);
	// False means that nothing was left to free.
	EXPECT_FALSE(m_space->Collect());
	// The same address shows that the cache entry outlived the collections and was not made anew.
	m_space->Accumulate(nullptr, [&]() { EXPECT_EQ(parser->GetStringValue("kept", m_space.get()), text); });
	EXPECT_EQ(text->ToString(), "kept");

	m_owner.parser = nullptr;
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(m_space->GetObjectsCount(), 0u);
}

}  // namespace
