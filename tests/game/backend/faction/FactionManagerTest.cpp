// The faction manager: definitions from scripts, its list form, and the
// imports from the legacy installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FactionWorld.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "synthinstall/Artwork.h"
#include "synthinstall/Canvas.h"
#include "synthinstall/PcxWriter.h"
#include "types/Buffer.h"

namespace {

using game::backend::faction::Faction;
using game::backend::faction::FactionManager;
// A vector rather than a map, because Literal writes keys in the order in which they first appear
// here.
typedef std::vector<std::pair<std::string, std::string>> properties_t;

// A valid definition as (dotted path, script expression) pairs.
const properties_t kDefinition = {
	{ "name", "'Human Hive'" },
	{ "colors.text", "#to_color(255, 0, 0)" },
	{ "colors.text_shadow", "#to_color(0, 255, 0)" },
	{ "colors.border", "#to_color(0, 0, 255, 128)" },
	{ "bases.render.type", "'sprite_grid'" },
	{ "bases.render.file", "'hive.pcx'" },
	{ "bases.render.grid_x", "1" },
	{ "bases.render.grid_y", "2" },
	{ "bases.render.cell_width", "101" },
	{ "bases.render.cell_height", "75" },
	{ "bases.render.cell_padding", "1" },
	{ "bases.names.land", "[ 'Land 1', 'Land 2' ]" },
	{ "bases.names.water", "[ 'Sea 1' ]" },
};

// The definition's object literal with some paths changed, added or (with
// the value "-") left out.
std::string Literal(const properties_t& properties, const std::string& prefix = "") {
	// Works by recursion on the dotted paths. For "colors.text" with an empty prefix the key is
	// "colors", and the nested call with prefix "colors." sees "text", which has no dot and is
	// written as a value. The result is { colors: { text: ... } }.
	std::string text = "{";
	std::vector<std::string> done;
	for (const auto& [path, value] : properties) {
		// An empty prefix compares equal to the start of any path, so the outermost call skips
		// nothing here.
		if (path.compare(0, prefix.size(), prefix) != 0) {
			continue;
		}
		const std::string rest = path.substr(prefix.size());
		const size_t dot = rest.find('.');
		// Without a dot, find returns npos and substr then yields the whole rest, which is the
		// leaf's own name.
		const std::string key = rest.substr(0, dot);
		// "colors" heads three paths, but the nested call made for the first of them already
		// writes all three, so later ones are skipped.
		if (std::find(done.begin(), done.end(), key) != done.end()) {
			continue;
		}
		done.push_back(key);
		if (dot == std::string::npos) {
			if (value != "-") {
				text += " " + key + ": " + value + ",";
			}
		} else {
			// An object whose leaves are all "-" still appears, as an empty one. To leave out the
			// object itself, its own path must carry the "-".
			text += " " + key + ": " + Literal(properties, prefix + key + ".") + ",";
		}
	}
	// With no properties written the text is still "{", so back() is valid and nothing is removed.
	if (text.back() == ',') {
		text.pop_back();
	}
	return text + " }";
}
// Applies the changes in three passes: a change to an object folds its leaves into one entry, a
// change to an existing path replaces its value, and a path not found is appended. A "-" goes
// through as an ordinary value and takes effect in Literal.
std::string Definition(const std::map<std::string, std::string>& changes = {}) {
	properties_t properties = kDefinition;
	// A change of a whole object replaces everything under it.
	for (const auto& change : changes) {
		const std::string& path = change.first;
		const std::string& value = change.second;
		// The dot is part of the comparison, so a change of "colors.text" does not also swallow
		// "colors.text_shadow".
		const auto inside = [&](const auto& p) { return p.first.compare(0, path.size() + 1, path + ".") == 0; };
		const auto first = std::find_if(properties.begin(), properties.end(), inside);
		if (first != properties.end()) {
			*first = { path, value };
			// The first leaf's slot has just become the entry for the whole object, so erasing
			// starts one past it. For "bases.render", seven leaves shrink to one entry, which
			// stays in its old place.
			properties.erase(std::remove_if(first + 1, properties.end(), inside), properties.end());
		}
	}
	for (auto& [path, value] : properties) {
		const auto it = changes.find(path);
		if (it != changes.end()) {
			value = it->second;
		}
	}
	for (const auto& change : changes) {
		const std::string& path = change.first;
		const std::string& value = change.second;
		if (std::find_if(properties.begin(), properties.end(), [&](const auto& p) { return p.first == path; }) ==
			properties.end()) {
			// Optional properties such as is_naval are not in kDefinition and end up here. Being
			// last does no harm to a nested path like "bases.render.cell_cy", since Literal scans
			// the full list for each prefix.
			properties.emplace_back(path, value);
		}
	}
	return Literal(properties);
}

// Joins the ids in the order GetAll gives them, with a space after each one, the last included, so
// two factions read as "hive sea ".
std::string Ids(const FactionManager& manager) {
	std::string text;
	for (const auto* faction : manager.GetAll()) {
		text += faction->id + " ";
	}
	return text;
}

// Most tests go through scripts, where the manager is known as fm, and then inspect the same
// manager from C++ through M(). M() dereferences the world's pointer, so it must not be called
// once a test has reset the manager.
class FactionManagerTest : public ::testing::Test {
protected:
	FactionManager& M() { return *m_world.manager; }
	test::ScriptOutcome Add(const std::string& id, const std::string& definition) {
		// The id is pasted between single quotes, so it must not contain one; the definition is
		// pasted as an expression and may also refer to a script variable.
		return m_world.Try("return fm.add('" + id + "', " + definition + ");");
	}
	test::FactionWorld m_world;
};

TEST_F(FactionManagerTest, ADefinitionBecomesAFaction) {
	const auto outcome = m_world.Try(
		"let f = fm.add('hive', " + Definition({ { "is_progenitor", "true" } }) +
		");\n"
		"return [ f.id, f.name, f.is_naval, f.is_progenitor, f.text_color.r, f.text_color.g ];");
	ASSERT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ hive, Human Hive, false, true, 1.0, 0.0 ]");
	const Faction* f = M().Get("hive");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->name, "Human Hive");
	// Compared for equality rather than tested for one bit, so the absent is_naval must leave its
	// flag clear.
	EXPECT_EQ(f->faction_flags, Faction::FF_PROGENITOR);
	EXPECT_EQ(f->colors.text, types::Color(1.0f, 0.0f, 0.0f, 1.0f));
	EXPECT_EQ(f->colors.text_shadow, types::Color(0.0f, 1.0f, 0.0f, 1.0f));
	// The border is the one colour given a fourth argument: 128 becomes an alpha of 128 / 255,
	// about 0.502. The three-argument colours above get an alpha of 1.
	EXPECT_EQ(f->colors.border, types::Color(0.0f, 0.0f, 1.0f, 128.0f / 255.0f));
	const auto& r = f->bases_render;
	EXPECT_EQ(r.file, "hive.pcx");
	EXPECT_EQ(r.grid_x, 1);
	EXPECT_EQ(r.grid_y, 2);
	EXPECT_EQ(r.cell_width, 101);
	EXPECT_EQ(r.cell_height, 75);
	// Centres default to half the cell, truncated toward zero.
	EXPECT_EQ(r.cell_cx, 50);
	// Half of 75 is 37.5, cut to 37, just as half of 101 is cut to 50. Both sizes are odd so that
	// rounding up would show.
	EXPECT_EQ(r.cell_cy, 37);
	EXPECT_EQ(r.cell_padding, 1);
	EXPECT_EQ(r.scale_x, 1.0f);
	EXPECT_EQ(r.scale_y, 1.0f);
	EXPECT_EQ(f->base_names.land, (std::vector<std::string>{ "Land 1", "Land 2" }));
	EXPECT_EQ(f->base_names.water, std::vector<std::string>{ "Sea 1" });
	EXPECT_EQ(M().Get("other"), nullptr);

	// Optional values when given; a negative width halves toward zero.
	ASSERT_EQ(Add("sea",
				  Definition({ { "is_naval", "true" }, { "is_progenitor", "false" }, { "bases.render.cell_width", "0 - 3" },
					  { "bases.render.cell_cy", "9" }, { "bases.render.scale_x", "0.5" },
					  { "bases.render.scale_y", "2.0" }, { "bases.names.water", "[]" } }))
				  .reason,
		"");
	const Faction* sea = M().Get("sea");
	// An explicit false for is_progenitor must act like leaving it out, so the naval flag stands
	// alone.
	EXPECT_EQ(sea->faction_flags, Faction::FF_NAVAL);
	// The width is 0 - 3, and -3 / 2 truncates to -1; rounding down would give -2.
	EXPECT_EQ(sea->bases_render.cell_cx, -1);
	// A given centre wins over the default, which would be 37 for the unchanged height of 75.
	EXPECT_EQ(sea->bases_render.cell_cy, 9);
	EXPECT_EQ(sea->bases_render.scale_x, 0.5f);
	EXPECT_EQ(sea->bases_render.scale_y, 2.0f);
	EXPECT_TRUE(sea->base_names.water.empty());
	EXPECT_EQ(Ids(M()), "hive sea ");
}

