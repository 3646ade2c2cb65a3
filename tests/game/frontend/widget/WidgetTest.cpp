// The game widgets as scripts use them: "widget" elements of the five types
// on the frontend game module, with a real UI root and a small map.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "WidgetWorld.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/frontend/FrontendMap.h"
#include "game/frontend/base/Base.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/resource/ResourceManager.h"
#include "game/frontend/resource/ResourcePictures.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"
#include "game/frontend/widget/Minimap.h"
#include "game/frontend/widget/TileResources.h"
#include "game/frontend/widget/UnitPreview.h"
#include "rr/Capture.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "scene/actor/Sprite.h"
#include "types/Buffer.h"
#include "types/Color.h"
#include "types/mesh/Mesh.h"
#include "types/texture/Texture.h"
#include "ui/geometry/Geometry.h"
#include "ui/geometry/Rectangle.h"

namespace {

using game::backend::resource::Resource;
using game::frontend::widget::Minimap;

constexpr float kWindowWidth = 1024.0f;
constexpr float kWindowHeight = 768.0f;
const char* const kRock = "Terrain_rock [ 1 1 ] [ 100 62 ]";

// Where a mesh of an element lies, as fractions of the element's area from
// its top-left corner.
struct placed_t {
	float x;
	float y;
	float w;
	float h;
};

class WidgetTest : public test::WidgetWorld {
protected:
	static std::vector<scene::actor::Mesh*> Actors(ui::dom::Widget* element) {
		return element->GetGeometry()->AsRectangle()->GetActors();
	}
	static placed_t Placed(ui::dom::Widget* element, size_t index) {
		const auto* mesh = element->GetGeometry()->AsRectangle()->GetMeshes().at(index);
		float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
		for (types::mesh::Mesh::index_t i = 0; i < mesh->GetVertexCount(); i++) {
			types::Vec3 c;
			mesh->GetVertexCoord(i, &c);
			// Back from the renderer's [-1, 1], y upwards, to window pixels.
			const float px = (c.x + 1.0f) * 0.5f * kWindowWidth;
			const float py = (1.0f - c.y) * 0.5f * kWindowHeight;
			x0 = std::min(x0, px);
			x1 = std::max(x1, px);
			y0 = std::min(y0, py);
			y1 = std::max(y1, py);
		}
		const auto& area = element->GetGeometry()->GetArea();
		return { (x0 - area.left) / area.width, (y0 - area.top) / area.height, (x1 - x0) / area.width,
			(y1 - y0) / area.height };
	}
	static void ExpectPlaced(ui::dom::Widget* element, size_t index, placed_t expected) {
		const auto got = Placed(element, index);
		EXPECT_NEAR(got.x, expected.x, 2e-3) << "x of " << index;
		EXPECT_NEAR(got.y, expected.y, 2e-3) << "y of " << index;
		EXPECT_NEAR(got.w, expected.w, 2e-3) << "width of " << index;
		EXPECT_NEAR(got.h, expected.h, 2e-3) << "height of " << index;
	}

	// One faction in slot 0, the unit definition "MindWorms", unit 11 on
	// tile (2, 2) and base 21 on tile (6, 2).
	void SpawnUnitAndBase() {
		m_faction = test::FrontendMap::Faction("GAIANS", { 1.0f, 0.0f, 0.5f }, false);
		game::backend::unit::StaticDef def("MindWorms", nullptr, "Mind Worms", game::backend::unit::MT_LAND, 1.0f, 10,
			new game::backend::unit::SpriteRender("units.pcx", 2, 233, 100, 75, 53, 284, 102));
		std::vector<game::FrontendRequest> batch;
		batch.emplace_back(game::FrontendRequest::FR_FACTION_DEFINE);
		batch.back().data.faction_define.factions = new game::FrontendRequest::factions_t{ *m_faction };
		batch.emplace_back(game::FrontendRequest::FR_SLOT_DEFINE);
		batch.back().data.slot_define.slotdefs = new game::FrontendRequest::slotdefs_t{ { 0, "GAIANS" } };
		batch.emplace_back(game::FrontendRequest::FR_UNIT_DEFINE);
		batch.back().data.unit_define.serialized_unitdef =
			new std::string(game::backend::unit::Def::Serialize(&def).ToString());
		batch.emplace_back(game::FrontendRequest::FR_UNIT_SPAWN);
		auto& u = batch.back().data.unit_spawn;
		u.unit_id = 11;
		u.unitdef_id = new std::string("MindWorms");
		u.slot_index = 0;
		u.tile_x = 2;
		u.tile_y = 2;
		u.movement = 1.0f;
		u.morale = 2;
		u.morale_string = new std::string("Green");
		u.health = 0.5f;
		batch.emplace_back(game::FrontendRequest::FR_BASE_SPAWN);
		auto& b = batch.back().data.base_spawn;
		b.base_id = 21;
		b.slot_index = 0;
		b.tile_x = 6;
		b.tile_y = 2;
		b.name = new std::string("Landing");
		Apply(std::move(batch));
		ASSERT_NE(game->GetUM()->GetUnitById(11), nullptr);
		ASSERT_NE(game->GetBM()->GetBaseById(21), nullptr);
	}

