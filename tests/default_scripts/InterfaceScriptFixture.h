// The interface scripts on a real element tree in a 1024 x 768 root, with
// whatever they talk to played by script objects that have real event
// handlers ("events()" makes one, "classed(name, object)" gives an object a
// class). Script timers run on a clock the test moves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <tuple>
#include <string>
#include <vector>
#include "gc/Reachable.h"
#include "osk/Async.h"
#include "osk/GCWrappable.h"
#include "osk/Types.h"
#include "osk/callable/Native.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "ui/Class.h"
#include "ui/dom/Container.h"
#include "ui/dom/ElementFixture.h"
#include "ui/dom/Scrollview.h"
#include "ui/dom/Text.h"
#include "ui/dom/Widget.h"

namespace test {

// Taken from the source tree through a build-time macro, so the tests load the interface scripts
// that are there, whatever directory they run in.
const std::string UI_DIR = std::string(TORVIN_SOURCE_DIR) + "/data/TORVIN_data/default/ui";

// A native object with "on", "off" and "trigger", whose script object takes
// whatever members a script gives it.
class EventSource : public osk::GCWrappable {
public:
	explicit EventSource(gc::Space* space)
		: GCWrappable(space) {}

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override {
		// Later calls hand back the first object, so members a script has set on it and its
		// identity in comparisons last as long as the source does.
		if (m_object) {
			return m_object;
		}
		const auto method = [&](osk::callable::Native::executor_t f) {
			return new osk::callable::Native(space, ctx, std::move(f));
		};
		osk::value::Object::properties_t members;
		// Gives the script the id from On(), which it has to pass to "off" to remove the handler.
		// As in the other two methods, at() throws when an argument is missing, while the
		// static_casts check nothing: callers must pass a string and then a callable.
		members.emplace("on", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
									  osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
			const auto& name = static_cast<osk::value::String*>(args.at(0)->Deref())->Text();
			auto* handler = static_cast<osk::value::Callable*>(args.at(1)->Deref());
			return new osk::value::Int(space, On(space, ctx, si, ep, name, handler));
		}));
		members.emplace("off", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
									   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
			const auto& name = static_cast<osk::value::String*>(args.at(0)->Deref())->Text();
			const auto id = static_cast<osk::value::Int*>(args.at(1)->Deref())->value;
			// Ids are 16 bits wide on the native side, so only a number that "on" returned is
			// meaningful here; 65537 would be cut down to 1.
			Off(space, ctx, si, ep, name, static_cast<uint16_t>(id));
			return new osk::value::Undefined(space);
		}));
		members.emplace("trigger", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
										   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
			const auto& name = static_cast<osk::value::String*>(args.at(0)->Deref())->Text();
			auto* data = static_cast<osk::value::Object*>(args.at(1)->Deref());
			return TriggerWithArgs(space, ctx, si, ep, name, data);
		}));
		// The callback is empty, so a member that a script sets has no effect on the native side.
		// The object is tied to this source by the pointer passed before it.
		m_object = new osk::value::Object(space, ctx, si, ep, std::move(members), "", this,
			[](osk::Wrappable*, const std::string&, osk::Value*, gc::Space*, osk::context::Context*, const osk::si_t&,
				osk::ExecutionPointer&) {});
		return m_object;
	}
	// m_object is a plain pointer the collector can't find by itself. Without this visit the
	// object could be collected while Wrap() still returns it.
	void GetReachableObjects(gc::Reachable& reachable) override {
		GCWrappable::GetReachableObjects(reachable);
		if (m_object) {
			reachable.Visit(m_object);
		}
	}

private:
	osk::value::Object* m_object = nullptr;
};

// Sleeping moves the time forward instead of waiting, so scripts that sleep cost a test no real
// time. The field is public because Advance() moves it directly.
class StepClock : public osk::Async::Clock {
public:
	uint64_t Now() const override { return now; }
	void Sleep(uint64_t ms) override { now += ms; }
	uint64_t now = 1000000;
};