TEST_F(FactionManagerTest, DefinitionErrorsAreExact) {
	const std::string invalid = "OSKInvalidCall";
	// Each case spoils one property of a valid definition. The reasons name only the last part of
	// the path, such as 'text_shadow', and for elements of a name list they give the index counted
	// from 0. A plain object has an empty class name, so the reason for a colour given as one ends
	// right after "found class: ".
	const struct {
		std::map<std::string, std::string> changes;
		std::string error_class;
		std::string reason;
	} cases[] = {
		{ { { "name", "-" } }, invalid, "Property 'name' is expected but not found" },
		{ { { "name", "3" } }, invalid, "Property 'name' is expected to be String, found: Int" },
		{ { { "colors", "-" } }, invalid,
			"Property 'colors' is expected but not found" },
		{ { { "colors.text_shadow", "-" } }, invalid, "Property 'text_shadow' is expected but not found" },
		{ { { "colors.text", "{ r: 1.0, g: 0.0, b: 0.0, a: 1.0 }" } }, invalid,
			"Value is expected to be object of class Color, found class: " },
		{ { { "colors.border", "'blue'" } }, invalid, "Property 'border' is expected to be Object, found: String" },
		{ { { "is_naval", "1" } }, invalid, "Property 'is_naval' is expected to be Bool, found: Int" },
		{ { { "is_progenitor", "'yes'" } }, invalid, "Property 'is_progenitor' is expected to be Bool, found: String" },
		{ { { "bases.render", "-" } }, invalid, "Property 'render' is expected but not found" },
		{ { { "bases.render.type", "-" } }, invalid, "Property 'type' is expected but not found" },
		{ { { "bases.render.type", "'Sprite_Grid'" } }, "OSKGameError",
			"Unsupported bases render type: Sprite_Grid" },
		{ { { "bases.render.type", "'sprite_grid'" }, { "bases.render.file", "7" } }, invalid,
			"Property 'file' is expected to be String, found: Int" },
		{ { { "bases.render.grid_x", "1.0" } }, invalid, "Property 'grid_x' is expected to be Int, found: Float" },
		{ { { "bases.render.cell_height", "-" } }, invalid, "Property 'cell_height' is expected but not found" },
		{ { { "bases.render.cell_cx", "1.5" } }, invalid, "Property 'cell_cx' is expected to be Int, found: Float" },
		{ { { "bases.render.cell_padding", "-" } }, invalid, "Property 'cell_padding' is expected but not found" },
		{ { { "bases.render.scale_x", "1" } }, invalid, "Property 'scale_x' is expected to be Float, found: Int" },
		{ { { "bases.render.scale_y", "true" } }, invalid, "Property 'scale_y' is expected to be Float, found: Bool" },
		{ { { "bases.names", "-" } }, invalid,
			"Property 'names' is expected but not found" },
		{ { { "bases.names.land", "[ 'A', 3 ]" } }, invalid, "Argument 1 is expected to be String, found: Int" },
		{ { { "bases.names.water", "[ [ 'x' ] ]" } }, invalid, "Argument 0 is expected to be String, found: Array" },
		{ { { "bases.names.water", "-" } }, invalid, "Property 'water' is expected but not found" },
		{ { { "bases.names.land", "'A'" } }, invalid, "Property 'land' is expected to be Array, found: String" },
	};
	// The valid faction uses the same id as the broken ones below, so an add that replaced it
	// before checking everything would be noticed.
	ASSERT_EQ(Add("keep", Definition()).reason, "");
	const Faction* kept = M().Get("keep");
	// The pointer shows that the faction was not swapped; the bytes also show that neither it nor
	// the list was altered in place.
	const std::string bytes = M().Serialize().ToString();
	for (const auto& c : cases) {
		const std::string definition = Definition(c.changes);
		// Prints the full script literal when a check fails, since the table entry alone shows
		// only the changed paths.
		SCOPED_TRACE(definition);
		const auto outcome = Add("keep", definition);
		EXPECT_EQ(outcome.error_class, c.error_class);
		EXPECT_EQ(outcome.reason, c.reason);
		// Nothing is registered or replaced.
		EXPECT_EQ(M().Get("keep"), kept);
		EXPECT_EQ(M().Serialize().ToString(), bytes);
	}
}

