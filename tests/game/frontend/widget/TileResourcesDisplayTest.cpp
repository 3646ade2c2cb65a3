// The tile resources widget on a generated game: the yields come from the
// game scripts in script work, which waits when another thread owns the
// script space, and then runs with nothing of its caller's.
#include <gtest/gtest.h>

#include <thread>

#include "game/backend/map/Map.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/frontend/GeneratedGame.h"
#include "game/frontend/widget/TileResources.h"
#include "osk/callable/Native.h"
#include "osk/value/Int.h"
#include "ui/dom/Root.h"
#include "ui/dom/Widget.h"
#include "ui/geometry/Rectangle.h"

namespace {

using game::backend::resource::Resource;

class TileResourcesDisplayTest : public test::GeneratedGame {
protected:
	TileResourcesDisplayTest()
		: GeneratedGame(true) {}

	// Another thread's id: the space's work waits while it is the owner.
	static std::thread::id OtherThread() {
		std::thread other([]() {});
		const auto id = other.get_id();
		other.join();
		return id;
	}
	size_t Icons(ui::dom::Widget* element) { return element->GetGeometry()->AsRectangle()->GetActors().size(); }
};

TEST_F(TileResourcesDisplayTest, YieldsAskedOffTheSpacesThreadAreDrawnWhenTheWorkRuns) {
	m_frontend->Start();
	for (int i = 0; i < 200 && !m_frontend->IsInitialized(); i++) {
		Step();
	}
	ASSERT_TRUE(m_frontend->IsInitialized());
	// Two nutrients and a mineral on every tile, with their pictures through
	// the game module's own requests: an icon each.
	m_game.GetRM()->DefineResource(
		new Resource("NUTRIENTS", "Nutrients", { "newicons.pcx", { { 184, 314, 201, 331 }, { 223, 312, 245, 334 } } }));
	m_game.GetRM()->DefineResource(new Resource("MINERALS", "Minerals", { "newicons.pcx", { { 185, 356, 202, 373 } } }));
	m_game.GetRM()->DefineNoResource({ "newicons.pcx", { { 100, 100, 120, 119 } } });
	Step();
	Step();
	auto* space = m_osk->GetGCSpace();
	space->Accumulate(m_osk.get(), [&]() {
		osk::ExecutionPointer ep;
		m_game.GetTM()->On(space, m_ctx, {}, ep, "get_tile_resources",
			new osk::callable::Native(space, m_ctx,
				[](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					const std::vector<osk::Value*>&) -> osk::Value* {
					return new osk::value::Object(
						space, ctx, si, ep,
						{ { "NUTRIENTS", new osk::value::Int(space, 2) }, { "MINERALS", new osk::value::Int(space, 1) } });
				}));
	});
	Script("s.r = ui.root.widget({left: 0, top: 0, width: 200, height: 100, type: 'tile-resources'});");
	ASSERT_EQ(m_ui->GetRoot()->GetChildren().size(), 1u);
	auto* element = dynamic_cast<ui::dom::Widget*>(m_ui->GetRoot()->GetChildren().begin()->second.element);
	ASSERT_NE(element, nullptr);
	auto* widget = m_frontend->GetTileResources();
	const auto* tile = m_game.GetMap()->GetTile(4, 2);

	const auto other = OtherThread();
	space->SetOwnerThread(other);
	widget->Update(element, tile);
	EXPECT_EQ(Icons(element), 0u);
	space->SetOwnerThread(std::this_thread::get_id());
	space->ProcessPendingAccumulations();
	EXPECT_EQ(Icons(element), 2u);

	// A game that ended before the work ran leaves the element as it is.
	space->SetOwnerThread(other);
	widget->Update(element, tile);
	m_frontend->Stop();
	space->SetOwnerThread(std::this_thread::get_id());
	space->ProcessPendingAccumulations();
	EXPECT_EQ(Icons(element), 0u);
	EXPECT_TRUE(m_app->errors.empty());
}

}  // namespace
