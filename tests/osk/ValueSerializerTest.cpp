/*
 * Checks the byte form in which script values travel, by writing values, reading them back and
 * feeding hand-made bytes to the reader. Items builds expected or broken input with the same
 * Buffer type the writer fills, as a type code followed by the value's items. Containers give a
 * count and then their members; a wrapped native gives its class name and an identity, which a
 * registered reader resolves to a native on the receiving side. SetUp registers the test classes
 * and TearDown must remove them, because the registry is shared by the whole process and refuses a
 * name twice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gc/Space.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Value.h"
#include "osk/ValueSerializer.h"
#include "osk/Wrappable.h"
#include "osk/callable/Native.h"
#include "osk/context/ChildContext.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Bool.h"
#include "osk/value/Exception.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/LoopControl.h"
#include "osk/value/Null.h"
#include "osk/value/Object.h"
#include "osk/value/ObjectRef.h"
#include "osk/value/Ptr.h"
#include "osk/value/Range.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"
#include "support/ScriptWorld.h"
#include "types/Buffer.h"

namespace {

using osk::Value;
namespace value = osk::value;

std::string Hex(const std::string& bytes) {
	std::string text;
	// Room for a space, two digits and the terminator. The first byte gets no space, as the text
	// is still empty then, so bytes 2 and 8 become "02 08".
	char byte[4];
	// The unsigned type matters: a negative char would be widened with its sign and print more
	// than two digits.
	for (const unsigned char c : bytes) {
		std::snprintf(byte, sizeof(byte), text.empty() ? "%02x" : " %02x", c);
		text += byte;
	}
	return text;
}

// Builds the items a value is expected to be written as.
class Items {
public:
	// Type codes, counts and integers are all int items, so one method writes the three.
	// I(8).I(1).I(5).I(1) is an array (8) of one element, an Int (5) with the value 1.
	Items& I(int64_t v) {
		m_buf.WriteInt(v);
		return *this;
	}
	Items& B(bool v) {
		m_buf.WriteBool(v);
		return *this;
	}
	Items& F(float v) {
		m_buf.WriteFloat(v);
		return *this;
	}
	Items& S(const std::string& v) {
		m_buf.WriteString(v);
		return *this;
	}
	std::string Bytes() const { return m_buf.ToString(); }

private:
	types::Buffer m_buf;
};

// The buffer's own message for a read that fails.
std::string BufferError(const std::string& bytes, const std::function<void(types::Buffer&)>& read) {
	types::Buffer buf(bytes);
	try {
		read(buf);
	}
	catch (const std::runtime_error& e) {
		return e.what();
	}
	// Returned as text and not raised as a failure: the caller compares it with a real message,
	// and that comparison then fails visibly.
	return "(no error)";
}

// Stand-ins for the game's natives that are written by reference: the writer
// records the identity, the reader looks it up on the receiving side.
class TestUnit : public osk::Wrappable {
public:
	explicit TestUnit(int64_t id)
		: id(id) {}
	Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) override {
		return new value::Object(space, ctx, si, ep, {}, "TestUnit", this);
	}
	const int64_t id;
};

class TestTile : public osk::Wrappable {
public:
	TestTile(int64_t x, int64_t y)
		: x(x), y(y) {}
	Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) override {
		return new value::Object(space, ctx, si, ep, {}, "TestTile", this);
	}
	const int64_t x;
	const int64_t y;
};

class ValueSerializerTest : public ::testing::Test {
protected:
	ValueSerializerTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
		// Id 8 is left out and serves as the unknown unit in a later test.
		for (int64_t id : { 7, 1000000 }) {
			m_units.emplace(id, std::make_unique<TestUnit>(id));
		}
		// Rows come first: a tile is m_tiles[y][x], with y from 0 to 1 and x from 0 to 2.
		for (int64_t y = 0; y < 2; y++) {
			m_tiles.emplace_back();
			for (int64_t x = 0; x < 3; x++) {
				m_tiles.back().push_back(std::make_unique<TestTile>(x, y));
			}
		}
	}

	void SetUp() override {
		// Units refuse an unknown id themselves; tiles rely on the range check
		// of their container; bases return null for an unknown id.
		osk::ValueSerializer::Register(
			"TestUnit",
			[](types::Buffer* buf, osk::Wrappable* native) { buf->WriteInt(dynamic_cast<TestUnit&>(*native).id); },
			[this](
				gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				game::backend::Game* game, types::Buffer* buf) -> Value* {
				EXPECT_EQ(game, Game());
				const auto it = m_units.find(buf->ReadInt());
				if (it == m_units.end()) {
					throw std::runtime_error("no such unit");
				}
				return it->second->Wrap(space, ctx, si, ep);
			});
		osk::ValueSerializer::Register(
			"TestTile",
			[](types::Buffer* buf, osk::Wrappable* native) {
				const auto& tile = dynamic_cast<TestTile&>(*native);
				buf->WriteInt(tile.x);
				buf->WriteInt(tile.y);
			},
			[this](
				gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				game::backend::Game*, types::Buffer* buf) -> Value* {
				const int64_t x = buf->ReadInt();
				const int64_t y = buf->ReadInt();
				// at() is the range check. For x = 3, y = 0 the row exists and the inner at()
				// throws; a negative number becomes a huge index and is refused as well. The order
				// of the two reads must match that of the writes above.
				return m_tiles.at(y).at(x)->Wrap(space, ctx, si, ep);
			});
		osk::ValueSerializer::Register(
			"TestBase", [](types::Buffer* buf, osk::Wrappable*) { buf->WriteInt(1); },
			[](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, game::backend::Game*,
			   types::Buffer* buf) -> Value* {
				// The id is taken from the buffer even though the answer is null, so the error
				// comes from the null result and not from an unread item.
				buf->ReadInt();
				return nullptr;
			});
	}

	void TearDown() override {
		// Without this the SetUp of the next test would throw, since a taken name is refused.
		for (const char* name : { "TestUnit", "TestTile", "TestBase" }) {
			osk::ValueSerializer::Unregister(name);
		}
	}

	void Run(const std::function<void()>& f) { m_world.Run(f); }
	gc::Space* S() const { return m_world.GetSpace(); }
	// The readers only pass the game on; any distinct address shows that.
	game::backend::Game* Game() { return reinterpret_cast<game::backend::Game*>(&m_game_tag); }

	Value* I(int64_t v) { return new value::Int(S(), v); }
	Value* Str(const std::string& v) { return new value::String(S(), v); }
	value::Array* A(const std::vector<Value*>& elements) { return new value::Array(S(), elements); }
	value::Object* O(const value::Object::properties_t& properties) {
		return new value::Object(S(), m_global, osk::si_t(), m_ep, properties);
	}
	Value* Wrap(osk::Wrappable& native) { return native.Wrap(S(), m_global, osk::si_t(), m_ep); }

	std::string Write(const Value* v) {
		types::Buffer buf;
		Value::Serialize(&buf, v);
		return buf.ToString();
	}
	// Reads one value; the bytes must hold exactly that.
	Value* Read(const std::string& bytes) {
		types::Buffer buf(bytes);
		Value* result = Value::Unserialize(S(), m_global, osk::si_t(), m_ep, &buf, Game());
		// A reader that stops early or takes the items of its neighbour would damage whatever
		// follows in a longer buffer, so leftover bytes count as an error.
		EXPECT_EQ(buf.GetRemaining(), 0u) << Hex(bytes);
		return result;
	}
	// The whole text must match, and the error must be a std::runtime_error; another type is not
	// caught here and fails the test.
	void ExpectReadFails(const std::string& bytes, const std::string& message) {
		Run([&]() {
			try {
				types::Buffer buf(bytes);
				Value::Unserialize(S(), m_global, osk::si_t(), m_ep, &buf, Game());
				ADD_FAILURE() << "read, expected: " << message << "; bytes " << Hex(bytes);
			}
			catch (const std::runtime_error& e) {
				EXPECT_EQ(e.what(), message) << Hex(bytes);
			}
		});
	}
	// Takes a function and not a value, so that the value is made inside the Run below. The
	// nesting test calls this from within another Run, so Run has to work nested.
	void ExpectWriteFails(const std::function<Value*()>& make, const std::string& message) {
		Run([&]() {
			types::Buffer buf;
			try {
				Value::Serialize(&buf, make());
				ADD_FAILURE() << "written, expected: " << message;
			}
			catch (const std::runtime_error& e) {
				EXPECT_EQ(e.what(), message);
			}
		});
	}

	// Declared before the natives below and so destroyed after them: they can still detach from
	// their script objects in a space that exists.
	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	osk::ExecutionPointer m_ep;
	std::map<int64_t, std::unique_ptr<TestUnit>> m_units;
	std::vector<std::vector<std::unique_ptr<TestTile>>> m_tiles;
	// No game is behind this; its address alone is compared, so nothing may dereference what
	// Game() returns.
	int m_game_tag = 0;
};

TEST_F(ValueSerializerTest, ScalarsAreWrittenByteForByte) {
	Run([&]() {
		// An Int takes two items, the type code and the value. Both are 5 here, so the same 14
		// bytes appear twice. In the string item below, 03 00 00 00 is the length, low byte first,
		// and the closing 60 equals 61 xor 62 xor 63.
		EXPECT_EQ(
			Hex(Write(I(5))),
			"02 08 00 00 00 05 00 00 00 00 00 00 00 05 "
			"02 08 00 00 00 05 00 00 00 00 00 00 00 05");
		EXPECT_EQ(
			Hex(Write(Str("abc"))),
			"02 08 00 00 00 07 00 00 00 00 00 00 00 07 "
			"04 03 00 00 00 61 62 63 60");
		// A null pointer is written as code 0 with nothing after it, distinct from an Undefined
		// value (2) and a Null value (3).
		EXPECT_EQ(Hex(Write(nullptr)), "02 08 00 00 00 00 00 00 00 00 00 00 00 00");
		EXPECT_EQ(Write(new value::Undefined(S())), Items().I(2).Bytes());
		EXPECT_EQ(Write(new value::Null(S())), Items().I(3).Bytes());
		EXPECT_EQ(Write(new value::Bool(S(), false)), Items().I(4).B(false).Bytes());
		EXPECT_EQ(Write(new value::Float(S(), 1.5f)), Items().I(6).F(1.5f).Bytes());
		EXPECT_EQ(Write(I(-1)), Items().I(5).I(-1).Bytes());
	});
}

TEST_F(ValueSerializerTest, ContainersAreWrittenInOrderAndByKey) {
	Run([&]() {
		auto* nested = A({ A({ I(1) }), A({ new value::Bool(S(), true) }) });
		// Read as: array of two (8, 2), holding an array of one Int (8, 1, 5, 1) and an array of
		// one Bool (8, 1, 4, true).
		EXPECT_EQ(Hex(Write(nested)), Hex(Items().I(8).I(2).I(8).I(1).I(5).I(1).I(8).I(1).I(4).B(true).Bytes()));

		auto* object = O({});
		// Assigned as b, a but written as a, b. Key order makes the bytes independent of the order
		// of assignment, so equal objects give equal bytes. After code 9 come the class name, the
		// property count and then key and value in turn.
		object->Assign("b", Str("x"));
		object->Assign("a", A({}));
		EXPECT_EQ(
			Hex(Write(object)),
			Hex(Items().I(9).S("").I(2).S("a").I(8).I(0).S("b").I(7).S("x").Bytes()));
		EXPECT_EQ(Write(O({})), Items().I(9).S("").I(0).Bytes());
	});
}

TEST_F(ValueSerializerTest, EveryTypeReadsBackAsWritten) {
	Run([&]() {
		const float nan = std::numeric_limits<float>::quiet_NaN();
		const std::vector<Value*> values = {
			new value::Undefined(S()),
			new value::Null(S()),
			new value::Bool(S(), true),
			new value::Bool(S(), false),
			I(0),
			I(std::numeric_limits<int64_t>::min()),
			I(std::numeric_limits<int64_t>::max()),
			new value::Float(S(), -0.0f),
			new value::Float(S(), std::numeric_limits<float>::infinity()),
			new value::Float(S(), std::numeric_limits<float>::denorm_min()),
			Str(""),
			Str(std::string("a\0b\xff", 4)),
			A({}),
			A({ I(1), A({ Str("x"), A({}) }), O({ { "k", new value::Null(S()) } }) }),
			O({ { "", I(1) }, { "z", O({ { "y", A({ I(2) }) } }) } }),
		};
		for (const auto* original : values) {
			const std::string bytes = Write(original);
			Value* copy = Read(bytes);
			ASSERT_NE(copy, nullptr) << original->Dump();
			EXPECT_NE(copy, original);
			EXPECT_EQ(copy->Dump(), original->Dump());
			EXPECT_TRUE(*copy == *original) << original->Dump();
			// Writing the copy again catches what == lets pass: -0.0 equals 0.0, so a lost sign
			// would show only in the bytes.
			EXPECT_EQ(Write(copy), bytes) << original->Dump();
		}

		// NaN compares unequal to itself, so its bits are checked directly,
		// payload and sign included.
		const uint32_t bits = 0xffc01234;
		float odd_nan;
		// Copying the bytes moves the bit pattern without a numeric conversion, which would turn
		// the integer into an ordinary large float.
		std::memcpy(&odd_nan, &bits, sizeof(bits));
		for (float f : { nan, odd_nan }) {
			Value* copy = Read(Write(new value::Float(S(), f)));
			ASSERT_EQ(copy->type, Value::T_FLOAT);
			uint32_t before, after;
			std::memcpy(&before, &f, sizeof(f));
			std::memcpy(&after, &static_cast<value::Float*>(copy)->value, sizeof(float));
			EXPECT_EQ(after, before);
		}

		EXPECT_EQ(Read(Write(nullptr)), nullptr);
	});
}

TEST_F(ValueSerializerTest, PlainObjectsReadBackAsLiveScriptObjects) {
	Run([&]() {
		auto* copy = Read(Write(O({ { "a", I(1) } })));
		ASSERT_EQ(copy->type, Value::T_OBJECT);
		auto* object = static_cast<value::Object*>(copy);
		EXPECT_EQ(object->GetObjectClass(), "");
		EXPECT_EQ(object->GetWrapobj(), nullptr);
		EXPECT_FALSE(object->HasWrapsetter());
		ASSERT_NE(object->GetContext(), nullptr);
		// The bytes carry class name, count, keys and values but no context, so the reader has to
		// build one around the new object.
		EXPECT_EQ(object->GetContext()->GetThis()->Deref(), object);
	});
}

TEST_F(ValueSerializerTest, NativesTravelByIdentity) {
	Run([&]() {
		// These natives stand for the sending side. Unit 7 and tile (2, 1) also exist in the
		// fixture at other addresses, so the checks below can tell a lookup from a pointer carried
		// along.
		TestUnit sender_unit(7);
		TestTile sender_tile(2, 1);
		auto* record = O({ { "unit", Wrap(sender_unit) }, { "path", A({ Wrap(sender_tile) }) } });
		const std::string bytes = Write(record);
		EXPECT_EQ(
			Hex(bytes),
			Hex(Items()
					.I(9).S("").I(2)
					.S("path").I(8).I(1).I(9).S("TestTile").I(2).I(1)
					.S("unit").I(9).S("TestUnit").I(7)
					.Bytes()));

		// The receiver gets its own natives' script objects, not copies.
		auto* copy = static_cast<value::Object*>(Read(bytes));
		auto* unit = static_cast<value::Object*>(copy->GetProperties().at("unit"));
		EXPECT_EQ(unit->GetObjectClass(), "TestUnit");
		EXPECT_EQ(unit->GetWrapobj(), m_units.at(7).get());
		auto* path = static_cast<value::Array*>(copy->GetProperties().at("path"));
		// Tile x = 2, y = 1 was sent, and the row is indexed first. Swapped coordinates would ask
		// for row 2, which does not exist.
		EXPECT_EQ(static_cast<value::Object*>(path->elements.at(0))->GetWrapobj(), m_tiles[1][2].get());
	});
}

TEST_F(ValueSerializerTest, ObjectOfDestroyedNativeIsWrittenAsUndefined) {
	Run([&]() {
		auto native = std::make_unique<TestUnit>(7);
		Value* object = Wrap(*native);
		// The script object outlives its native here, so the writer meets an object without a
		// target and writes code 2 in place of a class and an id.
		native.reset();
		EXPECT_EQ(Write(A({ object })), Items().I(8).I(1).I(2).Bytes());
	});
}

TEST_F(ValueSerializerTest, ValuesThatCannotTravelAreRefused) {
	long long number = 1;
	// Several cases put the refused value inside an array or object, so the refusal has to come
	// from the descent and not just from the outermost type.
	const std::vector<std::pair<std::function<Value*()>, std::string>> cases = {
		{ [&]() -> Value* { return A({ I(1), new osk::callable::Native(S(), m_global, nullptr) }); },
		  "invalid/unsupported type for serialization: Callable" },
		{ [&]() -> Value* { return O({ { "r", new value::ValueRef(S(), I(1)) } }); },
		  "invalid/unsupported type for serialization: Valueref" },
		{ [&]() -> Value* {
			 auto* array = A({ I(1) });
			 return A({ array->GetRef(0) });
		 },
		  "invalid/unsupported type for serialization: Arrayref" },
		{ [&]() -> Value* { return O({ { "a", A({ new value::Range(S(), 1, 2) }) } }); },
		  "invalid/unsupported type for serialization: Range" },
		{ [&]() -> Value* { return new value::Ptr<long long>(S(), &number); },
		  "invalid/unsupported type for serialization: Ptr" },
		{ [&]() -> Value* { return new value::LoopControl(S(), value::LoopControl::LCT_BREAK); },
		  "invalid/unsupported type for serialization: LoopControl" },
		{ [&]() -> Value* {
			 osk::Exception error(osk::EC_TYPE, "bad type", m_global, osk::si_t(), m_ep);
			 return A({ new value::Exception(S(), m_global, osk::si_t(), m_ep, error, {}) });
		 },
		  "unsupported object class for serialization: Exception" },
		{ [&]() -> Value* {
			 // The name has 100 characters and the message repeats the first 64 followed by "...",
			 // which bounds the length of the error text.
			 return new value::Object(S(), m_global, osk::si_t(), m_ep, {}, std::string(100, 'N'));
		 },
		  "unsupported object class for serialization: " + std::string(64, 'N') + "..." },
		{ [&]() -> Value* { return new value::Object(S(), m_global, osk::si_t(), m_ep, {}, "TestUnit"); },
		  "object of class TestUnit has no native object to serialize" },
		{ [&]() -> Value* { return A({ I(1), nullptr }); }, "missing value inside a container for serialization" },
	};
	for (const auto& c : cases) {
		ExpectWriteFails(c.first, c.second);
	}
}

// Builds `levels` arrays, each holding the next; the innermost holds an Int.
std::string NestedArrays(size_t levels) {
	// Puts bytes together directly, because the writer itself refuses more than MAX_NESTING
	// levels. Two levels give the items 8 1 8 1 5 0.
	Items items;
	for (size_t i = 0; i < levels; i++) {
		items.I(8).I(1);
	}
	items.I(5).I(0);
	return items.Bytes();
}

TEST_F(ValueSerializerTest, NestingIsBoundedBothWays) {
	const size_t limit = osk::ValueSerializer::MAX_NESTING;
	Run([&]() {
		Value* deepest = I(0);
		for (size_t i = 0; i < limit; i++) {
			// Arrays and objects alternate so that both count towards the same depth. After the
			// loop exactly `limit` containers surround the Int: that much must pass both ways, and
			// the one array added below must fail.
			deepest = (i % 2) ? static_cast<Value*>(O({ { "k", deepest } })) : A({ deepest });
		}
		const std::string bytes = Write(deepest);
		EXPECT_EQ(Write(Read(bytes)), bytes);

		ExpectWriteFails([&]() { return A({ deepest }); }, "value is nested too deeply for serialization");

		// A value that contains itself is refused, not followed forever.
		auto* cyclic = A({});
		// The array holds an object that leads back to the array. The refusal has the same text as
		// for deep values, so it is the depth limit that ends the walk.
		cyclic->Append(O({ { "back", cyclic } }));
		ExpectWriteFails([&]() { return cyclic; }, "value is nested too deeply for serialization");
	});
	Run([&]() { EXPECT_NE(Read(NestedArrays(limit)), nullptr); });
	ExpectReadFails(NestedArrays(limit + 1), "value is nested too deeply for unserialization");
	// Far past the limit, the reader still has to stop at the bound instead of descending through
	// the remaining levels.
	ExpectReadFails(NestedArrays(10000), "value is nested too deeply for unserialization");
}

TEST_F(ValueSerializerTest, EveryTruncationIsRefused) {
	std::string bytes;
	Run([&]() {
		TestUnit unit(7);
		bytes = Write(A({ I(1), Str("abc"), O({ { "u", Wrap(unit) }, { "f", new value::Float(S(), 2.0f) } }) }));
	});
	// Goes from the empty buffer to one byte short of the whole, so the cuts fall inside kinds,
	// lengths, contents and between items. The full length is left out because it reads correctly.
	for (size_t length = 0; length < bytes.size(); length++) {
		Run([&]() {
			types::Buffer buf(bytes.substr(0, length));
			EXPECT_THROW(Value::Unserialize(S(), m_global, osk::si_t(), m_ep, &buf, Game()), std::runtime_error)
				<< "length " << length;
		});
	}
	// The code promises an Int, but no value item follows.
	ExpectReadFails(Items().I(5).Bytes(), "buffer ends prematurely (while reading header)");
	// An item of another kind than the code announces.
	ExpectReadFails(
		Items().I(7).I(1).Bytes(), BufferError(Items().I(1).Bytes(), [](types::Buffer& buf) { buf.ReadString(); }));
}

TEST_F(ValueSerializerTest, CountsAreHeldAgainstTheBytesSent) {
	// As size_t, -1 becomes the largest number, and 2^60 is just more 8-byte pointers than a
	// vector may hold, so both get the vector's own message. 2^59 stays under that bound and is
	// caught by the comparison with the bytes left.
	ExpectReadFails(Items().I(8).I(-1).Bytes(), "vector::reserve");
	ExpectReadFails(Items().I(8).I(int64_t(1) << 60).Bytes(), "vector::reserve");
	ExpectReadFails(
		Items().I(8).I(int64_t(1) << 59).Bytes(),
		"array count exceeds the data for unserialization: 576460752303423488");
	// Three elements announced, room for two.
	ExpectReadFails(
		Items().I(8).I(3).I(2).I(2).Bytes(), "array count exceeds the data for unserialization: 3");
	// The count is printed unsigned, which turns -1 into 2^64 - 1.
	ExpectReadFails(
		Items().I(9).S("").I(-1).Bytes(),
		"property count exceeds the data for unserialization: 18446744073709551615");
	// A property needs a key and a value. What follows the count is one key of 7 bytes and one
	// code of 14, 21 in all, while two properties with the shortest keys would need 2 * (6 + 14) =
	// 40.
	ExpectReadFails(
		Items().I(9).S("").I(2).S("a").I(2).Bytes(), "property count exceeds the data for unserialization: 2");
	// Counts that fit the bytes but not the values in them still fail cleanly.
	ExpectReadFails(
		Items().I(8).I(2).I(2).S("0123456789").Bytes(),
		BufferError(Items().S("0123456789").Bytes(), [](types::Buffer& buf) { buf.ReadInt(); }));
}

TEST_F(ValueSerializerTest, UnknownCodesAreRefused) {
	// Codes 10 to 17 name real types that cannot travel, and the message uses their names. 256 + 5
	// would look like an Int if the code were cut to one byte, so the check has to be made on the
	// full number.
	const std::vector<std::pair<int64_t, std::string>> codes = {
		{ 1, "Unknown" },        { 10, "Callable" }, { 11, "Arrayref" }, { 12, "Arrayrangeref" },
		{ 13, "Objectref" },     { 14, "Valueref" }, { 15, "Range" },    { 16, "LoopControl" },
		{ 17, "Ptr" },           { 18, "Unknown" },  { 255, "Unknown" }, { 256, "Unknown" },
		{ 256 + 5, "Unknown" },  { -1, "Unknown" },  { std::numeric_limits<int64_t>::min(), "Unknown" },
	};
	for (const auto& c : codes) {
		// The extra item after the code makes sure that the code is refused and not a buffer that
		// ends too soon. The second form repeats the check for an element of an array.
		ExpectReadFails(Items().I(c.first).I(0).Bytes(), "invalid/unsupported type for unserialization: " + c.second);
		ExpectReadFails(
			Items().I(8).I(1).I(c.first).Bytes(), "invalid/unsupported type for unserialization: " + c.second);
	}
	// "No value" is only a whole value: inside a container it would leave a hole.
	ExpectReadFails(Items().I(8).I(2).I(5).I(1).I(0).Bytes(), "missing value inside an array for unserialization");
	ExpectReadFails(Items().I(9).S("").I(1).S("k").I(0).Bytes(), "missing value inside an object for unserialization");
}

TEST_F(ValueSerializerTest, ReferencesMustNameAClassAndALiveTarget) {
	ExpectReadFails(Items().I(9).S("Spaceship").I(1).Bytes(), "unknown object class for unserialization: Spaceship");
	// 1000 characters are sent and 64 repeated; the name is refused before anything after it is
	// needed, as nothing follows.
	ExpectReadFails(
		Items().I(9).S(std::string(1000, 'x')).Bytes(),
		"unknown object class for unserialization: " + std::string(64, 'x') + "...");
	ExpectReadFails(Items().I(9).S("TestUnit").I(8).Bytes(), "no such unit");
	ExpectReadFails(
		Items().I(9).S("TestUnit").S("7").Bytes(),
		BufferError(Items().S("7").Bytes(), [](types::Buffer& buf) { buf.ReadInt(); }));
	Run([&]() {
		// Row 0 exists but its x ends at 2, so the inner lookup of the reader fails.
		types::Buffer buf(Items().I(9).S("TestTile").I(3).I(0).Bytes());
		try {
			Value::Unserialize(S(), m_global, osk::si_t(), m_ep, &buf, Game());
			ADD_FAILURE() << "a tile outside the map was read";
		}
		catch (const std::runtime_error& e) {
			// rfind with position 0 tests for a prefix. The rest of the message comes from the
			// standard library and differs between implementations, so it is not compared.
			EXPECT_EQ(std::string(e.what()).rfind("invalid TestTile reference for unserialization: ", 0), 0u)
				<< e.what();
		}
	});
	// The reader of TestBase returns null without throwing, and the serializer has to turn that
	// into an error and not store a missing value.
	ExpectReadFails(
		Items().I(9).S("TestBase").I(1).Bytes(), "TestBase reference for unserialization refers to nothing");
}

TEST_F(ValueSerializerTest, RepeatedKeyKeepsTheFirstValue) {
	Run([&]() {
		auto* object = static_cast<value::Object*>(
			Read(Items().I(9).S("").I(3).S("a").I(5).I(1).S("a").I(5).I(2).S("b").I(3).Bytes()));
		EXPECT_EQ(object->ToString(), "{ a: 1, b: null }");
	});
}

TEST_F(ValueSerializerTest, FailedReadLeavesNothingBehind) {
	// Clears what the fixture's setup left over, so that `before` counts just what survives a
	// collection.
	m_world.CollectAll();
	const size_t before = S()->GetObjectsCount();
	// Values, nested objects with their contexts and a native's script object
	// are made before the failure at the end.
	ExpectReadFails(
		Items().I(8).I(4).I(5).I(1).I(9).S("").I(1).S("k").I(7).S("v").I(9).S("TestUnit").I(7).I(17).Bytes(),
		"invalid/unsupported type for unserialization: Ptr");
	// The failed read leaves its objects to the collector, so the count is still higher here.
	// Falling back to exactly `before` shows that nothing holds on to them, the unit's script
	// object included.
	EXPECT_GT(S()->GetObjectsCount(), before);
	m_world.CollectAll();
	EXPECT_EQ(S()->GetObjectsCount(), before);
}

// Needs no fixture, as the registry is reached through static calls; the name must be removed
// again because it would outlast this test.
TEST(ValueSerializerRegistryTest, NamesAreRegisteredOnce) {
	const auto writer = [](types::Buffer*, osk::Wrappable*) {};
	const auto reader = [](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						   game::backend::Game*, types::Buffer*) -> Value* { return nullptr; };
	EXPECT_FALSE(osk::ValueSerializer::IsRegistered("Once"));
	osk::ValueSerializer::Register("Once", writer, reader);
	EXPECT_TRUE(osk::ValueSerializer::IsRegistered("Once"));
	EXPECT_THROW(osk::ValueSerializer::Register("Once", writer, reader), std::logic_error);
	osk::ValueSerializer::Unregister("Once");
	EXPECT_FALSE(osk::ValueSerializer::IsRegistered("Once"));
	// Removing a name that is not there is allowed and changes nothing.
	osk::ValueSerializer::Unregister("Once");
	EXPECT_THROW(osk::ValueSerializer::Register("", writer, reader), std::logic_error);
	EXPECT_THROW(osk::ValueSerializer::Register("Once", nullptr, reader), std::logic_error);
	EXPECT_THROW(osk::ValueSerializer::Register("Once", writer, nullptr), std::logic_error);
	// The refused registrations above must fail before anything is stored, or the name would now
	// be present with an empty function.
	EXPECT_FALSE(osk::ValueSerializer::IsRegistered("Once"));
}

// The fuzz seeds are values this writer produced; each must read back and
// be written again to the very same bytes.
// A seed named "refused_..." keeps an input that the reader must refuse (one
// that once made a reader fault); every other seed is a real value.
TEST_F(ValueSerializerTest, FuzzSeedsAreRealValues) {
	// The source directory comes in as a macro from the build. A missing directory makes the
	// iterator throw, which fails the test.
	const std::filesystem::path dir = std::filesystem::path(TORVIN_SOURCE_DIR) / "fuzz" / "corpus" / "Value";
	size_t seeds = 0;
	for (const auto& entry : std::filesystem::directory_iterator(dir)) {
		std::ifstream file(entry.path(), std::ios::binary);
		// The extra parentheses keep this from being parsed as a function declaration. Binary mode
		// above matters because a newline conversion would change the bytes.
		const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		if (entry.path().filename().string().rfind("refused_", 0) == 0) {
			Run([&]() { EXPECT_THROW(Read(bytes), std::runtime_error) << entry.path(); });
		} else {
			Run([&]() { EXPECT_EQ(Write(Read(bytes)), bytes) << entry.path(); });
			seeds++;
		}
	}
	// Without this an empty directory, or one with refused inputs alone, would pass without a
	// single round trip.
	EXPECT_GT(seeds, 0u);
}

}  // namespace
