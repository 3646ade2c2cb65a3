// The event record: its script view and its network form, with hostile
// forms from a peer.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/backend/event/Event.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "support/ScriptWorld.h"
#include "types/Buffer.h"

namespace {

using game::backend::event::Event;

// Make builds an event with a local origin and Read parses one with a server origin, so a test can
// hold both sides of the network form against each other. Both pass a null game, and both use the
// context made by the constructor.
class EventTest : public ::testing::Test {
protected:
	EventTest() {
		world.Run([&]() {
			context = new osk::context::GlobalContext(world.GetOSK(), "");
			// The context is used in later Run calls, after the one that creates it has ended, so
			// the world has to hold it; the raw pointer member alone does not keep it from being
			// collected.
			world.Keep(context);
		});
	}

	// Events here belong to no game, so they carry their ids.
	Event* Make(const Event::data_t& data, const std::string& id = "3_9", size_t caller = 3) {
		osk::ExecutionPointer ep;
		return new Event(
			nullptr, Event::EO_LOCAL, caller, world.GetSpace(), context, osk::si_t(), ep, "found_base", data, id);
	}

	// Parses bytes as a form received from a server. The bytes left over go to left when it is
	// given, so a test can tell that the reader stopped exactly at the end; if Unserialize throws,
	// left stays untouched.
	Event* Read(const std::string& bytes, uint32_t* left = nullptr) {
		types::Buffer buf(bytes);
		osk::ExecutionPointer ep;
		Event* event =
			Event::Unserialize(nullptr, Event::EO_SERVER, world.GetSpace(), context, osk::si_t(), ep, &buf);
		if (left) {
			*left = buf.GetRemaining();
		}
		return event;
	}