TEST_F(FactionManagerTest, AColourObjectWithoutItsChannelsIsRefused) {
	// The object still has class Color, so it passes the class check and fails at the channel. A
	// channel set to undefined is reported as missing rather than as having the wrong type.
	const auto outcome = m_world.Try("let c = #to_color(1, 2, 3);\nc.g = undefined;\nreturn fm.add('x', " +
		Definition({ { "colors.border", "c" } }) + ");");
	EXPECT_EQ(outcome.error_class, "OSKInvalidCall");
	EXPECT_EQ(outcome.reason, "Property 'g' is expected but not found");
	// Here the channel exists but holds a String, so the type reason is expected instead.
	const auto text = m_world.Try("let c = #to_color(1, 2, 3);\nc.a = 'opaque';\nreturn fm.add('x', " +
		Definition({ { "colors.text", "c" } }) + ");");
	EXPECT_EQ(text.reason, "Property 'a' is expected to be Float, found: String");
	EXPECT_EQ(M().GetAll().size(), 0u);
}

TEST_F(FactionManagerTest, MemberArgumentsAreChecked) {
	// Covers the number of arguments, then their types, then values that are well typed but
	// unknown, such as the faction 'nobody' or the callback id 70000. The last case checks that a
	// script cannot overwrite a member of the manager.
	const struct {
		const char* call;
		const char* error_class;
		const char* reason;
	} cases[] = {
		{ "fm.add('x')", "OSKInvalidCall", "Expected 2 arguments, found 1" },
		{ "fm.add(1, {})", "OSKInvalidCall", "Argument 0 is expected to be String, found: Int" },
		{ "fm.add('x', 'y')", "OSKInvalidCall", "Argument 1 is expected to be Object, found: String" },
		{ "fm.remove()", "OSKInvalidCall", "Expected 1 arguments, found 0" },
		{ "fm.remove(1)", "OSKInvalidCall", "Argument 0 is expected to be String, found: Int" },
		{ "fm.remove('nobody')", "OSKGameError", "Unknown faction: nobody" },
		{ "fm.list(1)", "OSKInvalidCall", "Expected 0 arguments, found 1" },
		{ "fm.import_colors()", "OSKInvalidCall", "Expected 1 arguments, found 0" },
		{ "fm.import_colors(1)", "OSKInvalidCall", "Argument 0 is expected to be String, found: Int" },
		{ "fm.import_base_names('a', 'b')", "OSKInvalidCall", "Expected 1 arguments, found 2" },
		{ "fm.on('e')", "OSKInvalidCall", "Expected 2 arguments, found 1" },
		{ "fm.on('e', 1)", "OSKInvalidCall", "Argument 1 is expected to be Callable, found: Int" },
		{ "fm.off()", "OSKInvalidCall", "Expected 1 to 2 arguments, found 0" },
		{ "fm.off('e', 'x')", "OSKInvalidCall", "Argument 1 is expected to be Int, found: String" },
		{ "fm.off('e', 70000)", "OSKInvalidCall", "Callback [e/70000] not found" },
		{ "fm.trigger('e', {}, {})", "OSKInvalidCall", "Expected 1 to 2 arguments, found 3" },
		{ "fm.trigger('e', 1)", "OSKInvalidCall", "Argument 1 is expected to be Object, found: Int" },
		{ "fm.add = 1", "OSKInvalidAssignment", "Property is read-only" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.call);
		// The std::string comes first because a literal and a char pointer cannot be joined with
		// +.
		const auto outcome = m_world.Try(std::string("return ") + c.call + ";");
		EXPECT_EQ(outcome.error_class, c.error_class);
		EXPECT_EQ(outcome.reason, c.reason);
	}
	// Without an installation nothing can be imported.
	const auto colors = m_world.Try("return fm.import_colors('gaians.pcx');");
	EXPECT_EQ(colors.error_class, "OSKGameError");
	EXPECT_EQ(colors.reason, "Could not import colors from file: gaians.pcx");
}

