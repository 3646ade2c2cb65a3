/*
 * Drives the root UI object through a null renderer and a null input module and checks what
 * reaches its elements, its handlers and its callbacks. The fixture builds the engine, the script
 * runtime and its global context; MakeUI then creates the object in the collected space and
 * persists it, which most tests need as their first step. Events enter through Send and resizes
 * through m_graphics, and both end up as entries in the log of FakeElements. Global handlers made
 * by AddHandler write to that same log, so one comparison covers the order across elements and
 * handlers. At the end EndWorld gives up the object and the space while the engine is still alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "gc/Object.h"
#include "gc/Space.h"
#include "input/Event.h"
#include "osk/Exception.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "scene/Scene.h"
#include "support/NullGraphics.h"
#include "support/NullInput.h"
#include "ui/Elements.h"
#include "ui/UI.h"

namespace {

using ui::UI;

// Stands in for the element classes: records every call in one log, and
// answers events as told. Elements are opaque pointers into a table; the
// root element and the classes are real collected objects, so marking shows.
class FakeElements : public ui::Elements {
public:
	// Handlers from AddHandler and popup callbacks append here too. Tests clear it after their
	// setup, because MakeUI and AddFocusable also leave entries.
	std::vector<std::string> log;
	// The answer ProcessEvent gives for the root element; true keeps the event from the GEH_AFTER
	// handlers.
	bool root_handles = false;
	std::function<void()> on_process_event;
	gc::Object* root_object = nullptr;

	// The returned pointer is really a gc::Object and must not be used as a Root; GetObject casts
	// it back for the collector. Because it is allocated in the space, it counts in
	// GetObjectsCount and goes away unless it is marked.
	ui::dom::Root* CreateRoot(
		gc::Space* space, osk::context::Context*, const osk::si_t& si, osk::ExecutionPointer&, UI* ui) override {
		log.push_back("create root");
		created_for = ui;
		// Copied into a string of its own, since the position may be gone by the time a test looks
		// at it.
		created_at = si.file;
		root_object = new gc::Object(space);
		return reinterpret_cast<ui::dom::Root*>(root_object);
	}
	void ClearRoot(
		ui::dom::Root*, gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) override {
		log.push_back("clear root");
	}
	void DestroyRoot(
		ui::dom::Root*, gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) override {
		log.push_back("destroy root");
	}
	void ResizeRoot(ui::dom::Root*, uint16_t width, uint16_t height) override {
		log.push_back("resize root " + std::to_string(width) + "x" + std::to_string(height));
	}
	bool ProcessEvent(
		ui::dom::Root*, gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
		const input::Event& event) override {
		log.push_back("root");
		// Keeps the coordinates rather than the event, which is only a reference for the length of
		// this call.
		routed.push_back({ event.data.mouse.x, event.data.mouse.y });
		if (on_process_event) {
			on_process_event();
		}
		return root_handles;
	}
	void AddChild(
		ui::dom::Root*, gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
		ui::dom::Object* child) override {
		log.push_back("add " + Name(child));
	}
	void RemoveChild(
		ui::dom::Root*, gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
		ui::dom::Object* child) override {
		log.push_back("remove " + Name(child));
	}
	void Show(ui::dom::Object* element) override { log.push_back("show " + Name(element)); }
	void Hide(ui::dom::Object* element) override { log.push_back("hide " + Name(element)); }
	void Focus(ui::dom::Focusable* element) override { log.push_back("focus " + Name(element)); }
	// The entry is written before the hook runs, so whatever the hook triggers comes after
	// "defocus" in the log.
	void Defocus(ui::dom::Focusable* element) override {
		log.push_back("defocus " + Name(element));
		// Runs once: what an element's handlers do while it loses the focus.
		if (auto f = std::move(on_defocus)) {
			// A moved-from std::function has an unspecified state, so it is emptied explicitly.
			// This happens before the call, so that a Defocus caused by the hook itself does not
			// run it again.
			on_defocus = nullptr;
			f(element);
		}
	}
	std::function<void(ui::dom::Focusable*)> on_defocus;
	// Undoes the cast of CreateRoot. Classes work the same way: tests pass a gc::Object cast to
	// ui::Class.
	gc::Object* GetObject(ui::dom::Root* root) override { return reinterpret_cast<gc::Object*>(root); }
	gc::Object* GetObject(ui::Class* cls) override { return reinterpret_cast<gc::Object*>(cls); }

	// Elements A, B, C ... by index.
	template <typename T>
	T* Element(size_t index) {
		// The result serves as an identity only: it points at a single char, so nothing may read
		// through it. The index must be below 26.
		return reinterpret_cast<T*>(&m_slots[index]);
	}
	template <typename T>
	std::string Name(T* element) const {
		// The distance from the start of the table is the letter: Element(2) lies two chars in and
		// gives "C". The pointer must come from Element of this same object.
		const auto index = reinterpret_cast<const char*>(element) - m_slots;
		return std::string(1, static_cast<char>('A' + index));
	}

	// Stays null until CreateRoot has run, which shows whether queued construction work is still
	// waiting.
	UI* created_for = nullptr;
	std::string created_at;  // the file of the position the root was made at
	std::vector<std::pair<int64_t, int64_t>> routed;  // mouse positions

private:
	// One slot for each letter from A to Z. The addresses matter, the contents do not.
	char m_slots[26] = {};
};

// A collected object that tells when it is deleted.
class Tracked : public gc::Object {
public:
	// The flag must outlive the object, because the destructor writes through the pointer.
	Tracked(gc::Space* space, bool* deleted)
		: gc::Object(space), m_deleted(deleted) {}
	~Tracked() override { *m_deleted = true; }

private:
	bool* m_deleted;
};

// Member order matters here. The engine is given the addresses of m_graphics and m_input, so these
// are declared before it and destroyed after it; m_osk comes after the engine and goes first.
class UITest : public ::testing::Test {
protected:
	UITest()
		: m_engine(std::make_unique<Engine>(
			  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_input, &m_graphics, nullptr,
			  nullptr, nullptr)) {
		// The listener is registered under this as its key, and the destructor removes it with the
		// same key before log_lines is destroyed.
		m_engine->AddLogListener(this, [this](const std::string& line) {
			log_lines.push_back(line);
		});
		m_osk = std::make_unique<osk::OSK>();
		ctx = m_osk->CreateGlobalContext("");
	}
	~UITest() override {
		// Runs while the engine, the graphics and the input still exist, because the root object
		// unregisters from them when it is deleted.
		EndWorld();
		m_engine->RemoveLogListener(this);
	}

	// The space ends, and with it the root object.
	void EndWorld() {
		// A test may end the world itself, as the last one does; the call from the destructor then
		// finds no m_osk and returns.
		if (!m_osk) {
			return;
		}
		if (m_ui) {
			// Balances the Persist of MakeUI. It has to come before the reset, which deletes the
			// object and leaves the pointer dangling.
			m_osk->Unpersist(m_ui);
			m_ui = nullptr;
		}
		m_osk.reset();
	}

	// Must not be called after EndWorld, when m_osk is null.
	gc::Space* Space() const { return m_osk->GetGCSpace(); }

	// On the space's own thread f has finished when this returns; MakeUI relies on that when it
	// returns m_ui.
	void Run(const std::function<void()>& f) { Space()->Accumulate(m_osk.get(), f); }

	// The space owns the object and m_ui is a plain pointer to it. Without elements the
	// constructor gets a null Elements pointer, and the object has no root element.
	UI* MakeUI(bool with_elements = true) {
		Run([&]() {
			osk::ExecutionPointer ep;
			m_ui = new UI(Space(), ctx, {}, ep, with_elements ? &elements : nullptr);
			// Persisted within the same accumulation that creates it, so it is held before a later
			// collection can look at it.
			m_osk->Persist(m_ui);
		});
		return m_ui;
	}

	// A script handler of the root object's event that records its arguments.
	void OnScriptEvent(const std::string& event, std::vector<std::string>* seen) {
		// The handler keeps the pointer seen, so the vector must live as long as the handler can
		// be called.
		Run([&]() {
			osk::ExecutionPointer ep;
			auto* handler = new osk::callable::Native(
				Space(), ctx,
				[seen](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					   const std::vector<osk::Value*>& arguments) -> osk::Value* {
					std::string text;
					auto* args = static_cast<osk::value::Object*>(arguments.at(0)->Deref());
					// Each property is cast to Int without a check, so this helper suits only
					// events whose properties are all integers, such as resize.
					for (const auto& [key, value] : args->GetProperties()) {
						text += key + "=" + std::to_string(static_cast<osk::value::Int*>(value)->value) + " ";
					}
					seen->push_back(text);
					return new osk::value::Bool(space, true);
				});
			m_ui->On(Space(), ctx, {}, ep, event, handler);
		});
	}

	// Modifiers are bit flags and may be combined, as in KM_ALT | KM_CTRL | KM_SHIFT.
	static input::Event Key(input::key_code_t code, input::key_modifier_t modifiers) {
		input::Event event;
		event.SetType(input::EV_KEY_DOWN);
		event.data.key.code = code;
		event.data.key.modifiers = modifiers;
		return event;
	}
	static input::Event MouseMove(int64_t x, int64_t y) {
		input::Event event;
		event.SetType(input::EV_MOUSE_MOVE);
		event.data.mouse.x = x;
		event.data.mouse.y = y;
		return event;
	}

	// A global handler that logs its name and answers as told.
	uint64_t AddHandler(UI::global_event_handler_type_t type, const std::string& name, bool handles) {
		// The name and the answer are captured by value, since the handler outlives this call. The
		// returned id is what RemoveGlobalEventHandler takes.
		return m_ui->AddGlobalEventHandler(
			type, [this, name, handles](
					  gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					  const input::Event&) {
				elements.log.push_back(name);
				return handles;
			});
	}

	// Clears the log first, so afterwards it holds the effects of this one event. The result tells
	// whether something handled the event.
	bool Send(const input::Event& event) {
		elements.log.clear();
		return m_input.ProcessEvent(event);
	}

	FakeElements elements;
	std::vector<std::string> log_lines;
	osk::context::Context* ctx = nullptr;
	// The starting viewport; the first resize of the root element and the early conversion cases
	// depend on 800x600.
	test::NullGraphics m_graphics{ 800, 600 };
	test::NullInput m_input;

private:
	std::unique_ptr<Engine> m_engine;

protected:
	std::unique_ptr<osk::OSK> m_osk;
	UI* m_ui = nullptr;
};

TEST_F(UITest, ConstructionRegistersSceneAndCreatesRootElementOnce) {
	auto* ui = MakeUI();
	ASSERT_EQ(m_graphics.scenes.size(), 1u);
	EXPECT_EQ(m_graphics.scenes[0], ui->GetScene());
	EXPECT_EQ(ui->GetScene()->GetType(), scene::SCENE_TYPE_UI);
	EXPECT_EQ(ui->GetScene()->GetLocalName(), "UI");
	EXPECT_EQ(ui->GetGCSpace(), Space());
	EXPECT_EQ(elements.created_for, ui);
	// The root element learns its size during construction, without any resize of the window.
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "create root", "resize root 800x600" }));
	// rfind with position 0 can match only at the start, so this is a prefix test and the rest of
	// the name is left open.
	EXPECT_EQ(ui->GetFullName().rfind("Object::UI::", 0), 0u) << ui->GetFullName();
}

// Pixels map to -1..1 with y turned upwards: x / (width / 2) - 1 and 1 - y / (height / 2). At
// 1024x768 the point 800,600 gives 800 / 512 - 1 = 0.5625 and 1 - 600 / 384 = -0.5625. Points
// outside the window are not cut off: x = 1000 at width 800 gives 1.5.
TEST_F(UITest, ConvertsWindowPixelsAcrossResizes) {
	auto* ui = MakeUI();
	struct {
		uint16_t width;
		uint16_t height;
		float x;
		float y;
		float expected_x;
		float expected_y;
	} const cases[] = {
		{ 800, 600, 0, 0, -1.0f, 1.0f },
		{ 800, 600, 400, 300, 0.0f, 0.0f },
		{ 800, 600, 800, 600, 1.0f, -1.0f },
		{ 800, 600, 1000, -300, 1.5f, 2.0f },
		{ 1024, 768, 512, 384, 0.0f, 0.0f },
		{ 1024, 768, 800, 600, 0.5625f, -0.5625f },
		{ 1024, 768, 1024, 0, 1.0f, 1.0f },
		{ 640, 480, 160, 360, -0.5f, -0.5f },
	};
	for (const auto& c : cases) {
		// Resizes only when the size differs, so the first rows check the viewport taken over at
		// construction.
		if (m_graphics.GetViewportWidth() != c.width || m_graphics.GetViewportHeight() != c.height) {
			m_graphics.ResizeWindow(c.width, c.height);
		}
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.x) +
					 "," + std::to_string(c.y));
		EXPECT_FLOAT_EQ(ui->ClampX(c.x), c.expected_x);
		EXPECT_FLOAT_EQ(ui->ClampY(c.y), c.expected_y);
		const auto xy = ui->ClampXY({ c.x, c.y });
		EXPECT_FLOAT_EQ(xy.x, c.expected_x);
		EXPECT_FLOAT_EQ(xy.y, c.expected_y);
	}
}

TEST_F(UITest, ResizeReachesRootElementAndScriptHandlers) {
	MakeUI();
	std::vector<std::string> seen;
	OnScriptEvent("resize", &seen);
	// Drops the entries of the construction, which include a resize of their own.
	elements.log.clear();
	m_graphics.ResizeWindow(1024, 768);
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "resize root 1024x768" }));
	// The properties are visited with height before width, and the helper puts a space after each
	// one.
	EXPECT_EQ(seen, (std::vector<std::string>{ "height=768 width=1024 " }));
}

// The handler type decides the side of the root element, and within a type the order of adding
// counts. "after 1" is added first of all but runs behind the root; "after 2" answers true, so
// "after 3" is not asked.
TEST_F(UITest, RoutesThroughHandlersBeforeRootAndAfter) {
	MakeUI();
	AddHandler(UI::GEH_AFTER, "after 1", false);
	AddHandler(UI::GEH_BEFORE, "before 1", false);
	AddHandler(UI::GEH_BEFORE, "before 2", false);
	const auto after_2 = AddHandler(UI::GEH_AFTER, "after 2", true);
	AddHandler(UI::GEH_AFTER, "after 3", true);

	EXPECT_TRUE(Send(MouseMove(5, 6)));
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "before 1", "before 2", "root", "after 1", "after 2" }));

	// With "after 2" gone the event travels on to "after 3", which handles it.
	m_ui->RemoveGlobalEventHandler(after_2);
	EXPECT_TRUE(Send(MouseMove(5, 6)));
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "before 1", "before 2", "root", "after 1", "after 3" }));

	// What the root element handles never reaches the handlers after it.
	elements.root_handles = true;
	EXPECT_TRUE(Send(MouseMove(5, 6)));
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "before 1", "before 2", "root" }));
}

TEST_F(UITest, HandlerBeforeKeepsEventFromKeysAndElementsButMousePositionIsKept) {
	auto* ui = MakeUI();
	AddHandler(UI::GEH_BEFORE, "before", true);
	AddHandler(UI::GEH_AFTER, "after", true);
	ui->AddFocusable(elements.Element<ui::dom::Focusable>(0));
	// The first focusable took the focus when it was added. The second gives TAB somewhere to go,
	// so a focus that stays on A shows that the key was kept back.
	ui->AddFocusable(elements.Element<ui::dom::Focusable>(1));

	EXPECT_TRUE(Send(MouseMove(17, -4)));
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "before" }));
	// The position is stored although the handler took the event and no element saw it.
	EXPECT_EQ(ui->GetLastMousePosition().x, 17);
	EXPECT_EQ(ui->GetLastMousePosition().y, -4);

	EXPECT_TRUE(Send(Key(input::K_ENTER, input::KM_ALT)));
	EXPECT_TRUE(Send(Key(input::K_TAB, input::KM_NONE)));
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "before" }));
	EXPECT_FALSE(m_graphics.IsFullscreen());
	EXPECT_EQ(ui->GetFocused(), elements.Element<ui::dom::Focusable>(0));
}

// ENTER toggles fullscreen whenever alt is among its modifiers, while TAB moves the focus only
// without modifiers and only if there is something to focus. A key that is not taken goes on to
// the root element and the handlers after it.
TEST_F(UITest, AltEnterAndTabAreTakenBeforeTheElements) {
	auto* ui = MakeUI();
	AddHandler(UI::GEH_AFTER, "after", false);
	struct {
		const char* name;
		input::key_code_t code;
		input::key_modifier_t modifiers;
		bool with_focusable;
		bool fullscreen_toggled;
		bool focus_moved;
	} const cases[] = {
		{ "alt+ENTER", input::K_ENTER, input::KM_ALT, false, true, false },
		{ "ctrl+shift+alt+ENTER", input::K_ENTER, input::KM_ALT | input::KM_CTRL | input::KM_SHIFT, false, true,
		  false },
		{ "ENTER", input::K_ENTER, input::KM_NONE, false, false, false },
		{ "ctrl+ENTER", input::K_ENTER, input::KM_CTRL, false, false, false },
		{ "TAB", input::K_TAB, input::KM_NONE, true, false, true },
		{ "TAB without focusables", input::K_TAB, input::KM_NONE, false, false, false },
		{ "shift+TAB", input::K_TAB, input::KM_SHIFT, true, false, false },
		{ "alt+TAB", input::K_TAB, input::KM_ALT, true, false, false },
	};
	auto* a = elements.Element<ui::dom::Focusable>(0);
	auto* b = elements.Element<ui::dom::Focusable>(1);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		if (c.with_focusable) {
			ui->AddFocusable(a);
			ui->AddFocusable(b);
			ui->Focus(a);
		}
		// Compared with the state before the key, because the mode carries over between rows: the
		// second row switches fullscreen off again.
		const bool was_fullscreen = m_graphics.IsFullscreen();
		const bool handled = Send(Key(c.code, c.modifiers));
		EXPECT_EQ(m_graphics.IsFullscreen() != was_fullscreen, c.fullscreen_toggled);
		const bool taken = c.fullscreen_toggled || c.focus_moved;
		EXPECT_EQ(handled, taken);
		if (taken) {
			// Searches instead of comparing the whole log, since a TAB that is taken leaves
			// defocus and focus entries.
			EXPECT_TRUE(std::find(elements.log.begin(), elements.log.end(), "root") == elements.log.end());
		}
		else {
			EXPECT_EQ(std::count(elements.log.begin(), elements.log.end(), "root"), 1);
			EXPECT_EQ(std::count(elements.log.begin(), elements.log.end(), "after"), 1);
		}
		if (c.with_focusable) {
			EXPECT_EQ(ui->GetFocused(), c.focus_moved ? b : a);
			// Empties the focus order, so that the next row starts without focusables.
			ui->RemoveFocusable(a);
			ui->RemoveFocusable(b);
		}
		EXPECT_EQ(ui->GetFocused(), nullptr);
	}
}

TEST_F(UITest, GlobalHandlersMayRemoveThemselvesAndOthersWhileTheyRun) {
	auto* ui = MakeUI();
	// Both ids are captured by reference: the lambda exists before either of them is known and
	// reads them when it runs.
	uint64_t second = 0;
	uint64_t first = 0;
	first = ui->AddGlobalEventHandler(
		UI::GEH_BEFORE, [&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						   const input::Event&) {
			elements.log.push_back("first");
			// The lambda goes on using its captures after removing itself, so the running callable
			// must stay alive until it returns.
			ui->RemoveGlobalEventHandler(first);
			ui->RemoveGlobalEventHandler(second);
			AddHandler(UI::GEH_BEFORE, "added", false);
			return false;
		});
	second = AddHandler(UI::GEH_BEFORE, "second", false);
	AddHandler(UI::GEH_BEFORE, "third", false);
	EXPECT_FALSE(Send(MouseMove(1, 1)));
	// "second" is removed before its turn and is skipped in this same pass, while "added" has to
	// wait for the next event.
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "first", "third", "root" }));
	EXPECT_FALSE(Send(MouseMove(1, 1)));
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "third", "added", "root" }));

	// An id that was removed already is refused just like one that was never given out.
	EXPECT_THROW(ui->RemoveGlobalEventHandler(first), std::out_of_range);
	EXPECT_THROW(ui->RemoveGlobalEventHandler(999), std::out_of_range);
	// Ids are never reused.
	EXPECT_EQ(AddHandler(UI::GEH_AFTER, "later", false), 5u);
}

TEST_F(UITest, ScriptErrorsOfHandlersLeaveTheInputHandler) {
	auto* ui = MakeUI();
	ui->AddGlobalEventHandler(
		UI::GEH_BEFORE, [&](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						   const input::Event&) -> bool {
			throw osk::Exception("", "broken", ctx, si, ep);
		});
	// The exception passes through the input module to its caller and is not turned into an
	// unhandled event.
	EXPECT_THROW(Send(MouseMove(1, 1)), osk::Exception);
}

TEST_F(UITest, FocusOrder) {
	auto* ui = MakeUI();
	auto* a = elements.Element<ui::dom::Focusable>(0);
	auto* b = elements.Element<ui::dom::Focusable>(1);
	auto* c = elements.Element<ui::dom::Focusable>(2);
	auto* d = elements.Element<ui::dom::Focusable>(3);
	const auto add_all = [&]() {
		elements.log.clear();
		ui->AddFocusable(a);
		ui->AddFocusable(b);
		ui->AddFocusable(c);
		// B is already in the order, so this adds nothing. With a second entry the third FocusNext
		// below would go from C to B instead of back to A.
		ui->AddFocusable(b);
	};

	// The first one added takes the focus; cycling wraps.
	add_all();
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "focus A" }));
	ui->FocusNext();
	ui->FocusNext();
	ui->FocusNext();
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "focus A", "defocus A", "focus B", "defocus B", "focus C",
													  "defocus C", "focus A" }));

	// Removing the focused one moves the focus to position 1 of what stays.
	ui->Focus(b);
	elements.log.clear();
	// [A, C] stays, and position 1 of it is C.
	ui->RemoveFocusable(b);
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "defocus B", "focus C" }));
	ui->FocusNext();
	// C is the last in the order, so the step wraps to A.
	EXPECT_EQ(ui->GetFocused(), a);
	ui->RemoveFocusable(a);
	ui->RemoveFocusable(c);
	EXPECT_EQ(ui->GetFocused(), nullptr);

	add_all();
	ui->Focus(c);
	elements.log.clear();
	// [A, B] stays, which makes B the element at position 1.
	ui->RemoveFocusable(c);
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "defocus C", "focus B" }));
	// A does not have the focus, so B keeps it.
	ui->RemoveFocusable(a);
	EXPECT_EQ(ui->GetFocused(), b);
	elements.log.clear();
	ui->RemoveFocusable(b);
	// With the order empty there is nothing to focus, and the focus ends as null.
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "defocus B" }));
	EXPECT_EQ(ui->GetFocused(), nullptr);

	// One that was never added changes nothing; focus on one outside the
	// order is allowed, and cycling from it starts after position 0.
	ui->RemoveFocusable(d);
	add_all();
	elements.log.clear();
	ui->Focus(d);
	// Focusing the focused element is not skipped: it loses the focus and gets it again, as the
	// second defocus and focus of D show.
	ui->Focus(d);
	// D is not in [A, B, C] and counts as position 0, so the next one is B at position 1.
	ui->FocusNext();
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "defocus A", "focus D", "defocus D", "focus D", "defocus D",
													  "focus B" }));
}

// Losing the focus may run handlers that change the focus order or the
// focus: what the root object focuses next is found in the order as it is
// afterwards, and a focus a handler gave stays.
TEST_F(UITest, FocusLooksAgainAfterTheDefocus) {
	auto* ui = MakeUI();
	auto* a = elements.Element<ui::dom::Focusable>(0);
	auto* b = elements.Element<ui::dom::Focusable>(1);
	auto* c = elements.Element<ui::dom::Focusable>(2);
	typedef std::vector<std::string> log_t;
	// One action on B together with what happens inside its Defocus, then the expected log and
	// final focus.
	struct case_t {
		const char* name;
		std::function<void()> act;  // on B, focused in [A, B, C]
		std::function<void(ui::dom::Focusable*)> on_defocus;
		log_t log;
		ui::dom::Focusable* focused;
	};
	// Where the hook removes C during FocusNext, [A, B] is left and the step from B wraps to A.
	// Where it removes B, [A, C] is left, B counts as position 0 and C follows. If Focus(C) loses
	// C to the hook, the focus falls to position 1 of [A, B], which is B again. If the hook calls
	// Focus(A), A keeps the focus and the interrupted action adds nothing.
	const case_t cases[] = {
		{ "next removes the last", [&]() { ui->FocusNext(); }, [&](auto*) { ui->RemoveFocusable(c); },
			{ "defocus B", "focus A" }, a },
		{ "next removes the defocused", [&]() { ui->FocusNext(); }, [&](auto* e) { ui->RemoveFocusable(e); },
			{ "defocus B", "focus C" }, c },
		{ "next removes all", [&]() { ui->FocusNext(); },
			[&](auto*) {
				for (auto* e : { a, b, c }) {
					ui->RemoveFocusable(e);
				}
			},
			{ "defocus B" }, nullptr },
		{ "next meets a focus", [&]() { ui->FocusNext(); }, [&](auto*) { ui->Focus(a); }, { "defocus B", "focus A" },
			a },
		{ "removal meets a focus", [&]() { ui->RemoveFocusable(b); }, [&](auto*) { ui->Focus(a); },
			{ "defocus B", "focus A" }, a },
		{ "focus removes its target", [&]() { ui->Focus(c); }, [&](auto*) { ui->RemoveFocusable(c); },
			{ "defocus B", "focus B" }, b },
		{ "focus removes the defocused", [&]() { ui->Focus(c); }, [&](auto* e) { ui->RemoveFocusable(e); },
			{ "defocus B", "focus C" }, c },
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.name);
		// Removing and adding all three restores the order [A, B, C] whatever the previous case
		// left behind.
		for (auto* e : { a, b, c }) {
			ui->RemoveFocusable(e);
		}
		for (auto* e : { a, b, c }) {
			ui->AddFocusable(e);
		}
		ui->Focus(b);
		elements.log.clear();
		// Set after the preparation, because the hook runs once and Focus(b) above already
		// defocuses A.
		elements.on_defocus = test.on_defocus;
		test.act();
		EXPECT_EQ(elements.log, test.log);
		EXPECT_EQ(ui->GetFocused(), test.focused);
		// Drops a hook that did not run, so it cannot fire during the next case's preparation.
		elements.on_defocus = nullptr;
	}
}

TEST_F(UITest, PopupSlot) {
	auto* ui = MakeUI();
	auto* a = elements.Element<ui::dom::Object>(0);
	auto* b = elements.Element<ui::dom::Object>(1);
	std::vector<std::string> closed;
	Run([&]() {
		osk::ExecutionPointer ep;
		elements.log.clear();
		ui->SetPopup(Space(), ctx, {}, ep, a, [&]() {
			elements.log.push_back("close A");
		});
		EXPECT_EQ(ui->GetPopup(), a);
		// The element is made visible before it is added to the root.
		EXPECT_EQ(elements.log, (std::vector<std::string>{ "show A", "add A" }));

		// The same element again: nothing, not even its close callback.
		elements.log.clear();
		ui->SetPopup(Space(), ctx, {}, ep, a, [&]() {
			elements.log.push_back("close A again");
		});
		EXPECT_TRUE(elements.log.empty());

		// Another one: the old one is closed before the new one is shown.
		ui->SetPopup(Space(), ctx, {}, ep, b, {});
		// Closing goes callback, removal from the root, then hiding. B was given an empty
		// callback, so its own removal below logs no close entry.
		EXPECT_EQ(elements.log, (std::vector<std::string>{ "close A", "remove A", "hide A", "show B", "add B" }));
		EXPECT_EQ(ui->GetPopup(), b);

		elements.log.clear();
		// A is no longer the popup, so the request is ignored and B stays.
		ui->RemovePopup(Space(), ctx, {}, ep, a);
		EXPECT_TRUE(elements.log.empty());
		ui->RemovePopup(Space(), ctx, {}, ep, b);
		EXPECT_EQ(elements.log, (std::vector<std::string>{ "remove B", "hide B" }));
		EXPECT_EQ(ui->GetPopup(), nullptr);

		// A close callback that removes the popup itself runs once, and the
		// element leaves the root once.
		ui->SetPopup(Space(), ctx, {}, ep, a, [&]() {
			elements.log.push_back("close A");
			// This call arrives while the outer RemovePopup is still at work and must find nothing
			// left to do; otherwise "close A" or "remove A" would appear twice.
			ui->RemovePopup(Space(), ctx, {}, ep, a);
		});
		// Drops the show and add entries of the SetPopup above.
		elements.log.clear();
		ui->RemovePopup(Space(), ctx, {}, ep, a);
		EXPECT_EQ(elements.log, (std::vector<std::string>{ "close A", "remove A", "hide A" }));
		EXPECT_EQ(ui->GetPopup(), nullptr);
	});
}

TEST_F(UITest, PerFrameCallbacksMayComeAndGoDuringIterate) {
	auto* ui = MakeUI();
	auto* a = elements.Element<ui::dom::Object>(0);
	auto* b = elements.Element<ui::dom::Object>(1);
	auto* c = elements.Element<ui::dom::Object>(2);
	std::vector<std::string> ran;
	ui->AddIterativeObject(a, [&]() {
		ran.push_back("A");
		// Removing itself and a later one; adding a new one, which waits for
		// the next frame; re-adding itself under the same element.
		ui->RemoveIterativeObject(a);
		// B is listed but has not had its turn in this frame; removed here, it must not run any
		// more.
		ui->RemoveIterativeObject(b);
		ui->AddIterativeObject(c, [&]() {
			ran.push_back("C");
		});
	});
	// A already has a callback, and the first one stays in force: "A replaced" occurs in none of
	// the expected lists.
	ui->AddIterativeObject(a, [&]() {
		ran.push_back("A replaced");
	});
	ui->AddIterativeObject(b, [&]() {
		ran.push_back("B");
	});
	ui->Iterate();
	EXPECT_EQ(ran, (std::vector<std::string>{ "A" }));
	ran.clear();
	ui->Iterate();
	// A and B removed in the first frame are gone, and C, added during it, gets its first turn.
	EXPECT_EQ(ran, (std::vector<std::string>{ "C" }));

	// A was removed in the first frame; removing an element that is not listed is allowed.
	ui->RemoveIterativeObject(a);
	ui->AddIterativeObject(b, [&]() {
		ran.push_back("B");
	});
	ui->AddIterativeObject(a, [&]() {
		ran.push_back("A");
	});
	ran.clear();
	ui->Iterate();
	ui->RemoveIterativeObject(b);
	ui->Iterate();
	// Callbacks run in the order they were added, not by element: C is still listed from before,
	// then come B and A. After B is removed the second frame runs C and A.
	EXPECT_EQ(ran, (std::vector<std::string>{ "C", "B", "A", "C", "A" }));
}

// The handlers that Clear drops are the script handlers set with On. The root element, the focus
// and the global handlers stay.
TEST_F(UITest, ClearKeepsRootAndDropsHandlersAndClasses) {
	auto* ui = MakeUI();
	// Made without a space, so the collector does not own it and the unique_ptr below deletes it.
	// That happens before the fixture ends the world, so the registry must have let go of it by
	// then.
	auto* cls = new gc::Object(nullptr);
	std::unique_ptr<gc::Object> owned(cls);
	ui->AddClass("button", reinterpret_cast<ui::Class*>(cls));
	ui->AddFocusable(elements.Element<ui::dom::Focusable>(0));
	ui->AddIterativeObject(elements.Element<ui::dom::Object>(0), []() {});
	AddHandler(UI::GEH_BEFORE, "before", false);
	EXPECT_EQ(ui->GetClass("button"), reinterpret_cast<ui::Class*>(cls));
	EXPECT_EQ(ui->GetClass("label"), nullptr);
	std::vector<std::string> seen;
	OnScriptEvent("resize", &seen);
	auto* root = ui->GetRoot();

	// The second round shows that clearing an already empty registry works and writes its log line
	// again.
	for (int i = 0; i < 2; i++) {
		elements.log.clear();
		log_lines.clear();
		Run([&]() {
			osk::ExecutionPointer ep;
			ui->Clear(Space(), ctx, {}, ep);
		});
		EXPECT_EQ(elements.log, (std::vector<std::string>{ "clear root" }));
		EXPECT_EQ(ui->GetRoot(), root);
		EXPECT_EQ(ui->GetClass("button"), nullptr);
		ASSERT_EQ(log_lines.size(), 1u);
		// Searches within the line, so text around the message does not matter.
		EXPECT_NE(log_lines[0].find("> Clearing UI classes"), std::string::npos) << log_lines[0];
	}
	m_graphics.ResizeWindow(640, 480);
	// The resize handler is gone, so the new size reaches no script.
	EXPECT_TRUE(seen.empty());
	EXPECT_EQ(ui->GetFocused(), elements.Element<ui::dom::Focusable>(0));
	EXPECT_EQ(Send(MouseMove(0, 0)), false);
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "before", "root" }));
}

TEST_F(UITest, DestroyRunsOnceAndEndsRouting) {
	auto* ui = MakeUI();
	AddHandler(UI::GEH_AFTER, "after", false);
	Run([&]() {
		osk::ExecutionPointer ep;
		elements.log.clear();
		ui->Destroy(Space(), ctx, {}, ep);
		// The second call finds the root element gone and must not destroy it again.
		ui->Destroy(Space(), ctx, {}, ep);
	});
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "destroy root" }));
	EXPECT_EQ(ui->GetRoot(), nullptr);
	// Input, resizes and frames no longer reach it.
	EXPECT_FALSE(Send(MouseMove(0, 0)));
	EXPECT_TRUE(elements.log.empty());
	EXPECT_TRUE(m_graphics.scenes.empty());
	m_graphics.ResizeWindow(320, 200);
	// The conversion still uses the 800 wide viewport, where 400 is the middle. At a width of 320
	// it would give 400 / 160 - 1 = 1.5.
	EXPECT_FLOAT_EQ(ui->ClampX(400), 0.0f);
	EXPECT_TRUE(elements.log.empty());
}

TEST_F(UITest, KeepsRootElementAndClassesReachable) {
	auto* ui = MakeUI();
	bool class_deleted = false;
	bool dropped_deleted = false;
	gc::Object* cls = nullptr;
	Run([&]() {
		cls = new Tracked(Space(), &class_deleted);
		// Nothing refers to this object, so its deletion shows that the collection really ran.
		new Tracked(Space(), &dropped_deleted);
	});
	// From here on the registry of the root object is what keeps the class reachable.
	ui->AddClass("kept", reinterpret_cast<ui::Class*>(cls));
	// Repeats until Collect reports false, so the checks follow a finished collection.
	while (Space()->Collect()) {
	}
	EXPECT_TRUE(dropped_deleted);
	EXPECT_FALSE(class_deleted);
	EXPECT_EQ(ui->GetClass("kept"), reinterpret_cast<ui::Class*>(cls));

	// A cleared registry lets its classes go; the root element stays.
	const size_t before = Space()->GetObjectsCount();
	Run([&]() {
		osk::ExecutionPointer ep;
		ui->Clear(Space(), ctx, {}, ep);
	});
	while (Space()->Collect()) {
	}
	EXPECT_TRUE(class_deleted);
	// Exactly one object fewer: the class went, and the fake root, which is a collected object
	// too, is still there.
	EXPECT_EQ(Space()->GetObjectsCount(), before - 1);
}

TEST_F(UITest, WithoutElementsRoutesAroundTheMissingRoot) {
	auto* ui = MakeUI(false);
	EXPECT_EQ(ui->GetRoot(), nullptr);
	// Answers true to whatever gets past the missing root, so the results of the key events below
	// say little by themselves; the fullscreen state is the evidence for alt+ENTER.
	AddHandler(UI::GEH_AFTER, "after", true);
	EXPECT_TRUE(Send(MouseMove(3, 4)));
	EXPECT_EQ(elements.log, (std::vector<std::string>{ "after" }));
	ui->AddFocusable(elements.Element<ui::dom::Focusable>(0));
	EXPECT_TRUE(Send(Key(input::K_TAB, input::KM_NONE)));
	EXPECT_TRUE(Send(Key(input::K_ENTER, input::KM_ALT)));
	EXPECT_TRUE(m_graphics.IsFullscreen());
}

// Off the space's thread the root object's own work waits for that thread,
// when what its callers handed over is long gone: the position it was made
// at, the event it was given.
TEST_F(UITest, WorkQueuedOffTheSpacesThreadKeepsWhatItWasGiven) {
	std::thread other([]() {});
	// Read before the join, since a joined thread object no longer has an id of its own.
	const auto other_id = other.get_id();
	other.join();
	// With another thread named as the owner, this one counts as foreign and the root object's
	// work is queued.
	Space()->SetOwnerThread(other_id);
	// With 43 characters the name exceeds the inline buffer of common std::string implementations,
	// so its text lives in separately allocated memory.
	const std::string file = std::string(40, 'f') + ".js";
	// Exclusive work off the owner thread, as the collector's neighbours run.
	Space()->RunExclusive([&]() {
		// The position and the execution pointer are temporaries that end with this statement, so
		// queued work needs copies of what it uses.
		m_ui = new UI(Space(), ctx, osk::si_t{ file, {}, {} }, osk::ExecutionPointer(), &elements);
		m_osk->Persist(m_ui);
	});
	EXPECT_EQ(elements.created_for, nullptr);
	// The event is only queued here; its outcome is not known yet, and the answer is false.
	EXPECT_FALSE(m_input.ProcessEvent(MouseMove(5, 6)));
	Space()->SetOwnerThread(std::this_thread::get_id());
	// Runs the queued work on what is now the owner thread. The root element is created before the
	// event is routed, so the event still finds it.
	Space()->ProcessPendingAccumulations();
	EXPECT_EQ(elements.created_for, m_ui);
	EXPECT_EQ(elements.created_at, file);
	EXPECT_EQ(elements.routed, (std::vector<std::pair<int64_t, int64_t>>{ { 5, 6 } }));
	EXPECT_EQ(m_ui->GetLastMousePosition().x, 5);
	EXPECT_EQ(m_ui->GetLastMousePosition().y, 6);
}

TEST_F(UITest, DestructorUnregistersFromGraphicsAndInput) {
	MakeUI();
	// The destructor of the fixture calls this again, which then does nothing.
	EndWorld();
	EXPECT_TRUE(m_graphics.scenes.empty());
	// Neither the input module nor a resize reaches the deleted object.
	EXPECT_FALSE(m_input.ProcessEvent(MouseMove(0, 0)));
	// There is no expectation here; the resize just has to pass without touching the deleted
	// object.
	m_graphics.ResizeWindow(100, 100);
}

}  // namespace
