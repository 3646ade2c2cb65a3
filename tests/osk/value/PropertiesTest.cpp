#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/Val.h"
#include "osk/Wrappable.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Keys.h"
#include "osk/value/Null.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/ScriptWorld.h"

namespace {

using osk::Val;
using osk::Value;
namespace value = osk::value;

// A native object whose script object takes every write through a setter
// the test gives.
class Native : public osk::Wrappable {
public:
	explicit Native(value::Object::wrapsetter_t setter)
		: m_setter(std::move(setter)) {}

	Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) override {
		return new value::Object(
			space, ctx, si, ep,
			{ { "a", new value::Int(space, 1) }, { "b", new value::Int(space, 2) }, { "c", new value::Int(space, 3) } },
			"Native", this, m_setter);
	}

private:
	value::Object::wrapsetter_t m_setter;
};

class PropertiesTest : public ::testing::Test {
protected:
	PropertiesTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}
	~PropertiesTest() override { value::Keys::Release(m_keys); }

	void Run(const std::function<void()>& f) { m_world.Run(f); }
	gc::Space* S() const { return m_world.GetSpace(); }

	// An object as a literal of these keys makes it, before its values.
	value::Object* Literal(const std::vector<std::string>& sorted) {
		if (!m_keys) {
			m_keys = value::Keys::Make(sorted);
		}
		return new value::Object(S(), m_global, m_si, m_keys);
	}
	// A script's write.
	void Set(value::Object* object, const std::string& key, const Val& v) {
		object->Set(key, v, S(), m_global, m_si, m_ep);
	}
	static std::string Walk(const value::Object* object) {
		std::string text;
		for (const auto& [key, property] : object->GetProperties()) {
			text += key + "=" + property->ToString() + " ";
		}
		return text;
	}

	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	osk::si_t m_si;
	osk::ExecutionPointer m_ep;
	value::Keys* m_keys = nullptr;
};

TEST_F(PropertiesTest, ValuesHeldInPlaceGetObjectsThatStayWithTheObject) {
	value::Object* object = nullptr;
	Value* n = nullptr;
	Run([&]() {
		object = Literal({ "b", "f", "n", "z" });
		object->PutLiteral(m_keys, 2, "n", Val::Int(5));
		object->PutLiteral(m_keys, 1, "f", Val::Float(1.5f));
		object->PutLiteral(m_keys, 0, "b", Val::Bool(true));
		// "z" has no value: no property.
		m_world.Keep(object);
		EXPECT_EQ(object->Size(), 3u);
		EXPECT_EQ(object->GetProperties().count("z"), 0u);
		EXPECT_EQ(object->Find("z"), nullptr);
		EXPECT_EQ(Walk(object), "b=true f=1.5 n=5 ");
		n = object->Find("n");
		ASSERT_EQ(n->type, Value::T_INT);
		EXPECT_EQ(object->Find("n"), n);
		EXPECT_EQ(object->GetProperties().at("n"), n);
		EXPECT_EQ(object->Property("n").GetObject(), n);
	});
	// The table holds the object now: a collection leaves it.
	m_world.CollectAll();
	Run([&]() {
		EXPECT_EQ(static_cast<value::Int*>(n)->value, 5);
		EXPECT_EQ(object->Find("n"), n);
		EXPECT_THROW(object->GetProperties().at("z"), std::out_of_range);
		// Iterators of two reads of the table compare as one walk's.
		const auto it = object->GetProperties().find("f");
		ASSERT_NE(it, object->GetProperties().end());
		EXPECT_EQ(it->first, "f");
		EXPECT_EQ(object->GetProperties().find("z"), object->GetProperties().end());
		const value::Object::properties_t copy = object->GetProperties();
		EXPECT_EQ(copy.size(), 3u);
		EXPECT_EQ(copy.at("n"), n);
	});
}