	void DefineResource(const std::string& id, const std::vector<Resource::rect_t>& coords) {
		test::DefineResourcePictures(game->GetRM(), id, coords);
	}

	std::unique_ptr<game::backend::faction::Faction> m_faction;
};

TEST_F(WidgetTest, TheFiveTypesLiveWithTheGameAndCheckTheirData) {
	// No game, no widget types.
	EXPECT_EQ(Script("ui.root.widget({type: 'minimap'});"), "error (OSKGameError): Unknown widget type: minimap . Available types:");
	StartRunning();
	EXPECT_EQ(Script("ui.root.widget({type: 'map'});"),
		"error (OSKGameError): Unknown widget type: map . Available types: base-preview minimap tile-preview "
		"tile-resources unit-preview");

	struct data_case_t {
		const char* type;
		const char* data;
		const char* outcome;
	};
	const data_case_t cases[] = {
		{ "minimap", "", "none" },
		{ "minimap", "{}", "none" },
		{ "minimap", "{tile: tile(2, 2)}", "error (): Unexpected widget data: tile" },
		{ "tile-preview", "{tile: tile(2, 2)}", "none" },
		{ "tile-preview", "{}", "error (): Widget data missing: tile" },
		{ "tile-preview", "{tile: object('Unit')}", "error (): Widget data tile is expected to be of class Tile, got Unit" },
		{ "tile-preview", "{tile: 5}", "error (): Widget data tile is expected to be Object, got Int" },
		{ "tile-resources", "{tile: tile(4, 2)}", "none" },
		{ "tile-resources", "{tile: tile(4, 2), unit: object('Unit')}", "error (): Unexpected widget data: unit" },
		{ "unit-preview", "{unit: object('Unit')}", "none" },
		{ "unit-preview", "{unit: object('Base')}", "error (): Widget data unit is expected to be of class Unit, got Base" },
		{ "unit-preview", "{tile: tile(2, 2)}", "error (): Unexpected widget data: tile" },
		{ "base-preview", "{base: object('Base')}", "none" },
		{ "base-preview", "{base: object('Base'), no_badge: true}", "none" },
		{ "base-preview", "{base: object('Base'), no_badge: 1}",
			"error (): Widget data no_badge is expected to be Bool, got Int" },
		{ "base-preview", "{no_badge: false}", "error (): Widget data missing: base" },
	};
	for (const auto& c : cases) {
		const std::string data = *c.data ? std::string(", data: ") + c.data : "";
		EXPECT_EQ(Script(std::string("ui.root.widget({width: 40, height: 30, type: '") + c.type + "'" + data + "});"),
			c.outcome)
			<< c.type << " " << c.data;
	}

	// A refused value leaves the element as it was.
	ASSERT_EQ(Script("s.w = ui.root.widget({type: 'tile-preview', data: {tile: tile(2, 2)}});"), "none");
	EXPECT_EQ(Script("s.w.data = {tile: object('Tile'), x: 1};"), "error (): Unexpected widget data: x");
	EXPECT_EQ(Script("s.w.type = 'unit-preview';"), "error (): Unexpected widget data: tile");
	EXPECT_EQ(Element("s.w")->GetType(), 2u);

	// The types go with the game.
	game->Stop();
	EXPECT_EQ(Script("ui.root.widget({type: 'minimap'});"), "error (OSKGameError): Unknown widget type: minimap . Available types:");
	EXPECT_FALSE(Element("s.w")->IsAttached());
}

TEST_F(WidgetTest, TheMinimapFrameShowsOnBothSidesOfTheSeam) {
	StartRunning();
	ASSERT_EQ(Script("s.m = ui.root.widget({left: 10, top: 600, width: 100, height: 50, type: 'minimap'});"), "none");
	auto* element = Element("s.m");
	auto* minimap = game->GetMinimap();
	auto* frame = element->GetTexture(1);
	ASSERT_EQ(frame->GetWidth(), 100u);
	ASSERT_EQ(frame->GetHeight(), 50u);
	ASSERT_EQ(Actors(element).size(), 2u);
	EXPECT_EQ(Actors(element)[1]->GetTexture(), frame);
	EXPECT_EQ(Actors(element)[0]->GetTexture(), element->GetTexture(0));

	// The pixels of a frame, as a picture of '#' and '.'.
	const auto row = [frame](uint64_t y, uint64_t from, uint64_t to) {
		std::string text;
		for (uint64_t x = from; x < to; x++) {
			text += frame->GetPixel(x, y) ? '#' : '.';
		}
		return text;
	};
	// Centred on the seam: a 20 x 10 frame from x 40 to 60 shifted by half
	// the picture, so its left part lies at the right edge and its right
	// part at the left edge.
	minimap->SetMinimapSelection({ 0.5f, 0.5f }, { 0.2f, 0.2f });
	EXPECT_EQ(row(20, 0, 12), "###########.");
	EXPECT_EQ(row(25, 0, 12), "..........#.");
	EXPECT_EQ(row(30, 0, 12), "##########..");
	EXPECT_EQ(row(19, 0, 12), "............");
	EXPECT_EQ(row(20, 88, 100), "..##########");
	EXPECT_EQ(row(25, 88, 100), "..#.........");
	EXPECT_EQ(row(25, 30, 70), std::string(40, '.'));
	const uint32_t pixel = frame->GetPixel(10, 25);
	EXPECT_EQ(pixel, frame->GetPixel(90, 20));
	EXPECT_NE(pixel, 0u);

	// Centred at x 0 (as at 1): in the middle of the picture.
	minimap->SetMinimapSelection({ 0.0f, 0.5f }, { 0.2f, 0.2f });
	EXPECT_EQ(row(20, 38, 62), "..#####################.");
	EXPECT_EQ(row(25, 38, 62), "..#...................#.");
	EXPECT_EQ(row(25, 0, 12), "............");
	EXPECT_EQ(row(25, 88, 100), "............");

	// An element shown later, once the widget holds a picture, gets the
	// frame at once.
	types::texture::Texture picture("picture", 100, 50);
	minimap->Update(nullptr, &picture);
	ASSERT_EQ(Script("s.n = ui.root.widget({left: 200, top: 600, width: 100, height: 50, type: 'minimap'});"), "none");
	auto* later = Element("s.n")->GetTexture(1);
	for (uint64_t x = 0; x < 100; x++) {
		EXPECT_EQ(later->GetPixel(x, 25), frame->GetPixel(x, 25)) << x;
	}

	// A frame of no size leaves the last one.
	minimap->SetMinimapSelection({ 0.5f, 0.5f }, { 0.0f, 0.2f });
	EXPECT_EQ(row(25, 38, 62), "..#...................#.");
}

TEST_F(WidgetTest, TheMinimapCopiesThePictureIntoElementsOfItsSize) {
	StartRunning();
	ASSERT_EQ(Script("s.a = ui.root.widget({left: 0, top: 600, width: 64, height: 32, type: 'minimap'});"
					 "s.b = ui.root.widget({left: 100, top: 600, width: 30, height: 40, type: 'minimap'});"
					 "s.z = ui.root.widget({left: 200, top: 600, width: 0, height: 40, type: 'minimap'});"),
		"none");
	// The game module asks for the largest area, each side on its own; an
	// element without an area does not count.
	EXPECT_EQ(game->GetMinimap()->FindLargestArea(), (types::Vec2<float>(64.0f, 40.0f)));

	types::texture::Texture picture("picture", 64, 32);
	picture.SetPixel(0, 0, 0xff0000ffu);
	picture.SetPixel(63, 31, 0xff00ff00u);
	game->GetMinimap()->Update(nullptr, &picture);
	// Upside down: the renderer's rows come bottom first.
	auto* a = Element("s.a")->GetTexture(0);
	EXPECT_EQ(a->GetPixel(0, 31), 0xff0000ffu);
	EXPECT_EQ(a->GetPixel(63, 0), 0xff00ff00u);
	EXPECT_EQ(a->GetPixel(0, 0), 0u);
	// Another size shows no picture.
	auto* b = Element("s.b")->GetTexture(0);
	for (uint64_t y = 0; y < 40; y++) {
		for (uint64_t x = 0; x < 30; x++) {
			ASSERT_EQ(b->GetPixel(x, y), 0u);
		}
	}
	// The widget keeps its own copy, so the picture may go; an element
	// shown later of the same size gets it.
	picture.SetPixel(0, 0, 0u);
	ASSERT_EQ(Script("s.c = ui.root.widget({left: 300, top: 600, width: 64, height: 32, type: 'minimap'});"), "none");
	EXPECT_EQ(Element("s.c")->GetTexture(0)->GetPixel(0, 31), 0xff0000ffu);
	// An empty picture changes nothing.
	types::texture::Texture empty;
	game->GetMinimap()->Update(nullptr, &empty);
	EXPECT_EQ(a->GetPixel(0, 31), 0xff0000ffu);
}

// The game module renders the terrain for the minimap once the map scene is
// built and when the window changes, at the largest minimap element's size,
// and hands the picture over once the renderer has drawn it.
TEST_F(WidgetTest, TheGameModuleCapturesTheMinimapPicture) {
	Start();
	ASSERT_EQ(Script("s.m = ui.root.widget({left: 10, top: 600, width: 100, height: 50, type: 'minimap'});"), "none");
	StartRunning();
	auto* terrain = game->GetTerrainActor()->GetMeshActor();
	auto pending = terrain->RR_GetPending<rr::Capture>();
	ASSERT_EQ(pending.size(), 1u);
	EXPECT_EQ(pending[0]->GetWidth(), 100u);
	EXPECT_EQ(pending[0]->GetHeight(), 50u);
	EXPECT_EQ(world.Logged("Requesting minimap"),
		std::vector<std::string>{ "Requesting minimap ( 100.000000x50.000000 )" });
	// A second request replaces the first.
	game->RequestMinimapTexture();
	EXPECT_EQ(world.Logged("Canceling minimap texture request").size(), 1u);
	pending = terrain->RR_GetPending<rr::Capture>();
	ASSERT_EQ(pending.size(), 1u);
	Step();
	EXPECT_NE(game->GetMinimapRequestId(), 0u);

	// The picture reaches the element, upside down, and the request is done.
	auto* picture = new types::texture::Texture("capture", 100, 50);
	picture->SetPixel(3, 0, 0xff112233u);
	pending[0]->SetTexture(picture);
	pending[0]->SetProcessed();
	Step();
	EXPECT_EQ(world.Logged("Received minimap texture").size(), 1u);
	EXPECT_EQ(game->GetMinimapRequestId(), 0u);
	EXPECT_EQ(Element("s.m")->GetTexture(0)->GetPixel(3, 49), 0xff112233u);
	EXPECT_EQ(game->GetMinimap()->GetTexture()->GetPixel(3, 0), 0xff112233u);

	// A new window size asks again; without a minimap element nothing is asked.
	world.Graphics().ResizeWindow(1280, 800);
	EXPECT_EQ(terrain->RR_GetPending<rr::Capture>().size(), 1u);
	ASSERT_EQ(Script("s.m.remove();"), "none");
	world.Clear();
	game->RequestMinimapTexture();
	EXPECT_TRUE(world.Logged("Requesting minimap").empty());
}

TEST_F(WidgetTest, TheMinimapMovesTheCamera) {
	map = test::MapData(64, 32);
	StartRunning();
	ASSERT_EQ(Script("s.m = ui.root.widget({left: 10, top: 600, width: 100, height: 50, type: 'minimap'});"), "none");
	auto* minimap = game->GetMinimap();
	const float zoom = game->GetCameraPosition().z;
	const float aspect = 768.0f / 1024.0f;
	// World x of a minimap x: the map's extent and half a tile more.
	const auto world_x = [](float fraction) {
		return -15.75f - 0.5f + fraction * 32.5f;
	};

	struct click_t {
		int64_t x;
		float fraction;
	};
	// The middle is 0; left of it the position goes round, four pixels
	// short; at or past the right edge it holds one pixel in.
	const click_t positions[] = {
		{ 60, 0.0f },
		{ 70, 0.1f },
		{ 10, (50.0f - 4.0f) / 100.0f },
		{ 0, (50.0f - 4.0f) / 100.0f },
		{ 30, (70.0f - 4.0f) / 100.0f },
		{ 110, 49.0f / 100.0f },
		{ 300, 49.0f / 100.0f },
	};
	auto* element = Element("s.m");
	for (const auto& c : positions) {
		const auto at = Minimap::GetMinimapPosition(element, Mouse(input::EV_MOUSE_DOWN, c.x, 625));
		EXPECT_NEAR(at.x, c.fraction, 1e-6) << c.x;
		EXPECT_NEAR(at.y, 0.5f, 1e-6) << c.x;
	}
	// A click centres the camera there (away from the seam, where it would
	// wrap).
	const click_t clicks[] = {
		{ 70, 0.1f },
		{ 11, (51.0f - 4.0f) / 100.0f },
		{ 30, (70.0f - 4.0f) / 100.0f },
		{ 109, 49.0f / 100.0f },
	};
	for (const auto& c : clicks) {
		Route(Mouse(input::EV_MOUSE_MOVE, c.x, 620));
		EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_DOWN, c.x, 620, input::MB_LEFT))) << c.x;
		EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_UP, c.x, 620, input::MB_LEFT))) << c.x;
		EXPECT_NEAR(game->GetCameraPosition().x, -world_x(c.fraction) * zoom * aspect, 1e-4) << c.x;
		// The frame follows the camera.
		EXPECT_NEAR(minimap->GetSelectionPosition().x, c.fraction, 1e-4) << c.x;
		EXPECT_FALSE(minimap->IsDragging());
	}
	EXPECT_NEAR(minimap->GetSelectionSize().x, 2.0f / (64.0f * zoom * aspect), 1e-5);

	// A click ends a smooth move under way, which would otherwise take the
	// camera back where it was going.
	game->ScrollTo({ 0.5f, 0.0f, zoom });
	ASSERT_TRUE(game->IsScrolling());
	Route(Mouse(input::EV_MOUSE_MOVE, 70, 620));
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_DOWN, 70, 620, input::MB_LEFT)));
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_UP, 70, 620, input::MB_LEFT)));
	EXPECT_FALSE(game->IsScrolling());
	world.clock.Advance(500);
	Step();
	EXPECT_NEAR(game->GetCameraPosition().x, -world_x(0.1f) * zoom * aspect, 1e-4);

	// The right button does nothing there.
	const auto before = game->GetCameraPosition();
	Route(Mouse(input::EV_MOUSE_MOVE, 70, 620));
	EXPECT_FALSE(Route(Mouse(input::EV_MOUSE_DOWN, 70, 620, input::MB_RIGHT)));
	EXPECT_FALSE(Route(Mouse(input::EV_MOUSE_UP, 70, 620, input::MB_RIGHT)));
	EXPECT_EQ(game->GetCameraPosition(), before);

	// A drag goes on across the screen until the left button comes up,
	// wherever that is; the moves are the minimap's alone meanwhile.
	Route(Mouse(input::EV_MOUSE_MOVE, 60, 620));
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_DOWN, 60, 620, input::MB_LEFT)));
	EXPECT_TRUE(minimap->IsDragging());
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_MOVE, 500, 300)));
	EXPECT_NEAR(minimap->GetSelectionPosition().x, 0.49f, 1e-4);
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_MOVE, 0, 620)));
	EXPECT_NEAR(minimap->GetSelectionPosition().x, 0.46f, 1e-4);
	EXPECT_FALSE(Route(Mouse(input::EV_MOUSE_UP, 500, 300, input::MB_RIGHT)));
	EXPECT_TRUE(minimap->IsDragging());
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_UP, 500, 300, input::MB_LEFT)));
	EXPECT_FALSE(minimap->IsDragging());
	const auto dropped = game->GetCameraPosition();
	Route(Mouse(input::EV_MOUSE_MOVE, 70, 620));
	EXPECT_EQ(game->GetCameraPosition(), dropped);

	// The wheel first centres the camera on the pointer's point, then zooms
	// about the middle of the view.
	input::Event wheel = Mouse(input::EV_MOUSE_SCROLL, 70, 620);
	wheel.data.mouse.scroll_y = 1;
	EXPECT_TRUE(Route(wheel));
	EXPECT_NEAR(minimap->GetSelectionPosition().x, 0.1f, 1e-4);
	EXPECT_TRUE(game->IsScrolling());
	world.clock.Advance(500);
	Step();
	EXPECT_FALSE(game->IsScrolling());
	EXPECT_NEAR(game->GetCameraPosition().z, zoom * 1.3f, 1e-5);
	EXPECT_NEAR(minimap->GetSelectionPosition().x, 0.1f, 1e-3);
}