TEST_F(FactionManagerTest, OrderOfAdditionAndRemoval) {
	const auto outcome = m_world.Try(
		"let first = fm.add('A', " + Definition({ { "name", "'First A'" } }) +
		");\n"
		"fm.add('B', " + Definition() + ");\n" + "fm.add('C', " + Definition() +
		");\n"
		"let before = fm.list();\n"
		"fm.remove('B');\n"
		"fm.add('A', " + Definition({ { "name", "'Second A'" } }) +
		");\n"
		"let ids = [];\n"
		"for (f of fm.list()) { ids += [ f.id + '=' + f.name ]; }\n"
		"return [ #sizeof(before), ids, first ];");
	// The first A is gone, so its object is undefined now.
	EXPECT_EQ(outcome.reason, "");
	// A, B, C loses B. The second add of A then drops the old entry and appends the new one, so A
	// moves from the front to the end.
	EXPECT_EQ(Ids(M()), "C A ");
	EXPECT_EQ(M().Get("A")->name, "Second A");
	EXPECT_EQ(M().Get("B"), nullptr);

	// The list read back keeps that order.
	types::Buffer buf = M().Serialize();
	// This manager is not the world's and has no script object made for it here, so the list is
	// read without any help from a script.
	FactionManager other;
	other.Unserialize(buf);
	EXPECT_EQ(Ids(other), "C A ");
	// Equal bytes cover the contents as well as the order that Ids compares.
	EXPECT_EQ(other.Serialize().ToString(), M().Serialize().ToString());

	// A new manager lists nothing and writes a single Int 0.
	const FactionManager empty;
	EXPECT_TRUE(empty.GetAll().empty());
	types::Buffer zero;
	zero.WriteInt(0);
	EXPECT_EQ(empty.Serialize().ToString(), zero.ToString());
	FactionManager cleared;
	cleared.Add(new Faction("x", "X"));
	cleared.Clear();
	// After Clear the manager must write the same bytes as one that never held a faction.
	EXPECT_EQ(cleared.Serialize().ToString(), zero.ToString());

	// Adding a registered faction again only moves it to the end.
	auto* x = new Faction("x", "X");
	cleared.Add(x);
	cleared.Add(new Faction("y", "Y"));
	// The pointer added is the one already registered, so the step that replaces another faction
	// under the same id must not discard it; x is still read below.
	cleared.Add(x);
	EXPECT_EQ(Ids(cleared), "y x ");
	EXPECT_EQ(cleared.Get("x"), x);
	EXPECT_EQ(x->name, "X");
}

