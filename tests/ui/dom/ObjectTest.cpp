// The element base: its property layers, its script object and its classes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "support/ScriptWorld.h"
#include "ui/dom/ClassLink.h"
#include "ui/dom/Object.h"

namespace {

using osk::Value;
using ui::dom::ClassLink;
namespace value = osk::value;

// A style class reduced to what elements see of one: own-level values and
// values per state, pushed and withdrawn by the rules elements rely on.
class TestClass final : public ClassLink {
public:
	// Values that hold in every state; they are pushed with CM_NONE and are the last fallback when
	// a state ends.
	properties_t own;
	std::map<ui::class_modifier_t, properties_t> levels;
	// The states each subscribed element is in, as this class knows them. The methods that change
	// or release an element look it up with at(), so they throw for one that was never added.
	std::map<ui::dom::Object*, ui::class_modifiers_t> subscribers;

	const properties_t& GetProperties() const override { return own; }

	// Values of the given states come before the own-level ones, and the level is returned with
	// the value. A name held nowhere gives an empty value_t. The lookup uses find because a const
	// method can't let operator[] create a missing level.
	value_t GetProperty(const std::string& name, const ui::class_modifiers_t& modifiers) const override {
		for (const auto m : modifiers) {
			const auto level = levels.find(m);
			if (level != levels.end() && level->second.count(name)) {
				return { level->second.at(name), m };
			}
		}
		const auto it = own.find(name);
		return it == own.end() ? value_t{} : value_t{ it->second, ui::CM_NONE };
	}

	void AddObject(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		ui::dom::Object* object, const ui::class_modifiers_t& modifiers) override {
		// The record is made before the pushes. Own values go out first and state values after
		// them, so for a name held at both levels the state's value arrives last: with HOVER on,
		// "a" is followed by "a-hover".
		subscribers.emplace(object, modifiers);
		for (const auto& it : own) {
			object->SetPropertyFromClass(space, ctx, si, ep, it.first, it.second, ui::CM_NONE);
		}
		for (const auto m : modifiers) {
			for (const auto& it : Level(m)) {
				object->SetPropertyFromClass(space, ctx, si, ep, it.first, it.second, m);
			}
		}
	}

	void RemoveObject(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		ui::dom::Object* object) override {
		// Used as an ordered set: a name held at several levels is unset once, and the names go
		// out alphabetically, which the logs expected by the tests depend on.
		std::map<std::string, bool> names;
		for (const auto& it : own) {
			names[it.first] = true;
		}
		// Only levels of states the element is in were pushed to it, so only their names are
		// withdrawn. The record is still needed here and is therefore erased at the end.
		for (const auto m : subscribers.at(object)) {
			for (const auto& it : Level(m)) {
				names[it.first] = true;
			}
		}
		for (const auto& it : names) {
			object->UnsetPropertyFromClass(space, ctx, si, ep, it.first);
		}
		subscribers.erase(object);
	}

	void AddObjectModifier(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		ui::dom::Object* object, ui::class_modifier_t modifier) override {
		auto& record = subscribers.at(object);
		// A state that is already recorded pushes nothing again.
		if (!record.insert(modifier).second) {
			return;
		}
		for (const auto& it : Level(modifier)) {
			bool higher = false;
			// Walks from the highest state down to just above the new one. If HOVER is added while
			// ACTIVE also holds "label", HOVER's value is held back and "a-active" stays in force.
			for (auto m = record.rbegin(); m != record.rend() && *m > modifier; ++m) {
				higher = higher || Level(*m).count(it.first);
			}
			if (!higher) {
				object->SetPropertyFromClass(space, ctx, si, ep, it.first, it.second, modifier);
			}
		}
	}

