// Production choices and facility definitions: blobs byte by byte, the
// reader's refusals, the script views and the list order.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/base/FacilityDef.h"
#include "game/backend/base/production/Custom.h"
#include "game/backend/base/production/Facility.h"
#include "game/backend/base/production/Unit.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "osk/ExecutionPointer.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/ScriptWorld.h"
#include "types/Buffer.h"

namespace {

using game::backend::base::FacilityDef;
using game::backend::base::sprite_render_t;
namespace production = game::backend::base::production;
namespace value = osk::value;

// Follows facility definitions and the three kinds of production choice through their outputs:
// blobs are read back item by item, and script views are compared property by property. The
// choices built on a definition take name, sprite and cost from it, while a custom choice carries
// its own name and sprite and has no cost. Definitions and blobs need no script world; views do,
// so those tests use a fixture and build each view inside its Run call. The list order numbers are
// spread over two tests, 3 for units in one and 5 and 10 for the others at the end.
sprite_render_t ProductionSprite(const std::string& file, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
	sprite_render_t render;
	render.file = file;
	render.x = x;
	render.y = y;
	render.w = w;
	render.h = h;
	return render;
}

std::string StringProperty(const value::Object* object, const std::string& key) {
	const auto it = object->GetProperties().find(key);
	if (it == object->GetProperties().end() || it->second->type != osk::Value::T_STRING) {
		return "<none>";
	}
	return static_cast<const value::String*>(it->second)->Text();
}

const FacilityDef kHeadquarters(
	"HEADQUARTERS", "Headquarters", "Runs the base", "build", 40, ProductionSprite("facs/hq.pcx", 0, 0, 215, 215));

// The static definition, shared the way a choice holds it, never deleted.
std::shared_ptr<const FacilityDef> Hq() {
	// The empty deleter matters: the default one would call delete on an object with static
	// storage when the last copy goes away.
	return std::shared_ptr<const FacilityDef>(&kHeadquarters, [](const FacilityDef*) {});
}

TEST(FacilityDefTest, BlobRoundTripAndItemOrder) {
	const types::Buffer written = kHeadquarters.Serialize();
	types::Buffer items(written.ToString());
	EXPECT_EQ(items.ReadString(), "HEADQUARTERS");
	EXPECT_EQ(items.ReadString(), "Headquarters");
	EXPECT_EQ(items.ReadString(), "Runs the base");
	EXPECT_EQ(items.ReadString(), "build");
	EXPECT_EQ(items.ReadInt(), 40);
	// The sprite lies inline as the last part of the blob, with no length of its own in front.
	EXPECT_EQ(sprite_render_t::Unserialize(items), kHeadquarters.render);
	EXPECT_EQ(items.GetRemaining(), 0u);

	types::Buffer again(written.ToString());
	std::unique_ptr<FacilityDef> def(FacilityDef::Unserialize(again));
	EXPECT_EQ(def->id, kHeadquarters.id);
	EXPECT_EQ(def->name, kHeadquarters.name);
	EXPECT_EQ(def->description, kHeadquarters.description);
	EXPECT_EQ(def->intent, kHeadquarters.intent);
	EXPECT_EQ(def->cost, 40u);
	EXPECT_EQ(def->render, kHeadquarters.render);

	// A blob cut anywhere fails with the buffer's error.
	const std::string bytes = written.ToString();
	// The step of 7 samples the prefixes, beginning with the empty one. The loop stops below the
	// full size, which would be read without an error.
	for (size_t cut = 0; cut < bytes.size(); cut += 7) {
		types::Buffer short_buf(bytes.substr(0, cut));
		EXPECT_THROW(delete FacilityDef::Unserialize(short_buf), std::runtime_error) << cut;
	}
}

TEST(FacilityDefTest, TextForm) {
	// The visible prefix "::" shows where indentation is added: the line that opens the sprite has
	// none, and both closing brackets share the last line, each with its own prefix.
	EXPECT_EQ(kHeadquarters.ToString("::"),
		"FacilityDef( {\n"
		"::    id: 'HEADQUARTERS'\n"
		"::    name: 'Headquarters'\n"
		"::    description: 'Runs the base'\n"
		"::    intent: 'build'\n"
		"::    cost: 40\n"
		"render( {\n" +
			kHeadquarters.render.ToString("::") + "::} )::} )");
}

// Holds the script world and the context that views are built in. Tests that create script values
// do so inside m_world.Run, as the constructor does for the context.
class ProductionTest : public ::testing::Test {
protected:
	ProductionTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}