TEST_F(FactionManagerTest, UnwrapFindsTheManager) {
	// Unwrap has to give back the manager itself for fm, and null both for an object that wraps
	// nothing and for a value that is no object.
	EXPECT_EQ(FactionManager::Unwrap(m_world.Execute("return fm;")), &M());
	EXPECT_EQ(FactionManager::Unwrap(m_world.Execute("return { a: 1 };")), nullptr);
	EXPECT_EQ(FactionManager::Unwrap(m_world.Execute("return 1;")), nullptr);
	// fm does wrap something, but not a faction, so Unwrap must check what is wrapped before it
	// casts.
	EXPECT_EQ(Faction::Unwrap(m_world.Execute("return fm;")), nullptr);
}

TEST_F(FactionManagerTest, ListAndRemoveFromScripts) {
	// The list called empty is taken while 'a' is registered and counted after its removal. It
	// still has size 1, so a list is a snapshot and does not follow the manager. The variable a,
	// on the other hand, turns undefined once its faction is removed.
	const auto outcome = m_world.Try("let a = fm.add('a', " + Definition() +
		");\n"
		"let empty = fm.list();\n"
		"fm.remove('a');\n"
		"let after = fm.list();\n"
		"let b = fm.add('b', " +
		Definition() +
		");\n"
		"let list = fm.list();\n"
		"return [ #sizeof(empty), #sizeof(after), a, b.id, list[0].id ];");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ 1, 0, undefined, b, b ]");
}

TEST_F(FactionManagerTest, HandlersRunThroughTheMembers) {
	// The first handler gets id 1 and turns 41 into 42. After it is taken off, the next one gets
	// id 2, so ids are not reused. An off without an id clears the event, and a trigger that finds
	// no handler returns false.
	const auto outcome = m_world.Try(
		"let id = fm.on('named', (e) => { return e.x + 1; });\n"
		"let result = fm.trigger('named', { x: 41 });\n"
		"fm.off('named', id);\n"
		"let second = fm.on('named', (e) => { return 'second'; });\n"
		"let other = fm.trigger('named');\n"
		"fm.off('named');\n"
		"return [ id, result, second, other, fm.trigger('named') ];");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ 1, 42, 2, second, false ]");
}

TEST_F(FactionManagerTest, AMemberKeptPastTheManagerFailsCleanly) {
	// The script hands out the member function itself, uncalled, so that it can outlive the
	// manager.
	osk::Value* list = m_world.Execute("return fm.list;");
	ASSERT_EQ(list->type, osk::Value::T_CALLABLE);
	// Destroys the manager while the callable that refers to it is still held.
	m_world.manager.reset();
	auto* ctx = m_world.Context();
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		try {
			// The cast relies on the type check above, which ends the test if the value is not
			// callable. The call is made directly from C++, so the exception arrives here with its
			// class and reason.
			static_cast<osk::callable::Native*>(list)->Run(m_world.Space(), ctx, osk::si_t(), ep, {});
			// Reached only if the call returns normally, which would mean that the dead manager
			// went unnoticed.
			ADD_FAILURE() << "no error";
		} catch (const osk::Exception& e) {
			EXPECT_EQ(e.error_class, "OSKGameError");
			EXPECT_EQ(e.reason, "Faction manager no longer exists");
		}
	});
}

