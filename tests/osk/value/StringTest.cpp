#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gc/Space.h"
#include "osk/OSK.h"
#include "osk/Value.h"
#include "osk/value/String.h"
#include "support/ScriptWorld.h"
#include "types/Buffer.h"

namespace {

using osk::value::String;

std::string Digits(size_t size) {
	std::string text;
	for (size_t i = 0; i < size; i++) {
		text += static_cast<char>('0' + i % 10);
	}
	return text;
}

class StringTest : public ::testing::Test {
protected:
	void Run(const std::function<void()>& f) { m_world.Run(f); }
	gc::Space* S() const { return m_world.GetSpace(); }

	String* Join(const String* a, std::string_view b) { return String::Join(S(), *a, b); }
	// A text of digits built one byte at a time, as a script's loop does.
	String* Built(size_t size) {
		String* text = new String(S(), "");
		for (size_t i = 0; i < size; i++) {
			text = Join(text, std::string(1, static_cast<char>('0' + i % 10)));
		}
		return text;
	}
	String* Front(std::string_view a, const String* b) { return String::Join(S(), String(S(), a), *b); }
	// The same, a byte at a time in front, as a script's loop puts them.
	String* BuiltInFront(size_t size) {
		String* text = new String(S(), "");
		for (size_t i = 0; i < size; i++) {
			text = Front(std::string(1, static_cast<char>('0' + i % 10)), text);
		}
		return text;
	}
	// Whether the two share their bytes.
	static bool Shares(const String* a, const String* b) { return a->View().data() == b->View().data(); }
	// Whether whole ends with the very bytes of part.
	static bool EndsWith(const String* whole, const String* part) {
		return whole->View().data() + whole->Size() == part->View().data() + part->Size();
	}

