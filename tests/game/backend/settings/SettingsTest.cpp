/*
 * Settings objects are written to byte strings and read back, and both directions are checked
 * against forms put together by hand from integer, float and string items. A whole record is two
 * string items, the global part and then the local part, and the global part in turn starts with
 * the map form as a nested string. The checks move from default values to exact bytes, round trips
 * and malformed input, which has to leave the reading object as it was. Each Settings gets a
 * prefix inside a temporary directory, where its accounts.yml is kept. The tables that pair
 * enumerators with names are checked last, on their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/backend/settings/GlobalSettings.h"
#include "game/backend/settings/LocalSettings.h"
#include "game/backend/settings/MapSettings.h"
#include "game/backend/settings/NameTable.h"
#include "game/backend/settings/Settings.h"
#include "support/BufferItems.h"
#include "support/TempDir.h"
#include "types/Buffer.h"

namespace {

using game::backend::settings::GlobalSettings;
using game::backend::settings::LocalSettings;
using game::backend::settings::MapSettings;
using game::backend::settings::Settings;
using test::FloatItem;
using test::IntItem;
using test::StringItem;

// The items stand in wire order: type, file name, width, height, ocean coverage, erosive forces,
// native lifeforms, cloud cover. The result has no outer wrapper, so a caller that nests it in a
// global form has to pass it through StringItem.
std::string DefaultMapForm() {
	return IntItem(0) + StringItem("") + IntItem(112) + IntItem(56) + FloatItem(0.4f) + FloatItem(0.75f) +
		FloatItem(0.5f) + FloatItem(0.5f);
}

class SettingsTest : public ::testing::Test {
protected:
	std::string Prefix() const { return m_dir.Path() + "/"; }

	// The framework builds a new fixture object for each test, so accounts.yml from one test is
	// not seen by the next.
	test::TempDir m_dir;
};

TEST_F(SettingsTest, Defaults) {
	Settings settings(Prefix());
	const MapSettings& map = settings.global.map;
	EXPECT_EQ(map.type, MapSettings::MAP_RANDOM);
	EXPECT_EQ(map.filename, "");
	EXPECT_EQ(map.size_x, 112);
	EXPECT_EQ(map.size_y, 56);
	EXPECT_EQ(map.ocean_coverage, 0.4f);
	EXPECT_EQ(map.erosive_forces, 0.75f);
	EXPECT_EQ(map.native_lifeforms, 0.5f);
	EXPECT_EQ(map.cloud_cover, 0.5f);
	EXPECT_EQ(settings.global.difficulty_level, 2);
	EXPECT_EQ(settings.global.game_name, "");
	// Rules start out uninitialized. Both Initialize and taking over another side's global part
	// change that, as RoundTrips shows.
	EXPECT_FALSE(settings.global.rules.IsInitialized());
	const LocalSettings& local = settings.local;
	EXPECT_EQ(local.game_mode, LocalSettings::GM_SINGLE);
	EXPECT_EQ(local.network_type, LocalSettings::NT_NONE);
	EXPECT_EQ(local.network_role, LocalSettings::NR_NONE);
	EXPECT_EQ(local.player_name, "");
	EXPECT_EQ(local.remote_address, "127.0.0.1");
	EXPECT_TRUE(local.banned_addresses.empty());
	// The identifier is 36 characters long and is also the very start of accounts.yml, so the
	// file's first 36 characters can be compared without parsing it.
	EXPECT_EQ(local.account.GetTVID().size(), 36u);
	EXPECT_EQ(m_dir.ReadFile("accounts.yml").substr(0, 36), local.account.GetTVID());

	EXPECT_EQ(settings.GetNamespace(), "Settings::");
	EXPECT_EQ(settings.global.GetNamespace(), "GlobalSettings::");
	EXPECT_EQ(settings.local.GetNamespace(), "LocalSettings::");
	EXPECT_EQ(map.GetNamespace(), "MapSettings::");
}

TEST_F(SettingsTest, ExactBytes) {
	Settings settings(Prefix());
	EXPECT_EQ(settings.global.map.Serialize().ToString(), DefaultMapForm());
	// After the nested map come the rules item, the difficulty level and the game name. The rules
	// have a string item of their own even while they are uninitialized.
	const std::string global = StringItem(DefaultMapForm()) + StringItem("") + IntItem(2) + StringItem("");
	EXPECT_EQ(settings.global.Serialize().ToString(), global);
	// The three integers are game mode, network type and network role, followed by player name and
	// remote address. The account and the banned addresses have no item here, so they never leave
	// this side.
	const std::string local = IntItem(0) + IntItem(0) + IntItem(0) + StringItem("") + StringItem("127.0.0.1");
	EXPECT_EQ(settings.local.Serialize().ToString(), local);
	EXPECT_EQ(settings.Serialize().ToString(), StringItem(global) + StringItem(local));

	settings.global.map.type = MapSettings::MAP_MAPFILE;
	// Writing does no range check: a width of -1 goes out as -1. Refusing such a width is the
	// reader's job, as the negative width case further down shows.
	settings.global.map.size_x = -1;
	settings.global.difficulty_level = -3;
	settings.global.game_name = "Duel";
	settings.local.network_role = LocalSettings::NR_CLIENT;
	EXPECT_EQ(settings.global.Serialize().ToString(),
		StringItem(IntItem(2) + StringItem("") + IntItem(-1) + IntItem(56) + FloatItem(0.4f) + FloatItem(0.75f) +
				   FloatItem(0.5f) + FloatItem(0.5f)) +
			StringItem("") + IntItem(-3) + StringItem("Duel"));
	// Only the first three items are compared. The role is sent as its enumerator value, 2 for a
	// client, which is not its position in the name table, where client comes before server.
	EXPECT_EQ(settings.local.Serialize().ToString().substr(0, 3 * IntItem(0).size()),
		IntItem(0) + IntItem(0) + IntItem(2));
}

TEST_F(SettingsTest, FileNamesTravelWithoutTheirDirectory) {
	MapSettings map;
	// Both kinds of slash count as separators, and everything up to the last of either is cut. The
	// mixed path therefore still gives planet.tvm, and a name that ends in a slash gives an empty
	// string.
	const std::vector<std::pair<std::string, std::string>> cases = {
		{ "", "" },
		{ "planet.tvm", "planet.tvm" },
		{ "maps/planet.tvm", "planet.tvm" },
		{ "C:\\games\\maps\\planet.tvm", "planet.tvm" },
		{ "/home/me/a\\b/planet.tvm", "planet.tvm" },
		{ "maps/", "" },
	};
	for (const auto& [filename, sent] : cases) {
		map.filename = filename;
		types::Buffer buffer = map.Serialize();
		// Items can only be read in order, so the type has to be taken off before the file name is
		// reached.
		EXPECT_EQ(buffer.ReadInt(), 0);
		EXPECT_EQ(buffer.ReadString(), sent) << filename;
	}
}

TEST_F(SettingsTest, RoundTrips) {
	Settings source(Prefix());
	MapSettings& map = source.global.map;
	map.type = MapSettings::MAP_CUSTOM;
	map.filename = "maps/x.tvm";
	map.size_x = 68;
	map.size_y = 34;
	// The float fields have no range check on reading: 5.0f and, below, -1.0f must arrive
	// unchanged and are not clamped.
	map.ocean_coverage = 5.0f;
	map.erosive_forces = 0.25f;
	map.native_lifeforms = -1.0f;
	map.cloud_cover = 1.0f;
	source.global.difficulty_level = 0;
	source.global.game_name = "Duel";
	source.local.game_mode = LocalSettings::GM_MULTI;
	source.local.network_type = LocalSettings::NT_SIMPLE_TCPIP;
	source.local.network_role = LocalSettings::NR_SERVER;
	source.local.player_name = "Ada";
	source.local.remote_address = "::1";
	source.local.banned_addresses.insert("10.0.0.9");

	test::TempDir other_dir;
	Settings target(other_dir.Path() + "/");
	// The target has a banned address of its own, different from the source's, so that both a
	// merge and a replacement by the read would show.
	target.local.banned_addresses.insert("10.0.0.1");
	const std::string tvid = target.local.account.GetTVID();
	types::Buffer buffer = source.Serialize();
	target.Unserialize(buffer);
	EXPECT_EQ(buffer.GetRemaining(), 0u);
	// Everything serialised arrives, but the file name loses its directory.
	EXPECT_EQ(target.global.map.filename, "x.tvm");
	target.global.map.filename = map.filename;
	// Comparing the two forms covers every serialised field at once; the checks after it pin down
	// a few values and what must stay local.
	EXPECT_EQ(target.Serialize().ToString(), source.Serialize().ToString());
	EXPECT_EQ(target.global.map.size_x, 68);
	EXPECT_EQ(target.global.map.ocean_coverage, 5.0f);
	EXPECT_EQ(target.local.network_role, LocalSettings::NR_SERVER);
	EXPECT_EQ(target.local.account.GetTVID(), tvid);
	EXPECT_EQ(target.local.banned_addresses, std::set<std::string>{ "10.0.0.1" });

	// The global part alone, as a guest receives it, and CopyFrom.
	GlobalSettings guest;
	// The guest's rules count as initialized after the copy although Initialize was never called
	// on the source.
	guest.CopyFrom(source.global);
	EXPECT_EQ(guest.Serialize().ToString(), source.global.Serialize().ToString());
	EXPECT_TRUE(guest.rules.IsInitialized());
	// Received rules are not set up again; Initialize only resets the level.
	guest.Initialize();
	EXPECT_EQ(guest.difficulty_level, 2);
	EXPECT_EQ(guest.game_name, "Duel");

	// This is the other path: rules that came from nowhere are set up by Initialize, and the level
	// of -1 is replaced by 2 just as the guest's 0 was.
	GlobalSettings host;
	host.difficulty_level = -1;
	host.Initialize();
	EXPECT_TRUE(host.rules.IsInitialized());
	EXPECT_EQ(host.difficulty_level, 2);
}

// Forms a peer could send: each is refused whole, and the reader keeps every
// value it had.
TEST_F(SettingsTest, HostileFormsChangeNothing) {
	const std::string good_map = DefaultMapForm();
	// Only type and width vary; the other six items stay valid, so an error can be traced to the
	// one item a case changes.
	const auto map_with = [](const std::string& type, const std::string& size_x) {
		return type + StringItem("f") + size_x + IntItem(56) + FloatItem(0.4f) + FloatItem(0.75f) + FloatItem(0.5f) +
			FloatItem(0.5f);
	};
	// The game name differs from the reader's own "mine", so a form that was taken even in part
	// would show in the comparison.
	const auto global_with = [](const std::string& map, const std::string& level) {
		return StringItem(map) + StringItem("") + level + StringItem("hostile");
	};
	struct Case {
		const char* name;
		std::string bytes;
		const char* error;  // the start of the error text
	};
	// The values past 32 bits are chosen to look valid once narrowed: 0x100000000 would become map
	// type 0 or width 0, and 0x100000002 would become level 2. The check therefore has to be made
	// on the full 64-bit value, which the error text also prints.
	const std::vector<Case> cases = {
		{ "empty", "", "buffer ends prematurely" },
		{ "map type 3", global_with(map_with(IntItem(3), IntItem(1)), IntItem(0)), "map settings: invalid map type 3" },
		{ "map type past 32 bits", global_with(map_with(IntItem(0x100000000LL), IntItem(1)), IntItem(0)),
		  "map settings: invalid map type 4294967296" },
		{ "negative map type", global_with(map_with(IntItem(-1), IntItem(1)), IntItem(0)),
		  "map settings: invalid map type -1" },
		{ "negative width", global_with(map_with(IntItem(0), IntItem(-5)), IntItem(0)),
		  "map settings: invalid width -5" },
		{ "width past 32 bits", global_with(map_with(IntItem(0), IntItem(0x100000000LL)), IntItem(0)),
		  "map settings: invalid width 4294967296" },
		{ "unknown level", global_with(good_map, IntItem(3)), "global settings: invalid difficulty level 3" },
		{ "level past 32 bits", global_with(good_map, IntItem(0x100000002LL)),
		  "global settings: invalid difficulty level 4294967298" },
		{ "map form cut short", global_with(good_map.substr(0, good_map.size() - 1), IntItem(0)),
		  "buffer ends prematurely" },
		{ "rules item missing", StringItem(good_map) + IntItem(0) + StringItem("hostile"),
		  "unexpected type on buffer read" },
		{ "game name missing", StringItem(good_map) + StringItem("") + IntItem(0), "buffer ends prematurely" },
		{ "map is no string", IntItem(0) + StringItem("") + IntItem(0) + StringItem(""),
		  "unexpected type on buffer read" },
	};
	// One object serves all cases and holds values that are not defaults, so a reader that resets
	// itself before failing is caught too.
	GlobalSettings global;
	global.game_name = "mine";
	global.map.size_x = 68;
	const std::string before = global.Serialize().ToString();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		types::Buffer buffer(c.bytes);
		try {
			global.Unserialize(buffer);
			ADD_FAILURE() << "no error";
		} catch (const std::runtime_error& e) {
			// Searching backwards from position 0 can match only at position 0, so this tests
			// whether the message starts with the expected text.
			EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
		}
		EXPECT_EQ(global.Serialize().ToString(), before);
		EXPECT_FALSE(global.rules.IsInitialized());
	}

	// The local part's enumerations, and a whole record whose local half is
	// bad: the global half is not taken either.
	Settings settings(Prefix());
	const std::string settings_before = settings.Serialize().ToString();
	const std::string good_local = IntItem(0) + IntItem(0) + IntItem(0) + StringItem("") + StringItem("");
	// The first three forms each spoil one enumeration, and the last loses its final two bytes, so
	// its remote address cannot be read.
	for (const std::string& local : {
			 IntItem(3) + IntItem(0) + IntItem(0) + StringItem("") + StringItem(""),
			 IntItem(0) + IntItem(3) + IntItem(0) + StringItem("") + StringItem(""),
			 IntItem(0) + IntItem(0) + IntItem(-1) + StringItem("") + StringItem(""),
			 good_local.substr(0, good_local.size() - 2),
		 }) {
		// Level -2 and the name "hostile" differ from the current settings, so a global half
		// stored before the local half was checked would change the bytes.
		types::Buffer buffer(StringItem(global_with(good_map, IntItem(-2))) + StringItem(local));
		EXPECT_THROW(settings.Unserialize(buffer), std::runtime_error);
		EXPECT_EQ(settings.Serialize().ToString(), settings_before);
		EXPECT_FALSE(settings.global.rules.IsInitialized());
	}
	// A record that stops after the global item is refused as well; the local half is not
	// optional.
	types::Buffer only_global(StringItem(global_with(good_map, IntItem(-2))));
	EXPECT_THROW(settings.Unserialize(only_global), std::runtime_error);
	EXPECT_EQ(settings.Serialize().ToString(), settings_before);
}

TEST(NameTableTest, OrderOfTheSupportedValues) {
	using namespace game::backend::settings;
	// Each name has a space in front of it, the first one included. The order is that of the table
	// and not of the values: simple_tcpip precedes none although NT_NONE is written as 0.
	EXPECT_EQ(map_types.GetSupportedValues(), " random custom mapfile");
	EXPECT_EQ(game_modes.GetSupportedValues(), " single multi scenario");
	EXPECT_EQ(network_types.GetSupportedValues(), " simple_tcpip none hotseat");
	EXPECT_EQ(network_roles.GetSupportedValues(), " none client server");
	EXPECT_EQ(*network_roles.GetName(LocalSettings::NR_SERVER), "server");
	EXPECT_EQ(*network_types.GetValue("hotseat"), LocalSettings::NT_HOTSEAT);
	// Both lookups return a pointer that is null for an unknown key, so callers must test it
	// before dereferencing. Names are matched with their case, hence "Random" is not found.
	EXPECT_EQ(map_types.GetValue("Random"), nullptr);
	EXPECT_EQ(map_types.GetName(static_cast<MapSettings::map_type_t>(7)), nullptr);

	// A name given twice keeps its first value and is listed once.
	enum color_t { RED, GREEN, BLUE };
	const NameTable<color_t> table = { { RED, "red" }, { GREEN, "red" }, { BLUE, "blue" } };
	EXPECT_EQ(*table.GetValue("red"), RED);
	// The two directions need not mirror each other: GREEN still gives "red", while "red" gives
	// RED.
	EXPECT_EQ(*table.GetName(GREEN), "red");
	EXPECT_EQ(table.GetSupportedValues(), " red blue");
}

}  // namespace