TEST_F(FactionManagerTest, AListReadFromAHostReplacesEverything) {
	ASSERT_EQ(Add("hive", Definition({ { "is_naval", "true" }, { "is_progenitor", "true" } })).reason, "");
	ASSERT_EQ(Add("gaians", Definition()).reason, "");
	const types::Buffer host = M().Serialize();

	FactionManager guest;
	auto* old = new Faction("old", "Old");
	guest.Add(old);
	// Reading consumes a buffer, so the guest gets a copy and the host's bytes remain for the
	// comparison below.
	types::Buffer buf(host.ToString());
	guest.Unserialize(buf);
	// A list has no end mark, so nothing may be left once the counted entries are read.
	EXPECT_EQ(buf.GetRemaining(), 0u);
	EXPECT_EQ(Ids(guest), "hive gaians ");
	// The old faction was not in the host's list, so reading must drop it rather than merge the
	// two lists.
	EXPECT_EQ(guest.Get("old"), nullptr);
	const Faction* hive = guest.Get("hive");
	// The guest holds the whole faction, flags and base names included.
	EXPECT_EQ(hive->faction_flags, Faction::FF_NAVAL | Faction::FF_PROGENITOR);
	EXPECT_EQ(hive->base_names.land, (std::vector<std::string>{ "Land 1", "Land 2" }));
	EXPECT_EQ(hive->base_names.water, std::vector<std::string>{ "Sea 1" });
	EXPECT_EQ(hive->Serialize().ToString(), M().Get("hive")->Serialize().ToString());
	EXPECT_EQ(guest.Serialize().ToString(), host.ToString());

	// An empty list empties the guest.
	types::Buffer none;
	// A single Int 0 is a complete list, not a failed one, and must remove the two factions read
	// before.
	none.WriteInt(0);
	guest.Unserialize(none);
	EXPECT_TRUE(guest.GetAll().empty());
}

TEST_F(FactionManagerTest, AHostileListChangesNothing) {
	const std::string one = Faction("a", "A").Serialize().ToString();
	// The count is written as given, whatever the number of entries, so a case can lie about it.
	// Each entry is an id followed by the faction's form packed as a string, which lets a case cut
	// or empty a faction without disturbing the framing around it.
	const auto list = [](int64_t count, const std::vector<std::pair<std::string, std::string>>& entries) {
		types::Buffer buf;
		buf.WriteInt(count);
		for (const auto& [id, faction] : entries) {
			buf.WriteString(id);
			buf.WriteString(faction);
		}
		return buf.ToString();
	};
	// Built by hand because the helper above can only write a String where the id belongs.
	types::Buffer wrong_id_type;
	wrong_id_type.WriteInt(1);
	wrong_id_type.WriteInt(5);
	wrong_id_type.WriteString(one);
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
		{ "nothing", "" },
		{ "a negative count", list(-1, {}) },
		{ "a count far beyond the bytes", list(int64_t(1) << 40, { { "a", one } }) },
		{ "the largest count", list(INT64_MAX, {}) },
		{ "one entry fewer than counted", list(2, { { "a", one } }) },
		{ "an id twice", list(2, { { "a", one }, { "a", one } }) },
		{ "an id that is not the faction's", list(1, { { "b", one } }) },
		{ "a cut faction", list(1, { { "a", one.substr(0, one.size() - 1) } }) },
		{ "no faction", list(1, { { "a", "" } }) },
		{ "an Int for the id", wrong_id_type.ToString() },
		{ "a cut list", list(1, { { "a", one } }).substr(0, 30) },
	};
	auto* kept = new Faction("kept", "Kept");
	// The flag gives the faction a value that differs from the default, so a faction rebuilt or
	// reset by a failed read would show it.
	kept->faction_flags = Faction::FF_NAVAL;
	M().Add(kept);
	M().Add(new Faction("second", "Second"));
	const std::string before = M().Serialize().ToString();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		types::Buffer buf(c.bytes);
		// In some cases a sound entry comes before the fault: with a count of 2 and one entry, "a"
		// parses well before the list runs out. It must still not be registered, so the whole list
		// has to be read before anything is replaced.
		EXPECT_THROW(M().Unserialize(buf), std::runtime_error);
		EXPECT_EQ(M().Get("kept"), kept);
		EXPECT_EQ(kept->faction_flags, Faction::FF_NAVAL);
		EXPECT_EQ(Ids(M()), "kept second ");
		EXPECT_EQ(M().Serialize().ToString(), before);
	}
}

