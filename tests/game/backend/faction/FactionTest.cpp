// The faction record: its buffer form and its script object.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "FactionWorld.h"
#include "game/backend/faction/Faction.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/BufferItems.h"
#include "types/Buffer.h"

namespace {

using game::backend::faction::Faction;
namespace value = osk::value;
using test::FloatBits;
using test::FloatItem;
using test::IntItem;
using test::Item;
using test::StringItem;

// Pins down two outward forms of a faction: the bytes it serializes to and the object that scripts
// get from Wrap. Filled gives a faction distinct values and Describe flattens one into a string,
// so the buffer tests compare whole factions as text, with expected bytes assembled by hand from
// item helpers. Those tests go from exact bytes through round trips to damaged input, which must
// throw and leave the target as it was. The script tests work inside a FactionWorld and check that
// a wrapped faction keeps the values it was made with, refuses assignment and is cut off when the
// faction is destroyed.
std::string ColorItem(float r, float g, float b, float a) {
	return Item(8, FloatBits(r) + FloatBits(g) + FloatBits(b) + FloatBits(a));
}

// A faction with every field set apart from the others.
Faction* Filled(Faction* f) {
	// Both flags together make 3, the flags value in the expected bytes of BufferFormIsExact.
	f->faction_flags = Faction::FF_NAVAL | Faction::FF_PROGENITOR;
	f->colors.text.Set(0.25f, 0.5f, 0.75f, 1.0f);
	f->colors.text_shadow.Set(0.125f, 0.0f, 1.0f, 0.5f);
	f->colors.border.Set(1.0f, 0.375f, 0.0f, 0.875f);
	f->base_names.land = { "Landing", "Second" };
	f->base_names.water = { "Sea" };
	// Same order as in the buffer: file, grid x and y, cell width, height and centre, padding,
	// then the two scales. The negative grid y shows that signs survive the trip.
	f->bases_render = { "facs/hive.pcx", 1, -2, 100, 75, 50, 37, 1, 0.5f, 2.0f };
	return f;
}

// Flattens the fields into one string, so a single EXPECT_EQ compares two factions and a failure
// prints both. A filled one ends in ",1,-2,100,75,50,37,1,0.500000,2.000000|Landing;Second;|Sea;".
// Each name carries its own ";", so an empty list and a list with one empty name give different
// text. A field added to Faction has to be added here too, or the round trips cannot notice its
// loss.
std::string Describe(const Faction& f) {
	const auto& r = f.bases_render;
	std::string text = f.id + "|" + f.name + "|" + std::to_string(f.faction_flags) + "|" + f.colors.text.ToString() +
		f.colors.text_shadow.ToString() + f.colors.border.ToString() + "|" + r.file;
	for (const int64_t v : { r.grid_x, r.grid_y, r.cell_width, r.cell_height, r.cell_cx, r.cell_cy, r.cell_padding }) {
		text += "," + std::to_string(v);
	}
	text += "," + std::to_string(r.scale_x) + "," + std::to_string(r.scale_y) + "|";
	for (const auto& n : f.base_names.land) {
		text += n + ";";
	}
	text += "|";
	for (const auto& n : f.base_names.water) {
		text += n + ";";
	}
	return text;
}

TEST(FactionTest, BufferFormIsExact) {
	Faction f("hive", "Human Hive");
	Filled(&f);
	const std::string expected = StringItem("hive") + StringItem("Human Hive") +
		ColorItem(0.25f, 0.5f, 0.75f, 1.0f) + ColorItem(0.125f, 0.0f, 1.0f, 0.5f) +
		ColorItem(1.0f, 0.375f, 0.0f, 0.875f) + StringItem("facs/hive.pcx") + IntItem(1) + IntItem(-2) +
		IntItem(100) + IntItem(75) + IntItem(50) + IntItem(37) + IntItem(1) + FloatItem(0.5f) + FloatItem(2.0f) +
		// Then the flags and the land and water base names.
		IntItem(3) + IntItem(2) + StringItem("Landing") + StringItem("Second") + IntItem(1) + StringItem("Sea");
	EXPECT_EQ(f.Serialize().ToString(), expected);

	// The empty faction: transparent black colours and unit scales.
	EXPECT_EQ(Faction().Serialize().ToString(),
		StringItem("") + StringItem("") + ColorItem(0, 0, 0, 0) + ColorItem(0, 0, 0, 0) + ColorItem(0, 0, 0, 0) +
			StringItem("") + IntItem(0) + IntItem(0) + IntItem(0) + IntItem(0) + IntItem(0) + IntItem(0) +
			IntItem(0) + FloatItem(1.0f) + FloatItem(1.0f) + IntItem(0) + IntItem(0) + IntItem(0));
}

// A peer holds the whole faction: flags and base names travel too.
TEST(FactionTest, RoundTripsKeepEverything) {
	Faction empty;
	{
		Faction back;
		types::Buffer buf = empty.Serialize();
		back.Unserialize(buf);
		EXPECT_EQ(Describe(back), Describe(empty));
		// Nothing is left over, so the read took exactly the items the write produced.
		EXPECT_EQ(buf.GetRemaining(), 0u);
	}

	Faction full("hive", "Human Hive");
	Filled(&full);
	types::Buffer buf = full.Serialize();
	Faction back;
	back.Unserialize(buf);
	// A separately built twin is the yardstick for both the read and CopyFrom below, so neither
	// result is measured against the object it came from.
	Faction expected("hive", "Human Hive");
	Filled(&expected);
	EXPECT_EQ(Describe(back), Describe(expected));
	EXPECT_EQ(buf.GetRemaining(), 0u);

	// A read replaces flags and names like everything else.
	Faction keeper("old", "Old");
	// Starts with a flag and a land name that the empty faction lacks: a read that merged flags or
	// appended names would leave them visible in Describe.
	keeper.faction_flags = Faction::FF_PROGENITOR;
	keeper.base_names.land = { "Gone" };
	types::Buffer again = empty.Serialize();
	keeper.Unserialize(again);
	EXPECT_EQ(Describe(keeper), Describe(empty));

	// CopyFrom goes through the same form.
	Faction copy;
	copy.CopyFrom(full);
	EXPECT_EQ(Describe(copy), Describe(expected));
}

// Unserialize has to be all or nothing. Source and target differ in id and name, so a read that
// stored either one before failing would show up against the text taken beforehand.
TEST(FactionTest, AFaultyBufferChangesNothing) {
	Faction source("hive", "Human Hive");
	Filled(&source);
	const std::string bytes = source.Serialize().ToString();
	Faction target("keep", "Keep");
	Filled(&target);
	const std::string before = Describe(target);
	// Cut after every item and inside the last one; then a wrong type where
	// the name belongs.
	for (size_t cut = 0; cut < bytes.size(); cut++) {
		// Prefixes of each length from 0 to one byte short of the whole form; the full length is
		// left out because it reads back without error.
		types::Buffer buf(bytes.substr(0, cut));
		EXPECT_THROW(target.Unserialize(buf), std::runtime_error) << cut;
		// Stops at the first change, since the same target serves all the cuts and later
		// comparisons would only repeat the failure.
		ASSERT_EQ(Describe(target), before) << cut;
	}
	// The offset skips the id and name items of the good form. Both have the same framing and
	// "Human Hive" is 6 letters longer than "hive", so together they take twice the id item plus 6
	// bytes. Only the name is wrong here; what follows it is intact.
	types::Buffer wrong(StringItem("hive") + IntItem(3) + bytes.substr(StringItem("hive").size() * 2 + 6));
	EXPECT_THROW(target.Unserialize(wrong), std::runtime_error);
	EXPECT_EQ(Describe(target), before);

	// Flags no faction has, and name counts the bytes cannot hold.
	Faction plain("p", "P");
	const std::string head = plain.Serialize().ToString();
	// With no base names the form ends in three Int items: flags, land count and water count.
	// Cutting them off leaves everything up to the scales, ready for a bad tail.
	const std::string render = head.substr(0, head.size() - 3 * IntItem(0).size());
	// Flags 4 and -1 both have bits outside 3, the two flags combined. The other tails claim 1000
	// land names with a single Int item left, and -1 water names.
	for (const std::string& tail : { IntItem(4) + IntItem(0) + IntItem(0), IntItem(-1) + IntItem(0) + IntItem(0),
			 IntItem(0) + IntItem(1000) + IntItem(0), IntItem(0) + IntItem(0) + IntItem(-1) }) {
		types::Buffer buf(render + tail);
		EXPECT_THROW(target.Unserialize(buf), std::runtime_error);
		EXPECT_EQ(Describe(target), before);
	}
}

TEST(FactionTest, NamesOfTheClass) {
	const Faction f;
	EXPECT_EQ(f.GetNamespace(), "Faction::");
	EXPECT_EQ(f.GetClassName(), "Faction");
}

TEST(FactionTest, ScriptObjectIsAReadOnlySnapshot) {
	test::FactionWorld world;
	// Held by pointer so that the test can destroy the faction while its script objects are still
	// around.
	auto faction = std::make_unique<Faction>("hive", "Human Hive");
	Filled(faction.get());
	// Drops the naval flag set by Filled, so the two booleans differ and a mix-up between them
	// would be caught.
	faction->faction_flags = Faction::FF_PROGENITOR;
	auto* ctx = world.Context();
	osk::ExecutionPointer ep;
	world.Run([&]() {
		auto* object = static_cast<value::Object*>(faction->Wrap(world.Space(), ctx, osk::si_t(), ep));
		// Keeps the object alive until the world goes, so it can still be inspected after the
		// faction is destroyed.
		world.Keep(object);
		EXPECT_EQ(object->GetObjectClass(), "Faction");
		EXPECT_EQ(object->GetWrapobj(), static_cast<osk::Wrappable*>(faction.get()));
		// The five are id, name, text_color, is_naval and is_progenitor, each read below; the
		// other colours, the base names and the render data are not exposed.
		EXPECT_EQ(object->GetProperties().size(), 5u);
		EXPECT_EQ(object->Get("id")->ToString(), "hive");
		EXPECT_EQ(object->Get("name")->ToString(), "Human Hive");
		EXPECT_EQ(object->Get("is_naval")->type, osk::Value::T_BOOL);
		EXPECT_FALSE(static_cast<value::Bool*>(object->Get("is_naval"))->value);
		EXPECT_TRUE(static_cast<value::Bool*>(object->Get("is_progenitor"))->value);
		auto* color = static_cast<value::Object*>(object->Get("text_color"));
		EXPECT_EQ(color->GetObjectClass(), "Color");
		EXPECT_EQ(types::Color::Unwrap(color), types::Color(0.25f, 0.5f, 0.75f, 1.0f));

		// Every property, and any new one, is refused.
		for (const char* key : { "id", "name", "text_color", "is_naval", "is_progenitor", "other" }) {
			try {
				// Has to throw; the next line is reached only if the assignment was accepted.
				object->Set(key, new value::String(world.Space(), "x"), world.Space(), ctx, osk::si_t(), ep);
				ADD_FAILURE() << key;
			} catch (const osk::Exception& e) {
				EXPECT_EQ(e.error_class, "OSKInvalidAssignment") << key;
				EXPECT_EQ(e.reason, "Property is read-only") << key;
			}
		}
		EXPECT_EQ(object->Get("name")->ToString(), "Human Hive");

		// A snapshot: a later change shows in a new object only.
		faction->colors.text.Set(1.0f, 1.0f, 1.0f, 1.0f);
		EXPECT_EQ(types::Color::Unwrap(color), types::Color(0.25f, 0.5f, 0.75f, 1.0f));
		auto* second = static_cast<value::Object*>(faction->Wrap(world.Space(), ctx, osk::si_t(), ep));
		world.Keep(second);
		EXPECT_NE(second, object);
		EXPECT_EQ(types::Color::Unwrap(second->Get("text_color")), types::Color(1.0f, 1.0f, 1.0f, 1.0f));
		EXPECT_EQ(Faction::Unwrap(object), faction.get());
		EXPECT_EQ(Faction::Unwrap(second), faction.get());
		// Unwrap yields null for an object of another class and for a value that is no object at
		// all.
		EXPECT_EQ(Faction::Unwrap(color), nullptr);
		EXPECT_EQ(Faction::Unwrap(object->Get("id")), nullptr);

		// Once the faction is gone its objects wrap nothing.
		faction.reset();
		EXPECT_EQ(object->GetWrapobj(), nullptr);
		// Destroying the faction turns the kept object itself into undefined, besides clearing its
		// link to the native.
		EXPECT_EQ(object->type, osk::Value::T_UNDEFINED);
		EXPECT_EQ(Faction::Unwrap(second), nullptr);
	});
}

TEST(FactionTest, ScriptsReadButCannotWrite) {
	// Declared before the faction and so destroyed after it: a dying faction still changes its
	// script objects, which live in this world's space.
	test::FactionWorld world;
	Faction faction("gaians", "Gaians");
	faction.faction_flags = Faction::FF_NAVAL;
	// The script catches the refusal itself and returns the reason as its last element, so the
	// outcome carries no error of its own. An uncaught one would land in outcome.reason.
	const auto outcome = world.Try(
		"let reason = 'none';\n"
		"try { f.name = 'Other'; } catch { OSKInvalidAssignment: (e) => { reason = e.reason; } }\n"
		"return [ f.id, f.name, f.is_naval, f.is_progenitor, reason ];\n",
		{ { "f", &faction } });
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ gaians, Gaians, true, false, Property is read-only ]");
	// The native field is checked as well, since the script's result shows only its own view.
	EXPECT_EQ(faction.name, "Gaians");
}

}  // namespace