	void RemoveObjectModifier(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		ui::dom::Object* object, ui::class_modifier_t modifier) override {
		auto& record = subscribers.at(object);
		// The state leaves the record first, so the search below can't find its own value as the
		// replacement. A state that was not recorded changes nothing.
		if (!record.erase(modifier)) {
			return;
		}
		for (const auto& it : Level(modifier)) {
			Value* replacement = nullptr;
			// The highest remaining state that holds the name supplies the replacement, then the
			// own level. With HOVER and ACTIVE on, ending ACTIVE gives "a-hover", and ending HOVER
			// after that gives "a". If neither has the name, the property is unset.
			for (auto m = record.rbegin(); m != record.rend() && !replacement; ++m) {
				const auto found = Level(*m).find(it.first);
				replacement = found == Level(*m).end() ? nullptr : found->second;
			}
			if (!replacement && own.count(it.first)) {
				replacement = own.at(it.first);
			}
			if (replacement) {
				// The value is pushed under the state that just ended, whichever level it came
				// from.
				object->SetPropertyFromClass(space, ctx, si, ep, it.first, replacement, modifier);
			}
			else {
				object->UnsetPropertyFromClass(space, ctx, si, ep, it.first);
			}
		}
	}

private:
	// A state without values gets an empty level here, so callers can loop without a check.
	// Inserting into a std::map leaves references to other levels valid, which matters because
	// callers ask for further levels while they loop over one.
	const properties_t& Level(ui::class_modifier_t m) {
		return levels[m];
	}
};

// The style classes by name that the elements of a test can take.
typedef std::map<std::string, std::unique_ptr<TestClass>> classes_t;

// An element class with a property of each kind; every setter and unsetter
// call is logged as "name=value" or "-name".
class Element : public ui::dom::Object {
public:
	// The base gets neither an interface nor a parent, so the tests see the property rules alone.
	// "size" and "label" have defaults, "ratio" and "any" have none, and "fixed" is read-only and
	// bypasses the logging.
	Element(
		gc::Space* space, osk::context::Context* ctx, osk::ExecutionPointer& ep, const classes_t& classes,
		const properties_t& properties, bool* deleted)
		: ui::dom::Object(space, ctx, {}, ep, nullptr, nullptr, properties, "test")
		, m_classes(classes)
		, m_deleted(deleted) {
		const osk::si_t si;
		Logged(space, ctx, ep, "size", Value::T_INT, new value::Int(space, 10));
		Logged(space, ctx, ep, "ratio", Value::T_FLOAT, nullptr);
		Logged(space, ctx, ep, "label", Value::T_STRING, new value::String(space, "none"));
		Logged(space, ctx, ep, "any", PT_ANY, nullptr);
		Property(space, ctx, si, ep, "fixed", Value::T_STRING, new value::String(space, "x"), PF_READONLY);
	}
	~Element() override {
		// The flag lets a test see the moment of deletion. It is optional, and when given it must
		// outlive the element.
		if (m_deleted) {
			*m_deleted = true;
		}
	}

	// Sets the flag without running any teardown, so a test can check what the flag alone blocks.
	void SetDestroyed() { m_is_destroyed = true; }

	std::vector<std::string> log;

protected:
	// Null for an unknown name is what the base turns into the "Class ... does not exist" error.
	// The map is held by reference, so classes a test adds later are found too.
	ClassLink* FindClass(const std::string& name) const override {
		const auto it = m_classes.find(name);
		return it == m_classes.end() ? nullptr : it->second.get();
	}

private:
	// The callbacks run long after this call returns, so they capture the name by value. A change
	// that the base suppresses leaves no log entry, which is how the tests tell a setter that ran
	// from a value that was only recorded.
	void Logged(
		gc::Space* space, osk::context::Context* ctx, osk::ExecutionPointer& ep, const std::string& name,
		Value::type_t type, Value* default_value) {
		Property(
			space, ctx, {}, ep, name, type, default_value, 0,
			[this, name](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, Value* v) {
				log.push_back(name + "=" + v->ToString());
			},
			[this, name](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
				log.push_back("-" + name);
			});
	}