// Loads one interface script file into its own global context, next to the context of the element
// fixture. The constructor gives that context "ui", "s", "events" and "classed"; tests then run
// snippets in it with Run(), move time with Advance(), send input with Key() and Click(), and read
// the element tree back through expressions on "s".
class InterfaceScriptFixture : public test::ElementFixture {
protected:
	explicit InterfaceScriptFixture(const std::string& file)
		: m_file(file) {
		// Set before the script file is loaded, so timers it starts while loading already go by
		// the test's clock.
		m_world.GetOSK()->GetAsync()->SetClock(&m_clock);
		m_world.Run([&]() {
			osk::ExecutionPointer ep;
			// The context gets the address of m_source, which is a member and not a local so that
			// the address holds for the life of the fixture.
			m_ui_context = m_world.GetOSK()->CreateGlobalContext(UI_DIR + "/" + m_file, &m_source);
			m_world.Keep(m_ui_context);
			m_ui_context->CreateVariable("ui", m_wrapped, {}, ep);
			// Both contexts share this one object: an element that an interface snippet stores as
			// s.list can be found by Element("s.list").
			m_ui_context->CreateVariable("s", Shared(), {}, ep);
			m_ui_context->CreateVariable("events",
				new osk::callable::Native(S(), m_ui_context,
					[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep, const std::vector<osk::Value*>&) -> osk::Value* {
						auto* source = new EventSource(space);
						// The script object's methods capture a raw pointer to the source, so the
						// source is kept and not left to the life of the script's references.
						m_world.Keep(source);
						return source->Wrap(space, ctx, si, ep);
					}),
				{}, ep);
			m_ui_context->CreateVariable("classed",
				new osk::callable::Native(S(), m_ui_context,
					[](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						const std::vector<osk::Value*>& args) -> osk::Value* {
						const auto& name = static_cast<osk::value::String*>(args.at(0)->Deref())->Text();
						const auto* object = static_cast<osk::value::Object*>(args.at(1)->Deref());
						// The result is a new object with the members of the given one. The given
						// object keeps its own class, so scripts have to use the returned one.
						return new osk::value::Object(space, ctx, si, ep, object->GetProperties(), name);
					}),
				{}, ep);
		});
	}
	// m_clock is destroyed before the inherited world, which would otherwise be left with a
	// pointer to a dead clock.
	~InterfaceScriptFixture() override { m_world.GetOSK()->GetAsync()->SetClock(nullptr); }

	// Gives the returned value as text, "none" when there is no result, or "error (class): reason"
	// for a script error. Parsing happens inside the try as well, so an osk::Exception from bad
	// syntax is reported the same way.
	std::string Run(const std::string& source) {
		std::string outcome;
		try {
			m_world.Run([&]() {
				auto* parser = new osk::parser::JS(S(), m_file, source, 1);
				m_world.Keep(parser);
				// The program stays in m_programs after the run, because handlers and timers the
				// script leaves behind still need its code later.
				m_programs.emplace_back(parser->Parse());
				osk::ExecutionPointer ep;
				const auto* result = m_interpreter->Execute(m_ui_context, ep, m_programs.back().get());
				// Turned into text while still inside the world's run, so no script value has to
				// outlive it.
				outcome = result ? result->ToString() : "none";
			});
		}
		catch (const osk::Exception& e) {
			outcome = "error (" + e.error_class + "): " + e.reason;
		}
		return outcome;
	}

	// The game events and calls the fakes recorded, as a list.
	std::string Sent() { return Run("return #to_string(s.sent);"); }

	// Moves the clock on in steps of 5 ms, running the timers due.
	void Advance(uint64_t ms) {
		// Small steps let a timer started by another timer come due within the same call. The time
		// is rounded up to whole steps: 12 moves the clock by 15 ms, and 0 runs nothing.
		for (uint64_t passed = 0; passed < ms; passed += 5) {
			m_clock.now += 5;
			m_world.Run([&]() {
				osk::ExecutionPointer ep;
				m_world.GetOSK()->GetAsync()->Iterate(ep);
			});
		}
	}

	// Runs a script and gives what it printed, without source positions.
	std::vector<std::string> Printed(const std::string& source) {
		testing::internal::CaptureStdout();
		// The script must not return a value. A failed expectation doesn't end the function, so
		// the capture is always closed by the next line.
		EXPECT_EQ(Run(source), "none");
		const std::string output = testing::internal::GetCapturedStdout();
		std::vector<std::string> lines;
		size_t begin = 0;
		while (begin < output.size()) {
			size_t end = output.find('\n', begin);
			if (end == std::string::npos) {
				end = output.size();
			}
			const std::string line = output.substr(begin, end - begin);
			// Cuts after the first "] ", so "[a] [b] c" gives "[b] c". A line without that mark is
			// dropped, which includes the later lines of a text printed with line breaks.
			const size_t at = line.find("] ");
			if (at != std::string::npos) {
				lines.push_back(line.substr(at + 2));
			}
			// For a last line without a line break this lands one past the size, which ends the
			// loop.
			begin = end + 1;
		}
		return lines;
	}

	const ui::geometry::area_t& Area(const std::string& expression) {
		auto* element = Element(expression);
		EXPECT_NE(element, nullptr) << expression;
		return element->GetGeometry()->GetArea();
	}