	// Fills in the space, context, source position and execution pointer, so that a test varies
	// only the choice. Call it inside m_world.Run, where the returned object is also inspected.
	value::Object* Wrap(const production::Production& choice) {
		return choice.Wrap(m_world.GetSpace(), m_global, m_si, m_ep);
	}

	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	osk::si_t m_si = { "production.osk", { 1, 1 }, { 1, 2 } };
	osk::ExecutionPointer m_ep;
};

TEST_F(ProductionTest, FacilityViewFallsBackToTheDefinition) {
	m_world.Run([&]() {
		// Empty hint and intent stand for "not given", so this view shows the definition's
		// description and intent. The second choice sets both, and its own texts win.
		const production::Facility plain("hq", Hq(), "", "");
		const production::Facility own("hq2", Hq(), "Build it now", "conquer");
		auto* view = Wrap(plain);
		// The view is a plain object: it has no class name and no link back to the choice.
		EXPECT_EQ(view->GetObjectClass(), "");
		EXPECT_EQ(view->GetWrapobj(), nullptr);
		EXPECT_EQ(StringProperty(view, "id"), "hq");
		EXPECT_EQ(StringProperty(view, "name"), "Headquarters");
		// The crop names the first and last pixel, both included: 0 + 215 - 1 = 214.
		EXPECT_EQ(StringProperty(view, "texture"), "facs/hq.pcx:crop(0,0,214,214)");
		EXPECT_EQ(StringProperty(view, "hint"), "Runs the base");
		EXPECT_EQ(StringProperty(view, "intent"), "build");
		EXPECT_EQ(StringProperty(view, "type"), "facility");
		EXPECT_EQ(StringProperty(view, "facility_id"), "HEADQUARTERS");
		// The type is asserted first because the static_cast on the next line checks nothing. A
		// failed ASSERT returns only from the lambda, which therefore has to return void.
		ASSERT_EQ(view->GetProperties().at("cost")->type, osk::Value::T_INT);
		EXPECT_EQ(static_cast<value::Int*>(view->GetProperties().at("cost"))->value, 40);
		EXPECT_EQ(view->GetProperties().count("unit_id"), 0u);

		auto* own_view = Wrap(own);
		EXPECT_EQ(StringProperty(own_view, "hint"), "Build it now");
		EXPECT_EQ(StringProperty(own_view, "intent"), "conquer");

		// Each call builds a new object; changing one leaves the next alone.
		view->Assign("name", new value::String(m_world.GetSpace(), "changed"));
		EXPECT_EQ(StringProperty(Wrap(plain), "name"), "Headquarters");
	});
}

TEST_F(ProductionTest, CustomViewHasNoCostOrDefinitionIds) {
	m_world.Run([&]() {
		const production::Custom custom(
			"psi", ProductionSprite("icons.pcx", 10, 20, 5, 6), "Psi Gate", "A gate", "explore");
		auto* view = Wrap(custom);
		// The exact size also catches an extra property that the key list below does not name.
		EXPECT_EQ(view->GetProperties().size(), 6u);
		EXPECT_EQ(StringProperty(view, "name"), "Psi Gate");
		// The last pixels are 10 + 5 - 1 = 14 and 20 + 6 - 1 = 25.
		EXPECT_EQ(StringProperty(view, "texture"), "icons.pcx:crop(10,20,14,25)");
		EXPECT_EQ(StringProperty(view, "hint"), "A gate");
		EXPECT_EQ(StringProperty(view, "intent"), "explore");
		EXPECT_EQ(StringProperty(view, "type"), "custom");
		for (const char* key : { "cost", "facility_id", "unit_id" }) {
			EXPECT_EQ(view->GetProperties().count(key), 0u) << key;
		}
	});
}

