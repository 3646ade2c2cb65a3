// Widget elements against the root object's registry, and faults of the
// element base: refused values, destruction after a stale listener.
#include "ElementFixture.h"

#include "osk/value/Object.h"
#include "types/texture/Texture.h"
#include "ui/dom/Surface.h"
#include "ui/dom/Widget.h"

namespace {

class WidgetTest : public test::ElementFixture {
protected:
	WidgetTest() {
		ui::widget_config_t config;
		config.name = "minimap";
		config.data["tile"] = { true, osk::Value::T_OBJECT, "" };
		config.on_attach = [this](ui::dom::Widget* widget) {
			log += "attach ";
			widget->AddTexture(new types::texture::Texture(0), 1);
		};
		config.on_detach = [this](ui::dom::Widget*) { log += "detach "; };
		m_ui->RegisterWidget(1, config);
		config.name = "preview";
		config.data.clear();
		config.data["x"] = { false, osk::Value::T_INT, "" };
		m_ui->RegisterWidget(2, config);
	}
	std::string Log() {
		const auto result = log;
		log.clear();
		return result;
	}
	std::string log;
};

TEST_F(WidgetTest, TypeDataAndAttachment) {
	EXPECT_EQ(Script("return ui.root.widget({type: 'map'});"),
			  "error (OSKGameError): Unknown widget type: map . Available types: minimap preview");
	// A type alone is not checked against data the element does not have yet;
	// data given later is.
	ASSERT_EQ(Script("s.n = ui.root.widget({type: 'minimap'});"), "none");
	EXPECT_EQ(Log(), "attach ");
	EXPECT_EQ(Script("s.n.data = {};"), "error (): Widget data missing: tile");
	ASSERT_EQ(Script("s.n.remove();"), "none");
	EXPECT_EQ(Log(), "detach ");
	EXPECT_EQ(Script("return ui.root.widget({type: 'minimap', data: {tile: 5}});"),
			  "error (): Widget data tile is expected to be Object, got Int");
	// Typed and shown: attached once.
	ASSERT_EQ(Script("s.w = ui.root.widget({width: 30, height: 20, type: 'minimap', data: {tile: {}}});"), "none");
	auto* widget = Element<ui::dom::Widget>("s.w");
	EXPECT_EQ(Log(), "attach ");
	EXPECT_TRUE(widget->IsAttached());
	// The texture follows the element's size.
	ASSERT_EQ(Script("s.w.width = 64;"), "none");
	EXPECT_EQ(widget->GetTexture(1)->GetWidth(), 64u);
	// Hide detaches and clears, show attaches again.
	ASSERT_EQ(Script("s.w.hide();"), "none");
	EXPECT_EQ(Log(), "detach ");
	EXPECT_THROW(widget->GetTexture(1), std::out_of_range);
	ASSERT_EQ(Script("s.w.show();"), "none");
	EXPECT_EQ(Log(), "attach ");
	// The same type again does nothing; another type moves it over.
	ASSERT_EQ(Script("s.w.type = 'minimap';"), "none");
	EXPECT_EQ(Log(), "");
	EXPECT_EQ(Script("s.w.type = 'preview';"), "error (): Unexpected widget data: tile");
	// Updates reach sized elements only.
	ASSERT_EQ(Script("s.z = ui.root.widget({type: 'preview'});"), "none");
	int updated = 0;
	m_ui->UpdateWidgets(2, [&updated](ui::dom::Widget*) { updated++; });
	EXPECT_EQ(updated, 0);
	ASSERT_EQ(Script("s.z.width = 5; s.z.height = 5;"), "none");
	m_ui->UpdateWidgets(2, [&updated](ui::dom::Widget*) { updated++; });
	EXPECT_EQ(updated, 1);
}

// A typed element's data cannot be taken away: the check against its type
// refuses none at all and the element keeps what it had. An element without
// data still hears its update handler, with none, each time it is attached.
TEST_F(WidgetTest, DataOfATypedElementStaysAndAnAttachmentUpdatesWithoutData) {
	ASSERT_EQ(Script("s.d = {tile: {}}; s.w = ui.root.widget({width: 30, height: 20, type: 'minimap', data: s.d});"),
		"none");
	auto* widget = Element<ui::dom::Widget>("s.w");
	std::string updates;
	const auto record = [&updates](ui::dom::Widget*, osk::value::Object* data) {
		updates += data ? "data " : "none ";
	};
	widget->SetUpdateHandler(record);
	EXPECT_EQ(updates, "data ");
	auto* data = widget->GetDataObject();
	for (const char* script : { "s.w.data = undefined;", "s.w.hide(); s.w.data = undefined;" }) {
		SCOPED_TRACE(script);
		EXPECT_EQ(Script(script), "error (): Widget data missing");
		EXPECT_EQ(widget->GetDataObject(), data);
		EXPECT_EQ(Script("return s.w.data == s.d;"), "true");
	}
	ASSERT_EQ(Script("s.w.show();"), "none");
	EXPECT_EQ(updates, "data data ");
	ASSERT_EQ(Script("s.w.remove();"), "none");

	// Untyped, the element can lose its data. Typed without any, it hands
	// the registry its none on the first attachment; its handler runs with
	// none on every later one, and is not run when set without data.
	ASSERT_EQ(Script("s.u = ui.root.widget({width: 30, height: 20, data: {x: 1}}); s.u.data = undefined;"),
		"none");
	auto* untyped = Element<ui::dom::Widget>("s.u");
	EXPECT_EQ(untyped->GetDataObject(), nullptr);
	updates.clear();
	untyped->SetUpdateHandler(record);
	ASSERT_EQ(Script("s.u.type = 'preview';"), "none");
	untyped->SetUpdateHandler(record);
	EXPECT_EQ(updates, "");
	ASSERT_EQ(Script("s.u.hide(); s.u.show();"), "none");
	EXPECT_EQ(updates, "none ");
	ASSERT_EQ(Script("s.u.hide(); s.u.show();"), "none");
	EXPECT_EQ(updates, "none none ");
	ASSERT_EQ(Script("s.u.data = {x: 2};"), "none");
	EXPECT_EQ(updates, "none none data ");
	ASSERT_EQ(Script("s.u.remove();"), "none");
}

TEST_F(WidgetTest, AnUpdateHandlerSetOnAttachRunsOutsideTheRegistryLock) {
	bool is_calling_back = false;
	ui::widget_config_t config;
	config.name = "echo";
	config.data["x"] = { false, osk::Value::T_INT, "" };
	config.on_attach = [this, &is_calling_back](ui::dom::Widget* element) {
		element->SetUpdateHandler([this, &is_calling_back](ui::dom::Widget*, osk::value::Object*) {
			log += "update ";
			if (is_calling_back) {
				// The registry's lock is not re-entrant: under it, this would
				// never return.
				int sized = 0;
				m_ui->UpdateWidgets(3, [&sized](ui::dom::Widget*) { sized++; });
				log += std::to_string(sized) + " ";
			}
		});
		log += "attached ";
	};
	m_ui->RegisterWidget(3, config);
	// Once per attachment, after it, with data new or not.
	ASSERT_EQ(Script("s.a = ui.root.widget({width: 5, height: 5, type: 'echo', data: {x: 1}});"), "none");
	ASSERT_EQ(Log(), "attached update ");
	ASSERT_EQ(Script("s.a.hide(); s.a.show();"), "none");
	ASSERT_EQ(Log(), "attached update ");
	is_calling_back = true;
	ASSERT_EQ(Script("s.b = ui.root.widget({width: 5, height: 5, type: 'echo', data: {x: 2}});"), "none");
	// The new element is shown before it takes its size, so only the other
	// one counts yet.
	EXPECT_EQ(Log(), "attached update 1 ");
	// Outside an attachment a new handler's first run stays immediate.
	Element<ui::dom::Widget>("s.b")->SetUpdateHandler([](ui::dom::Widget*, osk::value::Object*) {});
	EXPECT_EQ(Log(), "update 2 ");
	ASSERT_EQ(Script("s.a.remove(); s.b.remove();"), "none");
	m_ui->UnregisterWidget(3);
}

TEST_F(WidgetTest, UnregisteredTypes) {
	ASSERT_EQ(Script("s.w = ui.root.widget({type: 'preview'}); s.h = ui.root.widget({type: 'preview'}); s.h.hide();"),
			  "none");
	auto* widget = Element<ui::dom::Widget>("s.w");
	Log();
	// Unregistering detaches what is attached first.
	m_ui->UnregisterWidget(2);
	EXPECT_EQ(Log(), "detach ");
	EXPECT_FALSE(widget->IsAttached());
	// Showing an element of a type that went is a script error.
	EXPECT_EQ(Script("s.h.show();"), "error (OSKGameError): Unknown widget type: preview . Available types: minimap");
	ASSERT_EQ(Script("s.w.hide(); s.w.remove(); s.h.remove();"), "none");
}

TEST_F(WidgetTest, ARefusedValueStaysRefused) {
	ASSERT_EQ(Script("s.s = ui.root.surface({background: 'red'});"), "none");
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(Script("s.s.background = 'nosuch.pcx';"), "error (OSKLoaderError): Could not load texture: nosuch.pcx");
	}
	EXPECT_EQ(Script("return s.s.background;"), "red");
}

