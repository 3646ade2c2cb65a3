// The settings as the menu scripts see and change them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/backend/settings/Settings.h"
#include "osk/Exception.h"
#include "osk/builtins/Common.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Array.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "support/ScriptText.h"
#include "support/ScriptWorld.h"
#include "support/TempDir.h"

namespace {

using game::backend::settings::LocalSettings;
using game::backend::settings::MapSettings;
using game::backend::settings::Settings;
using osk::Value;
namespace value = osk::value;
using test::ObjectText;
using test::ScriptText;

// The settings live in a temporary directory, and the script objects made from them live in the
// script world. Tests therefore do their work on such objects inside m_world.Run, while the native
// fields of m_settings can be read anywhere.
class SettingsScriptTest : public ::testing::Test {
protected:
	SettingsScriptTest()
		: m_settings(m_dir.Path() + "/") {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}

	gc::Space* S() const { return m_world.GetSpace(); }
	// Builds a new object tree on each call, and the fixture does not keep it. Use the result
	// inside the Run in which it was made.
	value::Object* Wrap() { return static_cast<value::Object*>(m_settings.Wrap(S(), m_global, osk::si_t(), m_ep)); }
	// The cast is unchecked, so the key must name a property that holds an object.
	static value::Object* Part(value::Object* object, const std::string& key) {
		return static_cast<value::Object*>(object->Get(key));
	}
	// Does natively what an assignment to a property does in a script. A refusal comes out as an
	// osk::Exception.
	void Set(value::Object* object, const std::string& key, Value* value) {
		object->Set(key, value, S(), m_global, osk::si_t(), m_ep);
	}
	// The error of an assignment that must fail; the property keeps its value.
	void Refused(
		value::Object* object, const std::string& key, Value* value, const std::string& error_class,
		const std::string& reason) {
		Value* before = object->Get(key);
		// The whole serialised form is compared afterwards, so a refusal that altered some other
		// setting on the way is caught as well.
		const std::string settings_before = m_settings.Serialize().ToString();
		try {
			Set(object, key, value);
			ADD_FAILURE() << key << ": no error";
		} catch (const osk::Exception& e) {
			EXPECT_EQ(e.error_class, error_class) << key;
			EXPECT_EQ(e.reason, reason) << key;
		}
		// Looks into the property map directly, because Get answers with an undefined value for a
		// missing property. Such a value counts as nullptr in the comparison, so for a key like
		// "width" the map must still have no entry after the refusal.
		const auto it = object->GetProperties().find(key);
		EXPECT_EQ(it == object->GetProperties().end() ? nullptr : it->second,
			before->type == Value::T_UNDEFINED ? nullptr : before);
		EXPECT_EQ(m_settings.Serialize().ToString(), settings_before);
	}
	// Runs the script with "settings" and the common builtins in its global
	// context; check sees the result inside the same accumulation.
	void RunScript(const std::string& source, const std::function<void(Value*)>& check) {
		// Both live outside the two Run calls: the first one parses and fills them, the second one
		// executes. The program is owned here and outlasts the execution.
		osk::runner::Interpreter* interpreter = nullptr;
		std::unique_ptr<osk::program::Program> program;
		m_world.Run([&]() {
			// The engine's own: a second interpreter would take its execution lock
			// in either order with the engine's.
			interpreter = static_cast<osk::runner::Interpreter*>(m_world.GetOSK()->GetRunner());
			m_world.Keep(interpreter);
			auto* parser = new osk::parser::JS(S(), "settings.js", source, 1);
			m_world.Keep(parser);
			program.reset(parser->Parse());
		});
		m_world.Run([&]() {
			auto* context = new osk::context::GlobalContext(m_world.GetOSK(), "settings.js", source);
			m_world.Keep(context);
			// Wraps the settings at this moment, so native changes made before RunScript are
			// visible to the script in every property.
			context->CreateVariable("settings", Wrap(), osk::si_t(), m_ep);
			osk::builtins::Common().AddToContext(S(), context, m_ep);
			osk::ExecutionPointer ep;
			// The result is not kept, so it is passed to check before this Run ends. A test that
			// needs it later has to copy it into native data.
			check(interpreter->Execute(context, ep, program.get()));
		});
	}
	Value* Str(const std::string& text) { return new value::String(S(), text); }
	Value* Int(int64_t number) { return new value::Int(S(), number); }
	Value* Float(float number) { return new value::Float(S(), number); }