	// The texts that scripts made under an element (not the labels of
	// buttons and scroll bars), depth first in creation order, each followed
	// by "|".
	std::string Texts(const std::string& expression) {
		std::string texts;
		// The flag hides only the text it belongs to. Embedded containers are still walked, since
		// texts that scripts put inside them count. A tree with A, a container holding B, and then
		// C gives "A|B|C|".
		const std::function<void(ui::dom::Object*, bool)> walk = [&](ui::dom::Object* element, bool embedded) {
			if (auto* text = dynamic_cast<ui::dom::Text*>(element); text && !embedded) {
				texts += text->GetText() + "|";
			}
			if (auto* container = dynamic_cast<ui::dom::Container*>(element)) {
				for (const auto& it : container->GetChildren()) {
					walk(it.second.element, it.second.is_embedded);
				}
			}
		};
		auto* element = Resolve(expression);
		EXPECT_NE(element, nullptr) << expression;
		if (element) {
			walk(element, false);
		}
		return texts;
	}
	// The element an expression gives; "X.inner" is the inner container of
	// the scroll view X.
	ui::dom::Object* Resolve(const std::string& expression) {
		const std::string suffix = ".inner";
		// For "s.list.inner" the view is looked up as "s.list". The strict comparison leaves a
		// bare ".inner" as an ordinary expression. A real property called "inner" can't be reached
		// this way, as the suffix is always taken to mean a scroll view.
		if (expression.size() > suffix.size() &&
			expression.compare(expression.size() - suffix.size(), suffix.size(), suffix) == 0) {
			auto* view = Element<ui::dom::Scrollview>(expression.substr(0, expression.size() - suffix.size()));
			return view ? view->GetInner() : nullptr;
		}
		return Element(expression);
	}
	// The last class name of each child of a container, in creation order.
	std::vector<std::string> ChildClasses(const std::string& expression) {
		std::vector<std::string> classes;
		auto* container = dynamic_cast<ui::dom::Container*>(Resolve(expression));
		EXPECT_NE(container, nullptr) << expression;
		if (container) {
			for (const auto& it : container->GetChildren()) {
				// Embedded children are skipped here and in Child(), so a position in this list is
				// also the index to give to Child().
				if (!it.second.is_embedded) {
					const auto& links = it.second.element->GetClasses();
					const auto* last = links.empty() ? nullptr : dynamic_cast<const ui::Class*>(links.back());
					// An empty string stands for a child without classes, or whose last link isn't
					// a ui::Class, so the positions still match.
					classes.push_back(last ? last->GetName() : "");
				}
			}
		}
		return classes;
	}
	// The expression has to give a container. An index past the last child gives null.
	ui::dom::Object* Child(const std::string& expression, size_t index) {
		auto* container = dynamic_cast<ui::dom::Container*>(Resolve(expression));
		size_t at = 0;
		for (const auto& it : container->GetChildren()) {
			// The count goes up only for children that aren't embedded: with an embedded one
			// followed by A and B, index 1 gives B.
			if (!it.second.is_embedded && at++ == index) {
				return it.second.element;
			}
		}
		return nullptr;
	}

	// Raises a key on the root as the input module hands it on.
	bool Key(input::key_code_t code, input::key_modifier_t modifiers = 0) {
		// Qualified because this method hides the inherited one of the same name, which builds the
		// event.
		return Send(test::TreeFixture::Key(code, 0, modifiers));
	}
	// Returns what sending the press gave. The release follows at the same point whatever that
	// was, and its result is dropped.
	bool Click(int64_t x, int64_t y, input::mouse_button_t button = input::MB_LEFT) {
		const bool down = Send(Mouse(input::EV_MOUSE_DOWN, x, y, button));
		Send(Mouse(input::EV_MOUSE_UP, x, y, button));
		return down;
	}

private:
	// Runs in m_context, the element fixture's context, and not in m_ui_context. It has to be
	// called from within m_world.Run(), as the constructor does. Deref() gives the object itself
	// and not a reference to the variable.
	osk::Value* Shared() {
		// The "s" of the element fixture's scripts, so Element() sees it.
		auto* parser = new osk::parser::JS(S(), "t.js", "return s;", 1);
		m_world.Keep(parser);
		m_programs.emplace_back(parser->Parse());
		osk::ExecutionPointer ep;
		return m_interpreter->Execute(m_context, ep, m_programs.back().get())->Deref();
	}
	// Names the script file to load and also serves as the source name of the snippets in Run().
	const std::string m_file;
	std::string m_source;
	osk::context::GlobalContext* m_ui_context = nullptr;
	StepClock m_clock;
};

}  // namespace test