TEST_F(WidgetTest, TheTilePreviewShowsTheTerrainLayersAndSprites) {
	// Tile (2, 2) is water with the rock sprite on it; (4, 2) is land.
	map.tiles[2 * 16 + 1].is_water = true;
	map.tile_states[2 * 16 + 1].sprites.push_back({ kRock, 7, "rock", { 1, 1 } });
	StartRunning();
	ASSERT_EQ(Script("s.t = ui.root.widget({width: 80, height: 60, type: 'tile-preview', data: {tile: tile(2, 2)}});"
					 "s.l = ui.root.widget({width: 80, height: 60, type: 'tile-preview', data: {tile: tile(4, 2)}});"),
		"none");
	auto* water = Element("s.t");
	const auto actors = Actors(water);
	ASSERT_EQ(actors.size(), 5u);
	for (size_t i = 0; i < 4; i++) {
		EXPECT_EQ(actors[i]->GetTexture(), game->GetTerrainTexture()) << i;
		EXPECT_EQ(actors[i]->GetTintColor(), types::Color(1.5f, 1.5f, 1.5f, 1.0f)) << i;
		EXPECT_TRUE(actors[i]->GetRenderFlags() & scene::actor::Actor::RF_IGNORE_LIGHTING);
		EXPECT_TRUE(actors[i]->GetRenderFlags() & scene::actor::Actor::RF_USE_TINT);
	}
	auto* rock = game->GetISM()->GetInstancedSpriteByKey(kRock);
	EXPECT_EQ(actors[4]->GetTexture(), rock->actor->GetSpriteActor()->GetTexture());
	EXPECT_TRUE(actors[4]->GetRenderFlags() & scene::actor::Actor::RF_IGNORE_LIGHTING);
	EXPECT_FALSE(actors[4]->GetRenderFlags() & scene::actor::Actor::RF_USE_TINT);
	ExpectPlaced(water, 4, { 0.0f, 0.0f, 1.0f, 1.0f });
	// The widget makes no texture of its own.
	EXPECT_THROW(water->GetTexture(0), std::out_of_range);

	auto* land = Element("s.l");
	ASSERT_EQ(Actors(land).size(), 1u);
	EXPECT_EQ(Actors(land)[0]->GetTexture(), game->GetTerrainTexture());

	// The same data again leaves the picture (a mark on it stays), and the
	// data cannot be taken away; other data redraws.
	const types::Color mark(2.0f, 0.0f, 0.0f, 1.0f);
	ASSERT_EQ(Script("s.d = {tile: tile(4, 2)}; s.l.data = s.d;"), "none");
	Actors(land)[0]->SetTintColor(mark);
	ASSERT_EQ(Script("s.l.data = s.d;"), "none");
	EXPECT_EQ(Script("s.l.data = undefined;"), "error (): Widget data missing");
	ASSERT_EQ(Actors(land).size(), 1u);
	EXPECT_EQ(Actors(land)[0]->GetTintColor(), mark);
	ASSERT_EQ(Script("s.l.data = {tile: tile(2, 2)};"), "none");
	EXPECT_EQ(Actors(land).size(), 5u);
	// Another type on a shown element: cleared, then drawn by the new one
	// (which has no yields to show here).
	ASSERT_EQ(Script("s.l.type = 'tile-resources';"), "none");
	EXPECT_TRUE(Actors(land).empty());
	ASSERT_EQ(Script("s.l.type = 'tile-preview';"), "none");
	EXPECT_EQ(Actors(land).size(), 5u);
}