TEST_F(PropertiesTest, ObjectsOfOneLiteralShareKeysButNotValues) {
	Run([&]() {
		auto* first = Literal({ "hp", "id" });
		auto* second = Literal({ "hp", "id" });
		for (auto* object : { first, second }) {
			object->PutLiteral(m_keys, 0, "hp", Val::Int(10));
			object->PutLiteral(m_keys, 1, "id", Val::Int(object == first ? 1 : 2));
		}
		Set(first, "hp", Val::Int(3));
		Set(second, "hp", Val::Undefined());
		Set(second, "name", Val(new value::String(S(), "x")));
		Set(first, "id", Val::Undefined());
		Set(first, "id", Val::Int(7));
		EXPECT_EQ(Walk(first), "hp=3 id=7 ");
		EXPECT_EQ(Walk(second), "id=2 name=x ");
		// The other literal's list stays as it was.
		auto* third = Literal({ "hp", "id" });
		third->PutLiteral(m_keys, 1, "id", Val::Int(3));
		EXPECT_EQ(Walk(third), "id=3 ");
		EXPECT_EQ(third->ToString(), "{ id: 3 }");
	});
}

TEST_F(PropertiesTest, TheChargeFollowsTheTable) {
	Run([&]() {
		auto* object = new value::Object(S(), m_global, m_si, m_ep, {});
		EXPECT_EQ(object->GetChargedBytes(), 0u);
		std::vector<size_t> charges;
		for (int i = 0; i < 40; i++) {
			Set(object, "key" + std::to_string(i), Val::Int(i));
			charges.push_back(object->GetChargedBytes());
		}
		for (size_t i = 1; i < charges.size(); i++) {
			EXPECT_GT(charges[i], charges[i - 1]) << i;
		}
		// Forty values and their keys at the least.
		EXPECT_GE(charges.back(), 40 * (8 + 1 + sizeof(std::string)));
		for (int i = 0; i < 40; i++) {
			Set(object, "key" + std::to_string(i), Val::Undefined());
		}
		EXPECT_EQ(object->GetChargedBytes(), 0u);
	});
}

// Keys written, overwritten and removed in a scrambled order, through the
// sizes at which a table takes keys at its end and is made again without its
// holes, and copies that share a table: every walk gives what a map of the
// same writes holds, in byte order.
TEST_F(PropertiesTest, ALargeTableWalksInByteOrderHoweverItsKeysCameAndWent) {
	std::map<std::string, int64_t> model;
	value::Object* object = nullptr;
	value::Object* copy = nullptr;
	std::map<std::string, int64_t> copy_model;
	const auto expect = [](const value::Object* o, const std::map<std::string, int64_t>& m, int step) {
		std::string walked;
		o->ForEach([&walked](const std::string& key, const Val& v) { walked += key + "=" + v.ToString() + " "; });
		std::string expected;
		for (const auto& [key, v] : m) {
			expected += key + "=" + std::to_string(v) + " ";
		}
		ASSERT_EQ(walked, expected) << step;
		ASSERT_EQ(o->Size(), m.size()) << step;
		ASSERT_EQ(Walk(o), expected) << step;
		for (const auto& [key, v] : m) {
			ASSERT_EQ(o->Property(key).AsInt(), v) << step << " " << key;
		}
	};
	uint32_t seed = 7;
	const auto draw = [&seed](uint32_t below) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) % below;
	};
	Run([&]() {
		object = new value::Object(S(), m_global, m_si, m_ep, {});
		m_world.Keep(object);
		for (int step = 0; step < 20000; step++) {
			// The table grows to about eight hundred keys, shrinks to a few
			// and grows again.
			const bool shrinking = step >= 8000 && step < 14000;
			const std::string key = "k" + std::to_string(draw(step < 14000 ? 1500 : 900));
			const uint32_t what = draw(100);
			if (what < (shrinking ? 3u : 55u)) {
				Set(object, key, Val::Int(step));
				model[key] = step;
			}
			else if (what < 97) {
				Set(object, key, Val::Undefined());
				model.erase(key);
			}
			else if (what < 98) {
				// A copy shares the table until either of them changes it.
				copy = static_cast<value::Object*>(object->Clone());
				m_world.Keep(copy);
				copy_model = model;
				Set(copy, key + "c", Val::Int(-1));
				copy_model[key + "c"] = -1;
				if (!model.empty()) {
					Set(copy, model.begin()->first, Val::Undefined());
					copy_model.erase(copy_model.begin());
				}
				expect(copy, copy_model, step);
			}
			else {
				expect(object, model, step);
				// A key found walks on from its place in byte order.
				const auto it = object->GetProperties().find(key);
				const auto in_model = model.find(key);
				ASSERT_EQ(it == object->GetProperties().end(), in_model == model.end()) << step;
				if (in_model != model.end() && std::next(in_model) != model.end()) {
					auto next = it;
					++next;
					ASSERT_EQ(next->first, std::next(in_model)->first) << step;
				}
			}
		}
		expect(object, model, -1);
		for (const auto& [key, v] : std::map<std::string, int64_t>(model)) {
			Set(object, key, Val::Undefined());
		}
		EXPECT_EQ(object->Size(), 0u);
		EXPECT_EQ(object->GetChargedBytes(), 0u);
		EXPECT_EQ(object->ToString(), "{  }");
	});
}