	const classes_t& m_classes;
	bool* const m_deleted;
};

class ObjectTest : public ::testing::Test {
protected:
	ObjectTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
			m_interpreter = new osk::runner::Interpreter(S());
			m_world.Keep(m_interpreter);
		});
	}

	gc::Space* S() const { return m_world.GetSpace(); }
	// Values made here stay reachable to the end of the test.
	Value* Int(int64_t v) {
		return Kept([&]() { return new value::Int(S(), v); });
	}
	Value* Float(float v) {
		return Kept([&]() { return new value::Float(S(), v); });
	}
	Value* Str(const std::string& v) {
		return Kept([&]() { return new value::String(S(), v); });
	}
	// The value is made and kept within the same run, so it is reachable before the run ends. Make
	// calls these helpers from inside its own run, so runs have to nest.
	Value* Kept(const std::function<Value*()>& make) {
		Value* v = nullptr;
		m_world.Run([&]() {
			v = make();
			m_world.Keep(v);
		});
		return v;
	}

	// Constructs (and, unless told otherwise, initialises) an element, kept
	// reachable; the properties are made inside the accumulation.
	Element* Make(
		const std::function<ui::dom::Object::properties_t()>& properties = nullptr, bool init = true,
		bool* deleted = nullptr) {
		Element* element = nullptr;
		m_world.Run([&]() {
			element = new Element(S(), m_global, m_ep, m_classes, properties ? properties() : ui::dom::Object::properties_t{}, deleted);
			m_world.Keep(element);
			// Without this step the properties are registered and readable, but no setter has run
			// and the element stays uninitialised.
			if (init) {
				element->InitProperties(S(), m_global, {}, m_ep);
			}
		});
		return element;
	}

	TestClass& Class(const std::string& name) {
		// Asking for a name creates its class, so a misspelt name makes a new empty one. The class
		// lives behind a pointer, so references and ClassLink pointers to it stay valid as the map
		// grows.
		auto& c = m_classes[name];
		if (!c) {
			c = std::make_unique<TestClass>();
		}
		return *c;
	}

	value::Object* Wrapped(Element* element) {
		value::Object* object = nullptr;
		m_world.Run([&]() { object = static_cast<value::Object*>(element->Wrap(S(), m_global, {}, m_ep)); });
		return object;
	}

	// Runs a script in which "el" is the element's script object; gives the
	// result's text, or "error (class): reason".
	std::string Script(Element* element, const std::string& source) {
		// Creates the script object if there is none yet; GetWrapObject below only hands out the
		// existing one.
		Wrapped(element);
		std::string outcome;
		try {
			m_world.Run([&]() {
				auto* parser = new osk::parser::JS(S(), "t.js", source, 1);
				m_world.Keep(parser);
				m_programs.emplace_back(parser->Parse());
				// Each script gets a fresh context, so variables from an earlier script are gone
				// and only the element carries state from one call to the next.
				auto* context = new osk::context::GlobalContext(m_world.GetOSK(), "t.js", source);
				m_world.Keep(context);
				osk::ExecutionPointer ep;
				context->CreateVariable("el", element->GetWrapObject(), {}, ep);
				const auto* result = m_interpreter->Execute(context, ep, m_programs.back().get());
				// "none" stands for a script without a result. The default of "label" is the same
				// text, so after "return el.label" it is the value itself.
				outcome = result ? result->ToString() : "none";
			});
		}
		catch (const osk::Exception& e) {
			outcome = "error (" + e.error_class + "): " + e.reason;
		}
		return outcome;
	}

	// The element's current value as text, "-" for none.
	static std::string Current(Element* element, const std::string& name) {
		const auto* v = element->GetCurrentValue(name);
		return v ? v->ToString() : "-";
	}
	std::string Member(Element* element, const std::string& name) {
		// Reads the member stored in the script object, where Current asks the element. Tests
		// compare the two because a change has to reach both.
		const auto& members = Wrapped(element)->GetProperties();
		const auto it = members.find(name);
		return it == members.end() ? "-" : it->second->ToString();
	}

	// Runs f with a call context, turning its script error into text.
	std::string Call(const std::function<void(osk::ExecutionPointer&)>& f) {
		try {
			m_world.Run([&]() { f(m_ep); });
		}
		catch (const osk::Exception& e) {
			return "error (" + e.error_class + "): " + e.reason;
		}
		return "ok";
	}

	// Members are destroyed in reverse order, so the parsed programs are still there while the
	// world and the script objects it keeps go away.
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	test::ScriptWorld m_world;
	classes_t m_classes;
	osk::context::GlobalContext* m_global = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	osk::ExecutionPointer m_ep;
};