TEST_F(WidgetTest, UnitAndBasePreviewsFollowTheirObjects) {
	StartRunning();
	SpawnUnitAndBase();
	ASSERT_EQ(Script("s.u = ui.root.widget({width: 100, height: 75, type: 'unit-preview', data: {unit: object('Unit')}});"
					 "s.b = ui.root.widget({width: 100, height: 75, type: 'base-preview', data: {base: object('Base')}});"
					 "s.n = ui.root.widget({width: 100, height: 75, type: 'base-preview',"
					 " data: {base: object('Base'), no_badge: true}});"),
		"none");
	auto* unit_element = Element("s.u");
	// A script object without a unit behind it binds nothing.
	EXPECT_TRUE(Actors(unit_element).empty());

	game->BindObjectWidget(4, 11, unit_element);
	const auto* unit = game->GetUM()->GetUnitById(11);
	const auto& previews = unit->GetPreviewMeshes();
	auto actors = Actors(unit_element);
	ASSERT_EQ(actors.size(), 3u);
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(actors[i]->GetTexture(), previews[i].texture) << i;
	}
	ExpectPlaced(unit_element, 0, { 0.0f, 0.0f, 1.0f, 1.0f });
	ExpectPlaced(unit_element, 1, { 0.06f, 0.08f, 0.23f, 0.4f });
	ExpectPlaced(unit_element, 2, { 0.12f, 0.16f, 0.03f, 0.2933f });
	EXPECT_THROW(unit_element->GetTexture(0), std::out_of_range);

	// Bound again to the same unit: nothing (a mark on it stays); a change
	// of the unit redraws.
	const types::Color mark(2.0f, 0.0f, 0.0f, 1.0f);
	actors[0]->SetTintColor(mark);
	game->BindObjectWidget(4, 11, unit_element);
	EXPECT_EQ(Actors(unit_element)[0]->GetTintColor(), mark);
	game->RefreshObjectWidgets(4, 11);
	ASSERT_EQ(Actors(unit_element).size(), 3u);
	EXPECT_NE(Actors(unit_element)[0]->GetTintColor(), mark);
	// Moved to a unit the frontend does not hold: empty.
	game->BindObjectWidget(4, 99, unit_element);
	EXPECT_TRUE(Actors(unit_element).empty());
	game->BindObjectWidget(4, 11, unit_element);
	EXPECT_EQ(Actors(unit_element).size(), 3u);

	// The base with its badge in the top-left corner, 4 % in; without it.
	const auto* base = game->GetBM()->GetBaseById(21);
	auto* with_badge = Element("s.b");
	auto* without = Element("s.n");
	game->BindObjectWidget(5, 21, with_badge);
	game->BindObjectWidget(5, 21, without);
	ASSERT_EQ(Actors(with_badge).size(), 2u);
	EXPECT_EQ(Actors(with_badge)[0]->GetTexture(), base->GetPreviews().base.texture);
	EXPECT_EQ(Actors(with_badge)[1]->GetTexture(), base->GetPreviews().badge.texture);
	ExpectPlaced(with_badge, 0, { 0.0f, 0.0f, 1.0f, 1.0f });
	ExpectPlaced(with_badge, 1, { 0.04f, 0.04f, 0.16f, 0.27f });
	ASSERT_EQ(Actors(without).size(), 1u);
	EXPECT_EQ(Actors(without)[0]->GetTexture(), base->GetPreviews().base.texture);
	// A hidden element is not drawn into.
	ASSERT_EQ(Script("s.n.hide();"), "none");
	game->RefreshObjectWidgets(5, 21);
	EXPECT_TRUE(Actors(without).empty());

	// A removed element is unbound: a later change of its object passes it
	// by, and unbinding it again is refused.
	ASSERT_EQ(Script("s.u.remove();"), "none");
	game->RefreshObjectWidgets(4, 11);
	EXPECT_THROW(game->UnbindObjectWidget(4, unit_element), std::out_of_range);
	// One removed before it was ever bound is no error.
	ASSERT_EQ(Script("s.x = ui.root.widget({width: 10, height: 10, type: 'unit-preview'}); s.x.remove();"), "none");
	// Elements outlive the game: removing one later, bound or not, reaches
	// nothing.
	ASSERT_EQ(Script("s.y = ui.root.widget({width: 10, height: 10, type: 'unit-preview'});"), "none");
	game->Stop();
	ASSERT_EQ(Script("s.b.remove(); s.n.remove(); s.y.remove();"), "none");
}

