// Unit definitions: the blob that the view and the snapshot decode, the text
// form and the script view.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/unit/Def.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/BufferItems.h"
#include "support/ScriptWorld.h"
#include "types/Buffer.h"

namespace {

using game::backend::unit::Def;
using game::backend::unit::MoraleSet;
using game::backend::unit::movement_type_t;
using game::backend::unit::SpriteRender;
using game::backend::unit::StaticDef;
using test::FloatItem;
using test::IntItem;
using test::StringItem;

const MoraleSet kNative("NATIVE", { "Hatchling", "Larval Mass", "Pre-Boil", "Boil", "Mature Boil", "Great Boil",
									  "Demon Boil" });

// The cost is negative so that a lost sign shows in the blob. The const_cast is needed because the
// constructor takes a pointer to a mutable set, while the shared one is const.
std::unique_ptr<StaticDef> Worms(movement_type_t movement = game::backend::unit::MT_LAND, float per_turn = 1.0f) {
	return std::make_unique<StaticDef>("MindWorms", const_cast<MoraleSet*>(&kNative), "Mind Worms", movement,
		per_turn, -7, new SpriteRender("units.pcx", 2, 233, 100, 75, 53, 284, 102));
}

// The first 0 is the render type; file, x, y, w, h, cx, cy and morale_based_xshift follow. These
// items are appended to the definition's own without a string around them.
std::string WormsRenderItems() {
	return IntItem(0) + StringItem("units.pcx") + IntItem(2) + IntItem(233) + IntItem(100) + IntItem(75) +
		IntItem(53) + IntItem(284) + IntItem(102);
}

// Unserialize returns a raw pointer that the caller has to delete, so it goes straight into a
// unique_ptr.
std::unique_ptr<Def> Read(const std::string& bytes) {
	types::Buffer buf(bytes);
	return std::unique_ptr<Def>(Def::Unserialize(buf));
}

// An empty result means the bytes were read without an error. Exceptions that are not runtime
// errors pass through and fail the calling test.
std::string ReadError(const std::string& bytes) {
	try {
		Read(bytes);
	} catch (const std::runtime_error& e) {
		return e.what();
	}
	return "";
}

// Seven items belong to the definition and nine to the render, which makes sixteen. The cost comes
// before the definition type, so a reader has it before it knows which kind of definition follows.
TEST(UnitDefTest, BlobHoldsSixteenFlatItemsWithCostBeforeType) {
	const auto def = Worms(game::backend::unit::MT_SEA, 2.5f);
	const std::string expected = StringItem("MindWorms") + StringItem("NATIVE") + StringItem("Mind Worms") +
		IntItem(static_cast<uint64_t>(-7)) + IntItem(0) + IntItem(2) + FloatItem(2.5f) + WormsRenderItems();
	EXPECT_EQ(Def::Serialize(def.get()).ToString(), expected);
}

TEST(UnitDefTest, ReadingGivesBackEveryField) {
	for (const auto movement : { game::backend::unit::MT_IMMOVABLE, game::backend::unit::MT_LAND,
			 game::backend::unit::MT_SEA, game::backend::unit::MT_AIR }) {
		const auto def = Worms(movement, 4.0f);
		types::Buffer buf(Def::Serialize(def.get()).ToString());
		const std::unique_ptr<Def> read(Def::Unserialize(buf));
		EXPECT_EQ(buf.GetRemaining(), 0u);
		// This has to stop the test on a mismatch, because the static_cast below is not checked at
		// run time.
		ASSERT_EQ(read->type, game::backend::unit::DT_STATIC);
		const auto* s = static_cast<const StaticDef*>(read.get());
		EXPECT_EQ(s->id, "MindWorms");
		EXPECT_EQ(s->name, "Mind Worms");
		EXPECT_EQ(s->cost, -7);
		// No game runs, so the set is not found, but its name stays.
		EXPECT_EQ(s->moraleset, nullptr);
		EXPECT_EQ(s->moraleset_name, "NATIVE");
		EXPECT_EQ(s->GetMovementType(), movement);
		EXPECT_EQ(s->movement_per_turn, 4.0f);
		// The crop is given by its corners, both included: x runs from 2 to 2 + 100 - 1 = 101, and
		// y from 233 to 233 + 75 - 1 = 307.
		EXPECT_EQ(s->GetTextureKey(), "units.pcx:crop(2,233,101,307)");
		const auto* r = static_cast<const SpriteRender*>(s->render);
		EXPECT_EQ(r->file, "units.pcx");
		EXPECT_EQ(r->cx, 53u);
		EXPECT_EQ(r->morale_based_xshift, 102u);
		// Written again it is the same blob.
		EXPECT_EQ(Def::Serialize(read.get()).ToString(), Def::Serialize(def.get()).ToString());
	}
}

TEST(UnitDefTest, ReaderErrors) {
	// The head ends just before the definition type, so each case can choose its own type and
	// continue from there.
	const std::string head =
		StringItem("MindWorms") + StringItem("NATIVE") + StringItem("Mind Worms") + IntItem(10);
	const std::string good = head + IntItem(0) + IntItem(1) + FloatItem(1.0f) + WormsRenderItems();
	// Two endings are told apart: a form that stops between items fails while reading a header,
	// and one cut inside the last item fails while reading data. The definition type is narrowed
	// to 32 bits before it is reported, so 0xffffffff appears as -1.
	const struct {
		const char* what;
		std::string bytes;
		std::string error;
	} cases[] = {
		// Nothing after the type is read, so the short rest does not matter.
		{ "other type", head + IntItem(1), "unknown def type on read: 1" },
		{ "negative type", head + IntItem(0xffffffffu), "unknown def type on read: -1" },
		{ "other render type", head + IntItem(0) + IntItem(1) + FloatItem(1.0f) + IntItem(5),
			"unknown render type on read: 5" },
		{ "cut in the render", good.substr(0, good.size() - 3), "buffer ends prematurely (while reading data)" },
		{ "no render", head + IntItem(0) + IntItem(1) + FloatItem(1.0f),
			"buffer ends prematurely (while reading header)" },
		{ "float where the movement type goes", head + IntItem(0) + FloatItem(1.0f),
			"unexpected type on buffer read ( 2 != 3 )" },
		{ "empty", "", "buffer ends prematurely (while reading header)" },
	};
	for (const auto& c : cases) {
		// Only the start of the message is compared, so text after the expected part may vary.
		EXPECT_EQ(ReadError(c.bytes).substr(0, c.error.size()), c.error) << c.what;
	}
	// The uncut form must read without error; otherwise the failures above could come from the
	// shared head.
	EXPECT_EQ(ReadError(good), "");
}

// A kind the writer does not know.
class OtherDef : public Def {
public:
	// A null morale set is accepted here. Only the type of -2 matters to the writer test; the
	// overrides exist so that the class can be instantiated.
	OtherDef()
		: Def("x", nullptr, static_cast<game::backend::unit::def_type_t>(-2), "X", 0) {}
	movement_type_t GetMovementType() const override { return game::backend::unit::MT_LAND; }
	std::string ToString(const std::string&) const override { return ""; }
	std::string GetTextureKey() const override { return ""; }
};

TEST(UnitDefTest, WriterRefusesAnUnknownType) {
	OtherDef def;
	try {
		Def::Serialize(&def);
		// FAIL returns from the test, so it is reached only if the writer throws nothing.
		FAIL() << "written";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unknown def type on write: -2");
	}
}

// The indent passed in applies to every line but the first, which continues the caller's line.
// Fields are set four spaces deeper, so an indent of 2 gives 6, and the nested render gives 10.
// Cost and morale set are left out of the text.
TEST(UnitDefTest, TextForm) {
	const auto def = Worms(game::backend::unit::MT_SEA, 4.0f);
	EXPECT_EQ(def->ToString("  "),
		"StaticDef( {\n"
		"      id: 'MindWorms'\n"
		"      name: 'Mind Worms'\n"
		"      movement_type: 'SEA'\n"
		"      movement_per_turn: 4.000000\n"
		"      render: SpriteRender( {\n"
		"          file: 'units.pcx'\n"
		"          x: 2\n"
		"          y: 233\n"
		"          w: 100\n"
		"          h: 75\n"
		"          cx: 53\n"
		"          cy: 284\n"
		"          morale_based_xshift: 102\n"
		"      } )\n"
		"  } )");
	// A movement type a blob may carry but no name stands for.
	const auto odd = Worms(static_cast<movement_type_t>(9));
	// The number is kept in the text, so a definition with an unnamed movement type can still be
	// printed and recognised.
	EXPECT_NE(odd->ToString("").find("movement_type: 'UNKNOWN(9)'\n"), std::string::npos);
}

TEST(UnitDefTest, ScriptViewIsFreshEachTimeAndShowsNoCost) {
	test::ScriptWorld world;
	// Exactly one of the four flags is true for each movement type.
	const struct {
		movement_type_t movement;
		bool immovable, land, water, air;
	} cases[] = {
		{ game::backend::unit::MT_IMMOVABLE, true, false, false, false },
		{ game::backend::unit::MT_LAND, false, true, false, false },
		{ game::backend::unit::MT_SEA, false, false, true, false },
		{ game::backend::unit::MT_AIR, false, false, false, true },
	};
	for (const auto& c : cases) {
		// The definition is created outside the callback because the views point back to it and
		// must not outlive it while they are in use.
		const auto def = Worms(c.movement, 3.0f);
		world.Run([&]() {
			auto* ctx = new osk::context::GlobalContext(world.GetOSK(), "");
			world.Keep(ctx);
			osk::ExecutionPointer ep;
			auto* a = static_cast<osk::value::Object*>(def->Wrap(world.GetSpace(), ctx, osk::si_t(), ep));
			auto* b = static_cast<osk::value::Object*>(def->Wrap(world.GetSpace(), ctx, osk::si_t(), ep));
			world.Keep(a);
			world.Keep(b);
			// Two calls give two objects with equal text, so nothing may rely on the identity of a
			// view to recognise a definition.
			EXPECT_NE(a, b);
			EXPECT_EQ(a->ToString(), b->ToString());
			EXPECT_EQ(a->GetObjectClass(), "StaticDef");
			EXPECT_EQ(a->GetWrapobj(), def.get());
			// A missing key makes at throw, but the cast to Bool is unchecked: a property that
			// changes its value type must be changed here too. The same holds for number below.
			const auto flag = [&](const char* key) {
				return static_cast<osk::value::Bool*>(a->GetProperties().at(key))->value;
			};
			EXPECT_EQ(flag("is_immovable"), c.immovable);
			EXPECT_EQ(flag("is_land"), c.land);
			EXPECT_EQ(flag("is_water"), c.water);
			EXPECT_EQ(flag("is_air"), c.air);
			const auto number = [&](const char* key) {
				return static_cast<osk::value::Float*>(a->GetProperties().at(key))->value;
			};
			EXPECT_EQ(number("movement_per_turn"), 3.0f);
			// The two health values are not among the arguments Worms passes; the definition
			// supplies them itself.
			EXPECT_EQ(number("health_per_turn"), 0.1f);
			EXPECT_EQ(number("health_max"), 1.0f);
			EXPECT_EQ(static_cast<osk::value::String*>(a->GetProperties().at("type"))->Text(), "static");
			EXPECT_EQ(static_cast<osk::value::String*>(a->GetProperties().at("id"))->Text(), "MindWorms");
			EXPECT_EQ(static_cast<osk::value::String*>(a->GetProperties().at("name"))->Text(), "Mind Worms");
			// Four flags, three numbers and the type, id and name strings make ten. The count is
			// what proves that the cost is not exposed, and it has to change whenever a property
			// is added.
			EXPECT_EQ(a->GetProperties().size(), 10u);
			// The view is read-only: no setter stands behind it.
			try {
				a->Set("name", new osk::value::String(world.GetSpace(), "x"), world.GetSpace(), ctx, osk::si_t(), ep);
				ADD_FAILURE() << "assigned";
			} catch (const osk::Exception& e) {
				EXPECT_EQ(e.reason, "Property is read-only");
			}
			world.Forget(a);
			world.Forget(b);
		});
	}
}

}  // namespace