TEST_F(ObjectTest, ConstructionAndScriptObject) {
	auto* a = Make();
	auto* b = Make();
	EXPECT_EQ(a->GetObjectClass(), "$test");
	// Ids are handed out in sequence, so two elements made back to back differ by one.
	EXPECT_EQ(b->GetNumericId(), a->GetNumericId() + 1);
	EXPECT_FALSE(a->IsVisible());
	EXPECT_TRUE(a->IsInitialised());
	EXPECT_EQ(a->GetSpace(), S());

	auto* object = Wrapped(a);
	// Wrapping twice gives the same script object, so scripts that hold the element at different
	// times share its members.
	EXPECT_EQ(Wrapped(a), object);
	EXPECT_EQ(object->GetObjectClass(), "$test");
	EXPECT_EQ(object->GetWrapobj(), a);
	std::vector<std::string> names;
	for (const auto& it : object->GetProperties()) {
		names.push_back(it.first);
	}
	// Registered values (defaults included), the methods and the five natives;
	// "id", "class" and "ratio" have no value yet.
	EXPECT_EQ(
		names, (std::vector<std::string>{ "addclass", "fixed", "hide", "label", "listen", "off", "on", "remove",
										  "removeclass", "show", "size", "timer", "trigger", "unlisten" }));
	EXPECT_EQ(Member(a, "size"), "10");
	EXPECT_EQ(object->GetProperties().at("on")->type, Value::T_CALLABLE);
	EXPECT_EQ(object->GetProperties().at("addclass")->type, Value::T_CALLABLE);
	EXPECT_EQ(Script(a, "return el.size;"), "10");
	EXPECT_EQ(Script(a, "return el.label;"), "none");
	EXPECT_EQ(Script(a, "return el.fixed;"), "x");
}

// The properties are applied as any, id, label, size, whatever order they were listed in. "id" is
// missing from the log because it belongs to the base and has no logging setter.
TEST_F(ObjectTest, InitialPropertiesRunTheirSettersOnceInNameOrder) {
	auto* element = Make(
		[&]() {
			return ui::dom::Object::properties_t{
				{ "size", Int(3) }, { "any", Str("a") }, { "label", Str("l") }, { "id", Str("main") } };
		},
		false);
	// Registered, not applied: no setter, and no default setter ever.
	EXPECT_TRUE(element->log.empty());
	EXPECT_EQ(Current(element, "size"), "3");
	EXPECT_EQ(element->GetOwnValue("size")->ToString(), "3");
	EXPECT_EQ(element->GetDefaultValue("size")->ToString(), "10");
	// The id is already registered as a value, but GetId returns what the setter stored, and that
	// has not run yet.
	EXPECT_EQ(element->GetId(), "");
	EXPECT_EQ(element->GetOwnValue("fixed"), nullptr);

	EXPECT_EQ(Call([&](osk::ExecutionPointer& ep) { element->InitProperties(S(), m_global, {}, ep); }), "ok");
	EXPECT_EQ(element->log, (std::vector<std::string>{ "any=a", "label=l", "size=3" }));
	EXPECT_EQ(element->GetId(), "main");

	// After initialisation, a default is still only read.
	auto* plain = Make();
	EXPECT_TRUE(plain->log.empty());
	EXPECT_EQ(Current(plain, "label"), "none");
}

TEST_F(ObjectTest, InitialPropertyErrors) {
	// A name no class registers: nothing runs, the element stays uninitialised.
	auto* unknown = Make([&]() { return ui::dom::Object::properties_t{ { "any", Int(1) }, { "width", Int(1) } }; }, false);
	EXPECT_EQ(
		Call([&](osk::ExecutionPointer& ep) { unknown->InitProperties(S(), m_global, {}, ep); }),
		"error (): Property 'width' does not exist");
	// "any" sorts before "width" and would have been logged if names were checked one at a time,
	// so all of them are checked before the first setter runs.
	EXPECT_TRUE(unknown->log.empty());
	EXPECT_FALSE(unknown->IsInitialised());

	// A wrongly typed value ends the loop; the ones before it took effect.
	auto* typed = Make(
		[&]() {
			return ui::dom::Object::properties_t{ { "any", Int(1) }, { "ratio", Int(2) }, { "size", Int(3) } };
		},
		false);
	EXPECT_EQ(
		Call([&](osk::ExecutionPointer& ep) { typed->InitProperties(S(), m_global, {}, ep); }),
		"error (): Property 'ratio' is expected to be Float, got Int: 2");
	// "ratio" stops the loop, so "size" is never applied. Unlike with an unknown name, the element
	// counts as initialised by then.
	EXPECT_EQ(typed->log, (std::vector<std::string>{ "any=1" }));
	EXPECT_TRUE(typed->IsInitialised());
}