// Writes a picture over a file of the installation.
void Replace(const std::string& path, const synthinstall::Canvas& canvas) {
	// The picture is encoded before the file is opened, and trunc removes the old contents, so a
	// shorter picture leaves no tail of the old one.
	const auto bytes = synthinstall::EncodePcx(canvas);
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Passing true gives the world a synthetic legacy installation, reached through Install(). The
// fixture above goes without one, which is why its colour import has to fail.
class FactionImportTest : public ::testing::Test {
protected:
	test::FactionWorld m_world{ true };
};

TEST_F(FactionImportTest, ColoursAndNamesFromTheLegacyFiles) {
	// Runs the whole path a script would take: both import results go straight into a definition
	// without conversion. The indexes count from 0, so names.water[5] is the sixth and last sea
	// base.
	const auto outcome = m_world.Try(
		"let colors = fm.import_colors('gaians.pcx');\n"
		"let names = fm.import_base_names('GAIANS.TXT');\n"
		"let f = fm.add('gaians', { name: 'Gaians', colors: colors, bases: { render: { type: 'sprite_grid',\n"
		"  file: 'gaians.pcx', grid_x: 1, grid_y: 1, cell_width: 100, cell_height: 75, cell_padding: 1 },\n"
		"  names: names } });\n"
		"return [ #sizeof(names.land), #sizeof(names.water), names.land[0], names.water[5] ];");
	ASSERT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ 12, 6, GAIANS Base 1, GAIANS Sea Base 6 ]");
	const auto canvas = synthinstall::DrawPicture("gaians.pcx");
	// The expected colours are taken from the generated picture itself, so the test holds no
	// colour values of its own and stays right if the drawing changes.
	const auto expect = [&](uint32_t x, uint32_t y) {
		const auto rgb = canvas.GetPixel(x, y);
		return types::Color(rgb.r, rgb.g, rgb.b);
	};
	// The name in other letters finds the same image.
	auto* colors = static_cast<osk::value::Object*>(m_world.Execute("return fm.import_colors('Gaians.PCX');"));
	// The result is a plain object with one property for each entry of the table below, and it
	// wraps nothing; only the colours inside it have a class.
	EXPECT_EQ(colors->GetObjectClass(), "");
	EXPECT_EQ(colors->GetWrapobj(), nullptr);
	EXPECT_EQ(colors->GetProperties().size(), 7u);
	// The largest x here is 435 and the largest y is 763, so a picture must measure at least 436
	// by 764 to hold every pixel.
	const struct {
		const char* key;
		uint32_t x;
		uint32_t y;
	} pixels[] = {
		{ "faction", 4, 739 },
		{ "faction_shadow", 4, 747 },
		{ "text", 4, 755 },
		{ "text_shadow", 4, 763 },
		{ "border", 161, 749 },
		{ "border_alpha", 161, 757 },
		{ "vehicle", 435, 744 },
	};
	for (const auto& p : pixels) {
		SCOPED_TRACE(p.key);
		auto* color = static_cast<osk::value::Object*>(colors->Get(p.key));
		// Stops before the colour is unwrapped if the key gave something other than an object.
		ASSERT_EQ(color->type, osk::Value::T_OBJECT);
		EXPECT_EQ(color->GetObjectClass(), "Color");
		EXPECT_EQ(types::Color::Unwrap(color), expect(p.x, p.y));
	}
	// The definition took three of them.
	const Faction* f = m_world.manager->Get("gaians");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->colors.text, expect(4, 755));
	EXPECT_EQ(f->colors.text_shadow, expect(4, 763));
	EXPECT_EQ(f->colors.border, expect(161, 749));
	// Guards the checks above: if the picture had one colour at both places, a mixed-up coordinate
	// would pass unseen.
	EXPECT_NE(f->colors.text, f->colors.border);
	ASSERT_EQ(f->base_names.land.size(), 12u);
	EXPECT_EQ(f->base_names.land[11], "GAIANS Base 12");
	ASSERT_EQ(f->base_names.water.size(), 6u);
	EXPECT_EQ(f->base_names.water[0], "GAIANS Sea Base 1");

	// The image was read for its pixels and not kept: a changed file gives
	// its new colours.
	const synthinstall::Canvas plain(436, 764, { 10, 20, 30 });
	Replace(m_world.Install()->GetPath("gaians.pcx"), plain);
	auto* changed = static_cast<osk::value::Object*>(m_world.Execute("return fm.import_colors('gaians.pcx');"));
	const auto rgb = plain.GetPixel(4, 755);
	EXPECT_EQ(types::Color::Unwrap(changed->Get("text")), types::Color(rgb.r, rgb.g, rgb.b));
}

TEST_F(FactionImportTest, FilesThatCannotServe) {
	// The last pixel read is (435, 763): one column or row fewer is refused.
	const std::string install = m_world.Install()->GetDirectory();
	// This picture is tall enough, but its columns end at 434. The univ one is wide enough, but
	// its rows end at 762. The morgan one has exactly 436 by 764 and must load.
	Replace(m_world.Install()->GetPath("hive.pcx"), synthinstall::Canvas(435, 768, { 10, 20, 30 }));
	Replace(m_world.Install()->GetPath("univ.pcx"), synthinstall::Canvas(640, 763, { 10, 20, 30 }));
	Replace(m_world.Install()->GetPath("morgan.pcx"), synthinstall::Canvas(436, 764, { 10, 20, 30 }));
	// An empty class and reason mean that the call succeeds. The colour import answers a missing
	// file, a small picture and a path leading out of the directory with the same reason, whereas
	// the base name import passes on the text of the resource lookup.
	const struct {
		const char* call;
		const char* error_class;
		std::string reason;
	} cases[] = {
		{ "fm.import_colors('missing.pcx')", "OSKGameError", "Could not import colors from file: missing.pcx" },
		{ "fm.import_colors('hive.pcx')", "OSKGameError", "Could not import colors from file: hive.pcx" },
		{ "fm.import_colors('univ.pcx')", "OSKGameError", "Could not import colors from file: univ.pcx" },
		{ "fm.import_colors('../gaians.pcx')", "OSKGameError", "Could not import colors from file: ../gaians.pcx" },
		{ "fm.import_colors('morgan.pcx').vehicle.r", "", "" },
		{ "fm.import_base_names('nobody.txt')", "OSKGameError",
			"could not resolve resource (path does not exist or is not a file: nobody.txt)" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.call);
		const auto outcome = m_world.Try(std::string("return ") + c.call + ";");
		EXPECT_EQ(outcome.error_class, c.error_class);
		EXPECT_EQ(outcome.reason, c.reason);
	}
	// Importing only returns values; a faction is registered by add alone, so even the import that
	// worked leaves the list empty.
	EXPECT_TRUE(m_world.manager->GetAll().empty());
}

}  // namespace