	test::ScriptWorld world;
	osk::context::GlobalContext* context = nullptr;
};

TEST_F(EventTest, EmptyEventPacksToFiveItems) {
	world.Run([&]() {
		Event* event = Make({});
		// The expected form is written by hand in wire order: id, name, caller, data count,
		// resolved flag. A count of 0 means no pairs follow it, and a false flag means no value
		// follows.
		types::Buffer expected;
		expected.WriteString("3_9");
		expected.WriteString("found_base");
		expected.WriteInt(3);
		expected.WriteInt(0);
		expected.WriteBool(false);
		const std::string form = event->Serialize().ToString();
		EXPECT_EQ(form, expected.ToString());

		// Starts at 1 so that the 0 checked below can come only from Read.
		uint32_t left = 1;
		const Event* read = Read(form, &left);
		EXPECT_EQ(left, 0u);
		EXPECT_EQ(read->GetEventId(), "3_9");
		EXPECT_EQ(read->GetEventName(), "found_base");
		EXPECT_EQ(read->GetCaller(), 3u);
		// The origin is not among the five items. It comes from the argument Read passes, which is
		// why a local event is read back as a server one.
		EXPECT_EQ(read->GetOrigin(), Event::EO_SERVER);
		EXPECT_TRUE(read->GetData().empty());
		EXPECT_EQ(read->GetResolved(), nullptr);
	});
}

TEST_F(EventTest, DataTravelsInKeyOrderWithTheResolvedValue) {
	world.Run([&]() {
		gc::Space* space = world.GetSpace();
		osk::ExecutionPointer ep;
		// The keys are given out of order on purpose: zeta, alpha, list must come out as alpha,
		// list, zeta.
		Event* event = Make({
			{ "zeta", new osk::value::Int(space, 5) },
			{ "alpha", new osk::value::String(space, "Base") },
			{ "list", new osk::value::Array(space, { new osk::value::Bool(space, true) }) },
		});
		// A resolved value of Undefined differs from no resolved value: the flag is true and a
		// type tag follows, with nothing after the tag.
		event->SetResolved(new osk::value::Undefined(space));

		types::Buffer expected;
		expected.WriteString("3_9");
		expected.WriteString("found_base");
		expected.WriteInt(3);
		expected.WriteInt(3);
		for (const char* key : { "alpha", "list", "zeta" }) {
			expected.WriteString(key);
			osk::Value::Serialize(&expected, event->GetData().at(key));
		}
		expected.WriteBool(true);
		expected.WriteInt(osk::Value::T_UNDEFINED);
		const std::string form = event->Serialize().ToString();
		EXPECT_EQ(form, expected.ToString());

		const Event* read = Read(form);
		ASSERT_EQ(read->GetData().size(), 3u);
		EXPECT_EQ(read->GetData().at("zeta")->ToString(), "5");
		ASSERT_NE(read->GetResolved(), nullptr);
		EXPECT_EQ(read->GetResolved()->type, osk::Value::T_UNDEFINED);
		// Packing the event that was read gives the same bytes, which also covers the array, not
		// checked on its own above.
		EXPECT_EQ(read->Serialize().ToString(), form);

		// A value that cannot travel stops the packing.
		Event* bad = Make({ { "f", new osk::callable::Native(space, context, nullptr) } });
		EXPECT_THROW(bad->Serialize(), std::runtime_error);
	});
}

TEST_F(EventTest, ScriptViewSharesOneDataObject) {
	world.Run([&]() {
		gc::Space* space = world.GetSpace();
		auto* amount = new osk::value::Int(space, 12);
		// Caller 4 differs from the default 3 of Make, so the 4 expected below must come from this
		// argument.
		const Event* event = Make({ { "amount", amount } }, "0_1", 4);
		const auto& args = event->GetArgs();
		EXPECT_EQ(args.at("caller")->ToString(), "4");
		const auto* data = static_cast<const osk::value::Object*>(args.at("data"));
		EXPECT_TRUE(data->GetObjectClass().empty());
		// Pointers are compared, so the script view has to hold the very Int that was passed in,
		// not an equal copy.
		EXPECT_EQ(data->GetProperties().at("amount"), amount);
	});
}

TEST_F(EventTest, RepeatedKeysKeepTheFirstValue) {
	types::Buffer form;
	form.WriteString("1_1");
	form.WriteString("x");
	form.WriteInt(1);
	form.WriteInt(2);
	// Both entries use the key "k", with 10 first and 20 second. The reader must consume the
	// second one as well, or it would take its bytes for the resolved flag.
	for (const int64_t value : { 10, 20 }) {
		form.WriteString("k");
		form.WriteInt(osk::Value::T_INT);
		form.WriteInt(value);
	}
	form.WriteBool(false);
	world.Run([&]() {
		const Event* read = Read(form.ToString());
		ASSERT_EQ(read->GetData().size(), 1u);
		EXPECT_EQ(read->GetData().at("k")->ToString(), "10");
	});
}

TEST_F(EventTest, HostileFormsAreRefused) {
	// Builds a form up to the data count and appends rest unchanged, so a case can claim a count
	// that its entries do not match.
	const auto form = [](const std::string& id, int64_t caller, int64_t count, const std::string& rest) {
		types::Buffer buf;
		buf.WriteString(id);
		buf.WriteString("x");
		buf.WriteInt(caller);
		buf.WriteInt(count);
		return buf.ToString() + rest;
	};
	types::Buffer no;
	no.WriteBool(false);
	types::Buffer callable;
	callable.WriteString("f");
	callable.WriteInt(osk::Value::T_CALLABLE);
	types::Buffer nothing;
	nothing.WriteString("n");
	nothing.WriteInt(0);
	// The huge count is 2 to the 40th with nothing but the flag behind it. It is shifted as
	// int64_t because shifting a 32-bit int that far is undefined.
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
		{ "negative caller", form("1_1", -1, 0, no.ToString()) },
		{ "negative count", form("1_1", 0, -1, no.ToString()) },
		{ "huge count", form("1_1", 0, int64_t{ 1 } << 40, no.ToString()) },
		{ "callable", form("1_1", 0, 1, callable.ToString() + no.ToString()) },
		{ "missing value", form("1_1", 0, 1, nothing.ToString() + no.ToString()) },
		{ "no resolved flag", form("1_1", 0, 0, "") },
		{ "empty id without a game", form("", 0, 0, no.ToString()) },
	};
	for (const auto& c : cases) {
		// The expectation sits inside Run, so the exception is caught before it can leave the
		// world's call.
		world.Run([&]() { EXPECT_THROW(Read(c.bytes), std::runtime_error) << c.what; });
	}
}

TEST_F(EventTest, EventKeepsItsViewAndResolvedValueAlive) {
	Event* event = nullptr;
	world.Run([&]() {
		gc::Space* space = world.GetSpace();
		event = Make({ { "n", new osk::value::Int(space, 1) } });
		event->SetResolved(new osk::value::String(space, "kept"));
		world.Keep(event);
	});
	// Only the event was handed to Keep. The Int, the String and the data object must survive this
	// collection by being reachable through it.
	world.CollectAll();
	EXPECT_EQ(event->GetResolved()->ToString(), "kept");
	EXPECT_EQ(event->GetData().at("n")->ToString(), "1");
	EXPECT_EQ(static_cast<osk::value::Object*>(event->GetArgs().at("data"))->GetProperties().at("n")->ToString(), "1");
}

}  // namespace