TEST_F(ProductionTest, UnitChoiceHasFixedHintAndIntent) {
	// The choice is given this object's address, so the definition is declared first and outlives
	// it.
	const game::backend::unit::StaticDef def("SCOUT", nullptr, "Scout Patrol", game::backend::unit::MT_LAND, 1.0f, 10,
		new game::backend::unit::SpriteRender("units.pcx", 2, 233, 100, 75, 50, 37, 0));
	const production::Unit choice("scout", &def);
	EXPECT_EQ(choice.hint, "?-?-?");
	EXPECT_EQ(choice.intent, "conquer");
	EXPECT_EQ(choice.GetListOrder(), 3);
	m_world.Run([&]() {
		auto* view = Wrap(choice);
		EXPECT_EQ(StringProperty(view, "name"), "Scout Patrol");
		// From position 2, 233 and size 100 by 75 the far corner is 2 + 100 - 1 = 101 and 233 + 75
		// - 1 = 307. The sprite's remaining numbers do not enter the key.
		EXPECT_EQ(StringProperty(view, "texture"), "units.pcx:crop(2,233,101,307)");
		EXPECT_EQ(StringProperty(view, "hint"), "?-?-?");
		EXPECT_EQ(StringProperty(view, "type"), "unit");
		EXPECT_EQ(StringProperty(view, "unit_id"), "SCOUT");
		EXPECT_EQ(static_cast<value::Int*>(view->GetProperties().at("cost"))->value, 10);
		EXPECT_EQ(view->GetProperties().count("facility_id"), 0u);
	});
	// Five items: the head and the definition id.
	types::Buffer buf;
	choice.Serialize(buf);
	types::Buffer items(buf.ToString());
	EXPECT_EQ(items.ReadString(), "scout");
	EXPECT_EQ(items.ReadInt(), 1);
	EXPECT_EQ(items.ReadString(), "?-?-?");
	EXPECT_EQ(items.ReadString(), "conquer");
	// Only the definition's id is written, not its name, cost or sprite, so the blob alone does
	// not describe the unit.
	EXPECT_EQ(items.ReadString(), "SCOUT");
	EXPECT_EQ(items.GetRemaining(), 0u);
}

TEST(ProductionBlobTest, CustomBlobHasTenItemsAndReadsBack) {
	// The ten items are four for the head (id, kind, hint, intent), five for the sprite (file, x,
	// y, w, h) and one for the name.
	const production::Custom custom(
		"psi", ProductionSprite("icons.pcx", 10, 20, 5, 6), "Psi Gate", "A gate", "explore");
	types::Buffer buf;
	custom.Serialize(buf);
	types::Buffer items(buf.ToString());
	EXPECT_EQ(items.ReadString(), "psi");
	EXPECT_EQ(items.ReadInt(), 2);
	EXPECT_EQ(items.ReadString(), "A gate");
	EXPECT_EQ(items.ReadString(), "explore");
	EXPECT_EQ(sprite_render_t::Unserialize(items), custom.render);
	EXPECT_EQ(items.ReadString(), "Psi Gate");
	EXPECT_EQ(items.GetRemaining(), 0u);

	types::Buffer again(buf.ToString());
	std::unique_ptr<production::Production> read(production::Production::Unserialize(again));
	// The reader returns the base type and picks the kind from the blob, so the kind has to be
	// confirmed before the cast to Custom.
	ASSERT_EQ(read->type, production::Production::PT_CUSTOM);
	const auto* back = static_cast<const production::Custom*>(read.get());
	EXPECT_EQ(back->id, "psi");
	EXPECT_EQ(back->hint, "A gate");
	EXPECT_EQ(back->intent, "explore");
	EXPECT_EQ(back->name, "Psi Gate");
	EXPECT_EQ(back->render, custom.render);
	EXPECT_EQ(again.GetRemaining(), 0u);
}

TEST(ProductionBlobTest, UnknownKindsAreRefusedWithTheirSignedNumber) {
	// The last value is wider than 32 bits: its low half is 0xffffffff, which is -1 as a signed
	// number, so it is reported just like the plain -1.
	for (const int64_t type : { int64_t(3), int64_t(-1), int64_t(0x1ffffffffLL) }) {
		types::Buffer buf;
		buf.WriteString("x");
		buf.WriteInt(type);
		// Empty hint and intent complete the head, so the refusal comes from the kind and not from
		// a blob that ends early.
		buf.WriteString("");
		buf.WriteString("");
		types::Buffer in(buf.ToString());
		try {
			delete production::Production::Unserialize(in);
			// Reached only if nothing was thrown; without it an accepted kind would pass
			// unnoticed.
			ADD_FAILURE() << type;
		} catch (const std::runtime_error& e) {
			// Only the low 32 bits count, taken as signed.
			EXPECT_EQ(std::string(e.what()),
				"unknown production choice type: " + std::to_string(static_cast<int32_t>(type)));
		}
	}
}

TEST(ProductionBlobTest, ListOrderGroupsUnitsThenFacilitiesThenCustom) {
	const production::Facility facility("a", Hq(), "", "");
	const production::Custom custom("b", ProductionSprite("f", 0, 0, 1, 1), "n", "", "");
	EXPECT_EQ(facility.GetListOrder(), 5);
	EXPECT_EQ(custom.GetListOrder(), 10);
}

}  // namespace
