// Interface scripts come from mods: a script may build any tree of elements
// and give every event handlers that change that tree while the native code
// is in the middle of its work. The input is a sequence of operations: build
// small trees of every element kind, attach to every event kind handlers that
// remove, clear, resize, hide, show or re-class an element (or build more),
// set properties and classes, and drive layout, mouse moves over and out,
// presses, the wheel, keys and TAB focus, frames, window resizes and
// collections. Everything ends in a value or a script error, with no crash
// or sanitizer report, and after every operation the tree checks out: every
// removed element is gone from its parent, from hover, focus, the popup slot
// and the list views' items; every live one is filed in a live parent and laid
// out inside it. A read the sanitizers cannot see (inside the standard
// library) shows there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "gc/Space.h"
#include "graphics/Graphics.h"
#include "input/Event.h"
#include "input/Input.h"
#include "loader/font/FreeType.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/builtins/Common.h"
#include "osk/builtins/Conversions.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "ui/UI.h"
#include "ui/dom/Container.h"
#include "ui/dom/Input.h"
#include "ui/dom/Listview.h"
#include "ui/dom/Object.h"
#include "ui/dom/Root.h"
#include "ui/geometry/Geometry.h"
#include "util/Timer.h"

#include "Check.h"

namespace {

using fuzz::Check;

constexpr size_t kTreeMaxOps = 64;
// An operation and its four small numbers.
constexpr size_t kTreeOpSize = 5;
constexpr uint16_t kTreeWidth = 400;
constexpr uint16_t kTreeHeight = 300;

// The world. t.op(k, a, b, c, d) runs script operation k with four small
// numbers. t.els holds every element made, also the removed ones, until an
// operation forgets some of them (so the collector may free the removed
// ones); handlers pick their targets from it by index when they run.
const char* const kTreeWorld = R"(
t.els = [];
t.depth = 0;
ui.class('c0', { width: 30, height: 20 });
ui.class('c1', { left: 0, right: 0, height: 60, top: 5 });
ui.class('c2', { width: 10, height: 10 });
ui.class('c3', { width: 250, height: 250, left: 3 });
let pick = (i) => {
	let n = #sizeof(t.els);
	if (n == 0) {
		return null;
	}
	return t.els[i % n];
};
// Placements: filling, spanning, overflowing, halves, outside the window.
let places = [
	() => { return { left: 0, top: 0, width: 100, height: 50 }; },
	() => { return { left: 0, right: 0, top: 10, height: 20 }; },
	() => { return { left: 10, top: 20, width: 50, height: 300 }; },
	() => { return { left: 0, right: 0, top: 0, bottom: 0 }; },
	() => { return { left: 0, top: 0, width: 50, height: 50 }; },
	() => { return { left: 50, top: 0, width: 50, height: 50 }; },
	() => { return { left: 390, top: 290, width: 40, height: 40 }; },
	() => { return { width: 20, height: 20, align: 'center' }; },
	() => { return { left: 10, top: 30, width: 120, height: 40, class: 'c0' }; },
	() => { return {}; },
];
let kinds = [
	(p, o) => { return p.area(o); },
	(p, o) => { return p.panel(o); },
	(p, o) => { return p.text({ left: 5, top: 5 + #sizeof(t.els), text: 'some text', font: ':12' }); },
	(p, o) => { o.text = 'ok'; o.font = ':12'; return p.button(o); },
	(p, o) => { o.font = ':12'; return p.input(o); },
	(p, o) => { return p.sound({}); },
	(p, o) => { o.items = [ [ 'a', 'A' ], [ 'b', 'B' ], [ 'c', 'C' ] ]; o.itemheight = 10; return p.choicelist(o); },
	(p, o) => { o.items = [ [ 'x', 'X' ], [ 'y', 'Y' ] ]; o.itemheight = 12; return p.select(o); },
	(p, o) => { o.fromto_size = 5; o.slider_size = 10; return p.scrollbar(o); },
	(p, o) => { o.vscroll_class = 'c2'; o.hscroll_class = 'c2'; return p.scrollview(o); },
	(p, o) => { o.itemsize = 15; o.vscroll_class = 'c2'; return p.listview(o); },
	(p, o) => { return p.surface(o); },
	(p, o) => { return p.widget(o); },
	(p, o) => { o.title = 'w'; o.header_font = ':12'; o.blocker = 'rgba(0, 0, 0, 120)'; return ui.root.window(o); },
];
let events = [ 'mousemove', 'mouseover', 'mouseout', 'mousedown', 'mouseup', 'mousescroll', 'keydown', 'click',
	'resize', 'remove', 'clear', 'change', 'input', 'select', 'on', 'off' ];
let make = (into, k, p) => {
	let e = kinds[k % #sizeof(kinds)](into, places[p % #sizeof(places)]());
	if (e != null) {
		t.els :+ e;
	}
};
// What a handler or an operation does to the element it picks, with a
// small number x.
let deeds = [
	(e, x) => { e.remove(); },
	(e, x) => { e.clear(); },
	(e, x) => { e.height = 10 + x * 37; },
	(e, x) => { e.width = 5 + x * 23; },
	(e, x) => { e.top = x * 11; e.left = x * 7; },
	(e, x) => { e.hide(); },
	(e, x) => { e.show(); },
	(e, x) => { e.class = 'c' + #to_string(x % 4); },
	(e, x) => { e.addclass('c1'); e.removeclass('c0'); },
	(e, x) => { e.text = 'changed ' + #to_string(x); },
	(e, x) => { e.itemsize = 5 + x * 9; },
	(e, x) => { e.max_items = x % 3; },
	(e, x) => { make(e, x, x + 1); },
	(e, x) => { e.zindex = 0.1 * (x % 9); },
	(e, x) => { e.items = [ [ 'n', 'N' ] ]; },
	(e, x) => { t.els[x % #sizeof(t.els)] = null; },
];
let act = (i, d, x) => {
	let e = pick(i);
	if (e == null) {
		return;
	}
	try {
		deeds[d % #sizeof(deeds)](e, x);
	} catch {
		: (err) => {}
	}
};
t.op = (k, a, b, c, d) => {
	if (k == 0) {
		// Under the root, or under an element made before.
		let into = ui.root;
		if (a != 0) {
			into = pick(a - 1);
		}
		if (into != null) {
			make(into, b, c);
		}
	} else if (k == 1) {
		let e = pick(a);
		if (e != null) {
			e.on(events[b % #sizeof(events)], (ev) => {
				if (t.depth < 3) {
					t.depth = t.depth + 1;
					act(c, d, c + d);
					t.depth = t.depth - 1;
				}
				return (d % 4) == 0;
			});
		}
	} else if (k == 2) {
		act(a, b, c);
	} else if (k == 3) {
		let keep = [];
		for (let i = 0; i < #sizeof(t.els); i++) {
			if (((i + a) % 2) == 0) {
				keep :+ t.els[i];
			}
		}
		t.els = keep;
	} else if (k == 4) {
		ui.class('c' + #to_string(a % 4)).set({ height: 5 + b, width: 5 + c });
	} else {
		let e = pick(a);
		if (e != null) {
			e.trigger(events[b % #sizeof(events)], { value: 'v' });
		}
	}
};
)";

constexpr int kScriptOps = 6;
// After the script operations, what the world itself does.
enum tree_op_t : int {
	TO_MOVE = kScriptOps,
	TO_LEAVE,
	TO_PRESS,
	TO_WHEEL,
	TO_KEY,
	TO_FRAME,
	TO_COLLECT,
	TO_WINDOW,
	TO_COUNT,
};

class TreeGraphics : public graphics::Graphics {
public:
	std::string GetClassName() const override { return "TreeGraphics"; }
	void AddScene(scene::Scene*) override {}
	void RemoveScene(scene::Scene*) override {}
	uint16_t GetWindowWidth() const override { return width; }
	uint16_t GetWindowHeight() const override { return height; }
	uint16_t GetViewportWidth() const override { return width; }
	uint16_t GetViewportHeight() const override { return height; }
	void LoadTexture(types::texture::Texture*, bool) override {}
	void UnloadTexture(const types::texture::Texture*) override {}
	void WithTexture(const types::texture::Texture*, const std::function<void()>& f) override { f(); }
	bool IsFullscreen() const override { return false; }
	void SetFullscreen() override {}
	void SetWindowed() override {}
	void ResizeWindow(uint16_t w, uint16_t h) override {
		width = w;
		height = h;
		OnWindowResize();
	}

	uint16_t width = kTreeWidth;
	uint16_t height = kTreeHeight;
};

class TreeInput : public input::Input {
public:
	std::string GetClipboardText() override { return "pasted"; }
};

int64_t s_tree_now = 1000;

// What stays for the whole run: the modules the interface reaches through
// the engine, on a clock that only the operations move.
struct TreeProcess {
	TreeProcess() {
		fonts.Start();
		engine = std::make_unique<Engine>(nullptr, nullptr, nullptr, &fonts, nullptr, nullptr, nullptr, nullptr,
			&input, &graphics, nullptr, nullptr, nullptr);
		util::Timer::SetClock([]() { return s_tree_now; });
	}
	TreeGraphics graphics;
	TreeInput input;
	loader::font::FreeType fonts;
	std::unique_ptr<Engine> engine;
};

bool SameArea(const ui::geometry::area_t& a, const ui::geometry::area_t& b) {
	return std::memcmp(&a, &b, sizeof(a)) == 0;
}

class TreeWorld {
public:
	TreeWorld() {
		// Every input starts on a window of the same size.
		Process().graphics.width = kTreeWidth;
		Process().graphics.height = kTreeHeight;
		m_osk = std::make_unique<osk::OSK>();
		Space()->SetOwnerThread(std::this_thread::get_id());
		Run([&]() {
			m_context = new osk::context::GlobalContext(m_osk.get(), "");
			m_osk->Persist(m_context);
			m_interpreter = new osk::runner::Interpreter(Space());
			m_osk->Persist(m_interpreter);
			osk::ExecutionPointer ep;
			m_common.AddToContext(Space(), m_context, ep);
			m_conversions.AddToContext(Space(), m_context, ep);
			m_t = new osk::value::Object(Space(), m_context, osk::si_t(), ep, {});
			m_context->CreateVariable("t", m_t, osk::si_t(), ep);
			m_ui = new ui::UI(Space(), m_context, osk::si_t(), ep);
			m_osk->Persist(m_ui);
			m_context->CreateVariable("ui", m_ui->Wrap(Space(), m_context, osk::si_t(), ep), osk::si_t(), ep);
		});
		Execute(kTreeWorld);
	}
	~TreeWorld() {
		Run([&]() {
			osk::ExecutionPointer ep;
			m_ui->Destroy(Space(), m_context, osk::si_t(), ep);
		});
		m_programs.clear();
		for (auto* parser : m_parsers) {
			m_osk->Unpersist(parser);
		}
		m_osk->Unpersist(m_ui);
		m_osk->Unpersist(m_interpreter);
		m_osk->Unpersist(m_context);
		m_osk.reset();
	}

	void Op(const uint8_t* bytes) {
		const int op = bytes[0] % TO_COUNT;
		const int a = bytes[1];
		const int b = bytes[2];
		const int c = bytes[3];
		if (op < kScriptOps) {
			Execute("t.op(" + std::to_string(op) + ", " + std::to_string(a) + ", " + std::to_string(b) + ", " +
				std::to_string(c) + ", " + std::to_string(bytes[4]) + ");");
			return;
		}
		// Over the window, and now and then beyond its edges.
		const int64_t x = a * (kTreeWidth + 40) / 255 - 20;
		const int64_t y = b * (kTreeHeight + 40) / 255 - 20;
		switch (op) {
			case TO_MOVE:
				Route(Mouse(input::EV_MOUSE_MOVE, x, y, 0));
				break;
			case TO_LEAVE:
				Route(Mouse(input::EV_MOUSE_MOVE, x, y, 0));
				Route(Mouse(input::EV_MOUSE_MOVE, -50, -50, 0));
				break;
			case TO_PRESS: {
				const input::mouse_button_t buttons[] = { input::MB_LEFT, input::MB_RIGHT, input::MB_MIDDLE };
				const auto button = buttons[c % 3];
				Route(Mouse(input::EV_MOUSE_MOVE, x, y, 0));
				Route(Mouse(input::EV_MOUSE_DOWN, x, y, button));
				if (c & 4) {
					Route(Mouse(input::EV_MOUSE_MOVE, x + (c >> 3) - 16, y + (c >> 3) - 16, 0));
				}
				Route(Mouse(input::EV_MOUSE_UP, x, y, button));
				break;
			}
			case TO_WHEEL: {
				auto event = Mouse(input::EV_MOUSE_SCROLL, x, y, 0);
				event.data.mouse.scroll_y = (c & 1) ? 1 : -1;
				Route(event);
				break;
			}
			case TO_KEY:
				Key(c);
				break;
			case TO_FRAME:
				s_tree_now += 1 + a;
				Run([&]() { m_ui->Iterate(); });
				break;
			case TO_COLLECT:
				Collect();
				break;
			default:
				Process().graphics.ResizeWindow(
					static_cast<uint16_t>(100 + a * 2), static_cast<uint16_t>(80 + b * 2));
				break;
		}
	}

	// The invariants of the tree, from the root down and for every element
	// the scripts made.
	void CheckTree() {
		Run([&]() {
			auto* root = m_ui->GetRoot();
			Check(root && !root->IsDestroyed());
			std::unordered_set<const ui::dom::Object*> live;
			live.insert(root);
			Walk(root, live);
			const auto& order = m_ui->GetFocusOrder();
			for (auto* focusable : order) {
				auto* element = dynamic_cast<ui::dom::Input*>(focusable);
				Check(element && !element->IsDestroyed() && element->IsVisible() && live.count(element));
			}
			auto* focused = m_ui->GetFocused();
			if (order.empty()) {
				Check(!focused);
			}
			else {
				Check(std::find(order.begin(), order.end(), focused) != order.end());
			}
			if (auto* popup = m_ui->GetPopup()) {
				Check(!popup->IsDestroyed() && root->GetChildren().count(popup->GetNumericId()));
			}
			const auto* els = m_t->Get("els");
			Check(els && els->type == osk::Value::T_ARRAY);
			for (auto* value : static_cast<const osk::value::Array*>(els)->elements) {
				const auto* v = value ? value->Deref() : nullptr;
				if (!v || v->type != osk::Value::T_OBJECT) {
					continue;
				}
				auto* element = dynamic_cast<ui::dom::Object*>(static_cast<const osk::value::Object*>(v)->GetWrapobj());
				Check(element != nullptr);
				if (!element->IsDestroyed()) {
					// A live one that scripts made is filed under a live parent.
					Check(live.count(element) != 0);
					continue;
				}
				// Removed: filed nowhere in the tree (the walk saw only live
				// ones), hidden and detached.
				Check(!element->IsVisible() && !live.count(element));
				if (auto* geometry = element->GetGeometry()) {
					Check(geometry->IsDetached());
				}
			}
		});
	}

private:
	static TreeProcess& Process() {
		static TreeProcess process;
		return process;
	}

	gc::Space* Space() const { return m_osk->GetGCSpace(); }
	void Run(const std::function<void()>& f) { Space()->Accumulate(m_osk.get(), f); }

	void Execute(const std::string& source) {
		try {
			Run([&]() {
				auto* parser = new osk::parser::JS(Space(), "tree.js", source, 1);
				m_osk->Persist(parser);
				m_parsers.push_back(parser);
				m_programs.emplace_back(parser->Parse());
				osk::ExecutionPointer ep;
				m_interpreter->Execute(m_context, ep, m_programs.back().get());
			});
		}
		catch (const osk::Exception&) {
			// A script error is an answer.
		}
	}

	static input::Event Mouse(input::event_type_t type, int64_t x, int64_t y, input::mouse_button_t button) {
		input::Event event;
		event.SetType(type);
		event.data.mouse.x = x;
		event.data.mouse.y = y;
		event.data.mouse.button = button;
		event.data.mouse.scroll_y = 0;
		return event;
	}

	void Route(const input::Event& event) {
		try {
			Process().input.ProcessEvent(event);
		}
		catch (const osk::Exception&) {
		}
	}

	void Key(int c) {
		struct key_t {
			input::key_code_t code;
			char key;
			input::key_modifier_t modifiers;
		};
		const key_t keys[] = {
			{ input::K_TAB, 0, input::KM_NONE },
			{ input::K_TAB, 0, input::KM_NONE },
			{ input::K_ENTER, 0, input::KM_NONE },
			{ input::K_BACKSPACE, 0, input::KM_NONE },
			{ input::K_UP, 0, input::KM_NONE },
			{ input::K_DOWN, 0, input::KM_NONE },
			{ input::K_A, 'a', input::KM_NONE },
			{ input::K_INSERT, 0, input::KM_SHIFT },
		};
		const auto& k = keys[c % 8];
		input::Event event;
		event.SetType(input::EV_KEY_DOWN);
		event.data.key.code = k.code;
		event.data.key.key = k.key;
		event.data.key.is_printable = k.key != 0;
		event.data.key.modifiers = k.modifiers;
		Route(event);
	}

	void Collect() {
		while (Space()->Collect()) {
		}
	}

	void Walk(const ui::dom::Container* container, std::unordered_set<const ui::dom::Object*>& live) {
		const auto& children = container->GetChildren();
		if (auto* hovered = container->GetHoveredChild()) {
			const auto it = children.find(hovered->GetNumericId());
			Check(it != children.end() && it->second.element == hovered && !hovered->IsDestroyed());
		}
		for (const auto& [id, child] : children) {
			auto* element = child.element;
			Check(element->GetNumericId() == id && !element->IsDestroyed());
			if (auto* geometry = element->GetGeometry()) {
				Check(!geometry->IsDetached() && geometry->GetParent());
				// Laid out inside its parent as the parent is now.
				Check(SameArea(geometry->ComputeArea(), geometry->GetArea()));
			}
			// A select's list is filed in the select and, while open, in the
			// root: it is walked once.
			if (!live.insert(element).second) {
				continue;
			}
			if (auto* inner = dynamic_cast<const ui::dom::Container*>(element)) {
				Walk(inner, live);
			}
			if (auto* list = dynamic_cast<const ui::dom::Listview*>(element)) {
				const auto& filed = list->GetInner()->GetChildren();
				for (const auto& [item_id, item] : list->GetItems()) {
					const auto it = filed.find(item_id);
					Check(it != filed.end() && it->second.element == item && !item->IsDestroyed());
				}
				for (const auto& [item_id, item] : filed) {
					Check(item.is_embedded || list->GetItems().count(item_id));
				}
			}
		}
	}

	std::unique_ptr<osk::OSK> m_osk;
	osk::builtins::Common m_common;
	osk::builtins::Conversions m_conversions;
	osk::context::GlobalContext* m_context = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	osk::value::Object* m_t = nullptr;
	ui::UI* m_ui = nullptr;
	std::vector<osk::parser::JS*> m_parsers;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const size_t ops = std::min(size / kTreeOpSize, kTreeMaxOps);
	try {
		TreeWorld world;
		for (size_t i = 0; i < ops; i++) {
			world.Op(data + kTreeOpSize * i);
			world.CheckTree();
		}
		// Last, what a collection leaves.
		const uint8_t collect[kTreeOpSize] = { TO_COLLECT };
		world.Op(collect);
		world.CheckTree();
	}
	catch (const std::exception&) {
		// Scripts may cause script errors only, and those are caught where
		// they happen.
		__builtin_trap();
	}
	return 0;
}
