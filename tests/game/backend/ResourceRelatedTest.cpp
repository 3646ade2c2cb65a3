// Resource yields asked of the scripts: the result is checked in name order
// and completed with every defined resource.
#include <gtest/gtest.h>

#include <string>

#include "GameStateWorld.h"
#include "game/backend/ResourceRelated.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/resource/ResourceManager.h"
#include "osk/Exception.h"
#include "osk/value/Object.h"

namespace {

using game::backend::ResourceRelated;
using game::backend::resource::Resource;
using game::backend::resource::ResourceManager;

// Runs the resource event against a script handler and checks what comes back. The fixture defines
// three resources, and Ask installs a handler on the player, triggers the event and hands back
// either the completed object's text or the error's class and reason. The tests compare that
// outcome with an object evaluated by the same script world, or with the exact refusal text.
class ResourceRelatedTest : public ::testing::Test {
protected:
	ResourceRelatedTest() {
		world.Run([&]() {
			rm = new ResourceManager(&world.game);
			world.Keep(rm);
			for (const char* id : { "nutrients", "minerals", "energy" }) {
				rm->DefineResource(new Resource(id, id, {}));
			}
		});
	}

	// The event's outcome with a handler that returns the given literal (or
	// with no handler): the completed object's text, or the error.
	test::ScriptOutcome Ask(const char* literal) {
		// A null literal installs no handler; the event then yields false, which is refused as not
		// being an object.
		if (literal) {
			world.Execute(std::string("player.on('get_tile_resources', (e) => { return ") + literal + "; });");
		}
		test::ScriptOutcome outcome;
		world.Run([&]() {
			osk::ExecutionPointer ep;
			try {
				osk::Value* result = ResourceRelated::TriggerResourcesEvent(world.Space(), world.context,
					osk::si_t(), ep, world.player, rm, "get_tile_resources", {});
				// The text is taken inside the work because the result is a collected value that
				// nothing here keeps.
				outcome.value = result->ToString();
			} catch (const osk::Exception& e) {
				outcome.error_class = e.error_class;
				outcome.reason = e.reason;
			}
		});
		if (literal) {
			// Handlers stay on the player between calls, so without this the no-handler case,
			// which runs after the others in the table, would still find one.
			world.Execute("player.off('get_tile_resources');");
		}
		return outcome;
	}

	test::GameStateWorld world;
	ResourceManager* rm = nullptr;
};

TEST_F(ResourceRelatedTest, MissingResourcesAreAddedAsZero) {
	EXPECT_EQ(Ask("{}").value, world.Eval("{ energy: 0, minerals: 0, nutrients: 0 }"));
	// 255 is the highest accepted yield; 256 is refused in the next test.
	EXPECT_EQ(Ask("{ minerals: 255, energy: 0 }").value, world.Eval("{ energy: 0, minerals: 255, nutrients: 0 }"));
}

TEST_F(ResourceRelatedTest, RefusalsNameTheFirstOffendingProperty) {
	const std::string e = "get_tile_resources";
	// Where two properties are wrong, the name that sorts first decides: in { alloys: 1, energy:
	// 300 } the unknown alloys is reported, not the energy out of range.
	const struct {
		const char* literal;
		std::string reason;
	} cases[] = {
		{ "{ nutrients: 256 }",
			e + " returned invalid value for resource nutrients, must be between 0 and 255, got: 256" },
		{ "{ nutrients: -1 }", e + " returned invalid value for resource nutrients, must be between 0 and 255, got: -1" },
		{ "{ energy: 'x' }", e + " returned invalid value for resource energy, expected: Int, got String: x" },
		{ "{ nutrients: 2, zinc: 1 }", e + " returned unknown resource: zinc" },
		{ "{ alloys: 1, energy: 300 }", e + " returned unknown resource: alloys" },
		{ "5", e + " must return object, got: 5" },
		{ nullptr, e + " must return object, got: false" },
	};
	for (const auto& c : cases) {
		const auto outcome = Ask(c.literal);
		EXPECT_EQ(outcome.error_class, "OSKGameError") << (c.literal ? c.literal : "no handler");
		EXPECT_EQ(outcome.reason, c.reason) << (c.literal ? c.literal : "no handler");
	}
	// Kept out of the table because the expected text takes the float's spelling from the script
	// world instead of fixing it here.
	const auto as_float = Ask("{ minerals: 1.5 }");
	EXPECT_EQ(as_float.reason, e + " returned invalid value for resource minerals, expected: Int, got Float: " +
								   world.Eval("1.5"));
}

}  // namespace