TEST_F(ObjectTest, ScriptAssignmentsAreTyped) {
	struct Case {
		const char* script;
		const char* outcome;
	};
	// Numbers are not converted: 5.0 is refused for an Int and 1 for a Float. "addclass" is
	// registered as a read-only property, while "on" is a native member outside the property list,
	// so assigning to it reports a missing property.
	const Case cases[] = {
		{ "el.size = 5; return el.size;", "5" },
		{ "el.size = 5.0;", "error (): Property 'size' is expected to be Int, got Float: 5.0" },
		{ "el.ratio = 1;", "error (): Property 'ratio' is expected to be Float, got Int: 1" },
		{ "el.ratio = 0.5; return el.ratio;", "0.5" },
		{ "el.label = 7;", "error (): Property 'label' is expected to be String, got Int: 7" },
		{ "el.id = [1];", "error (): Property 'id' is expected to be String, got Array: [ 1 ]" },
		{ "el.any = 'text'; return el.any;", "text" },
		{ "el.any = [1, 2]; return el.any;", "[ 1, 2 ]" },
		{ "el.fixed = 'y';", "error (): Property 'fixed' is read-only" },
		{ "el.addclass = 1;", "error (): Property 'addclass' is read-only" },
		{ "el.on = 1;", "error (): Property 'on' does not exist" },
		{ "el.width = 1;", "error (): Property 'width' does not exist" },
	};
	for (const auto& c : cases) {
		auto* element = Make();
		EXPECT_EQ(Script(element, c.script), c.outcome) << c.script;
	}
}

TEST_F(ObjectTest, RefusedValueChangesNothing) {
	auto* element = Make([&]() { return ui::dom::Object::properties_t{ { "size", Int(3) } }; });
	// Drops the "size=3" entry from initialisation, so the log shows only what the refused
	// assignment does.
	element->log.clear();
	EXPECT_EQ(Script(element, "el.size = 'big';"), "error (): Property 'size' is expected to be Int, got String: big");
	EXPECT_EQ(Current(element, "size"), "3");
	EXPECT_EQ(element->GetOwnValue("size")->ToString(), "3");
	EXPECT_EQ(Member(element, "size"), "3");
	EXPECT_TRUE(element->log.empty());
}

TEST_F(ObjectTest, EqualValuesChangeNothing) {
	auto* element = Make();
	EXPECT_EQ(Script(element, "el.label = 'a'; el.label = 'a'; let t = 'a'; el.label = t; return el.label;"), "a");
	// The default's value again: now an own value, but the current value is
	// equal, so its setter does not run.
	EXPECT_EQ(Script(element, "el.size = 10; return el.size;"), "10");
	EXPECT_EQ(element->GetOwnValue("size")->ToString(), "10");
	EXPECT_EQ(Script(element, "el.size = 2; el.size = 2; return el.size;"), "2");
	// An Int and a Float of the same number are different values.
	EXPECT_EQ(Script(element, "el.any = 1; el.any = 1.0; el.any = 1.0; return el.any;"), "1.0");
	// Nine assignments leave four entries: three equal labels log once, size 10 matches the
	// default and logs nothing, the two 2s log once, and "any" logs for 1 and for the first 1.0.
	EXPECT_EQ(
		element->log, (std::vector<std::string>{ "label=a", "size=2", "any=1", "any=1.0" }));
	EXPECT_EQ(element->GetOwnValue("size")->ToString(), "2");
}

TEST_F(ObjectTest, UnsetByScript) {
	auto* element = Make([&]() { return ui::dom::Object::properties_t{ { "id", Str("a") } }; });
	EXPECT_EQ(element->GetId(), "a");
	EXPECT_EQ(Script(element, "el.id = undefined; return el.id;"), "undefined");
	EXPECT_EQ(element->GetId(), "");
	EXPECT_EQ(Member(element, "id"), "-");
	EXPECT_EQ(Current(element, "id"), "-");

	// The default is not restored, and the unsetter runs once.
	EXPECT_EQ(Script(element, "el.size = 4; el.size = undefined; el.size = undefined; return el.size;"), "undefined");
	// The second undefined finds no value to remove, so it logs nothing.
	EXPECT_EQ(element->log, (std::vector<std::string>{ "size=4", "-size" }));
	EXPECT_EQ(Current(element, "size"), "-");
	EXPECT_EQ(Member(element, "size"), "-");
	EXPECT_EQ(element->GetOwnValue("size"), nullptr);
	EXPECT_EQ(element->GetDefaultValue("size")->ToString(), "10");
}