// A program's member names each keep where they found their key last: read
// and written through them, objects that share a literal's table, copies,
// tables that grow past the hash index and past the indices a site notes,
// and tables that lose keys, give what a lookup by text gives.
TEST_F(PropertiesTest, AMemberNameFindsWhatItsTextFindsHoweverTheTablesChanged) {
	constexpr int NAMES = 12;
	std::vector<std::string> names;
	std::vector<std::unique_ptr<value::KeySite>> sites;
	for (int i = 0; i < NAMES; i++) {
		names.push_back("k" + std::to_string(i * 37));
		sites.push_back(std::make_unique<value::KeySite>());
		sites.back()->SetKey(names.back());
	}
	uint32_t seed = 11;
	const auto draw = [&seed](uint32_t below) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) % below;
	};
	Run([&]() {
		std::vector<value::Object*> objects;
		std::vector<std::map<std::string, int64_t>> models;
		for (int i = 0; i < 3; i++) {
			objects.push_back(Literal({ names[0], names[1], names[3] }));
			models.emplace_back();
			m_world.Keep(objects.back());
		}
		for (int step = 0; step < 30000; step++) {
			const size_t which = draw(static_cast<uint32_t>(objects.size()));
			value::Object* object = objects[which];
			auto& model = models[which];
			// Mostly the names the sites hold; now and then one of many
			// others, so tables pass 255 keys and shrink again.
			const bool named = draw(4) != 0;
			const int name = static_cast<int>(draw(NAMES));
			const std::string key = named ? names[name] : "o" + std::to_string(draw(step < 20000 ? 700 : 40));
			const uint32_t what = draw(100);
			const bool removing = step >= 12000 && step < 20000 ? what < 70 : what < 25;
			const Val v = removing ? Val::Undefined() : Val::Int(step);
			if (named && draw(2)) {
				object->Set(key, *sites[name], v, S(), m_global, m_si, m_ep);
			}
			else {
				Set(object, key, v);
			}
			if (removing) {
				model.erase(key);
			}
			else {
				model[key] = step;
			}
			if (what >= 98 && objects.size() < 6) {
				// A copy shares the table until either of them changes it.
				objects.push_back(static_cast<value::Object*>(object->Clone()));
				m_world.Keep(objects.back());
				models.push_back(model);
			}
			// The object written, and now and then those that shared its table.
			for (size_t o = step % 16 ? which : 0; o < (step % 16 ? which + 1 : objects.size()); o++) {
				for (int i = 0; i < NAMES; i++) {
					const auto found = models[o].find(names[i]);
					const Val by_site = objects[o]->Property(names[i], *sites[i]);
					const Val by_text = objects[o]->Property(names[i]);
					ASSERT_EQ(by_site.IsNothing(), found == models[o].end()) << step << " " << names[i];
					ASSERT_EQ(by_text.IsNothing(), by_site.IsNothing()) << step << " " << names[i];
					if (found != models[o].end()) {
						ASSERT_EQ(by_site.AsInt(), found->second) << step << " " << names[i];
					}
				}
			}
		}
	});
}

