#pragma once

#include <cstdint>
#include <memory>

#include "engine/Engine.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "support/NullGraphics.h"
#include "ui/UI.h"
#include "ui/geometry/Geometry.h"

namespace test {

// A plain layout node that counts how often it was placed.
class CountingNode : public ui::geometry::Geometry {
public:
	CountingNode(const ui::UI* ui, Geometry* parent)
		: Geometry(ui, parent, GT_TEXT) {}
	int placed = 0;

protected:
	void UpdateImpl() override { placed++; }
};

// An engine with a windowless 800 x 600 graphics module, whose viewport the
// layout reads, and a root object without elements for the conversion into
// renderer coordinates, which follows the graphics module's resizes.
class LayoutWorld {
public:
	LayoutWorld()
		: engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &graphics, nullptr,
			  nullptr, nullptr)
		, osk(std::make_unique<osk::OSK>()) {
		auto* ctx = osk->CreateGlobalContext("");
		osk->GetGCSpace()->Accumulate(osk.get(), [&]() {
			osk::ExecutionPointer ep;
			ui = new ui::UI(osk->GetGCSpace(), ctx, {}, ep, nullptr);
			osk->Persist(ui);
		});
	}
	~LayoutWorld() {
		osk->Unpersist(ui);
		osk.reset();
	}

	void Resize(uint16_t width, uint16_t height) { graphics.ResizeWindow(width, height); }

	NullGraphics graphics{ 800, 600 };
	Engine engine;
	std::unique_ptr<osk::OSK> osk;
	ui::UI* ui = nullptr;
};

}  // namespace test
