#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "osk/Bindings.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/value/Int.h"
#include "support/ScriptWorld.h"

namespace {

// The reason of the type check, or "" when it passes.
std::string TypeCheck(const std::vector<osk::Value*>& args, size_t index, osk::Value::type_t type) {
	osk::ExecutionPointer ep;
	try {
		osk::ExpectArgType(args, index, type, nullptr, osk::si_t(), ep);
	} catch (const osk::Exception& e) {
		EXPECT_EQ(e.error_class, "OSKInvalidCall");
		return e.reason;
	}
	return "";
}

// Natives called from native code may get an empty entry: it is refused as an
// Undefined, never dereferenced.
TEST(BindingsTest, TypeCheckRefusesAnEmptyEntryAsUndefined) {
	test::ScriptWorld world;
	world.Run([&]() {
		auto* one = new osk::value::Int(world.GetSpace(), 1);
		EXPECT_EQ(TypeCheck({ one, nullptr }, 0, osk::Value::T_INT), "");
		EXPECT_EQ(TypeCheck({ one, nullptr }, 1, osk::Value::T_INT), "Argument 1 is expected to be Int, found: Undefined");
		EXPECT_EQ(TypeCheck({ one }, 0, osk::Value::T_STRING), "Argument 0 is expected to be String, found: Int");
	});
}

}  // namespace