// However its removal went, a removed preview is unbound: the collector, on
// a thread of its own, deletes it while the frontend's step redraws what
// is bound to the unit that changes.
TEST_F(WidgetTest, ARemovedPreviewIsUnboundWhateverItsRemovalDid) {
	StartRunning();
	SpawnUnitAndBase();
	DefineElementFunction("bind_unit", [this](ui::dom::Widget* element) {
		// What a unit given as its data does.
		game->BindObjectWidget(game::frontend::widget::UnitPreview::kType, 11, element);
	});
	struct road_t {
		const char* name;
		// Removes s.w, a unit preview bound to unit 11.
		const char* removal;
	};
	const road_t roads[] = {
		{ "taken for a base preview first", "s.w.type = undefined; s.w.data = {base: object('Base')};"
											" s.w.type = 'base-preview'; s.w.remove();" },
		{ "bound again by its remove handler", "s.w.on('remove', () => { bind_unit(s.w); }); s.w.remove();" },
		{ "shown again", "s.w.remove(); s.w.show();" },
	};
	struct collector_t {
		std::atomic<bool> done{ false };
		std::atomic<uint64_t> collections{ 0 };
		std::thread thread;
		~collector_t() {
			done.store(true);
			thread.join();
		}
	} collector;
	collector.thread = std::thread([this, &collector]() {
		while (!collector.done.load()) {
			S()->Collect();
			collector.collections++;
		}
	});
	for (const auto& road : roads) {
		SCOPED_TRACE(road.name);
		ASSERT_EQ(Script("s.w = ui.root.widget({width: 100, height: 75, type: 'unit-preview',"
						 " data: {unit: object('Unit')}});"),
			"none");
		auto* element = Element("s.w");
		game->BindObjectWidget(game::frontend::widget::UnitPreview::kType, 11, element);
		ASSERT_EQ(Actors(element).size(), 3u);
		ASSERT_EQ(Script(road.removal), "none");
		EXPECT_FALSE(game->IsObjectWidgetBound(game::frontend::widget::UnitPreview::kType, element, 11));
		EXPECT_FALSE(element->IsAttached());
		EXPECT_TRUE(Actors(element).empty());
		ASSERT_EQ(Script("s.w = null;"), "none");
		// A whole collection begun after the removal.
		const uint64_t removed_at = collector.collections.load();
		while (collector.collections.load() < removed_at + 2) {
			std::this_thread::yield();
		}
		std::vector<game::FrontendRequest> batch;
		batch.emplace_back(game::FrontendRequest::FR_UNIT_UPDATE);
		batch.back().data.unit_update = { 11, 0.5f, 0.25f, 2, 2, {} };
		Apply(std::move(batch));
	}
}