	test::ScriptWorld m_world;
};

TEST_F(StringTest, OnlyAnAppendToTheBuffersEndWritesInPlace) {
	Run([&]() {
		String* base = Built(300);
		String* x = Join(base, "x");
		// base ended the buffer's filled part: x fills on behind it.
		EXPECT_TRUE(Shares(base, x));
		// Now x ends it, so appending to base again must copy.
		String* y = Join(base, "y");
		EXPECT_FALSE(Shares(base, y));
		String* xz = Join(x, "z");
		EXPECT_TRUE(Shares(x, xz));
		// A copy shares the buffer and is as much its end as the original.
		String* copy = xz->Copy();
		EXPECT_TRUE(Shares(copy, xz));
		String* from_copy = Join(copy, "c");
		EXPECT_TRUE(Shares(copy, from_copy));
		String* from_original = Join(xz, "o");
		EXPECT_FALSE(Shares(xz, from_original));
		// Made at 65 bytes, the buffer has room for 130: appending the text
		// to itself in place reads the bytes it writes behind.
		String* small = Built(65);
		String* twice = Join(small, small->View());
		EXPECT_TRUE(Shares(small, twice));

		const std::string digits = Digits(300);
		EXPECT_EQ(base->View(), digits);
		EXPECT_EQ(x->View(), digits + "x");
		EXPECT_EQ(y->View(), digits + "y");
		EXPECT_EQ(xz->View(), digits + "xz");
		EXPECT_EQ(copy->View(), digits + "xz");
		EXPECT_EQ(from_copy->View(), digits + "xzc");
		EXPECT_EQ(from_original->View(), digits + "xzo");
		EXPECT_EQ(twice->View(), Digits(65) + Digits(65));
		EXPECT_TRUE(*copy == *xz);
		EXPECT_TRUE(*x < *y);
	});
}

TEST_F(StringTest, OnlyAPieceInFrontOfTheBuffersFrontWritesInPlace) {
	Run([&]() {
		String* base = BuiltInFront(300);
		String* x = Front("x", base);
		// base began the buffer's filled part: x fills on in front of it.
		EXPECT_TRUE(EndsWith(x, base));
		// Now x begins it, so another piece in front of base must copy.
		String* y = Front("y", base);
		EXPECT_FALSE(EndsWith(y, base));
		String* zx = Front("z", x);
		EXPECT_TRUE(EndsWith(zx, x));
		// A piece longer than the room in front copies.
		String* twice = Front(zx->View(), zx);
		EXPECT_FALSE(EndsWith(twice, zx));
		// A text built in front has no room behind: an append copies once,
		// to a buffer with room behind.
		String* appended = Join(x, "a");
		EXPECT_FALSE(Shares(appended, x));
		String* more = Join(appended, "b");
		EXPECT_TRUE(Shares(more, appended));

		std::string digits;
		for (size_t i = 300; i-- > 0;) {
			digits += static_cast<char>('0' + i % 10);
		}
		EXPECT_EQ(base->View(), digits);
		EXPECT_EQ(x->View(), "x" + digits);
		EXPECT_EQ(y->View(), "y" + digits);
		EXPECT_EQ(zx->View(), "zx" + digits);
		EXPECT_EQ(twice->View(), "zx" + digits + "zx" + digits);
		EXPECT_EQ(more->View(), "x" + digits + "ab");
		EXPECT_TRUE(*y > *x);
	});
}

TEST_F(StringTest, ShortAndOneOffResultsHoldNoSpareRoom) {
	Run([&]() {
		// A short result is plain: its text is its own, not a copy.
		String* shortest = Join(new String(S(), "ab"), "cd");
		EXPECT_EQ(&shortest->Text()[0], shortest->View().data());
		EXPECT_EQ(shortest->Text(), "abcd");

		// A long text joined once takes a buffer of exactly its size...
		const std::string long_text = Digits(1000);
		String* plain = new String(S(), long_text);
		const size_t before = S()->GetBytes();
		String* once = Join(plain, "!");
		const size_t charged = S()->GetBytes() - before - gc::Space::OBJECT_BYTES;
		EXPECT_GE(charged, 1001u);
		EXPECT_LT(charged, 1001u + 64);
		// ...so the next append copies, to a buffer with room to grow.
		String* grown = Join(once, "?");
		EXPECT_FALSE(Shares(once, grown));
		EXPECT_GE(S()->GetBytes() - before, 3 * 1002u);
		String* in_place = Join(grown, "+");
		EXPECT_TRUE(Shares(grown, in_place));
		EXPECT_EQ(in_place->View(), long_text + "!?+");

		// Results below the size for views are plain even from a view.
		EXPECT_LT(String::VIEW_MIN_SIZE, 300u);
		String* head = new String(S(), in_place->View().substr(0, 10));
		EXPECT_EQ(&head->Text()[0], head->View().data());
	});
}

// So for a text built by appending and for one built by putting pieces in
// front.
TEST_F(StringTest, TheBufferIsChargedOnceToTheNewestEnd) {
	for (const bool in_front : { false, true }) {
		SCOPED_TRACE(in_front);
		const size_t empty = S()->GetBytes();
		String* last = nullptr;
		size_t charged = 0;
		Run([&]() {
			String* text = in_front ? BuiltInFront(5000) : Built(5000);
			// Joins in place make an object each and nothing else.
			const size_t before = S()->GetBytes();
			for (int i = 0; i < 10; i++) {
				text = in_front ? Front("ab", text) : Join(text, "ab");
			}
			EXPECT_EQ(S()->GetBytes() - before, 10 * gc::Space::OBJECT_BYTES);
			last = text;
			charged = last->GetChargedBytes();
			m_world.Keep(last);
		});
		// The buffer holds at most twice the text.
		EXPECT_GE(charged, 5020u);
		EXPECT_LE(charged, 2 * 5020u + 64);
		m_world.CollectAll();
		// The other views are gone, and what stays is charged with the buffer.
		EXPECT_EQ(S()->GetBytes() - empty, gc::Space::OBJECT_BYTES + charged);
		std::string digits = Digits(5000);
		if (in_front) {
			std::reverse(digits.begin(), digits.end());
		}
		std::string pieces;
		for (int i = 0; i < 10; i++) {
			pieces += "ab";
		}
		EXPECT_EQ(last->View(), in_front ? pieces + digits : digits + pieces);
		m_world.Forget(last);
		m_world.CollectAll();
		EXPECT_EQ(S()->GetBytes(), empty);
	}
}

TEST_F(StringTest, TheTextOfAViewIsOneCopyThatStaysAsItWas) {
	Run([&]() {
		String* view = Join(Built(200), "v");
		const size_t before = S()->GetBytes();
		const std::string& text = view->Text();
		EXPECT_NE(text.data(), view->View().data());
		EXPECT_EQ(text, Digits(200) + "v");
		EXPECT_EQ(&view->Text(), &text);
		// Made inside an accumulation, the copy is charged.
		EXPECT_GE(S()->GetBytes() - before, 201u);
		String* longer = Join(view, "w");
		EXPECT_TRUE(Shares(view, longer));
		EXPECT_EQ(text, Digits(200) + "v");

		// Threads that read a fresh view at once get one and the same copy.
		const std::string* seen[2] = {};
		std::thread first([&]() { seen[0] = &longer->Text(); });
		std::thread second([&]() { seen[1] = &longer->Text(); });
		first.join();
		second.join();
		EXPECT_EQ(seen[0], seen[1]);
		EXPECT_EQ(*seen[0], Digits(200) + "vw");
	});
}

TEST_F(StringTest, ViewsCloneSerializeAndCompareAsTheirText) {
	Run([&]() {
		String* view = Join(Built(100), "end");
		const std::string expected = Digits(100) + "end";
		auto* clone = static_cast<String*>(view->Clone());
		EXPECT_TRUE(Shares(view, clone));
		EXPECT_EQ(clone->View(), expected);
		EXPECT_EQ(view->ToString(), expected);
		EXPECT_EQ(view->Dump(), "string{" + expected + "}");

		types::Buffer from_view;
		osk::Value::Serialize(&from_view, view);
		types::Buffer from_plain;
		osk::Value::Serialize(&from_plain, new String(S(), expected));
		EXPECT_EQ(from_view.ToString(), from_plain.ToString());

		auto* plain = new String(S(), expected);
		auto* other = new String(S(), expected + "!");
		EXPECT_TRUE(*view == *plain);
		EXPECT_TRUE(*view < *other);
		EXPECT_TRUE(*other > *view);
		EXPECT_TRUE(*view <= *plain);
	});
}

TEST_F(StringTest, AppendsFromAnotherSpaceCopy) {
	osk::OSK other;
	Run([&]() {
		String* view = Built(200);
		other.GetGCSpace()->Accumulate(nullptr, [&]() {
			String* there = String::Join(other.GetGCSpace(), *view, "x");
			EXPECT_FALSE(Shares(view, there));
			EXPECT_EQ(there->View(), Digits(200) + "x");
		});
		// The buffer's end is still view's.
		EXPECT_TRUE(Shares(view, Join(view, "y")));
	});
}

}  // namespace
