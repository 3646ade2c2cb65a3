// The map as the game scripts see it: an object of class "Map" whose event
// methods register, remove and run handlers, with their argument checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/backend/map/Map.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "support/ScriptWorld.h"
#include "types/Buffer.h"

namespace {

using game::backend::map::Map;
using osk::Value;
namespace value = osk::value;

// Drives the map's script object the way a script would, but from C++: Wrap makes the object, Call
// looks up one of its methods and runs it, and Handler supplies a native callback that records
// what it was given. The tests follow handlers from registration through triggering to removal,
// then cover a destroyed map and bad arguments. Script values are created in the world's
// garbage-collected space, so each test body works inside m_world.Run, and whatever must outlast
// that is handed to Keep. The call counter runs on through a whole test, so its expected values
// are running totals.
class MapScriptTest : public ::testing::Test {
protected:
	MapScriptTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}
	// The pointer may already be empty, as after KeptMethodsFailOnceTheMapIsGone; resetting it
	// again does nothing.
	~MapScriptTest() override {
		// Handlers go with the map, inside the world's work.
		m_world.Run([&]() { m_map.reset(); });
	}

	gc::Space* S() const { return m_world.GetSpace(); }
	// Makes a new script object on each call, all of them leading back to the same map, so
	// handlers registered through one belong to the map and not to the object.
	value::Object* Wrap() { return static_cast<value::Object*>(m_map->Wrap(S(), m_global, osk::si_t(), m_ep)); }
	// Fetches the method as a property and runs it in the shared global context. Script errors
	// pass through to the caller, which is what Refused and the EXPECT_THROW checks rely on.
	Value* Call(value::Object* object, const std::string& method, const std::vector<Value*>& args) {
		auto* callable = static_cast<value::Callable*>(object->Get(method));
		EXPECT_EQ(callable->type, Value::T_CALLABLE) << method;
		return callable->Run(S(), m_global, osk::si_t(), m_ep, args);
	}
	// Returns the reason of the expected argument error after checking its class. A call that goes
	// through is recorded as a failure and gives an empty string, which matches none of the
	// expected reasons.
	std::string Refused(value::Object* object, const std::string& method, const std::vector<Value*>& args) {
		try {
			Call(object, method, args);
		} catch (const osk::Exception& e) {
			EXPECT_EQ(e.error_class, "OSKInvalidCall") << method;
			return e.reason;
		}
		ADD_FAILURE() << method << ": no error";
		return "";
	}
	Value* Str(const std::string& text) { return new value::String(S(), text); }
	Value* Int(int64_t v) { return new value::Int(S(), v); }
	// A handler that counts its calls and returns the argument object.
	Value* Handler() {
		return new osk::callable::Native(S(), m_global,
			[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				const std::vector<Value*>& args) -> Value* {
				m_calls++;
				// Not kept, so the pointer is good only within the Run in which the handler was
				// called.
				m_last_args = args.empty() ? nullptr : args[0];
				// Handing the argument back lets a test see that trigger returns the handler's
				// result.
				return args.empty() ? nullptr : args[0];
			});
	}

	// Declared first and so destroyed last, after the map and the other members that use its
	// space.
	test::ScriptWorld m_world;
	std::unique_ptr<Map> m_map = std::make_unique<Map>(nullptr);
	osk::context::GlobalContext* m_global = nullptr;
	osk::ExecutionPointer m_ep;
	int m_calls = 0;
	Value* m_last_args = nullptr;
};

TEST_F(MapScriptTest, ObjectOfClassMapWithThreeMethods) {
	m_world.Run([&]() {
		auto* object = Wrap();
		EXPECT_EQ(object->GetObjectClass(), "Map");
		EXPECT_EQ(Map::Unwrap(object), m_map.get());
		ASSERT_EQ(object->GetProperties().size(), 3u);
		for (const char* name : { "on", "off", "trigger" }) {
			EXPECT_EQ(object->Get(name)->type, Value::T_CALLABLE) << name;
		}
		// The first object is still in use here, so a different address means that Wrap does not
		// cache.
		EXPECT_NE(Wrap(), object);
		// A value that is no object unwraps to null instead of throwing.
		EXPECT_EQ(Map::Unwrap(Int(3)), nullptr);
		try {
			object->Set("x", Int(1), S(), m_global, osk::si_t(), m_ep);
			ADD_FAILURE() << "no error";
		} catch (const osk::Exception& e) {
			EXPECT_EQ(e.reason, "Property is read-only");
		}
	});
}

