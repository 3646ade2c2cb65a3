// A tile as the game scripts see it: copied values, flag objects, neighbour
// getters, custom values and the argument checks of its methods.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/ScriptWorld.h"

namespace {

using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;
using osk::Value;
namespace value = osk::value;

// Checks the script object of a tile from native code, without a script source or a game. Tests
// wrap a tile, read the object's properties and run its methods through Call, or through Refused
// when an invalid-call error is expected. Plain properties are copies taken at wrapping, while
// methods go to the live tile. This work happens inside the world's Run, with the global context
// and execution pointer that the fixture shares.
class TileScriptTest : public ::testing::Test {
protected:
	TileScriptTest() {
		m_world.Run([&]() {
			// The context is created inside Run and then kept, because the tests go on using it in
			// later Run calls.
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
		m_tiles->Clear();
	}

	gc::Space* S() const { return m_world.GetSpace(); }
	value::Object* Wrap(Tile* tile) {
		return static_cast<value::Object*>(tile->Wrap(S(), m_global, osk::si_t(), m_ep));
	}
	// Looks the method up as a property of the object, the way a script would, so a missing or
	// misnamed method shows up here.
	Value* Call(value::Object* object, const std::string& method, const std::vector<Value*>& args = {}) {
		auto* callable = static_cast<value::Callable*>(object->Get(method));
		EXPECT_EQ(callable->type, Value::T_CALLABLE) << method;
		return callable->Run(S(), m_global, osk::si_t(), m_ep, args);
	}
	// The reason of a call that must fail as an invalid call.
	std::string Refused(value::Object* object, const std::string& method, const std::vector<Value*>& args) {
		try {
			Call(object, method, args);
		} catch (const osk::Exception& e) {
			// Other exception types are not caught here and so fail the test on their own. A wrong
			// error class is recorded, but the reason is still returned for the caller to compare.
			EXPECT_EQ(e.error_class, "OSKInvalidCall") << method;
			return e.reason;
		}
		// Reached only if the call returned normally. The empty string then also fails the
		// caller's comparison.
		ADD_FAILURE() << method << ": no error";
		return "";
	}
	static bool BoolOf(const Value* value) {
		// The type tag is checked because the cast below does no check of its own.
		EXPECT_EQ(value->type, Value::T_BOOL);
		return static_cast<const value::Bool*>(value)->value;
	}
	static int64_t IntOf(const Value* value) {
		EXPECT_EQ(value->type, Value::T_INT);
		return static_cast<const value::Int*>(value)->value;
	}
	Value* Str(const std::string& text) { return new value::String(S(), text); }

	test::ScriptWorld m_world;
	// Held by pointer so that a test can destroy the grid while script objects of its tiles are
	// still around.
	std::unique_ptr<Tiles> m_tiles = std::make_unique<Tiles>(nullptr, 8, 6);
	osk::context::GlobalContext* m_global = nullptr;
	osk::ExecutionPointer m_ep;
};

TEST_F(TileScriptTest, ValuesAreCopiedWhenWrapped) {
	m_world.Run([&]() {
		Tile* tile = m_tiles->At(3, 1);
		// The corners are pointers to the elevations, so the values are written through them.
		// Update then derives the tile's elevation and its water flag, which makes it necessary
		// after this loop.
		for (int64_t* corner : tile->elevation.corners) {
			*corner = -40;
		}
		tile->Update();
		tile->moisture = 2;
		tile->rockiness = 1;
		auto* object = Wrap(tile);
		EXPECT_EQ(object->GetObjectClass(), "Tile");
		EXPECT_EQ(object->GetWrapobj(), tile);
		EXPECT_EQ(Tile::Unwrap(object), tile);
		EXPECT_EQ(IntOf(object->Get("x")), 3);
		EXPECT_EQ(IntOf(object->Get("y")), 1);
		EXPECT_TRUE(BoolOf(object->Get("is_water")));
		EXPECT_FALSE(BoolOf(object->Get("is_land")));
		EXPECT_EQ(IntOf(object->Get("moisture")), 2);
		EXPECT_EQ(IntOf(object->Get("rockiness")), 1);
		EXPECT_EQ(IntOf(object->Get("elevation")), -40);
		// The first object keeps the 2 it copied, and only an object wrapped after the change
		// shows 3.
		tile->moisture = 3;
		EXPECT_EQ(IntOf(object->Get("moisture")), 2);
		EXPECT_EQ(IntOf(Wrap(tile)->Get("moisture")), 3);
		EXPECT_NE(Wrap(tile), object);
		try {
			// Properties of the tile object refuse writes, and the value is checked again
			// afterwards to show that the failed write left nothing behind.
			object->Set("x", new value::Int(S(), 5), S(), m_global, osk::si_t(), m_ep);
			ADD_FAILURE() << "no error";
		} catch (const osk::Exception& e) {
			EXPECT_EQ(e.reason, "Property is read-only");
		}
		EXPECT_EQ(IntOf(object->Get("x")), 3);
	});
}

TEST_F(TileScriptTest, FeatureAndBonusFlags) {
	m_world.Run([&]() {
		Tile* tile = m_tiles->At(2, 2);
		// The order matters: the name at index n belongs to bit n of the features.
		const std::vector<std::string> names = { "river", "monolith", "xenofungus", "jungle", "uranium",
			"geothermal", "unity_pod", "volcano", "sunny_mesa", "garland_crater", "fossil_field_ridge",
			"unity_energy", "unity_chopper", "unity_radar", "dunes" };
		// 0x5 sets bits 0 and 2, river and xenofungus, and 0x4000 sets bit 14, dunes. 0xffff also
		// sets bit 15, which has no name, so there are still 15 properties.
		for (const uint16_t bits : { uint16_t(0), uint16_t(0x5), uint16_t(0xffff), uint16_t(0x4000) }) {
			tile->features = bits;
			auto* features = static_cast<value::Object*>(Wrap(tile)->Get("features"));
			EXPECT_EQ(features->GetObjectClass(), "");
			EXPECT_EQ(features->GetProperties().size(), 15u);
			for (size_t bit = 0; bit < names.size(); bit++) {
				EXPECT_EQ(BoolOf(features->Get(names[bit])), ((bits >> bit) & 1) != 0) << names[bit] << " " << bits;
			}
		}
		// Unlike the features, the bonus is a single number and not a set of bits: 3 means
		// minerals only, not nutrient and energy together. 0 and 4 leave all three flags false.
		for (const uint8_t bonus : { 0, 1, 2, 3, 4 }) {
			tile->bonus = bonus;
			auto* bonuses = static_cast<value::Object*>(Wrap(tile)->Get("bonuses"));
			EXPECT_EQ(bonuses->GetProperties().size(), 3u);
			EXPECT_EQ(BoolOf(bonuses->Get("nutrient")), bonus == 1);
			EXPECT_EQ(BoolOf(bonuses->Get("energy")), bonus == 2);
			EXPECT_EQ(BoolOf(bonuses->Get("minerals")), bonus == 3);
		}
		// The flag objects are plain: a write changes that object only.
		tile->features = 1;
		auto* features = static_cast<value::Object*>(Wrap(tile)->Get("features"));
		features->Set("river", new value::Bool(S(), false), S(), m_global, osk::si_t(), m_ep);
		EXPECT_FALSE(BoolOf(features->Get("river")));
		// Wrapping again builds the flags from the tile, so the script's change is gone.
		EXPECT_TRUE(BoolOf(static_cast<value::Object*>(Wrap(tile)->Get("features"))->Get("river")));
		EXPECT_EQ(tile->features, 1);
	});
}

TEST_F(TileScriptTest, NeighboursAndAdjacency) {
	m_world.Run([&]() {
		Tile* tile = m_tiles->At(0, 0);
		auto* object = Wrap(tile);
		// In the top left corner, columns wrap and rows do not. West of column 0 is column 6 in
		// the same row and column 7 in the next, while the three northern getters return the tile
		// itself. The order of this list is also the order expected of get_surrounding_tiles.
		const std::vector<std::pair<std::string, Tile*>> getters = {
			{ "get_W", m_tiles->At(6, 0) }, { "get_NW", tile }, { "get_N", tile }, { "get_NE", tile },
			{ "get_E", m_tiles->At(2, 0) }, { "get_SE", m_tiles->At(1, 1) }, { "get_S", m_tiles->At(0, 2) },
			{ "get_SW", m_tiles->At(7, 1) },
		};
		for (const auto& [getter, expected] : getters) {
			EXPECT_EQ(Tile::Unwrap(Call(object, getter)), expected) << getter;
		}
		// Extra arguments are ignored by the getters.
		EXPECT_EQ(Tile::Unwrap(Call(object, "get_N", { Str("a"), Str("b") })), tile);

		auto* around = static_cast<value::Array*>(Call(object, "get_surrounding_tiles"));
		ASSERT_EQ(around->type, Value::T_ARRAY);
		ASSERT_EQ(around->elements.size(), 8u);
		for (size_t i = 0; i < 8; i++) {
			// Compared by position, so a change in the order of the array fails as well.
			EXPECT_EQ(Tile::Unwrap(around->elements[i]), getters[i].second) << i;
		}
		EXPECT_EQ(Refused(object, "get_surrounding_tiles", { Str("a") }), "Expected 0 arguments, found 1");

		EXPECT_TRUE(BoolOf(Call(object, "is_adjactent_to", { Call(object, "get_E") })));
		// The top row stands in for its missing neighbours.
		EXPECT_TRUE(BoolOf(Call(object, "is_adjactent_to", { Wrap(tile) })));
		// The tile at 4,0 is two steps east, past the direct neighbour at 2,0.
		EXPECT_FALSE(BoolOf(Call(object, "is_adjactent_to", { Wrap(m_tiles->At(4, 0)) })));
		EXPECT_EQ(Refused(object, "is_adjactent_to", {}), "Expected 1 arguments, found 0");
		EXPECT_EQ(Refused(object, "is_adjactent_to", { new value::Int(S(), 1) }),
			"Argument 0 is expected to be Object, found: Int");
		// An object of another class passes the type check and is stopped by the class check after
		// it.
		auto* other = new value::Object(S(), m_global, osk::si_t(), m_ep, {}, "Unit");
		EXPECT_EQ(Refused(object, "is_adjactent_to", { other }),
			"Argument 0 is expected to be object of class Tile, found class: Unit");
	});
}

TEST_F(TileScriptTest, LockAndCustomValuesAreReadAtTheCall) {
	m_world.Run([&]() {
		Tile* tile = m_tiles->At(5, 3);
		auto* object = Wrap(tile);
		EXPECT_FALSE(BoolOf(Call(object, "is_locked")));
		// The object was wrapped before the lock and still reports it, unlike the copied
		// properties.
		tile->Lock(2);
		EXPECT_TRUE(BoolOf(Call(object, "is_locked")));
		EXPECT_EQ(Refused(object, "is_locked", { Str("x") }), "Expected 0 arguments, found 1");

		EXPECT_FALSE(BoolOf(Call(object, "has", { Str("pop") })));
		// A missing key is no error: has gives false and get gives undefined.
		EXPECT_EQ(Call(object, "get", { Str("pop") })->type, Value::T_UNDEFINED);
		Value* stored = Str("worker");
		// Native code stores the value directly on the tile, which works here although the grid
		// has no game.
		tile->SetCustomValue("pop", stored);
		// Every object of the tile shares the tile's values, a neighbour's
		// getter leading back to it too.
		auto* again = static_cast<value::Object*>(Call(Wrap(m_tiles->At(3, 3)), "get_E"));
		EXPECT_TRUE(BoolOf(Call(again, "has", { Str("pop") })));
		// The same value object comes back, not a copy of it.
		EXPECT_EQ(Call(again, "get", { Str("pop") }), stored);
		EXPECT_EQ(Refused(object, "has", { new value::Int(S(), 1) }), "Argument 0 is expected to be String, found: Int");
		EXPECT_EQ(Refused(object, "get", {}), "Expected 1 arguments, found 0");
		tile->UnsetCustomValue("pop");
		EXPECT_FALSE(BoolOf(Call(object, "has", { Str("pop") })));
	});
}

// The object turns undefined; a method a script kept from it fails with a
// script error instead of reaching the freed tile.
TEST_F(TileScriptTest, ObjectsAndKeptMethodsDieWithTheirGrid) {
	m_world.Run([&]() {
		auto* object = Wrap(m_tiles->At(1, 1));
		// Kept because the object is still examined after its grid is gone.
		m_world.Keep(object);
		// The methods are collected beforehand, since the object turns undefined along with the
		// grid and no longer offers its properties.
		std::vector<std::pair<std::string, Value*>> methods;
		for (const auto& [name, member] : object->GetProperties()) {
			if (member->type == Value::T_CALLABLE) {
				methods.emplace_back(name, member);
			}
		}
		// Eight direction getters and ten others, among them set, unset, get_units, get_base and
		// get_resources.
		EXPECT_EQ(methods.size(), 18u);
		m_tiles.reset();
		EXPECT_EQ(object->type, Value::T_UNDEFINED);
		for (const auto& [name, method] : methods) {
			try {
				// One string is passed to every method, though some, such as
				// get_surrounding_tiles, take no arguments. The expected reason is the same for
				// all, so the check for the tile has to come before the argument checks.
				static_cast<value::Callable*>(method)->Run(S(), m_global, osk::si_t(), m_ep, { Str("key") });
				ADD_FAILURE() << name << ": no error";
			} catch (const osk::Exception& e) {
				EXPECT_EQ(e.error_class, "OSKGameError") << name;
				EXPECT_EQ(e.reason, "Tile no longer exists") << name;
			}
		}
		// Ends the hold taken by Keep at the start of the test.
		m_world.Forget(object);
	});
}

}  // namespace