TEST_F(ObjectTest, DestroyedElementIgnoresAssignmentsAndStates) {
	auto& c = Class("c");
	c.levels[ui::CM_HOVER] = { { "label", Str("hover") } };
	auto* element = Make([&]() { return ui::dom::Object::properties_t{ { "class", Str("c") } }; });
	element->SetDestroyed();
	// The assignment is dropped without an error, and so is the state change below: HOVER is not
	// recorded, and the class's "hover" label never arrives.
	Script(element, "el.size = 5;");
	EXPECT_EQ(Current(element, "size"), "10");
	EXPECT_EQ(Call([&](osk::ExecutionPointer& ep) { element->AddModifier(S(), m_global, {}, ep, ui::CM_HOVER); }), "ok");
	EXPECT_TRUE(element->GetModifiers().empty());
	EXPECT_EQ(Current(element, "label"), "none");
	EXPECT_TRUE(element->log.empty());
}

// Values in force, by what gives them: own values beat classes, classes beat
// defaults, a higher state beats a lower one, and the later class beats the
// earlier at the same level.
TEST_F(ObjectTest, Precedence) {
	auto& a = Class("a");
	a.own = { { "label", Str("a") }, { "size", Int(1) }, { "any", Str("a") } };
	a.levels[ui::CM_HOVER] = { { "label", Str("a-hover") } };
	a.levels[ui::CM_ACTIVE] = { { "label", Str("a-active") } };
	auto& b = Class("b");
	b.own = { { "size", Int(2) }, { "ratio", Float(0.5f) } };

	// Both classes give "size" and the later one wins with 2. "any" is 9 because the element's own
	// value beats the class's "a".
	auto* element = Make([&]() { return ui::dom::Object::properties_t{ { "class", Str("a b") }, { "any", Int(9) } }; });
	EXPECT_EQ(element->GetClasses(), (std::vector<ClassLink*>{ &a, &b }));
	EXPECT_EQ(Current(element, "label"), "a");
	EXPECT_EQ(Current(element, "size"), "2");
	EXPECT_EQ(Current(element, "ratio"), "0.5");
	EXPECT_EQ(Current(element, "any"), "9");
	EXPECT_EQ(Member(element, "label"), "a");

	struct Step {
		bool add;
		ui::class_modifier_t modifier;
		const char* label;
	};
	// The two states are added in both orders, and ACTIVE wins each time. SELECTED has no values
	// in either class, so the label stays "a".
	const Step steps[] = {
		{ true, ui::CM_HOVER, "a-hover" },    { true, ui::CM_ACTIVE, "a-active" },
		{ false, ui::CM_ACTIVE, "a-hover" },  { false, ui::CM_HOVER, "a" },
		{ true, ui::CM_ACTIVE, "a-active" },  { true, ui::CM_HOVER, "a-active" },
		{ false, ui::CM_HOVER, "a-active" },  { false, ui::CM_ACTIVE, "a" },
		{ true, ui::CM_SELECTED, "a" },
	};
	// The steps build on each other on one element, and SELECTED from the last one stays on for
	// the rest of the test.
	for (const auto& s : steps) {
		Call([&](osk::ExecutionPointer& ep) {
			if (s.add) {
				element->AddModifier(S(), m_global, {}, ep, s.modifier);
			}
			else {
				element->RemoveModifier(S(), m_global, {}, ep, s.modifier);
			}
		});
		EXPECT_EQ(Current(element, "label"), s.label) << (s.add ? "+" : "-") << int(s.modifier);
	}

	// An own value beats every class; unsetting it brings the first class
	// that holds the name back, not the default.
	Script(element, "el.label = 'own';");
	Call([&](osk::ExecutionPointer& ep) { element->AddModifier(S(), m_global, {}, ep, ui::CM_HOVER); });
	EXPECT_EQ(Current(element, "label"), "own");
	Call([&](osk::ExecutionPointer& ep) { element->RemoveModifier(S(), m_global, {}, ep, ui::CM_HOVER); });
	Script(element, "el.label = undefined;");
	EXPECT_EQ(Current(element, "label"), "a");

	// A push below a state some class defines the name at is ignored.
	Call([&](osk::ExecutionPointer& ep) {
		element->AddModifier(S(), m_global, {}, ep, ui::CM_ACTIVE);
		// This push goes straight to the element, past the class. The element is ACTIVE and class
		// a holds "label" at that level, so a HOVER value loses; the same push at ACTIVE below is
		// accepted.
		element->SetPropertyFromClass(S(), m_global, {}, ep, "label", Str("late"), ui::CM_HOVER);
	});
	EXPECT_EQ(Current(element, "label"), "a-active");
	Call([&](osk::ExecutionPointer& ep) {
		element->SetPropertyFromClass(S(), m_global, {}, ep, "label", Str("top"), ui::CM_ACTIVE);
	});
	EXPECT_EQ(Current(element, "label"), "top");

	// A class value for a name the element lacks, or of the wrong type.
	EXPECT_EQ(
		Call([&](osk::ExecutionPointer& ep) {
			element->SetPropertyFromClass(S(), m_global, {}, ep, "width", Int(1), ui::CM_NONE);
		}),
		"error (): Property 'width' does not exist");
	EXPECT_EQ(
		Call([&](osk::ExecutionPointer& ep) {
			element->SetPropertyFromClass(S(), m_global, {}, ep, "ratio", Int(1), ui::CM_NONE);
		}),
		"error (): Property 'ratio' is expected to be Float, got Int: 1");
	// The refused push leaves class b's value in place.
	EXPECT_EQ(Current(element, "ratio"), "0.5");
}