TEST_F(WidgetTest, DestructionRunsEveryStepAfterAStaleListener) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.target = ui.root.area();
		s.e = ui.root.area();
		s.e.listen(s.target, 'click', (e) => { return true; });
		s.e.on('remove', (e) => { s.log = 'removed'; return true; });
		s.target.off('click');
		s.e.remove();
		return s.log;
	)"),
			  "removed");
	EXPECT_TRUE(Element("s.e")->IsDestroyed());
}

TEST_F(WidgetTest, NativeContentAndHandlers) {
	// Created hidden: attached only once shown.
	ASSERT_EQ(Script("s.w = ui.root.widget({left: 0, top: 0, width: 40, height: 40, type: 'preview'}); s.w.hide();"
					 " s.log = '';"),
			  "none");
	auto* widget = Element<ui::dom::Widget>("s.w");
	EXPECT_EQ(Log(), "attach detach ");
	ASSERT_EQ(Script("s.w.show();"), "none");
	EXPECT_EQ(Log(), "attach ");

	// An id in use keeps its first texture (the second is not taken).
	auto* kept = widget->GetTexture(1);
	auto* offered = new types::texture::Texture(0);
	widget->AddTexture(offered, 1);
	EXPECT_EQ(widget->GetTexture(1), kept);
	delete offered;

	// The first update handler stays, and runs at once with type and data.
	std::string updates;
	ASSERT_EQ(Script("s.d = {x: 1}; s.w.data = s.d;"), "none");
	widget->SetUpdateHandler([&updates](ui::dom::Widget*, osk::value::Object*) { updates += "first "; });
	widget->SetUpdateHandler([&updates](ui::dom::Widget*, osk::value::Object*) { updates += "second "; });
	EXPECT_EQ(updates, "first first ");
	// The same data again changes nothing.
	ASSERT_EQ(Script("s.w.data = s.d; s.w.data = {x: 1};"), "none");
	EXPECT_EQ(updates, "first first ");
	ASSERT_EQ(Script("s.w.data = {x: 2};"), "none");
	EXPECT_EQ(updates, "first first first ");

	// The element's own handler comes before its script handlers; a global
	// one that consumes hides the event from every element.
	ASSERT_EQ(Script("s.w.on('mousedown', (e) => { s.log = s.log + 'script '; return true; });"), "none");
	int own = 0;
	widget->SetEventHandler(input::EV_MOUSE_DOWN, [&own](const input::Event&) { return ++own > 1; });
	Route(Mouse(input::EV_MOUSE_MOVE, 10, 10));
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_DOWN, 10, 10, input::MB_LEFT)));
	EXPECT_EQ(Script("return s.log;"), "script ");
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_DOWN, 10, 10, input::MB_LEFT)));
	EXPECT_EQ(Script("return s.log;"), "script ");
	EXPECT_EQ(own, 2);
	widget->SetGlobalEventHandler(input::EV_MOUSE_DOWN, [](const input::Event&) { return true; });
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_DOWN, 10, 10, input::MB_LEFT)));
	EXPECT_EQ(own, 2);

	// Destruction: the detach that clears it all, then the remove handler,
	// once nothing of the removal is left to run.
	widget->SetRemoveHandler([this](ui::dom::Widget* w) { log += w->IsDestroyed() ? "removed " : "? "; });
	ASSERT_EQ(Script("s.w.remove();"), "none");
	EXPECT_EQ(Log(), "detach removed ");
	EXPECT_THROW(widget->GetTexture(1), std::out_of_range);
	EXPECT_FALSE(Route(Mouse(input::EV_MOUSE_DOWN, 10, 10, input::MB_LEFT)));
}

}  // namespace