TEST_F(MapScriptTest, OnTriggerOff) {
	m_world.Run([&]() {
		auto* object = Wrap();
		const Value* id = Call(object, "on", { Str("turn"), Handler() });
		ASSERT_EQ(id->type, Value::T_INT);
		// Handler ids start at 1; the removal further down relies on this number.
		EXPECT_EQ(static_cast<const value::Int*>(id)->value, 1);

		// Without arguments the handler still gets an (empty) object.
		Call(object, "trigger", { Str("turn") });
		EXPECT_EQ(m_calls, 1);
		ASSERT_NE(m_last_args, nullptr);
		ASSERT_EQ(m_last_args->type, Value::T_OBJECT);
		EXPECT_TRUE(static_cast<value::Object*>(m_last_args)->GetProperties().empty());

		// The properties of the argument object reach the handler.
		auto* data = new value::Object(S(), m_global, osk::si_t(), m_ep, { { "n", Int(7) } });
		// The result is what the handler returned, its own argument, so finding n = 7 in it proves
		// both directions: data into the handler and its value back out.
		const Value* result = Call(object, "trigger", { Str("turn"), data });
		EXPECT_EQ(m_calls, 2);
		ASSERT_EQ(result->type, Value::T_OBJECT);
		const Value* n = static_cast<const value::Object*>(result)->Get("n");
		ASSERT_EQ(n->type, Value::T_INT);
		EXPECT_EQ(static_cast<const value::Int*>(n)->value, 7);

		// An event without handlers runs nothing.
		Call(object, "trigger", { Str("other") });
		EXPECT_EQ(m_calls, 2);

		// An id past the 16-bit range names no handler: 65537 is not id 1.
		EXPECT_THROW(Call(object, "off", { Str("turn"), Int(65537) }), osk::Exception);
		// Succeeds only if the call before left the handler alone. Cut down to 16 bits, 65537
		// would become 65537 - 65536 = 1 and handler 1 would already be gone.
		EXPECT_EQ(Call(object, "off", { Str("turn"), Int(1) })->type, Value::T_UNDEFINED);
		Call(object, "trigger", { Str("turn") });
		// Still 2: the handler is off, and triggering an event that has lost its last handler is
		// no error.
		EXPECT_EQ(m_calls, 2);
		// Removing the same id twice is an error, unlike triggering without handlers.
		EXPECT_THROW(Call(object, "off", { Str("turn"), Int(1) }), osk::Exception);

		// Without an id every handler of the event goes.
		Call(object, "on", { Str("x"), Handler() });
		Call(object, "on", { Str("x"), Handler() });
		Call(object, "off", { Str("x") });
		Call(object, "trigger", { Str("x") });
		// Had both handlers stayed, the total would be 4, and with just one removed it would be 3.
		EXPECT_EQ(m_calls, 2);
	});
}

TEST_F(MapScriptTest, KeptMethodsFailOnceTheMapIsGone) {
	m_world.Run([&]() {
		auto* object = Wrap();
		m_world.Keep(object);
		// From here on only the script object is left, held by Keep; its methods must notice that
		// the map is gone instead of reaching for it.
		m_map.reset();
		// The arguments are all well formed, so the missing map is the one thing left to complain
		// about.
		const std::vector<std::pair<std::string, std::vector<Value*>>> calls = {
			{ "on", { Str("x"), Handler() } },
			{ "off", { Str("x") } },
			{ "trigger", { Str("x") } },
		};
		for (const auto& [name, args] : calls) {
			try {
				// Takes the callable straight from the property map, where at() needs the three
				// entries to be there still, rather than through the lookup that Call makes.
				static_cast<value::Callable*>(object->GetProperties().at(name))->Run(S(), m_global, osk::si_t(), m_ep, args);
				ADD_FAILURE() << name << ": no error";
			} catch (const osk::Exception& e) {
				// A different class from the OSKInvalidCall of bad arguments, so scripts can tell
				// the two apart.
				EXPECT_EQ(e.error_class, "OSKGameError") << name;
				EXPECT_EQ(e.reason, "Map no longer exists") << name;
			}
		}
		// Ends the hold taken by Keep above.
		m_world.Forget(object);
	});
}

TEST_F(MapScriptTest, ArgumentChecks) {
	m_world.Run([&]() {
		auto* object = Wrap();
		auto* array = new value::Array(S(), {});
		// Positions in the reasons count from 0, so "Argument 1" is the second one. "on" needs
		// exactly two arguments, while "off" and "trigger" take one or two, hence the two wordings
		// for a wrong count.
		const struct {
			const char* method;
			std::vector<Value*> args;
			std::string reason;
		} cases[] = {
			{ "on", { Str("x"), Int(5) }, "Argument 1 is expected to be Callable, found: Int" },
			{ "on", { Str("x") }, "Expected 2 arguments, found 1" },
			{ "on", { Int(1), Handler() }, "Argument 0 is expected to be String, found: Int" },
			{ "off", {}, "Expected 1 to 2 arguments, found 0" },
			{ "off", { Str("x"), Int(1), Int(2) }, "Expected 1 to 2 arguments, found 3" },
			{ "off", { Str("x"), Str("1") }, "Argument 1 is expected to be Int, found: String" },
			{ "trigger", { Str("x"), array }, "Argument 1 is expected to be Object, found: Array" },
			{ "trigger", {}, "Expected 1 to 2 arguments, found 0" },
		};
		for (const auto& c : cases) {
			EXPECT_EQ(Refused(object, c.method, c.args), c.reason) << c.method;
		}
		// Nothing was registered by the refused calls.
		Call(object, "trigger", { Str("x") });
		EXPECT_EQ(m_calls, 0);
	});
}

}  // namespace
