/*
 * Checks the difficulty levels of the default rules, their one-time set-up and the object that
 * scripts get from them. Two small subclasses of Default help: one counts how often Initialize
 * reaches InitRules, the other returns a level name that the table lacks, so that the lookup has
 * to throw. Set-up runs once on rules that were created here and not at all on rules that were
 * filled by Unserialize or CopyFrom. The last test works inside a script world, as Wrap needs a
 * space and a context.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/backend/rules/Default.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/ScriptWorld.h"

namespace {

using game::backend::rules::Default;
using game::backend::rules::Rules;

// Counts its one-time set-ups.
class CountingRules : public Default {
public:
	int init_calls = 0;

protected:
	void InitRules() override { init_calls++; }
};

// Names a level the table does not have.
class MisnamedRules : public Default {
public:
	const std::string& GetDefaultDifficultyLevel() const override {
		// Static because the method returns a reference, which must stay valid after the call.
		static const std::string name = "Overlord";
		return name;
	}
};

TEST(RulesTest, DefaultLevelsAndNames) {
	Default rules;
	EXPECT_EQ(rules.GetNamespace(), "Rules::Default::");
	EXPECT_EQ(rules.GetClassName(), "Default");
	EXPECT_EQ(rules.GetDefaultDifficultyLevel(), "Transcend");
	EXPECT_EQ(rules.GetDefaultDifficultyLevelId(), 2);
	EXPECT_EQ(
		rules.GetDifficultyLevelNames(),
		(std::vector<std::string>{ "Citizen", "Specialist", "Talent", "Librarian", "Thinker", "Transcend" }));
	// Every name has a space in front of it, the first one too.
	EXPECT_EQ(rules.GetSupportedDifficultyLevels(), " Citizen Specialist Talent Librarian Thinker Transcend");
	ASSERT_EQ(rules.GetDifficultyLevels().size(), 6u);
	ASSERT_EQ(rules.GetDifficultyLevelIds().size(), 6u);
	// With equal sizes, this shows that the two tables are exact inverses: no name or id occurs
	// twice.
	for (const auto& [id, name] : rules.GetDifficultyLevels()) {
		EXPECT_EQ(rules.GetDifficultyLevelIds().at(name), id);
	}
	// The ids do not start at zero: the six levels run from -3 for Citizen to 2 for Transcend.
	EXPECT_EQ(rules.GetDifficultyLevels().at(-3), "Citizen");
	EXPECT_FALSE(rules.IsInitialized());

	MisnamedRules misnamed;
	EXPECT_THROW(misnamed.GetDefaultDifficultyLevelId(), std::out_of_range);
}

TEST(RulesTest, InitRulesRunsOnlyOnTheCreatingSide) {
	CountingRules created;
	created.Initialize();
	// The second call must find the rules initialised and leave the counter at 1.
	created.Initialize();
	EXPECT_EQ(created.init_calls, 1);
	EXPECT_TRUE(created.IsInitialized());

	// Received rules count as initialised; CopyFrom is a receipt as well.
	CountingRules received;
	types::Buffer buffer;
	buffer.WriteInt(7);
	received.Unserialize(buffer);
	// The default rules read nothing, so the Int stays in the buffer for whoever reads next. This
	// matches the empty record that Serialize gives at the end of the test.
	EXPECT_EQ(buffer.GetReadPosition(), 0u);
	received.Initialize();
	EXPECT_EQ(received.init_calls, 0);
	EXPECT_TRUE(received.IsInitialized());

	CountingRules copied;
	copied.CopyFrom(created);
	copied.Initialize();
	EXPECT_EQ(copied.init_calls, 0);

	EXPECT_EQ(created.Serialize().GetLength(), 0u);
}

TEST(RulesTest, ScriptObjectIsASnapshotThatRefusesEveryAssignment) {
	test::ScriptWorld world;
	osk::ExecutionPointer ep;
	world.Run([&]() {
		auto* global = new osk::context::GlobalContext(world.GetOSK(), "");
		world.Keep(global);
		Default rules;
		auto* object = static_cast<osk::value::Object*>(rules.Wrap(world.GetSpace(), global, osk::si_t(), ep));
		EXPECT_EQ(object->GetObjectClass(), "Rules");
		EXPECT_EQ(object->ToString(),
			"Rules{ difficulty_levels: [ Citizen, Specialist, Talent, Librarian, Thinker, Transcend ] }");
		// Remembered so that the check after the loop can compare the pointer: a refused
		// assignment must leave the same array in place.
		auto* levels = object->Get("difficulty_levels");
		// One name that exists and one that does not. Both get the same error, so the text says
		// nothing about whether the property is there.
		for (const char* key : { "difficulty_levels", "anything" }) {
			try {
				object->Set(key, new osk::value::String(world.GetSpace(), "x"), world.GetSpace(), global, osk::si_t(), ep);
				ADD_FAILURE() << key << ": no error";
			} catch (const osk::Exception& e) {
				EXPECT_EQ(e.error_class, "OSKInvalidAssignment");
				EXPECT_EQ(e.reason, "Property does not exist");
			}
		}
		EXPECT_EQ(object->Get("difficulty_levels"), levels);
		EXPECT_EQ(object->GetProperties().size(), 1u);
		EXPECT_EQ(rules.GetDifficultyLevels().size(), 6u);
	});
}

}  // namespace
