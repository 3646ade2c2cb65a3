// Colours as scripts see them: plain objects of class "Color".
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/ValueError.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/ObjectRef.h"
#include "osk/value/String.h"
#include "support/ScriptWorld.h"
#include "types/Color.h"

namespace {

using osk::Value;
using types::Color;
namespace value = osk::value;

class ColorScriptTest : public ::testing::Test {
protected:
	// The context is made inside one Run call and used by the test bodies inside later ones, so it
	// is handed to Keep before that first call returns.
	ColorScriptTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}

	gc::Space* S() const { return m_world.GetSpace(); }
	// The static_cast is unchecked: it holds as long as Color::Wrap returns a value::Object.
	value::Object* Wrap(Color& color) {
		return static_cast<value::Object*>(color.Wrap(S(), m_global, osk::si_t(), m_ep));
	}

	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	osk::ExecutionPointer m_ep;
};

TEST_F(ColorScriptTest, RoundTrip) {
	m_world.Run([&]() {
		Color color(0.25f, 0.5f, 1.0f, 0.75f);
		auto* object = Wrap(color);
		EXPECT_EQ(object->GetObjectClass(), "Color");
		EXPECT_EQ(object->GetWrapobj(), nullptr);
		// The members print in name order, a b g r, while the constructor takes r g b a, so its
		// fourth argument, 0.75, comes first.
		EXPECT_EQ(object->ToString(), "Color{ a: 0.75, b: 1.0, g: 0.5, r: 0.25 }");
		EXPECT_EQ(object->Get("r")->type, Value::T_FLOAT);
		EXPECT_EQ(Color::Unwrap(object), color);

		// Not linked: a script's change leaves the colour, and the other way.
		object->Set("r", new value::Float(S(), 0.0f), S(), m_global, osk::si_t(), m_ep);
		EXPECT_EQ(color.GetValue().r, 0.25f);
		EXPECT_EQ(Color::Unwrap(object), Color(0.0f, 0.5f, 1.0f, 0.75f));
		color.Set(1.0f, 1.0f, 1.0f, 1.0f);
		// The colour is all ones by now; 0.5 in the object shows that it holds its own numbers.
		EXPECT_EQ(object->Get("g")->ToString(), "0.5");

		// Through a reference, and with an integer channel.
		object->Assign("a", new value::Int(S(), 1));
		// The reference names member c of an outer object, so Unwrap has to follow it to reach the
		// colour. Red is 0.0 from the earlier Set and alpha is 1.0 from the integer 1.
		auto* ref = new value::ObjectRef(S(), new value::Object(S(), m_global, osk::si_t(), m_ep, { { "c", object } }), "c");
		EXPECT_EQ(Color::Unwrap(ref), Color(0.0f, 0.5f, 1.0f, 1.0f));
	});
}

TEST_F(ColorScriptTest, UnwrapRefusals) {
	m_world.Run([&]() {
		Color color(1.0f, 0.0f, 0.0f);
		auto* object = Wrap(color);
		// With null under a, Unwrap fails the way std::map::at does for an absent key, not with
		// the ValueError that the wrongly typed inputs below give.
		object->Assign("a", nullptr);
		try {
			Color::Unwrap(object);
			ADD_FAILURE() << "no error";
		}
		catch (const std::out_of_range& e) {
			// This is the wording of libstdc++; another standard library may phrase it
			// differently.
			EXPECT_STREQ(e.what(), "map::at");
		}
		object->Assign("a", new value::String(S(), "opaque"));
		EXPECT_THROW(Color::Unwrap(object), osk::ValueError);
		EXPECT_THROW(Color::Unwrap(new value::Int(S(), 1)), osk::ValueError);
	});
}

TEST_F(ColorScriptTest, CopiesCarryTheChannelsOnly) {
	m_world.Run([&]() {
		Color source(0.1f, 0.2f, 0.3f, 0.4f);
		source.SetCustomValue("k", new value::Int(S(), 1));
		Color copy(source);
		EXPECT_EQ(copy, source);
		EXPECT_FALSE(copy.HasCustomValue("k"));
		Color assigned;
		// The target gets a custom value of its own first, so the checks can tell that assignment
		// neither drops it nor brings in k from the source.
		assigned.SetCustomValue("own", new value::Int(S(), 2));
		assigned = source;
		EXPECT_EQ(assigned, source);
		EXPECT_TRUE(assigned.HasCustomValue("own"));
		EXPECT_FALSE(assigned.HasCustomValue("k"));
		assigned.Set(Color(1.0f, 1.0f, 1.0f));
		EXPECT_TRUE(assigned.HasCustomValue("own"));
	});
	// A colour costs the base only its table pointer until scripts touch it.
	EXPECT_LE(sizeof(Color), sizeof(Color::rgba_t) + 2 * sizeof(void*));
}

}  // namespace
