// The root object's registry of native widget types and attached elements.
#include "TreeFixture.h"

#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "ui/dom/Widget.h"

namespace {

// Drives the root object's widget registry directly from C++, with no script in between. Data and
// MakeWidget build their objects inside m_world.Run and Keep them, so the raw pointers they return
// stay usable through a collection. Call wraps registry functions that raise script errors and
// turns the outcome into text to compare. The handlers made by Config append to the shared log,
// which shows the order of attaches and detaches.
class WidgetRegistryTest : public test::TreeFixture {
protected:
	// Runs f with a call context and gives its script error as text.
	std::string Call(const std::function<void(osk::ExecutionPointer&)>& f) {
		try {
			m_world.Run([&]() {
				osk::ExecutionPointer ep;
				f(ep);
			});
		}
		catch (const osk::Exception& e) {
			// Validation errors carry an empty error_class and so read "error (): ...". Other
			// exception types pass through uncaught.
			return "error (" + e.error_class + "): " + e.reason;
		}
		return "ok";
	}
	osk::value::Object* Data(const osk::value::Object::properties_t& members, const std::string& cls = "") {
		osk::value::Object* object = nullptr;
		m_world.Run([&]() {
			osk::ExecutionPointer ep;
			object = new osk::value::Object(S(), m_global, {}, ep, members, cls);
			m_world.Keep(object);
		});
		return object;
	}
	ui::dom::Widget* MakeWidget(int width, int height) {
		ui::dom::Widget* widget = nullptr;
		m_world.Run([&]() {
			osk::ExecutionPointer ep;
			widget = new ui::dom::Widget(S(), m_global, {}, ep, m_ui, Root(), {});
			m_world.Keep(widget);
			widget->InitProperties(S(), m_global, {}, ep);
			widget->GetGeometry()->SetWidth(static_cast<float>(width));
			widget->GetGeometry()->SetHeight(static_cast<float>(height));
		});
		return widget;
	}
	std::vector<std::string> log;
	ui::widget_config_t Config(const std::string& name) {
		ui::widget_config_t config;
		config.name = name;
		// The name is captured by value because the handler runs after Config has returned.
		config.on_attach = [this, name](ui::dom::Widget*) { log.push_back("attach " + name); };
		config.on_detach = [this, name](ui::dom::Widget*) { log.push_back("detach " + name); };
		return config;
	}
};

TEST_F(WidgetRegistryTest, TypesAndNames) {
	m_ui->RegisterWidget(1, Config("minimap"));
	m_ui->RegisterWidget(1, Config("other"));
	m_ui->RegisterWidget(2, Config("tile-preview"));
	ui::widget_type_t type = 0;
	EXPECT_EQ(Call([&](osk::ExecutionPointer& ep) { type = m_ui->GetWidgetTypeByName(S(), m_global, {}, ep, "other"); }),
			  "ok");
	// The second registration of type 1 kept the first description but filed its name.
	EXPECT_EQ(type, 1u);
	// Names match whole: "map" does not find "minimap". The list holds both names filed for type
	// 1.
	EXPECT_EQ(Call([&](osk::ExecutionPointer& ep) { m_ui->GetWidgetTypeByName(S(), m_global, {}, ep, "map"); }),
			  "error (OSKGameError): Unknown widget type: map . Available types: minimap other tile-preview");
	// Only the name in the description that was kept goes with the type; "other" stays listed.
	m_ui->UnregisterWidget(1);
	EXPECT_EQ(Call([&](osk::ExecutionPointer& ep) { m_ui->GetWidgetTypeByName(S(), m_global, {}, ep, "minimap"); }),
			  "error (OSKGameError): Unknown widget type: minimap . Available types: other tile-preview");
	// Unregistering a type nobody registered must do nothing; an exception here would fail the
	// test.
	m_ui->UnregisterWidget(7);
}

TEST_F(WidgetRegistryTest, DataValidation) {
	auto config = Config("preview");
	config.data["tile"] = { true, osk::Value::T_OBJECT, "Tile" };
	m_ui->RegisterWidget(3, config);
	osk::value::Int* five = nullptr;
	m_world.Run([&]() {
		five = new osk::value::Int(S(), 5);
		m_world.Keep(five);
	});
	auto* tile = Data({}, "Tile");
	// The rows for type 3 each get one check further: no object, no member, wrong value type,
	// wrong class, one member too many, then a fit.
	const struct {
		ui::widget_type_t type;
		osk::value::Object* data;
		std::string outcome;
	} cases[] = {
		{ 3, nullptr, "error (): Widget data missing" },
		{ 3, Data({}), "error (): Widget data missing: tile" },
		{ 3, Data({ { "tile", five } }), "error (): Widget data tile is expected to be Object, got Int" },
		{ 3, Data({ { "tile", Data({}, "Unit") } }), "error (): Widget data tile is expected to be of class Tile, got Unit" },
		{ 3, Data({ { "tile", tile }, { "x", five } }), "error (): Unexpected widget data: x" },
		{ 3, Data({ { "tile", tile } }), "ok" },
		// A type that is not registered takes no data or an empty object only.
		{ 9, nullptr, "ok" },
		{ 9, Data({}), "ok" },
		{ 9, Data({ { "x", five } }), "error (): Unexpected widget data" },
	};
	for (const auto& c : cases) {
		EXPECT_EQ(
			Call([&](osk::ExecutionPointer& ep) { m_ui->ValidateWidgetData(S(), m_global, {}, ep, c.type, c.data); }),
			c.outcome);
	}
}

TEST_F(WidgetRegistryTest, AttachUpdateDetach) {
	m_ui->RegisterWidget(1, Config("minimap"));
	auto* sized = MakeWidget(100, 50);
	auto* empty = MakeWidget(0, 50);
	m_ui->AttachWidget(sized, 1);
	m_ui->AttachWidget(sized, 1);
	m_ui->AttachWidget(empty, 1);
	EXPECT_EQ(log, (std::vector<std::string>{ "attach minimap", "attach minimap", "attach minimap" }));
	std::vector<ui::dom::Widget*> updated;
	m_ui->UpdateWidgets(1, [&](ui::dom::Widget* w) { updated.push_back(w); });
	// Two attaches still give one visit, and the 0 x 50 element is skipped for its zero width.
	EXPECT_EQ(updated, (std::vector<ui::dom::Widget*>{ sized }));
	// This is a plain C++ exception, not a script error, so Call would not turn it into text.
	EXPECT_THROW(m_ui->AttachWidget(sized, 5), std::out_of_range);

	// The attached elements and their data stay reachable through the root object.
	auto* data = Data({});
	m_ui->SetWidgetData(sized, data);
	// The fixture lets go of the data before collecting, so only what SetWidgetData recorded can
	// still hold it.
	m_world.Forget(data);
	m_world.CollectAll();
	// One detach undoes both attaches of this element: the update below visits nobody.
	m_ui->DetachWidget(sized, 1);
	m_ui->DetachWidget(empty, 1);
	EXPECT_EQ(log.back(), "detach minimap");
	updated.clear();
	m_ui->UpdateWidgets(1, [&](ui::dom::Widget* w) { updated.push_back(w); });
	EXPECT_TRUE(updated.empty());
}

}  // namespace