TEST_F(ObjectTest, ChangingTheClassList) {
	auto& a = Class("a");
	a.own = { { "label", Str("a") }, { "size", Int(1) } };
	auto& b = Class("b");
	b.own = { { "label", Str("b") }, { "ratio", Float(0.5f) } };
	Class("c").own = { { "size", Int(3) } };

	auto* element = Make([&]() { return ui::dom::Object::properties_t{ { "class", Str("a b") } }; });
	EXPECT_EQ(Current(element, "label"), "b");
	element->log.clear();

	// Old classes release the element before the new ones apply, so their
	// values fall back to defaults or go, never to the other old class.
	EXPECT_EQ(Script(element, "el['class'] = 'c'; return el['class'];"), "c");
	EXPECT_EQ(Current(element, "label"), "none");
	EXPECT_EQ(Current(element, "size"), "3");
	EXPECT_EQ(Current(element, "ratio"), "-");
	EXPECT_EQ(element->GetClasses(), (std::vector<ClassLink*>{ &Class("c") }));
	EXPECT_TRUE(a.subscribers.empty());
	EXPECT_TRUE(b.subscribers.empty());
	// Class a goes first and takes "label" to "none" and "size" to 10. Releasing b finds the label
	// already at its default, so only "ratio" is unset. Then c sets the size to 3.
	EXPECT_EQ(element->log, (std::vector<std::string>{ "label=none", "size=10", "-ratio", "size=3" }));

	// Errors: a duplicate applies nothing; an unknown (here empty) name stops
	// after the classes before it.
	EXPECT_EQ(Script(element, "el['class'] = 'a a';"), "error (): Duplicate class: a");
	EXPECT_EQ(element->GetClasses(), (std::vector<ClassLink*>{ &Class("c") }));
	// The setter's error passes on and the refused value is not kept, so the
	// same value is refused again rather than taken as unchanged.
	EXPECT_EQ(Current(element, "class"), "c");
	EXPECT_EQ(element->GetOwnValue("class")->ToString(), "c");
	EXPECT_EQ(Member(element, "class"), "c");
	EXPECT_EQ(Script(element, "el['class'] = 'a a';"), "error (): Duplicate class: a");
	// The double space splits the text into "b", an empty name and "a". The old class has been
	// released and b applied when the empty name fails, so b stays and a is never reached.
	EXPECT_EQ(Script(element, "el['class'] = 'b  a';"), "error (): Class '' does not exist");
	EXPECT_EQ(element->GetClasses(), (std::vector<ClassLink*>{ &b }));
	EXPECT_EQ(Current(element, "label"), "b");
	EXPECT_EQ(Script(element, "el['class'] = 'zz';"), "error (): Class 'zz' does not exist");
	// The old list is released before the unknown name is met, so no class is left.
	EXPECT_TRUE(element->GetClasses().empty());
}

