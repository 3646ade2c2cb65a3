// The tile resources widget on a generated game: the yields come from the
// game scripts in script work, which waits when another thread owns the
// script space, and then runs with nothing of its caller's.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "game/backend/map/Map.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/frontend/GeneratedGame.h"
#include "game/frontend/widget/TileResources.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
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
	size_t Icons() { return m_element->GetGeometry()->AsRectangle()->GetActors().size(); }

	// A running game whose every tile yields what the handler returns, with
	// the pictures of two nutrients and a mineral (an icon each); and a
	// tile resources element for one tile.
	void StartWithYields(const osk::callable::Native::executor_t& yields) {
		m_frontend->Start();
		for (int i = 0; i < 200 && !m_frontend->IsInitialized(); i++) {
			Step();
		}
		ASSERT_TRUE(m_frontend->IsInitialized());
		m_game.GetRM()->DefineResource(new Resource(
			"NUTRIENTS", "Nutrients", { "newicons.pcx", { { 184, 314, 201, 331 }, { 223, 312, 245, 334 } } }));
		m_game.GetRM()->DefineResource(
			new Resource("MINERALS", "Minerals", { "newicons.pcx", { { 185, 356, 202, 373 } } }));
		m_game.GetRM()->DefineNoResource({ "newicons.pcx", { { 100, 100, 120, 119 } } });
		Step();
		Step();
		SetYields(yields);
		Script("s.r = ui.root.widget({left: 0, top: 0, width: 200, height: 100, type: 'tile-resources'});");
		ASSERT_EQ(m_ui->GetRoot()->GetChildren().size(), 1u);
		m_element = dynamic_cast<ui::dom::Widget*>(m_ui->GetRoot()->GetChildren().begin()->second.element);
		ASSERT_NE(m_element, nullptr);
		m_widget = m_frontend->GetTileResources();
		m_tile = m_game.GetMap()->GetTile(4, 2);
	}
	void SetYields(const osk::callable::Native::executor_t& yields) {
		auto* space = m_osk->GetGCSpace();
		space->Accumulate(m_osk.get(), [&]() {
			osk::ExecutionPointer ep;
			m_game.GetTM()->Off(space, m_ctx, {}, ep, "get_tile_resources", 0);
			m_game.GetTM()->On(
				space, m_ctx, {}, ep, "get_tile_resources", new osk::callable::Native(space, m_ctx, yields));
		});
	}
	static osk::Value* TwoNutrientsAndAMineral(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::vector<osk::Value*>&) {
		return new osk::value::Object(space, ctx, si, ep,
			{ { "NUTRIENTS", new osk::value::Int(space, 2) }, { "MINERALS", new osk::value::Int(space, 1) } });
	}
	// An update asked while another thread owns the space: its work waits
	// until ProcessPendingAccumulations, or runs no more when between is
	// given and ends the game.
	void UpdateOffThread(const std::function<void()>& between = {}) {
		auto* space = m_osk->GetGCSpace();
		space->SetOwnerThread(m_other);
		m_widget->Update(m_element, m_tile);
		EXPECT_EQ(Icons(), 0u);
		if (between) {
			between();
		}
		space->SetOwnerThread(std::this_thread::get_id());
	}

	const std::thread::id m_other = OtherThread();
	ui::dom::Widget* m_element = nullptr;
	game::frontend::widget::TileResources* m_widget = nullptr;
	const game::backend::map::tile::Tile* m_tile = nullptr;
};

TEST_F(TileResourcesDisplayTest, YieldsAskedOffTheSpacesThreadAreDrawnWhenTheWorkRuns) {
	ASSERT_NO_FATAL_FAILURE(StartWithYields(TwoNutrientsAndAMineral));
	auto* space = m_osk->GetGCSpace();
	UpdateOffThread();
	space->ProcessPendingAccumulations();
	EXPECT_EQ(Icons(), 2u);

	// A game that ended before the work ran leaves the element as it is.
	UpdateOffThread([&]() { m_frontend->Stop(); });
	space->ProcessPendingAccumulations();
	EXPECT_EQ(Icons(), 0u);
	EXPECT_TRUE(m_app->errors.empty());
}

// A handler's error in work that waited for the space's thread is the
// game's script error, shown to the player; the space's step goes on. Run
// at once, the error reaches the caller.
TEST_F(TileResourcesDisplayTest, AYieldsErrorOfQueuedWorkIsReportedNotRaised) {
	ASSERT_NO_FATAL_FAILURE(StartWithYields(TwoNutrientsAndAMineral));
	ASSERT_TRUE(m_app->errors.empty());
	struct case_t {
		const char* name;
		osk::callable::Native::executor_t yields;
		std::string error;  // the handler's reason
	};
	const case_t cases[] = {
		{ "throws",
			[](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const std::vector<osk::Value*>&) -> osk::Value* {
				throw osk::Exception(osk::EC_GAME, "no yields here", ctx, si, ep);
			},
			"no yields here" },
		{ "returns no object",
			[](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				const std::vector<osk::Value*>&) -> osk::Value* { return new osk::value::Int(space, 5); },
			"get_tile_resources must return object, got: 5" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetYields(c.yields);
		EXPECT_THROW(m_widget->Update(m_element, m_tile), osk::Exception);
		UpdateOffThread();
		EXPECT_NO_THROW(m_osk->GetGCSpace()->ProcessPendingAccumulations());
		for (int i = 0; i < 20 && m_app->errors.empty(); i++) {
			Step();
		}
		// The text, then where the script was.
		ASSERT_EQ(m_app->errors.size(), 1u);
		const std::string shown = "Script error: Unhandled exception (OSKGameError): " + c.error + "\n";
		EXPECT_EQ(m_app->errors[0].substr(0, shown.size()), shown);
		EXPECT_EQ(Icons(), 0u);
		m_app->errors.clear();
	}
	// What a good handler yields is drawn again.
	SetYields(TwoNutrientsAndAMineral);
	m_widget->Update(m_element, m_tile);
	EXPECT_EQ(Icons(), 2u);
}

// With the space owned by a thread that runs its queue meanwhile, each
// update's work decides alone how its error goes: reported, as nothing waits
// for it, while the caller goes on.
TEST_F(TileResourcesDisplayTest, QueuedYieldsRunOnTheOwnersThreadBesideTheCaller) {
	ASSERT_NO_FATAL_FAILURE(StartWithYields(
		[](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			const std::vector<osk::Value*>&) -> osk::Value* {
			throw osk::Exception(osk::EC_GAME, "no yields here", ctx, si, ep);
		}));
	auto* space = m_osk->GetGCSpace();
	constexpr int kUpdates = 20;
	std::atomic<bool> owned{ false };
	std::atomic<bool> done{ false };
	std::thread owner([&]() {
		space->SetOwnerThread(std::this_thread::get_id());
		owned.store(true);
		while (!done.load()) {
			space->ProcessPendingAccumulations();
		}
		space->ProcessPendingAccumulations();
	});
	while (!owned.load()) {
		std::this_thread::yield();
	}
	for (int i = 0; i < kUpdates; i++) {
		EXPECT_NO_THROW(m_widget->Update(m_element, m_tile));
	}
	done.store(true);
	owner.join();
	space->SetOwnerThread(std::this_thread::get_id());
	for (int i = 0; i < 20 && m_app->errors.size() < kUpdates; i++) {
		Step();
	}
	EXPECT_EQ(m_app->errors.size(), static_cast<size_t>(kUpdates));
	EXPECT_EQ(Icons(), 0u);
}

}  // namespace
