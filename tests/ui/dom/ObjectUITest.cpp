// An element under a real UI root object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/String.h"
#include "support/NullGraphics.h"
#include "support/NullInput.h"
#include "ui/UI.h"
#include "ui/dom/Object.h"

namespace {

TEST(ObjectUITest, ElementLivesInTheSpaceOfItsRoot) {
	test::NullInput input;
	test::NullGraphics graphics;
	Engine engine(
		nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &input, &graphics, nullptr, nullptr,
		nullptr);
	// The root object's engine, and another one whose space the caller uses.
	auto interface = std::make_unique<osk::OSK>();
	auto other = std::make_unique<osk::OSK>();
	auto* ui_space = interface->GetGCSpace();
	auto* other_space = other->GetGCSpace();
	auto* ctx = interface->CreateGlobalContext("");

	ui::UI* root = nullptr;
	ui::dom::Object* element = nullptr;
	ui_space->Accumulate(interface.get(), [&]() {
		osk::ExecutionPointer ep;
		root = new ui::UI(ui_space, ctx, {}, ep);
		interface->Persist(root);
		auto* id = new osk::value::String(ui_space, "main");
		other_space->Accumulate(other.get(), [&]() {
			element = new ui::dom::Object(other_space, ctx, {}, ep, root, nullptr, { { "id", id } }, "panel");
			interface->Persist(element);
			element->InitProperties(other_space, ctx, {}, ep);
		});
	});
	EXPECT_EQ(element->GetSpace(), ui_space);
	EXPECT_EQ(element->GetUI(), root);
	EXPECT_EQ(element->GetId(), "main");
	EXPECT_EQ(element->GetObjectClass(), "$panel");
	// The root's registry has no class an element can take yet.
	std::string error;
	ui_space->Accumulate(interface.get(), [&]() {
		osk::ExecutionPointer ep;
		try {
			element->SetClasses(ui_space, ctx, {}, ep, { "any" });
		}
		catch (const osk::Exception& e) {
			error = e.reason;
		}
	});
	EXPECT_EQ(error, "Class 'any' does not exist");

	// As the application object does before it goes: the tree is taken apart.
	ui_space->Accumulate(interface.get(), [&]() {
		osk::ExecutionPointer ep;
		root->Destroy(ui_space, ctx, {}, ep);
	});
	interface->Unpersist(element);
	interface->Unpersist(root);
	interface.reset();
	other.reset();
}

}  // namespace