TEST_F(ObjectTest, AddAndRemoveClass) {
	Class("a").own = { { "label", Str("a") } };
	Class("b").own = { { "label", Str("b") } };
	auto* element = Make();
	EXPECT_EQ(Script(element, "el.addclass('a'); return el['class'];"), "a");
	EXPECT_EQ(Current(element, "label"), "a");
	// Adding a class that is already there changes neither the list nor the log, and "a" keeps its
	// place before "b".
	EXPECT_EQ(Script(element, "el.addclass('a'); el.addclass('b'); el.addclass('a'); return el['class'];"), "a b");
	EXPECT_EQ(Current(element, "label"), "b");
	EXPECT_EQ(Script(element, "el.removeclass('zz'); return el['class'];"), "a b");
	EXPECT_EQ(Script(element, "el.removeclass('b'); return el['class'];"), "a");
	EXPECT_EQ(Current(element, "label"), "a");
	// Removing the last class leaves an empty text as the value, not undefined.
	EXPECT_EQ(Script(element, "el.removeclass('a'); return el['class'];"), "");
	EXPECT_TRUE(element->GetClasses().empty());
	EXPECT_EQ(Current(element, "label"), "none");
	// Every change releases the whole old list and applies the new one.
	EXPECT_EQ(
		element->log, (std::vector<std::string>{ "label=a", "label=none", "label=a", "label=b", "label=none", "label=a",
												  "label=none" }));

	EXPECT_EQ(Script(element, "el.addclass();"), "error (OSKInvalidCall): Expected 1 arguments, found 0");
	EXPECT_EQ(
		Script(element, "el.removeclass('a', 'b');"), "error (OSKInvalidCall): Expected 1 arguments, found 2");
	EXPECT_EQ(
		Script(element, "el.addclass(1);"), "error (OSKInvalidCall): Argument 0 is expected to be String, found: Int");
	EXPECT_EQ(Script(element, "el.addclass('zz');"), "error (): Class 'zz' does not exist");
}

TEST_F(ObjectTest, ClassesBeforeInitialisationAreOnlyRecorded) {
	auto& a = Class("a");
	a.own = { { "label", Str("a") } };
	auto* element = Make(nullptr, false);
	EXPECT_EQ(
		Call([&](osk::ExecutionPointer& ep) { element->SetClasses(S(), m_global, {}, ep, { "a" }); }), "ok");
	EXPECT_EQ(element->GetClasses(), (std::vector<ClassLink*>{ &a }));
	// The class is noted on the element, but AddObject has not been called, so no value is pushed
	// and the label keeps its default.
	EXPECT_TRUE(a.subscribers.empty());
	EXPECT_EQ(Current(element, "label"), "none");
}

TEST_F(ObjectTest, NativesOfTheScriptObject) {
	auto* element = Make();
	// An event without a handler gives false; with one, trigger returns the handler's result, here
	// 2 + 1 = 3. "off" takes the event name and brings the false back.
	EXPECT_EQ(Script(element, "return el.trigger('ping');"), "false");
	EXPECT_EQ(
		Script(element, "let id = el.on('ping', (e) => { return e.n + 1; }); return el.trigger('ping', { n: 2 });"), "3");
	EXPECT_EQ(Script(element, "el.off('ping'); return el.trigger('ping', { n: 2 });"), "false");
	EXPECT_EQ(Script(element, "el.on('ping');"), "error (OSKInvalidCall): Expected 2 arguments, found 1");
	EXPECT_EQ(
		Script(element, "el.trigger('ping', 1);"),
		"error (OSKInvalidCall): Argument 1 is expected to be Object, found: Int");
	EXPECT_EQ(Script(element, "return el.show();"), "undefined");
	EXPECT_TRUE(element->IsVisible());
	EXPECT_EQ(Script(element, "return el.hide();"), "undefined");
	EXPECT_FALSE(element->IsVisible());
	EXPECT_EQ(Script(element, "el.show(1);"), "error (OSKInvalidCall): Expected 0 arguments, found 1");
}

TEST_F(ObjectTest, ReachableThroughItsValuesAndMethods) {
	bool deleted = false;
	auto* element = Make([&]() { return ui::dom::Object::properties_t{ { "label", Str("kept") } }; }, true, &deleted);
	// The script object has to exist for this test: it and the element refer to each other, and
	// that cycle alone must not keep them alive.
	Wrapped(element);
	m_world.CollectAll();
	EXPECT_EQ(Current(element, "label"), "kept");

	// A script holding one of its methods keeps the element.
	auto* method = element->GetCurrentValue("addclass");
	m_world.Keep(method);
	// From here on the method is the only thing the test still keeps, so the element survives the
	// next collection only if it is reachable through the method.
	m_world.Forget(element);
	m_world.CollectAll();
	EXPECT_FALSE(deleted);
	m_world.Forget(method);
	m_world.CollectAll();
	EXPECT_TRUE(deleted);
}

}  // namespace