namespace {

// The seeds of the list reader's fuzz target: lists this writer produced and
// a few that a hostile peer might send. With TORVIN_WRITE_FUZZ_SEEDS set the
// test writes them; otherwise it checks that the files are still what the
// writer gives.
TEST(FactionFuzzSeedsTest, SeedsComeFromTheWriter) {
	// With full unset, the colours and render data keep the defaults of a new Faction, so the
	// seeds hold both filled and bare factions.
	const auto faction = [](const std::string& id, bool full) {
		auto* f = new Faction(id, "Faction " + id);
		if (full) {
			f->colors.text.Set(0.25f, 0.5f, 0.75f, 1.0f);
			f->colors.text_shadow.Set(0.0f, 0.0f, 0.0f, 1.0f);
			f->colors.border.Set(1.0f, 0.5f, 0.0f, 0.5f);
			f->bases_render = { "facs/" + id + ".pcx", 1, 1, 100, 75, 50, 37, 1, 1.0f, 1.0f };
		}
		return f;
	};
	std::map<std::string, std::string> seeds;
	{
		FactionManager m;
		seeds["list-empty"] = m.Serialize().ToString();
		m.Add(faction("hive", true));
		seeds["list-one"] = m.Serialize().ToString();
		m.Add(faction("gaians", true));
		m.Add(faction("univ", false));
		m.Remove("gaians");
		// A second hive replaces the first and goes to the end, so this seed lists univ and then
		// hive.
		m.Add(faction("hive", true));
		seeds["list-after-removal"] = m.Serialize().ToString();
	}
	const std::string one = Faction("a", "A").Serialize().ToString();
	// Every entry carries the form of faction "a", whatever its id, so passing "b" is enough to
	// make the id and the faction disagree.
	const auto list = [&](int64_t count, const std::vector<std::string>& ids) {
		types::Buffer buf;
		buf.WriteInt(count);
		for (const auto& id : ids) {
			buf.WriteString(id);
			buf.WriteString(one);
		}
		return buf.ToString();
	};
	seeds["bad-negative-count"] = list(-1, {});
	seeds["bad-huge-count"] = list(int64_t(1) << 40, { "a" });
	seeds["bad-duplicate-id"] = list(2, { "a", "a" });
	seeds["bad-id-mismatch"] = list(1, { "b" });
	// This is a bare faction, not a list. Its name has neither prefix tested below, so only its
	// bytes are compared.
	seeds["faction-one"] = one;

	const std::filesystem::path dir = std::filesystem::path(TORVIN_SOURCE_DIR) / "fuzz" / "corpus" / "Factions";
	// Only the presence of the variable counts: an empty value also switches to writing.
	const bool write = std::getenv("TORVIN_WRITE_FUZZ_SEEDS") != nullptr;
	if (write) {
		std::filesystem::create_directories(dir);
	}
	for (const auto& [name, bytes] : seeds) {
		SCOPED_TRACE(name);
		if (write) {
			// The stream is a temporary and closes at the end of this statement, so the file is
			// complete when it is opened for reading below.
			std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
		}
		std::ifstream file(dir / name, std::ios::binary);
		// Fails with the seed's name when its file is absent, before the contents are compared.
		ASSERT_TRUE(file.good());
		// The default-constructed iterator marks the end of the stream, so the file is read whole,
		// zero bytes included.
		EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), bytes);
		FactionManager m;
		types::Buffer buf(bytes);
		// The start of the name decides what the reader must do: a "list-" seed has to be read and
		// written back to the same bytes, while a "bad-" seed has to be refused.
		if (name.compare(0, 5, "list-") == 0) {
			m.Unserialize(buf);
			EXPECT_EQ(m.Serialize().ToString(), bytes);
		} else if (name.compare(0, 4, "bad-") == 0) {
			EXPECT_THROW(m.Unserialize(buf), std::runtime_error);
		}
	}
}

}  // namespace