	// Must come before m_settings, whose constructor takes the path. The world is declared after
	// the settings and so is destroyed before them, which matters because bound properties refer
	// to the fields of m_settings.
	test::TempDir m_dir;
	Settings m_settings;
	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	osk::ExecutionPointer m_ep;
};

TEST_F(SettingsScriptTest, ObjectsShowTheSettings) {
	m_world.Run([&]() {
		auto* settings = Wrap();
		EXPECT_EQ(settings->GetObjectClass(), "Settings");
		auto* global = Part(settings, "global");
		auto* local = Part(settings, "local");
		auto* map = Part(global, "map");
		EXPECT_EQ(global->GetObjectClass(), "GlobalSettings");
		EXPECT_EQ(local->GetObjectClass(), "LocalSettings");
		EXPECT_EQ(map->GetObjectClass(), "MapSettings");
		EXPECT_EQ(Part(global, "rules")->GetObjectClass(), "Rules");
		EXPECT_EQ(Part(local, "account")->GetObjectClass(), "Account");
		// The properties are listed by name and not in the order in which a map is configured.
		EXPECT_EQ(ObjectText(map),
			"MapSettings{ cloud_cover: 0.5 erosive_forces: 0.75 filename:  native_lifeforms: 0.5 "
			"ocean_coverage: 0.4 size_x: 112 size_y: 56 type: random }");
		EXPECT_EQ(ScriptText(global->Get("difficulty_level")), "Transcend");
		// The game name is a live reference to the native field. The texts for enum values,
		// checked below, are plain strings made when the object was built.
		EXPECT_EQ(global->Get("game_name")->type, Value::T_PTR);
		for (const char* key : { "game_mode", "network_type", "network_role" }) {
			// One side is a std::string so that the texts are compared and not two pointers.
			EXPECT_EQ(ScriptText(local->Get(key)), key == std::string("game_mode") ? "single" : "none");
			EXPECT_EQ(local->Get(key)->type, Value::T_STRING);
		}
		EXPECT_EQ(ScriptText(local->Get("remote_address")), "127.0.0.1");
		// This setting is kept from the scripts: it is not in the object, and the next test shows
		// that it cannot be assigned either.
		EXPECT_EQ(local->GetProperties().count("banned_addresses"), 0u);

		// Every Wrap builds new objects, nested ones too.
		EXPECT_NE(Part(Wrap(), "global"), global);
	});
}

TEST_F(SettingsScriptTest, AssignmentsAreTypedAndExact) {
	m_world.Run([&]() {
		auto* settings = Wrap();
		auto* global = Part(settings, "global");
		auto* local = Part(settings, "local");
		auto* map = Part(global, "map");
		const std::string IA = "OSKInvalidAssignment";

		Set(map, "size_x", Int(68));
		// Types are checked but ranges are not: a negative height and an ocean coverage of 5.0 are
		// both stored as given.
		Set(map, "size_y", Int(-4));
		Set(map, "ocean_coverage", Float(5.0f));
		Set(map, "filename", Str("maps/a.tvm"));
		Set(map, "type", Str("mapfile"));
		EXPECT_EQ(m_settings.global.map.size_x, 68);
		EXPECT_EQ(m_settings.global.map.size_y, -4);
		EXPECT_EQ(m_settings.global.map.ocean_coverage, 5.0f);
		EXPECT_EQ(m_settings.global.map.filename, "maps/a.tvm");
		// The script deals in the text 'mapfile' while the native field holds the enum value.
		EXPECT_EQ(m_settings.global.map.type, MapSettings::MAP_MAPFILE);
		EXPECT_EQ(ScriptText(map->Get("type")), "mapfile");

		// There is no conversion between number types, in either direction: a size refuses 1.0,
		// and a coverage refuses the Int 1.
		Refused(map, "size_x", Float(1.0f), IA, "Invalid assignment value type, expected: Int, got: Float");
		Refused(map, "ocean_coverage", Int(1), IA, "Invalid assignment value type, expected: Float, got: Int");
		Refused(map, "cloud_cover", Str("0.5"), IA, "Invalid assignment value type, expected: Float, got: String");
		Refused(map, "filename", new value::Object(S(), nullptr, osk::si_t(), m_ep, {}), IA,
			"Invalid assignment value type, expected: String, got: Object");
		// The names are matched with their case, so 'Random' is not 'random'. The message lists
		// the names that would be accepted.
		Refused(map, "type", Str("Random"), "", "Unknown value 'Random', supported values: random custom mapfile");
		// The number behind an enum value is no substitute for its name.
		Refused(map, "type", Int(0), IA, "Invalid assignment value type, expected: String, got: Int");
		Refused(map, "width", Int(1), IA, "Property does not exist");
		// Removing a property is an assignment of nothing.
		Refused(map, "size_y", new value::Undefined(S()), IA, "Invalid assignment value type, expected: Int, got: Undefined");
		// A null pointer is treated like an undefined value and is reported as one.
		Refused(map, "filename", nullptr, IA, "Invalid assignment value type, expected: String, got: Undefined");

		Set(global, "difficulty_level", Str("Citizen"));
		// The name is turned into the id from the rules, which is -3 for Citizen.
		EXPECT_EQ(m_settings.global.difficulty_level, -3);
		Set(global, "game_name", Str("Duel"));
		EXPECT_EQ(m_settings.global.game_name, "Duel");
		Refused(global, "difficulty_level", Str("citizen"), "",
			"Unknown value 'citizen', supported values: Citizen Specialist Talent Librarian Thinker Transcend");
		// 2 is the id of Transcend, yet the property accepts only the name.
		Refused(global, "difficulty_level", Int(2), IA, "Invalid assignment value type, expected: String, got: Int");
		// The nested objects can be read and changed from within but not replaced. The error says
		// that they do not exist, although Get finds them.
		Refused(global, "map", Str("x"), IA, "Property does not exist");
		Refused(global, "rules", Str("x"), IA, "Property does not exist");

		Set(local, "game_mode", Str("multi"));
		Set(local, "network_type", Str("simple_tcpip"));
		Set(local, "network_role", Str("client"));
		Set(local, "player_name", Str("Ada"));
		Set(local, "remote_address", Str("10.0.0.2"));
		EXPECT_EQ(m_settings.local.game_mode, LocalSettings::GM_MULTI);
		EXPECT_EQ(m_settings.local.network_type, LocalSettings::NT_SIMPLE_TCPIP);
		EXPECT_EQ(m_settings.local.network_role, LocalSettings::NR_CLIENT);
		EXPECT_EQ(m_settings.local.player_name, "Ada");
		EXPECT_EQ(m_settings.local.remote_address, "10.0.0.2");
		Refused(local, "network_role", Str(""), "", "Unknown value '', supported values: none client server");
		Refused(local, "network_type", Str("tcp"), "", "Unknown value 'tcp', supported values: simple_tcpip none hotseat");
		Refused(local, "game_mode", Str("solo"), "", "Unknown value 'solo', supported values: single multi scenario");
		Refused(local, "account", Str("x"), IA, "Property does not exist");
		Refused(local, "banned_addresses", Str("x"), IA, "Property does not exist");
		Refused(local, "player_name", Int(5), IA, "Invalid assignment value type, expected: String, got: Int");

		// The top object answers differently from the ones below it: each assignment here is
		// called read-only, for a known key and an unknown one alike.
		Refused(settings, "global", Str("x"), IA, "Property is read-only");
		Refused(settings, "extra", Str("x"), IA, "Property is read-only");
	});
}

TEST_F(SettingsScriptTest, OlderObjectsFollowBoundValuesOnly) {
	m_world.Run([&]() {
		// This object is made before the native changes below, so it shows which properties are
		// bound to the fields and which were copied as text.
		auto* global = Part(Wrap(), "global");
		auto* map = Part(global, "map");
		// A change made by other means, as the host's settings on a guest.
		m_settings.global.map.type = MapSettings::MAP_CUSTOM;
		m_settings.global.map.size_x = 180;
		m_settings.global.difficulty_level = 0;
		m_settings.global.game_name = "Received";
		// The type and the difficulty level were turned into text when the object was built, so
		// they keep their old names. The size and the game name are read from the fields and
		// follow the change.
		EXPECT_EQ(ScriptText(map->Get("type")), "random");
		EXPECT_EQ(ScriptText(map->Get("size_x")), "180");
		EXPECT_EQ(ScriptText(global->Get("difficulty_level")), "Transcend");
		EXPECT_EQ(ScriptText(global->Get("game_name")), "Received");
		auto* fresh = Part(Wrap(), "global");
		EXPECT_EQ(ScriptText(Part(fresh, "map")->Get("type")), "custom");
		// The id 0 assigned above is Librarian, and only a newly built object shows it.
		EXPECT_EQ(ScriptText(fresh->Get("difficulty_level")), "Librarian");

		// An assigned value replaces a bound one on that object.
		Set(map, "size_x", Int(68));
		// The property is now a plain Int and no longer a reference, so the later change to 90
		// does not reach this object.
		EXPECT_EQ(map->Get("size_x")->type, Value::T_INT);
		m_settings.global.map.size_x = 90;
		EXPECT_EQ(ScriptText(map->Get("size_x")), "68");

		// A number without a name leaves the property out.
		m_settings.global.map.type = static_cast<MapSettings::map_type_t>(9);
		// The ids end at 2, so 40 has no name. Building the object must not fail because of it.
		m_settings.global.difficulty_level = 40;
		EXPECT_EQ(Part(Wrap(), "global")->GetProperties().count("difficulty_level"), 0u);
		EXPECT_EQ(Part(Part(Wrap(), "global"), "map")->GetProperties().count("type"), 0u);
	});
}

// One script through the interpreter: reads, writes and a caught refusal.
TEST_F(SettingsScriptTest, AScriptChangesTheSettings) {
	// The refused line assigns the Int 1 to a Float setting. The handler stores the reason, the
	// script goes on after the catch, and the returned array shows the two accepted changes next
	// to the untouched difficulty level.
	const std::string source =
		"let map = settings.global.map;\n"
		"map.type = 'custom';\n"
		"map.size_x = 68;\n"
		"settings.local.account.player_name = 'Ada';\n"
		"let reason = 'none';\n"
		"try {\n"
		"  map.ocean_coverage = 1;\n"
		"} catch {\n"
		"  OSKInvalidAssignment: (e) => { reason = e.reason; }\n"
		"}\n"
		"return [ map.type, map.size_x, settings.global.difficulty_level, reason ];\n";
	std::string result;
	// Turned into a std::string inside the callback, because the value itself is not kept after
	// the run.
	RunScript(source, [&](Value* value) { result = value->ToString(); });
	EXPECT_EQ(result, "[ custom, 68, Transcend, Invalid assignment value type, expected: Float, got: Int ]");
	EXPECT_EQ(m_settings.global.map.type, MapSettings::MAP_CUSTOM);
	EXPECT_EQ(m_settings.global.map.size_x, 68);
	EXPECT_EQ(m_settings.local.account.GetPlayerName(), "Ada");
	// The assignment alone has written the accounts file into the settings directory; the test
	// calls nothing to save it.
	EXPECT_NE(m_dir.ReadFile("accounts.yml").find("player_name: Ada"), std::string::npos);
}

// A bound setting reaches native readers and script copies as its plain
// value: taken into an object literal, copied by #clone, or read through the
// live reference that an array literal holds.
TEST_F(SettingsScriptTest, CopiesAndNativeReadersSeePlainValues) {
	// Set before the script starts. The script then changes it to 'Later', which separates the
	// values that were copied from the one that is still bound.
	m_settings.local.player_name = "Ada";
	const std::string source =
		"let options = { value: settings.local.player_name, names: [ settings.local.player_name ] };\n"
		"let names = [ settings.local.player_name ];\n"
		"let copy = #clone(options);\n"
		"let copies = #clone(names);\n"
		"settings.local.player_name = 'Later';\n"
		"return [ options, copy, names, copies ];\n";
	RunScript(source, [&](Value* value) {
		auto* result = static_cast<value::Array*>(value);
		// The type is checked before the elements are used. ASSERT only leaves this callback,
		// which is enough as nothing follows it in the test.
		ASSERT_EQ(result->type, Value::T_ARRAY);
		auto* options = static_cast<value::Object*>(result->elements[0]);
		auto* copy = static_cast<value::Object*>(result->elements[1]);
		// Deref follows a reference to the value behind it, so bound and plain elements can be
		// compared in the same way.
		const auto first = [](Value* array) { return static_cast<value::Array*>(array)->elements[0]->Deref(); };
		// What the object literal and the copies took is the value of then.
		for (const Value* taken : { options->Get("value"), first(options->Get("names")), copy->Get("value"),
				 first(copy->Get("names")), first(result->elements[3]) }) {
			// options.value and copy.value are not dereferenced here, so the type check proves
			// that the object literal stored a plain string and not a reference.
			EXPECT_EQ(taken->type, Value::T_STRING);
			EXPECT_EQ(taken->ToString(), "Ada");
		}
		// The array literal's element reads the setting of now.
		const Value* live = first(result->elements[2]);
		EXPECT_EQ(live->type, Value::T_STRING);
		EXPECT_EQ(live->ToString(), "Later");
	});
}

}  // namespace