TEST_F(WidgetTest, TileResourcesLayOutTheYieldIcons) {
	StartRunning();
	DefineResource("NUTRIENTS", { { 184, 314, 201, 331 }, { 223, 312, 245, 334 }, { 262, 310, 288, 336 },
									{ 301, 308, 331, 338 }, { 339, 305, 376, 342 } });
	DefineResource("MINERALS", { { 185, 356, 202, 373 }, { 339, 347, 376, 384 } });
	DefineResource("ENERGY", { { 339, 389, 376, 426 } });
	test::DefineNoResourcePicture(game->GetRM(), 100, 100, 120, 119);
	const std::vector<std::string> ids = { "NUTRIENTS", "MINERALS", "ENERGY" };
	ASSERT_EQ(Script("s.r = ui.root.widget({width: 200, height: 100, type: 'tile-resources'});"), "none");
	auto* element = Element("s.r");
	auto* widget = game->GetTileResources();
	auto* rm = game->GetRM();

	// Two nutrients (23 x 23) and one mineral (18 x 18) against 38 x 38: the
	// row starts as if all three resources took the widest picture.
	widget->DrawYields(element, ids, { { "NUTRIENTS", 2 }, { "MINERALS", 1 }, { "ENERGY", 0 } });
	ASSERT_EQ(Actors(element).size(), 2u);
	EXPECT_EQ(Actors(element)[0]->GetTexture(),
		rm->GetResourceSprite("NUTRIENTS", 2)->actor->GetSpriteActor()->GetTexture());
	const float x = 0.5f - (41.0f / 114.0f) * 0.5f;
	ExpectPlaced(element, 0, { x, 0.5f - 0.242f, 23.0f / 38 * 0.4f, 23.0f / 38 * 0.8f });
	ExpectPlaced(element, 1, { x + 23.0f / 38 * 0.4f, 0.5f - 0.1895f, 18.0f / 38 * 0.4f, 18.0f / 38 * 0.8f });

	// Three of the largest: from 0 to 1.2 of the width, in definition order.
	widget->DrawYields(element, ids, { { "ENERGY", 1 }, { "MINERALS", 2 }, { "NUTRIENTS", 5 } });
	ASSERT_EQ(Actors(element).size(), 3u);
	ExpectPlaced(element, 0, { 0.0f, 0.1f, 0.4f, 0.8f });
	ExpectPlaced(element, 1, { 0.4f, 0.1f, 0.4f, 0.8f });
	ExpectPlaced(element, 2, { 0.8f, 0.1f, 0.4f, 0.8f });
	EXPECT_EQ(Actors(element)[2]->GetTexture(),
		rm->GetResourceSprite("ENERGY", 1)->actor->GetSpriteActor()->GetTexture());

	// Nothing: the no-resource icon, centred.
	for (const auto& nothing : { game::frontend::widget::TileResources::yields_t{},
			 game::frontend::widget::TileResources::yields_t{ { "NUTRIENTS", 0 } } }) {
		widget->DrawYields(element, ids, nothing);
		ASSERT_EQ(Actors(element).size(), 1u);
		const float w = 21.0f / 38 * 0.4f;
		const float h = 20.0f / 38 * 0.8f;
		ExpectPlaced(element, 0, { 0.5f - w / 2, 0.5f - h / 2, w, h });
	}

	// A yield past the pictures, or of a resource not defined, fails.
	EXPECT_THROW(widget->DrawYields(element, ids, { { "MINERALS", 3 } }), std::out_of_range);
	EXPECT_THROW(widget->DrawYields(element, ids, { { "PSI", 1 } }), std::out_of_range);
	// No resources at all: nothing to scale against, nothing drawn.
	widget->DrawYields(element, {}, { { "NUTRIENTS", 1 } });
	EXPECT_TRUE(Actors(element).empty());
	// The widget makes no texture of its own.
	EXPECT_THROW(element->GetTexture(0), std::out_of_range);
}

}  // namespace
