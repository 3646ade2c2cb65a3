// Modules of the default game setup scripts, run on their own: the factions
// they define on a synthetic installation, and the yields of tiles.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionWorld.h"
#include "osk/value/Callable.h"
#include "osk/value/Object.h"

namespace {

// Reads in binary mode, so the text reaches the interpreter byte for byte. A file that cannot be
// opened gives an empty string and no error here; the callers' assertions have to catch it.
std::string ReadScript(const std::string& name) {
	std::ifstream in(std::string(TORVIN_SOURCE_DIR) + "/data/TORVIN_data/default/" + name + ".trv.js", std::ios::binary);
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The value a module's file yields, with a member of it called on the
// faction manager.
void Configure(test::FactionWorld& world, const std::string& module) {
	// The result may be a reference, so it is dereferenced before its type is read or it is cast.
	// The static casts below rely on the type assertions before them. A failed assertion returns
	// from this helper only: the calling test runs on and fails at its own checks.
	auto* value = world.Execute(ReadScript(module));
	ASSERT_NE(value, nullptr);
	ASSERT_EQ(value->Deref()->type, osk::Value::T_OBJECT);
	const auto* object = static_cast<const osk::value::Object*>(value->Deref());
	const auto it = object->GetProperties().find("configure");
	ASSERT_NE(it, object->GetProperties().end());
	ASSERT_EQ(it->second->Deref()->type, osk::Value::T_CALLABLE);
	auto* configure = static_cast<osk::value::Callable*>(it->second->Deref());
	auto* context = world.Context();
	// The wrapped manager is made inside the callback, with the same space, context and execution
	// pointer as the call that takes it as its single argument.
	world.Run([&]() {
		const osk::si_t si;
		osk::ExecutionPointer ep;
		configure->Run(world.Space(), context, si, ep, { world.manager->Wrap(world.Space(), context, si, ep) });
	});
}

TEST(FactionsScriptTest, DefinesTheFourteenFactionsInOrderWithTheirFlags) {
	test::FactionWorld world(true);
	Configure(world, "factions");
	using game::backend::faction::Faction;
	// Compared by index with what the manager returns, so the order of the rows is part of the
	// expectation.
	const struct {
		const char* id;
		const char* name;
		const char* file;
		Faction::faction_flag_t flags;
	} expected[] = {
		{ "GAIANS", "Gaians", "gaians.pcx", 0 },
		{ "HIVE", "Hive", "hive.pcx", 0 },
		{ "UNIVERSITY", "University", "univ.pcx", 0 },
		{ "MORGANITES", "Morganites", "morgan.pcx", 0 },
		{ "SPARTANS", "Spartans", "spartans.pcx", 0 },
		{ "BELIEVERS", "Believers", "believe.pcx", 0 },
		{ "PEACEKEEPERS", "Peacekeepers", "peace.pcx", 0 },
		{ "CONSCIOUSNESS", "Consciousness", "cyborg.pcx", 0 },
		{ "PIRATES", "Pirates", "pirates.pcx", Faction::FF_NAVAL },
		{ "DRONES", "Drones", "drone.pcx", 0 },
		{ "ANGELS", "Angels", "angels.pcx", 0 },
		{ "PLANETCULT", "Planetcult", "fungboy.pcx", 0 },
		{ "CARETAKERS", "Caretakers", "caretake.pcx", Faction::FF_PROGENITOR },
		{ "USURPERS", "Usurpers", "usurper.pcx", Faction::FF_PROGENITOR },
	};
	const auto factions = world.manager->GetAll();
	// Has to stop the test on a mismatch: the loop runs to the number of factions found and would
	// read past the end of the table if there were more.
	ASSERT_EQ(factions.size(), std::size(expected));
	for (size_t i = 0; i < factions.size(); i++) {
		SCOPED_TRACE(expected[i].id);
		const Faction* faction = factions[i];
		EXPECT_EQ(faction->id, expected[i].id);
		EXPECT_EQ(faction->name, expected[i].name);
		// The whole flag value is compared, so an unexpected extra flag fails as well as a missing
		// one.
		EXPECT_EQ(faction->faction_flags, expected[i].flags);
		EXPECT_EQ(faction->bases_render.file, expected[i].file);
		EXPECT_EQ(faction->bases_render.grid_x, 1);
		EXPECT_EQ(faction->bases_render.grid_y, 1);
		EXPECT_EQ(faction->bases_render.cell_width, 100);
		EXPECT_EQ(faction->bases_render.cell_height, 75);
		EXPECT_EQ(faction->bases_render.cell_padding, 1);
		// Imported from the faction's own files.
		EXPECT_FALSE(faction->base_names.land.empty());
		EXPECT_FALSE(faction->base_names.water.empty());
	}
	// Each faction's colours come from its own picture.
	EXPECT_NE(factions[0]->colors.border.GetRGBA(), factions[1]->colors.border.GetRGBA());
}

// One row of the yield table. The headquarters and tanks flags count only when base is true, since
// they are answered by the base object.
struct TileCase {
	const char* what;
	bool land;
	int moisture;
	int rockiness;
	bool river, jungle, fungus;
	const char* bonus;  // "nutrient", "minerals", "energy" or ""
	bool base, headquarters, tanks;
	// Nutrients, minerals and energy in that order, separated by single spaces.
	const char* yields;
};

// A tile object with the members the rule reads.
std::string TileObject(const TileCase& c) {
	auto b = [](bool v) { return std::string(v ? "true" : "false"); };
	// Made a std::string so that the comparisons below compare text and not pointers. An empty
	// bonus leaves all three flags false.
	const std::string bonus = c.bonus;
	std::string base = "null";
	// The flags are written into the function's source as literals. With tanks but no
	// headquarters, has_facility('RECYCLING_TANKS') is true, and 'HEADQUARTERS' or any other id
	// gives false.
	if (c.base) {
		base = "{ has_facility: (id) => { return (id == 'HEADQUARTERS' && " + b(c.headquarters) +
			") || (id == 'RECYCLING_TANKS' && " + b(c.tanks) + "); } }";
	}
	return "{ is_land: " + b(c.land) + ", moisture: " + std::to_string(c.moisture) + ", rockiness: " +
		std::to_string(c.rockiness) + ", features: { river: " + b(c.river) + ", jungle: " + b(c.jungle) +
		", xenofungus: " + b(c.fungus) + " }, bonuses: { nutrient: " + b(bonus == "nutrient") + ", minerals: " +
		b(bonus == "minerals") + ", energy: " + b(bonus == "energy") + " }, get_base: () => { return " + base +
		"; } }";
}

TEST(ResourcesScriptTest, TileYields) {
	// Rows are best read in pairs: the energy bonus lifts ocean from "1 0 1" to "1 0 3". Fungus
	// holds a tile at "1 0 0" despite its river and bonus, but no longer does so under a base.
	const TileCase cases[] = {
		{ "moist flat land", true, 2, 1, false, false, false, "", false, false, false, "1 0 0" },
		{ "moist rocky land", true, 2, 3, false, false, false, "", false, false, false, "0 1 0" },
		{ "rolling land by a river", true, 3, 2, true, false, false, "", false, false, false, "2 1 1" },
		{ "jungle", true, 2, 0, false, true, false, "", false, false, false, "2 0 0" },
		{ "ocean", false, 0, 0, false, false, false, "", false, false, false, "1 0 1" },
		{ "ocean with energy", false, 0, 0, false, false, false, "energy", false, false, false, "1 0 3" },
		{ "land with minerals", true, 1, 2, false, false, false, "minerals", false, false, false, "0 3 0" },
		{ "land with nutrients", true, 2, 1, false, false, false, "nutrient", false, false, false, "3 0 0" },
		{ "fungus with bonuses", true, 3, 0, true, false, true, "energy", false, false, false, "1 0 0" },
		{ "fungus under a base", true, 3, 0, false, false, true, "", true, false, false, "2 1 1" },
		{ "base by a river", true, 2, 1, true, false, false, "", true, false, false, "2 1 2" },
		{ "base by a river, both facilities", true, 2, 1, true, false, false, "", true, true, true, "3 2 4" },
		{ "rich base keeps its yields", true, 3, 2, false, false, false, "nutrient", true, false, true, "5 2 2" },
	};
	test::FactionWorld world;
	const std::string module = ReadScript("resources");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// The module's own text, its yield rule applied to the tile.
		std::string source = module;
		// The last "return {" is taken as the start of the module's export. Cutting there keeps
		// the definitions before it, so tile_yields can be called directly although the test never
		// goes through the exported object. The module must keep that function name and end with
		// such a return.
		const size_t at = source.rfind("return {");
		ASSERT_NE(at, std::string::npos);
		source = source.substr(0, at) + "let y = tile_yields(" + TileObject(c) +
			");\nreturn #to_string(y.NUTRIENTS) + ' ' + #to_string(y.MINERALS) + ' ' + #to_string(y.ENERGY);\n";
		const auto outcome = world.Try(source);
		EXPECT_EQ(outcome.reason, "");
		// Compared as text, so the number format has to match the table too.
		EXPECT_EQ(outcome.value, c.yields);
	}
}

}  // namespace