TEST_F(PropertiesTest, AWalkSurvivesASetterThatChangesTheObject) {
	value::Object* object = nullptr;
	Native native([&](osk::Wrappable*, const std::string& key, Value* v, gc::Space* space, osk::context::Context*,
					  const osk::si_t&, osk::ExecutionPointer&) {
		// A write of "a" drops "b" and adds keys before and after every
		// other, so the table is made anew.
		object->Assign(key, v);
		if (key == "a") {
			object->Assign("b", nullptr);
			object->Assign("0", new value::Int(space, 0));
			object->Assign("aa", new value::Int(space, 11));
			for (int i = 0; i < 40; i++) {
				object->Assign("z" + std::to_string(i), new value::Int(space, i));
			}
		}
	});
	Run([&]() {
		object = static_cast<value::Object*>(native.Wrap(S(), m_global, m_si, m_ep));
		std::vector<std::string> walked;
		const std::string* first_key = nullptr;
		for (const auto& [key, property] : object->GetProperties()) {
			if (!first_key) {
				first_key = &key;
			}
			walked.push_back(key + "=" + property->ToString());
			Set(object, key, Val::Int(static_cast<value::Int*>(property)->value * 10));
			// The walk keeps the key texts it gives for as long as it goes.
			EXPECT_EQ(*first_key, "a");
		}
		// The walk goes over the keys it began with, with their values as
		// they are when it comes to them: "b" went before.
		EXPECT_EQ(walked, (std::vector<std::string>{ "a=1", "c=3" }));
		EXPECT_EQ(object->Size(), 44u);
		EXPECT_EQ(object->Find("a")->ToString(), "10");
		EXPECT_EQ(object->Find("c")->ToString(), "30");
		EXPECT_EQ(object->Find("z39")->ToString(), "39");
		EXPECT_EQ(object->Find("b"), nullptr);
		// An iterator kept across a change reads the value as it is now.
		auto it = object->GetProperties().find("c");
		object->Assign("c", nullptr);
		object->Assign("ca", new value::Int(S(), 5));
		EXPECT_EQ(it->first, "c");
		EXPECT_EQ(it->second->type, Value::T_UNDEFINED);
		++it;
		// Keys added since are not on its list.
		EXPECT_EQ(it->first, "z0");
	});
}

TEST_F(PropertiesTest, ASetterMayEndItsNativeObject) {
	// The setter's own state, which ending the native frees with the setter
	// the object held.
	auto native = std::make_unique<Native>(nullptr);
	auto state = std::make_shared<std::string>("kept");
	std::string seen;
	value::Object* object = nullptr;
	Native* raw = nullptr;
	const value::Object::wrapsetter_t setter = [state, &native, &seen](osk::Wrappable*, const std::string& key, Value*,
												   gc::Space*, osk::context::Context*, const osk::si_t&,
												   osk::ExecutionPointer&) {
		native.reset();
		seen = key + " " + *state;
	};
	Run([&]() {
		native = std::make_unique<Native>(setter);
		raw = native.get();
		object = static_cast<value::Object*>(raw->Wrap(S(), m_global, m_si, m_ep));
		m_world.Keep(object);
		state.reset();
		Set(object, "a", Val::Int(2));
		EXPECT_EQ(seen, "a kept");
		EXPECT_EQ(object->type, Value::T_UNDEFINED);
		EXPECT_EQ(object->GetWrapobj(), nullptr);
		EXPECT_FALSE(object->HasWrapsetter());
	});
}

TEST_F(PropertiesTest, AValueReadOutsideEveryAccumulationIsAValueOfTheSpace) {
	value::Object* object = nullptr;
	Run([&]() {
		object = Literal({ "n" });
		object->PutLiteral(m_keys, 0, "n", Val::Int(5));
		m_world.Keep(object);
	});
	// As native code looks at a script's result once it ran.
	Value* n = object->Find("n");
	ASSERT_NE(n, nullptr);
	EXPECT_EQ(n->GetSpace(), S());
	// The table holds that object from then on, and scripts read it too.
	EXPECT_EQ(object->Property("n").GetObject(), n);
	EXPECT_EQ(object->Get("n"), n);
	// Handed on, as a native hands it to a handler or copies it into
	// another object, it lives as long as something holds it.
	value::Object* other = nullptr;
	Run([&]() {
		other = new value::Object(S(), m_global, m_si, m_ep, {});
		other->Assign("n", n);
		m_world.Keep(other);
	});
	m_world.Forget(object);
	m_world.CollectAll();
	EXPECT_EQ(other->Find("n")->ToString(), "5");
	// A value written and read again and again leaves nothing behind but
	// what the table holds.
	const size_t objects = S()->GetObjectsCount();
	for (int i = 0; i < 1000; i++) {
		Run([&]() { Set(other, "n", Val::Int(i)); });
		EXPECT_EQ(other->Find("n")->ToString(), std::to_string(i));
	}
	m_world.CollectAll();
	EXPECT_LE(S()->GetObjectsCount(), objects);
}

// A script's number, boolean or null is a new value at each write, however
// it is carried, so two equal writes reach the setter twice; only the very
// object the property holds, where it has an identity of its own, changes
// nothing when written again.
TEST_F(PropertiesTest, EveryScalarAScriptWritesReachesTheSetterTheSameObjectNot) {
	typedef std::function<Val(value::Object*)> make_t;
	const auto same = [](Val v) { return [v](value::Object*) { return v; }; };
	// What the property holds now, as a script reads it back.
	const make_t held = [](value::Object* object) { return object->Property("a"); };
	Value* shared = nullptr;
	Value* text = nullptr;
	const struct {
		const char* what;
		make_t first;
		make_t second;
		size_t calls;
	} cases[] = {
		{ "an integer in place", same(Val::Int(2)), same(Val::Int(2)), 2 },
		{ "the number the native's own object holds", same(Val::Int(1)), same(Val::Int(1)), 2 },
		{ "a float", same(Val::Float(0.5f)), same(Val::Float(0.5f)), 2 },
		{ "a boolean", same(Val::Bool(true)), same(Val::Bool(true)), 2 },
		{ "null", same(Val::Null()), same(Val::Null()), 2 },
		{ "an object shared by equal results", [&](value::Object*) { return Val(shared); },
			[&](value::Object*) { return Val(shared); }, 2 },
		{ "a number read back", same(Val::Int(4)), held, 2 },
		// What a builtin without a quick way returns (#random_int, #random_float)
		// is an object of its own, written twice as it is.
		{ "an integer object", [this](value::Object*) { return Val(new value::Int(S(), 3)); }, held, 2 },
		{ "a float object", [this](value::Object*) { return Val(new value::Float(S(), 0.25f)); }, held, 2 },
		{ "a boolean object", [this](value::Object*) { return Val(new value::Bool(S(), true)); }, held, 2 },
		{ "a null object", [this](value::Object*) { return Val(new value::Null(S())); }, held, 2 },
		{ "a boolean read back", same(Val::Bool(false)), held, 2 },
		{ "the same text object", [&](value::Object*) { return Val(text); }, held, 1 },
		{ "a new equal text", [&](value::Object*) { return Val(text); },
			[this](value::Object*) { return Val(new value::String(S(), "x")); }, 2 },
		{ "the native's own number object", held, held, 2 },
	};
	for (const auto& c : cases) {
		size_t calls = 0;
		Native native([&](osk::Wrappable*, const std::string&, Value*, gc::Space*, osk::context::Context*,
						  const osk::si_t&, osk::ExecutionPointer&) { calls++; });
		Run([&]() {
			auto* object = static_cast<value::Object*>(native.Wrap(S(), m_global, m_si, m_ep));
			shared = new value::Int(S(), 7);
			shared->is_interned = true;
			text = new value::String(S(), "x");
			Set(object, "a", c.first(object));
			// Native code reading the table between the writes changes nothing.
			ASSERT_NE(object->Find("a"), nullptr);
			Set(object, "a", c.second(object));
		});
		EXPECT_EQ(calls, c.calls) << c.what;
	}
}

}  // namespace
